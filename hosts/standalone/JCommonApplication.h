#pragma once

// The JUCE application object and its main window.

#include "hosts/standalone/JCommonMainComponent.h"
#include "hosts/standalone/QuitSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvalund
{

// Points the settings store at the folder that this variable names, when it is set and not
// empty (the end-to-end tests keep their project there); otherwise the store stays where the
// system keeps settings.
inline constexpr const char* settingsFolderVariable = "ORVALUND_FF_SETTINGS_DIR";

// The services the Controller takes from the process, installed before it is built: the
// system's MIDI outputs and browser, dialogs, the setup page's delayed calls, the message
// thread and the settings store. On the message thread.
void installApplicationServices();

class CommonApplication : public juce::JUCEApplication
{
public:
    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow(const juce::String& name);
        void closeButtonPressed() override;

        JUCE_DECLARE_NON_COPYABLE(MainWindow)
    };

    const juce::String getApplicationName() override { return "orvalund-ff"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<MainWindow> mainWindow;
    // Until the window has gone: a signal that asks the program to end is a press of the
    // close button.
    std::unique_ptr<QuitSignals> quitSignals;
};

} // namespace orvalund
