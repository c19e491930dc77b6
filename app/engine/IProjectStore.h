#pragma once

// Where the application keeps its project between runs: the settings store, reached through
// this interface so that the Controller builds without JUCE. The hosts install the JUCE store
// (installSettingsProjectStore, JProjectStore.h); tests pass their own.

#include "app/model/DataModel.h"

#include <memory>
#include <string>

namespace orvalund
{

class IProjectStore
{
public:
    virtual ~IProjectStore() = default;
    // Hands the model's text to the store: at once on the message thread, from any other
    // thread as work posted there.
    virtual void save(DataModel& model) = 0;
    // On the message thread: stores the model's text and writes the store at once. Elsewhere
    // it does nothing.
    virtual void forceSave(DataModel& model) = 0;
    // Reads the stored project into the model, or resets the model to a default project
    // (printing one line). Never fails to its caller.
    virtual void load(DataModel& model) = 0;
    // Where a stored project that could not be read was kept by a load; "" when none was.
    virtual std::string keptAsidePath() const { return {}; }
};

// The store that Controllers built without one use; null (nothing stored, nothing loaded)
// until a host installs one.
void setDefaultProjectStore(std::shared_ptr<IProjectStore> store);
std::shared_ptr<IProjectStore> getDefaultProjectStore();

} // namespace orvalund
