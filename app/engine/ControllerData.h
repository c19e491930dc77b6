#pragma once

#include "app/model/DataModel.h"
#include "app/ui/ViewModel.h"
#include "extras/AudioSetupHandler.h"
#include "extras/MIDIPorts.h"
#include "extras/Timer.h"
#include "framework/core/Action.h"

#include <atomic>
#include <functional>
#include <memory>

namespace orvalund
{

// Everything of one running instance apart from the engine and the controllers. Every
// engine object and controller holds a reference to it and is destroyed before it.
struct ControllerData
{
    explicit ControllerData(const bool& standalone);
    // The same with the MIDI devices taken from `devices` instead of the process default.
    ControllerData(const bool& standalone, std::shared_ptr<Tessvar::IMIDIDeviceSystem> devices);

    ControllerData(const ControllerData&) = delete;
    ControllerData& operator=(const ControllerData&) = delete;

    const bool isStandalone;
    ViewModel::ViewModel viewModel;
    DataModel dataModel;
    Tessvar::AudioSetupHandler audioSetupHandler;
    Tessvar::MIDIOutput midiPorts;

    // Whole-project reads under way (readWholeProject). A read stores the current scene before
    // the current layer and replaces the lists without their actions, so what follows the
    // selection waits for the whole project instead of following each key.
    std::atomic<int> wholeProjectReads { 0 };
    // Performed on the reading thread once the last running whole-project read has ended.
    Vantaform::Action wholeProjectRead;
    // Raised by the engine when it has recorded into the project (the scene recorder, on the
    // processing thread): the application's autosave check takes it as a save request.
    std::atomic<bool> recordedSinceSave { false };
    // Performed off the processing thread when something changed that can make the engine send
    // or start to play (see AutomationController): an engine paced by the clock that rests
    // while nothing moves ends its rest on it.
    Vantaform::Action engineInputChanged;
    // The application's autosave check, which the controller starts and stops; whoever raises
    // a save request signals it.
    Tessvar::Timer saveCheck;
};

// Runs `read`, which reads a whole project into data.dataModel, as one step: the engine and the
// editors follow the selection actions it performs only once it has ended, successful or not,
// through `wholeProjectRead`. A failure of `read` is passed on.
void readWholeProject(ControllerData& data, const std::function<void()>& read);

// Whether a whole-project read is under way: a selection action now is one of its keys.
inline bool isReadingWholeProject(const ControllerData& data)
{
    return data.wholeProjectReads.load() > 0;
}

} // namespace orvalund
