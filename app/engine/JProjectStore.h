#pragma once

// The settings store behind IProjectStore. Only JUCE-linked code includes this.

#include "app/engine/IProjectStore.h"
#include "app/model/DataModelLoader.h"

#include <memory>

namespace orvalund
{

// The process-wide store (Tessvar::DataModelLoader::instance()).
std::shared_ptr<IProjectStore> makeSettingsProjectStore();
// A store of its own, for instance one kept in a temporary folder.
std::shared_ptr<IProjectStore> makeSettingsProjectStore(std::shared_ptr<Tessvar::DataModelLoader> loader);

// Makes the process-wide store the default. Hosts call it before they build their Controller.
void installSettingsProjectStore();

} // namespace orvalund
