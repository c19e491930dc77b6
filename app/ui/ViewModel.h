#pragma once

#include "app/ui/MainViewModel.h"
#include "app/ui/SetupViewModel.h"
#include "framework/core/Values.h"

namespace orvalund::ViewModel
{

// The whole state of the user interface: the views show it, the controllers read and
// write it. Built by member construction only; views and controllers hold references
// and must not outlive it.
struct ViewModel
{
    ViewModel() = default;
    ViewModel(const ViewModel&) = delete;
    ViewModel& operator=(const ViewModel&) = delete;

    // The root view shows the setup page while true.
    Vantaform::BoolValue showSetupPage { false };
    // Written by the root view on every frame change (the action fires even when the
    // value stays the same).
    Vantaform::BoolValue smallView { false };
    MainView mainView;
    SetupView setupView;
};

} // namespace orvalund::ViewModel
