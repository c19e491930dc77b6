/*
 * Runs the setup page: it mirrors the session's scene and layer switches into the view, lists and
 * selects the MIDI output, imports, exports and clears the project, and opens two web pages. The
 * constructor subscribes most functions, and _updateStandalone() adds those of the port list for
 * the application. File work takes two steps, a dialog request and then a handler for its `chosen`
 * action. These handlers and the delayed end of the clear confirmation run under the `liveness`
 * mutex and do nothing once the destructor has cleared its flag.
 */
#include "app/ui/SetupController.h"

#include "app/model/DataModelJSON.h"
#include "app/model/ProjectFiles.h"
#include "framework/core/DisplayDialog.h"

#include <exception>
#include <string>
#include <vector>

namespace orvalund
{

namespace
{
const char* const clearCaption = "clear";
const char* const armedClearCaption = "clear ?";
} // namespace

SetupController::SetupController(ControllerData& data_, std::shared_ptr<IDelayedCalls> delays_)
    : data(data_),
      delays(delays_ ? std::move(delays_) : getDefaultDelayedCalls()),
      update_standalone([this] { _updateStandalone(); }),
      update_showScenesSwitches(
          [this] { data.viewModel.mainView.showScenes.set(data.dataModel.main.session.enableScenes.get()); }),
      update_showLayersSwitches(
          [this] { data.viewModel.mainView.showLayers.set(data.dataModel.main.session.enableLayers.get()); }),
      update_enableScenes(
          [this] { data.viewModel.mainView.xyView.displayScenes.set(data.dataModel.main.session.enableScenes.get()); }),
      update_enableLayers(
          [this] { data.viewModel.mainView.xyView.displayLayers.set(data.dataModel.main.session.enableLayers.get()); }),
      action_fileImport([this] { _fileImport(); }),
      action_fileExport([this] { _fileExport(); }),
      action_fileClear([this] { _fileClear(); }),
      action_loadListBoxes([this] { _loadListBoxes(); }),
      action_outputChanged([this] { _outputChanged(); }),
      update_outputChanged([this] { _updateOutputChanged(); }),
      action_openManual([] { Tessvar::OpenManualInBrowser::action(WebPages::userGuide); }),
      action_openQuenbrook([] { Tessvar::OpenManualInBrowser::action(WebPages::productPage); }),
      importChosen([this] { _importChosen(); }),
      exportChosen([this] { _exportChosen(); })
{
    auto& session = data.dataModel.main.session;
    auto& setup = data.viewModel.setupView;

    update_standalone.subscribeTo(data.dataModel.isStandalone.action);
    update_showScenesSwitches.subscribeTo(session.enableScenes.action);
    update_showLayersSwitches.subscribeTo(session.enableLayers.action);
    update_enableScenes.subscribeTo(session.enableScenes.action);
    update_enableLayers.subscribeTo(session.enableLayers.action);
    action_fileImport.subscribeWithoutUpdateTo(setup.importButton.up);
    action_fileExport.subscribeWithoutUpdateTo(setup.exportButton.up);
    action_fileClear.subscribeWithoutUpdateTo(setup.clearButton.up);
    importChosen.subscribeWithoutUpdateTo(requests->importRequest.chosen);
    exportChosen.subscribeWithoutUpdateTo(requests->exportRequest.chosen);
    action_openManual.subscribeWithoutUpdateTo(setup.manualButton.up);
    action_openQuenbrook.subscribeWithoutUpdateTo(setup.makerButton.up);
}

SetupController::~SetupController()
{
    // Waits for a dialog answer or a fallback that is running now; later ones do nothing.
    std::lock_guard<std::mutex> lock(liveness->mutex);
    liveness->alive = false;
}

// ---- Port list (application only) -------------------------------------------------------

void SetupController::_updateStandalone()
{
    // While the model does not report the application, the three port functions stay unsubscribed,
    // so the list is neither filled nor acted on.
    if (!data.dataModel.isStandalone.value)
        return;
    // The list is read afresh when the main page's setup button is released.
    action_loadListBoxes.subscribeWithoutUpdateTo(data.viewModel.mainView.setupButton.up);
    action_outputChanged.subscribeWithoutUpdateTo(data.viewModel.setupView.midiOutputList.chosen);
    update_outputChanged.subscribeWithoutUpdateTo(data.dataModel.midiOutput.action);
}

void SetupController::_loadListBoxes()
{
    auto& list = data.viewModel.setupView.midiOutputList;
    list.options = data.midiPorts.getPortOptions();
    // No options means no port of our own (the plug-in's record): nothing to ask it.
    list.selected = list.options.empty() ? -1 : data.midiPorts.getPortIndex(0);
    list.optionsChanged.perform();
}

void SetupController::_outputChanged()
{
    const auto& list = data.viewModel.setupView.midiOutputList;
    // Nothing is selected at -1, the value _loadListBoxes() sets for an empty list. An index past
    // the end is refused too, such as 3 with 3 options.
    if (list.selected < 0 || list.selected >= static_cast<std::int64_t>(list.options.size()))
        return;
    // A copy: storing the name rebuilds the options.
    const std::string name = list.options[static_cast<std::size_t>(list.selected)];
    // The port is not touched here: the action of midiOutput leads to _updateOutputChanged(),
    // which sets the port and reads the list again.
    data.dataModel.midiOutput.set(name);
}

void SetupController::_updateOutputChanged()
{
    // Only the application's record has a port of its own.
    if (data.isStandalone)
        data.midiPorts.setPortByName(0, data.dataModel.midiOutput.get());
    // Comes after the port change, because the reload selects the index that port 0 reports, not
    // the name that was stored.
    _loadListBoxes();
}

// ---- Project files ----------------------------------------------------------------------

void SetupController::_fileExport()
{
    auto& request = requests->exportRequest;
    request.title = "save project";
    request.extension = "orvalund.project.json";
    // Emptied so that the path of an earlier export does not carry over. The export itself happens
    // in _exportChosen(), once the request's `chosen` action is performed.
    request.path.clear();
    Vantaform::DisplayDialog::AsyncFileSave(request, requests);
}

void SetupController::_exportChosen()
{
    // Held until the export and a possible error dialog are done, so the destructor waits for
    // both.
    std::lock_guard<std::mutex> lock(liveness->mutex);
    if (!liveness->alive)
        return;
    const auto result = Tessvar::ExportProjectToFile(data.dataModel, requests->exportRequest.path);
    if (!result)
        _showFileError(result.error);
}

void SetupController::_fileImport()
{
    auto& request = requests->importRequest;
    request.title = "open project";
    request.extension = "json";
    request.path.clear();
    Vantaform::DisplayDialog::AsyncFileOpen(request, requests);
}

void SetupController::_importChosen()
{
    // The lock stays held through the whole read, and the destructor takes the same mutex. Nothing
    // that runs from here on this thread may destroy the controller, or it would deadlock.
    std::lock_guard<std::mutex> lock(liveness->mutex);
    if (!liveness->alive)
        return;
    // A failed import arrives as an exception, while the export returns a result; both end in
    // _showFileError().
    try
    {
        // All or nothing: a file that cannot be read leaves the project as it was.
        readWholeProject(data, [this] {
            Tessvar::LoadSerializeableObjectFromFile_new(data.dataModel, requests->importRequest.path);
        });
    }
    catch (const std::exception& e)
    {
        _showFileError(e.what());
    }
}

void SetupController::_showFileError(const std::string& reason)
{
    Vantaform::ViewModel::DialogWarning warning;
    warning.title = "orvalund-ff";
    warning.message = "File error: " + reason;
    warning.buttonText = "ok";
    Vantaform::DisplayDialog::SyncWarning(warning);
}

// ---- Clear ------------------------------------------------------------------------------

void SetupController::_fileClear()
{
    auto& button = data.viewModel.setupView.clearButton;
    // The button's toggle is the whole state of the confirmation: off means that this press only
    // arms it, on means that this is the second press and the project is cleared.
    if (!button.toggle.value)
    {
        button.caption = armedClearCaption;
        button.toggle.set(true);
        // Each first press has a fallback of its own; one that fires late may also end a
        // later confirmation window early.
        delays->callAfterDelay(clearConfirmMilliseconds, [this, alive = liveness] {
            // The delayed call may outlive the controller, so it holds the shared token and checks
            // the flag before it uses `this`.
            std::lock_guard<std::mutex> lock(alive->mutex);
            if (alive->alive)
                _clearFallback();
        });
        return;
    }

    // Goes through readWholeProject() like an import, with the defaults in place of a file. The
    // button is disarmed only after the reset has returned.
    readWholeProject(data, [this] { resetProjectToDefaults(data.dataModel); });
    button.caption = clearCaption;
    button.toggle.set(false);
}

// Also runs after a second press has cleared the project, since the delayed call is not cancelled;
// it then sets the same caption and toggle once more.
void SetupController::_clearFallback()
{
    auto& button = data.viewModel.setupView.clearButton;
    button.caption = clearCaption;
    button.toggle.set(false);
}

} // namespace orvalund
