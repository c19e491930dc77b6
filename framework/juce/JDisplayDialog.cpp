#include "framework/juce/JDisplayDialog.h"

#include "framework/core/DisplayDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>

namespace Vantaform
{

namespace
{
using ViewModel::DialogConfirm;
using ViewModel::DialogConfirmAsync;
using ViewModel::DialogFileOpenAsync;
using ViewModel::DialogFileSaveAsync;
using ViewModel::DialogWarning;

juce::String toJuce(const std::string& s)
{
    return juce::String::fromUTF8(s.c_str());
}

std::string fromJuce(const juce::String& s)
{
    return s.toStdString();
}

// The chooser of the most recent file dialog; touched only on the message thread.
std::unique_ptr<juce::FileChooser>& fileChooser()
{
    static std::unique_ptr<juce::FileChooser> chooser;
    return chooser;
}

bool showConfirm(DialogConfirm& request)
{
    // Modal loops are compiled in, and showOkCancelBox without a callback would run one;
    // this box must not block, so it is shown asynchronously and its answer is dropped.
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::NoIcon)
                                     .withTitle(toJuce(request.title))
                                     .withMessage(toJuce(request.message))
                                     .withButton(toJuce(request.confirmText))
                                     .withButton(toJuce(request.cancelText)),
                                 nullptr);
    return false;
}

void showWarning(DialogWarning& request)
{
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, toJuce(request.title),
                                           toJuce(request.message), toJuce(request.buttonText), nullptr, nullptr);
}

void showConfirmAsync(DialogConfirmAsync& request, DialogKeepAlive keepAlive)
{
    auto options = juce::MessageBoxOptions()
                       .withTitle(toJuce(request.title))
                       .withMessage(toJuce(request.message))
                       .withButton(toJuce(request.confirmText))
                       .withButton(toJuce(request.cancelText));
    if (auto* root = DisplayDialog::getDialogRootComponent())
        options = options.withAssociatedComponent(root);

    // The first button answers 1, the second 0.
    juce::AlertWindow::showAsync(options, [&request, keepAlive = std::move(keepAlive)](int result) {
        if (result != 0)
            request.confirmed.perform();
        else
            request.cancelled.perform();
    });
}

// Replaces the process-wide chooser (destroying the earlier one closes its dialog without an
// answer) and launches the new one.
void launchChooser(const std::string& title, const std::string& extension, int modeFlags,
                   std::function<void(const juce::FileChooser&)> callback)
{
    auto& chooser = fileChooser();
    chooser = std::make_unique<juce::FileChooser>(toJuce(title), juce::File(), toJuce("*." + extension), true, false,
                                                  DisplayDialog::getDialogRootComponent());
    chooser->launchAsync(modeFlags | juce::FileBrowserComponent::canSelectFiles, std::move(callback));
}

void showFileOpen(DialogFileOpenAsync& request, DialogKeepAlive keepAlive)
{
    launchChooser(request.title, request.extension, juce::FileBrowserComponent::openMode,
                  [&request, keepAlive = std::move(keepAlive)](const juce::FileChooser& chooser) {
                      // Read before performing: an action may open the next dialog, which
                      // destroys this chooser.
                      const auto file = chooser.getResult();
                      if (file != juce::File() && file.existsAsFile())
                      {
                          request.path = fromJuce(file.getFullPathName());
                          request.chosen.perform();
                      }
                      else
                      {
                          request.cancelled.perform();
                      }
                  });
}

void showFileSave(DialogFileSaveAsync& request, DialogKeepAlive keepAlive)
{
    // No overwrite question: the caller writes whatever is at the path.
    launchChooser(request.title, request.extension, juce::FileBrowserComponent::saveMode,
                  [&request, keepAlive = std::move(keepAlive)](const juce::FileChooser& chooser) {
                      const auto path = fromJuce(chooser.getResult().getFullPathName());
                      if (!path.empty())
                      {
                          request.path = path;
                          request.chosen.perform();
                      }
                      else
                      {
                          request.cancelled.perform();
                      }
                  });
}

void releaseChooser()
{
    fileChooser().reset();
}
} // namespace

void installJuceDialogs()
{
    DisplayDialog::Implementation implementation;
    implementation.syncConfirm = showConfirm;
    implementation.syncWarning = showWarning;
    implementation.asyncConfirm = showConfirmAsync;
    implementation.asyncFileOpen = showFileOpen;
    implementation.asyncFileSave = showFileSave;
    implementation.releaseFileChooser = releaseChooser;
    DisplayDialog::setImplementation(std::move(implementation));
}

} // namespace Vantaform
