#pragma once

#include "app/model/DataModel.h"
#include "app/ui/ViewModel.h"
#include "extras/AudioSetup.h"
#include "extras/MIDIPorts.h"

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
};

} // namespace orvalund
