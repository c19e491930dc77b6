#pragma once

#include "app/engine/ControllerData.h"
#include "app/ui/IDelayedCalls.h"
#include "framework/core/Action.h"
#include "framework/core/ViewModels.h"

#include <memory>
#include <mutex>

namespace orvalund
{

// The addresses the setup page's two web buttons open.
namespace WebPages
{
inline constexpr const char* userGuide = "https://www.quenbrook.com/orvalund-ff/user-guide.pdf";
inline constexpr const char* productPage = "https://www.quenbrook.com/orvalund-ff";
} // namespace WebPages

// The maker, as hosts list the plug-in's vendor. The build reads it from this line.
inline constexpr const char* vendorName = "Quenbrook";

// Serves the setup page: the MIDI port list (application only), project export, import and
// the confirmed clear, the two web buttons, and the display switches that follow the
// project's enables.
//
// Its button functions run on the message thread; the port and display functions run
// wherever the project's actions are performed. It may be destroyed on another thread (the
// plug-in's): dialog answers and the clear fallback that arrive later do nothing.
class SetupController
{
public:
    // Clearing needs a second press within this time.
    static constexpr int clearConfirmMilliseconds = 2000;

    explicit SetupController(ControllerData& data, std::shared_ptr<IDelayedCalls> delays = getDefaultDelayedCalls());
    ~SetupController();

    SetupController(const SetupController&) = delete;
    SetupController& operator=(const SetupController&) = delete;

private:
    // Cleared under the mutex when the controller goes; late work holds the mutex while it
    // touches the controller.
    struct Liveness
    {
        std::mutex mutex;
        bool alive = true;
    };

    // Shared with the file dialogs, which may answer after the controller is gone.
    struct Requests
    {
        Vantaform::ViewModel::DialogFileOpenAsync importRequest;
        Vantaform::ViewModel::DialogFileSaveAsync exportRequest;
    };

    void _updateStandalone();
    void _loadListBoxes();
    void _outputChanged();
    void _updateOutputChanged();
    void _fileImport();
    void _fileExport();
    void _fileClear();
    void _importChosen();
    void _exportChosen();
    void _clearFallback();
    void _showFileError(const std::string& reason);

    ControllerData& data;
    const std::shared_ptr<IDelayedCalls> delays;
    const std::shared_ptr<Liveness> liveness = std::make_shared<Liveness>();
    const std::shared_ptr<Requests> requests = std::make_shared<Requests>();

    // Subscribed in the constructor, in this order; built unsubscribed first so that a
    // function running at its subscription finds every other one in place.
    Vantaform::ActionFunction update_standalone;
    Vantaform::ActionFunction update_showScenesSwitches;
    Vantaform::ActionFunction update_showLayersSwitches;
    Vantaform::ActionFunction update_enableScenes;
    Vantaform::ActionFunction update_enableLayers;
    Vantaform::ActionFunction action_fileImport;
    Vantaform::ActionFunction action_fileExport;
    Vantaform::ActionFunction action_fileClear;
    Vantaform::ActionFunction action_loadListBoxes;
    Vantaform::ActionFunction action_outputChanged;
    Vantaform::ActionFunction update_outputChanged;
    Vantaform::ActionFunction action_openManual;
    Vantaform::ActionFunction action_openQuenbrook;
    Vantaform::ActionFunction importChosen;
    Vantaform::ActionFunction exportChosen;
};

} // namespace orvalund
