#include "hosts/standalone/JCommonApplication.h"

#include "app/engine/JProjectStore.h"
#include "app/model/DataModelLoader.h"
#include "app/ui/JMessageThread.h"
#include "app/ui/JSetupControllerServices.h"
#include "extras/JMIDIPorts.h"
#include "framework/core/DisplayDialog.h"
#include "framework/juce/JDisplayDialog.h"

#include <cstdlib>

namespace orvalund
{

void installApplicationServices()
{
    // Before the store's first use, which fixes its folder. The process never changes its
    // environment, so reading it races with nothing.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    if (const char* folder = std::getenv(settingsFolderVariable); folder != nullptr && *folder != '\0')
        Tessvar::DataModelLoader::setInstanceSettingsFolder(folder);

    Tessvar::installJuceSystemServices();
    Vantaform::installJuceDialogs();
    installJuceSetupControllerServices();
    installJuceMessageThread();
    installSettingsProjectStore();
}

CommonApplication::MainWindow::MainWindow(const juce::String& name)
    : DocumentWindow(
          name,
          juce::Desktop::getInstance().getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
          DocumentWindow::allButtons, false)
{
    // Before the content: the window then fits the native frame around a content area of
    // exactly the component's size. Set afterwards, the size would still include JUCE's own
    // title bar and border.
    setUsingNativeTitleBar(true);
    setContentOwned(new CommonMainComponent(), true);
    setResizable(true, true);
    centreWithSize(getWidth(), getHeight());
    // The native window is made once, last: each of the settings above replaces one that
    // exists, and a window replaced while the content is built is a second window to the
    // window manager and to anyone looking for ours.
    addToDesktop();
    setVisible(true);
}

void CommonApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

void CommonApplication::initialise(const juce::String&)
{
    installApplicationServices();
#if JUCE_LINUX || JUCE_BSD
    quitSignals = std::make_unique<QuitSignals>();
    if (quitSignals->installed())
        juce::LinuxEventLoop::registerFdCallback(quitSignals->descriptor(), [this](int) {
            if (quitSignals != nullptr && quitSignals->takeRequest())
                systemRequestedQuit();
        });
#endif
    mainWindow = std::make_unique<MainWindow>(getApplicationName());
}

void CommonApplication::shutdown()
{
    // Whatever a dialog answers from here on reaches nothing that is going.
    Vantaform::DisplayDialog::setDialogRootComponent(nullptr);
    Vantaform::DisplayDialog::releaseFileChooser();
    mainWindow = nullptr;
    // From here on the signals have their default effect again.
#if JUCE_LINUX || JUCE_BSD
    if (quitSignals != nullptr && quitSignals->installed())
        juce::LinuxEventLoop::unregisterFdCallback(quitSignals->descriptor());
#endif
    quitSignals = nullptr;
}

} // namespace orvalund
