#include "app/engine/Controller.h"

#include "app/engine/ProcessingThread.h"
#include "app/model/DataModelJSON.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace orvalund
{

namespace
{
// The stored project without what the engine and the pages derive on their own as they run
// (the layers' outputs, the scenes' play and loop switches): a plug-in that was only built,
// processed and given touch values has not been edited.
nlohmann::json editedContent(const DataModel& model)
{
    nlohmann::json j = model;
    auto& layers = j["main"]["session"]["group"]["layers"];
    for (auto& layer : layers)
    {
        for (const char* key : { "outputX", "outputY", "outputHit" })
            layer.erase(key);
        for (auto& scene : layer["scenes"])
        {
            auto& settings = scene["automationData"]["settings"];
            settings.erase("play");
            settings.erase("loop");
        }
    }
    return j;
}
} // namespace

Controller::Controller(const bool& isStandalone) : Controller(isStandalone, ControllerServices {}) {}

Controller::Controller(const bool& isStandalone, ControllerServices services)
    : data(isStandalone, std::move(services.midiDevices)),
      projectStore(services.projectStore != nullptr ? std::move(services.projectStore) : getDefaultProjectStore()),
      messageThread(services.messageThread != nullptr ? std::move(services.messageThread) : getDefaultMessageThread()),
      ticks(services.ticks),
      update_standalone([this] { _updateStandalone(); }),
      action_sceneSelectionChanged([this] { _followSelection(); }),
      action_layerSelectionChanged([this] { _followSelection(); }),
      action_layerContentsChanged([this] { _followSelection(); }),
      action_wholeProjectRead([this] { _initSubControllers(true); }),
      action_saveState([this] { _requestSave(); })
{
    auto& model = data.dataModel;
    auto& main = model.main;

    // The data model's flag is still false here: this only builds the two editors.
    update_standalone.subscribeTo(model.isStandalone.action);
    action_sceneSelectionChanged.subscribeTo(main.currentScene.action);
    action_layerSelectionChanged.subscribeTo(main.currentLayer.action);
    action_layerContentsChanged.subscribeWithoutUpdateTo(main.session.group.layers.action);
    action_wholeProjectRead.subscribeWithoutUpdateTo(data.wholeProjectRead);

    automationController = std::make_unique<AutomationController>(data);
    transformController = std::make_unique<TransformController>(data);
    layersAndScenesController = std::make_unique<LayersAndScenesController>(data);
    transitionsController = std::make_unique<TransitionsController>(data, messageThread);
    mainViewController = std::make_unique<MainViewController>(data, ticks);
    setupController = std::make_unique<SetupController>(data, std::move(services.delays));

    main.currentScene.action.perform();

    // Two subscribers, the later first: the setup controller connects the port to the
    // project's output name, and only then does this controller load the saved project, whose
    // output name then opens the stored port.
    model.isStandalone.value = isStandalone;
    model.isStandalone.action.perform();

    _initSubControllers();
    main.currentScene.action.perform();

    // The plug-in never requests a save; its check would have nothing to do.
    if (isStandalone && ticks == TickSource::timer)
        data.saveCheck.setSignalled([this] { _saveTimerAction(); }, saveCheckMilliseconds);

    finishRunningTransitions(main);

    if (!isStandalone)
        builtProject = editedContent(model);
}

Controller::~Controller()
{
    // Hosts build and destroy plug-in instances just to scan and validate them; those must not
    // overwrite the application's project with a default one.
    if (projectStore != nullptr && (data.isStandalone || _projectChangedSinceBuilt()))
        projectStore->forceSave(data.dataModel);
    data.saveCheck.stop();
}

bool Controller::_projectChangedSinceBuilt()
{
    return projectLoaded.load() || editedContent(data.dataModel) != builtProject;
}

void Controller::prepare(const std::uint64_t& sampleRate, const std::uint64_t& blockSize)
{
    automationController->prepare(sampleRate, blockSize);
}

void Controller::process(const Tessvar::BusReference& in, Tessvar::BusReference& out, std::uint64_t numSamples)
{
    automationController->process(in, out, numSamples);
    for (std::uint64_t c = 0; c < out.count; ++c)
    {
        const auto& channel = out.channels[c];
        if (channel.samples == nullptr)
            continue;
        std::fill_n(channel.samples, std::min(numSamples, channel.numSamples), 0.0f);
    }
}

bool Controller::isEngineAtRest()
{
    return automationController->isAtRest();
}

void Controller::processRawMIDIOutput(std::vector<Tessvar::TimedRawMIDIData>& list)
{
    automationController->processRawMIDIOutput(list);
}

std::string Controller::saveToJSONString()
{
    // Adding or removing a scene changes the layers one after another. A text written from
    // another thread in between would hold layers with different scene counts, which no reader
    // takes back; the lists are taken again once the edit is through.
    auto lists = snapshotProjectLists(data.dataModel);
    for (int attempt = 1; attempt < 1000 && !lists.playable(); ++attempt)
    {
        std::this_thread::yield();
        lists = snapshotProjectLists(data.dataModel);
    }
    return projectToText(data.dataModel, lists);
}

bool Controller::loadFromJSONString(const std::string& text, const std::function<void()>& alsoRead)
{
    try
    {
        readWholeProject(data, [&] {
            readProjectText(text, data.dataModel);
            if (alsoRead)
                alsoRead();
        });
    }
    catch (const std::exception&)
    {
        return false;
    }
    projectLoaded.store(true);
    return true;
}

void Controller::_followSelection()
{
    // A whole project is followed once, when it is all in.
    if (!isReadingWholeProject(data))
        _initSubControllers();
}

void Controller::_initSubControllers(bool wholeProjectRead)
{
    std::lock_guard<std::recursive_mutex> lock(editorsMutex);
    auto& main = data.dataModel.main;

    {
        auto fresh = std::make_unique<LayerEditor>(data, main.getCurrentScenePtr(), main.getCurrentLayerPtr());
        layerEditor.swap(fresh);
    }

    {
        // Two editors must never bind the performer values at once.
        if (sceneEditor != nullptr)
            sceneEditor->releasePerformerValues();
        SceneEditorOptions options;
        options.ticks = ticks;
        options.messageThread = messageThread;
        options.keepStoredDirection = wholeProjectRead;
        auto fresh = std::make_unique<SceneEditor>(data, main.getCurrentScenePtr(), main.getCurrentLayerPtr(),
                                                   std::move(options));
        sceneEditor.swap(fresh);
    }

    auto& slider = data.viewModel.setupView.layerSlider;
    if (slider.maximum != slider.minimum)
    {
        slider.position = (static_cast<float>(main.currentLayer.get()) - slider.minimum) /
                          (slider.maximum - slider.minimum);
        slider.update.perform();
    }

    if (savesSubscribed.load())
        _followSelectionForSaves();
}

void Controller::_followSelectionForSaves()
{
    auto& main = data.dataModel.main;
    auto fresh = std::make_unique<Vantaform::ActionFunction>([this] { _requestSave(); });
    if (auto layer = main.getCurrentLayerPtr())
    {
        fresh->subscribeWithoutUpdateTo(layer->x.action);
        fresh->subscribeWithoutUpdateTo(layer->y.action);
        fresh->subscribeWithoutUpdateTo(layer->hit.action);
        fresh->subscribeWithoutUpdateTo(layer->commonChannel.action);
    }
    if (auto scene = main.getCurrentScenePtr())
    {
        auto& settings = scene->automationData.settings;
        for (auto* action :
             { &scene->holdMode.action, &scene->toggle.action, &settings.reverse.action, &settings.ping.action,
               &settings.start.action, &settings.end.action, &settings.speed.action })
            fresh->subscribeWithoutUpdateTo(*action);
    }
    action_saveStateSelection.swap(fresh);
}

void Controller::_requestSave()
{
    if (!isProcessingThread())
    {
        saveRequested.store(true);
        data.saveCheck.signal();
    }
}

void Controller::_updateStandalone()
{
    auto& model = data.dataModel;
    if (model.isStandalone.value)
    {
        auto& portList = data.viewModel.setupView.standalone;
        portList.set(true);

        // The setup controller opens the port when the output name is announced. A load
        // announces it; without a store, or from a store that read nothing, the project's own
        // name is announced here, or nothing would ever drain port 0.
        bool outputAnnounced = false;
        {
            Vantaform::ActionFunction watch([&outputAnnounced] { outputAnnounced = true; });
            watch.subscribeWithoutUpdateTo(model.midiOutput.action);
            if (projectStore != nullptr)
            {
                readWholeProject(data, [&] { projectStore->load(model); });
                unreadableProjectPath = projectStore->keptAsidePath();
            }
        }
        if (!outputAnnounced)
            model.midiOutput.action.perform();

        // After the load, so that the requests follow the project that is actually loaded.
        auto& main = model.main;
        for (auto* action : { &main.controls.touchX.action, &main.controls.touchY.action,
                              &main.controls.touchHit.action, &main.currentLayer.action, &model.midiOutput.action })
            action_saveState.subscribeWithoutUpdateTo(*action);
        {
            std::lock_guard<std::recursive_mutex> lock(editorsMutex);
            savesSubscribed.store(true);
            _followSelectionForSaves();
        }
    }
    _initSubControllers();
}

void Controller::_saveTimerAction()
{
    const bool recorded = data.recordedSinceSave.exchange(false);
    if (!saveRequested.exchange(false) && !recorded)
        return;
    if (projectStore != nullptr)
        projectStore->save(data.dataModel);
}

} // namespace orvalund
