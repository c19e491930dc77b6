#pragma once

// The one object each host owns: all state of one running instance, the engine, every UI
// controller, the processing interface towards the host, the project as JSON text, and in
// the application the project kept in the settings store with a 100 ms autosave check.

#include "app/engine/AutomationController.h"
#include "app/engine/ControllerData.h"
#include "app/engine/IProjectStore.h"
#include "app/engine/TransitionsController.h"
#include "app/ui/IDelayedCalls.h"
#include "app/ui/IMessageThread.h"
#include "app/ui/LayerEditor.h"
#include "app/ui/LayersAndScenesController.h"
#include "app/ui/MainViewController.h"
#include "app/ui/SceneEditor.h"
#include "app/ui/SetupController.h"
#include "app/ui/TickSource.h"
#include "app/ui/TransformController.h"
#include "extras/IAudioProcessor.h"
#include "extras/MIDIPorts.h"
#include "framework/core/Action.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvalund
{

// What a Controller takes from its surroundings. Every null entry is the process default.
struct ControllerServices
{
    // The system's MIDI outputs, for the application's port.
    std::shared_ptr<Tessvar::IMIDIDeviceSystem> midiDevices;
    // Where the application keeps its project; with none (and no default) nothing is kept.
    std::shared_ptr<IProjectStore> projectStore;
    // Where page writes caused off the message thread go.
    std::shared_ptr<IMessageThread> messageThread;
    // The setup page's delayed calls.
    std::shared_ptr<IDelayedCalls> delays;
    // TickSource::manual: no timer threads; the owner calls _saveTimerAction and the
    // editors' tick functions itself.
    TickSource ticks = TickSource::timer;
};

class Controller : public Tessvar::IAudioProcessor
{
public:
    static constexpr int saveCheckMilliseconds = 100;

    explicit Controller(const bool& isStandalone);
    Controller(const bool& isStandalone, ControllerServices services);
    ~Controller() override;

    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // The processing interface. process, prepare and processRawMIDIOutput run on the
    // processing side, one call at a time.
    void reset() override {}
    void prepare(const std::uint64_t& sampleRate, const std::uint64_t& blockSize) override;
    // Runs the engine over the block, then silences the first `numSamples` samples of every
    // output channel (never more than a channel holds). `in` is not read.
    void process(const Tessvar::BusReference& in, Tessvar::BusReference& out, std::uint64_t numSamples) override;
    void releaseResources() override {}
    void processRawMIDIOutput(std::vector<Tessvar::TimedRawMIDIData>& list) override;
    void transportTempo(const float&) override {}
    // Between blocks, on the processing side: whether the coming blocks would send and change
    // nothing until data.engineInputChanged is performed (see AutomationController::isAtRest).
    bool isEngineAtRest();

    // The project as text, indented by four spaces. Any thread.
    std::string saveToJSONString();
    // Reads a project text (a leading UTF-8 byte-order mark is skipped) all or nothing:
    // on any failure returns false with the project unchanged. Prints nothing. `alsoRead`
    // runs once the text is in, as part of the same whole-project read (what follows the
    // selection waits for both).
    bool loadFromJSONString(const std::string& text, const std::function<void()>& alsoRead = nullptr);

    ViewModel::ViewModel& getMutableViewModel() { return data.viewModel; }
    DataModel& getMutableDataModel() { return data.dataModel; }
    Tessvar::AudioSetupHandler& getMutableAudioSetupHandler() { return data.audioSetupHandler; }

    // Rebuilds the layer and scene editors for the current selection; after a whole project was
    // read, a scene in once mode keeps its stored direction.
    void _initSubControllers(bool wholeProjectRead = false);
    // Application-only set-up, then _initSubControllers.
    void _updateStandalone();
    // The autosave check: hands the project to the store when a save was requested or the
    // engine has recorded since the last check. Runs when one of them signals it, at most
    // every saveCheckMilliseconds.
    void _saveTimerAction();

    // Where the application's start kept a stored project it could not read; "" when it read
    // one, or had none.
    std::string getUnreadableProjectPath() const { return unreadableProjectPath; }

    // For diagnostics and tests.
    bool isSaveRequested() const { return saveRequested.load() || data.recordedSinceSave.load(); }
    SceneEditor* getSceneEditor() { return sceneEditor.get(); }
    TransitionsController* getTransitionsController() { return transitionsController.get(); }
    MainViewController* getMainViewController() { return mainViewController.get(); }
    ControllerData& getControllerData() { return data; }

private:
    // _initSubControllers, unless the selection action is a key of a whole project being read.
    void _followSelection();
    void _followSelectionForSaves();
    // A performer's edit. The engine's own writes (the played position written back into the
    // touch values, on the processing thread) are not edits: they would keep the store
    // rewriting the project, and postponing its write, for as long as a loop plays.
    void _requestSave();
    bool _projectChangedSinceBuilt();

    ControllerData data;
    const std::shared_ptr<IProjectStore> projectStore;
    const std::shared_ptr<IMessageThread> messageThread;
    const TickSource ticks;

    // Rebuilds can be asked for on more than one thread (a selection on the message thread, a
    // project restored elsewhere); they take turns. Recursive: a rebuild may set off another
    // on its own thread.
    std::recursive_mutex editorsMutex;
    std::unique_ptr<SceneEditor> sceneEditor;
    std::unique_ptr<LayerEditor> layerEditor;
    std::unique_ptr<AutomationController> automationController;
    std::unique_ptr<TransformController> transformController;
    std::unique_ptr<LayersAndScenesController> layersAndScenesController;
    std::unique_ptr<TransitionsController> transitionsController;
    std::unique_ptr<MainViewController> mainViewController;
    std::unique_ptr<SetupController> setupController;

    Vantaform::ActionFunction update_standalone;
    Vantaform::ActionFunction action_sceneSelectionChanged;
    Vantaform::ActionFunction action_layerSelectionChanged;
    Vantaform::ActionFunction action_layerContentsChanged;
    Vantaform::ActionFunction action_wholeProjectRead;
    Vantaform::ActionFunction action_saveState;
    // The save requests on the current layer's controls and the current scene's hold mode,
    // moved to each new selection and loaded project. Only under editorsMutex.
    std::unique_ptr<Vantaform::ActionFunction> action_saveStateSelection;
    std::atomic<bool> savesSubscribed { false };

    std::string unreadableProjectPath;
    std::atomic<bool> saveRequested { false };

    // Whether this instance's project changed since it was built: a load, or stored content
    // that differs from what it was built with.
    std::atomic<bool> projectLoaded { false };
    nlohmann::json builtProject;
};

} // namespace orvalund
