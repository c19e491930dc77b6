#include "hosts/vst3/JPluginServices.h"

#include "app/engine/IProjectStore.h"
#include "app/model/DataModelLoader.h"
#include "app/ui/JMessageThread.h"
#include "app/ui/JSetupControllerServices.h"
#include "framework/juce/JDisplayDialog.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>

namespace orvalund
{

namespace
{
// The process-wide settings store, opened on first use: opening it writes the settings file,
// and an instance that a host only builds and destroys to scan it must leave the store alone.
class SharedSettingsStore final : public IProjectStore
{
public:
    void save(DataModel& model) override { Tessvar::DataModelLoader::instance().Save(model); }

    void forceSave(DataModel& model) override
    {
        if (!juce::MessageManager::existsAndIsCurrentThread())
            return;
        Tessvar::DataModelLoader::instance().ForceSave(model);
    }

    void load(DataModel& model) override { Tessvar::DataModelLoader::instance().Load(model); }
};
} // namespace

void installPluginServices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Vantaform::installJuceDialogs();
        installJuceSetupControllerServices();
        installJuceMessageThread();
        setDefaultProjectStore(std::make_shared<SharedSettingsStore>());
    });
}

} // namespace orvalund
