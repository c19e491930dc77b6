#pragma once

// Shows the dialog requests of the view models. The functions are a replaceable table: the
// JUCE one (installJuceDialogs, framework/juce/JDisplayDialog.h) is installed by the hosts,
// tests install their own. Until one is installed nothing is shown and nothing answers.

#include "framework/core/ViewModels.h"

#include <functional>
#include <memory>

namespace juce
{
class Component;
}

namespace Vantaform
{

// Held by a dialog for as long as it may still answer (dropped when it answered or was
// replaced), so the request it writes into can be owned by that holder rather than by
// whoever opened the dialog.
using DialogKeepAlive = std::shared_ptr<void>;

// All functions are called on the message thread, and so are the answers: a request's
// actions are performed there.
class DisplayDialog
{
public:
    // Shows the box without waiting for it; the answer is never reported, so this is false.
    static bool SyncConfirm(ViewModel::DialogConfirm& request);
    // Shows the box and returns at once.
    static void SyncWarning(ViewModel::DialogWarning& request);
    // Show nothing and report false.
    static bool SyncFileOpen(ViewModel::DialogFileOpen& request);
    static bool SyncFileSave(ViewModel::DialogFileSave& request);

    // Answer later through the request's actions (and `path`). The request must stay alive
    // until then, or until its dialog is replaced: the answer writes into it by reference.
    static void AsyncConfirm(ViewModel::DialogConfirmAsync& request, DialogKeepAlive keepAlive = {});
    // There is one file chooser in the process: opening a file dialog while another is open
    // replaces it, and the earlier request gets no answer at all.
    static void AsyncFileOpen(ViewModel::DialogFileOpenAsync& request, DialogKeepAlive keepAlive = {});
    static void AsyncFileSave(ViewModel::DialogFileSaveAsync& request, DialogKeepAlive keepAlive = {});

    // The component dialogs are attached to; null (the start) opens them without a parent.
    // A component that is destroyed while registered must clear it first.
    static void setDialogRootComponent(juce::Component* component);
    static juce::Component* getDialogRootComponent();

    // Drops the process-wide file chooser; its open request gets no answer. Hosts call it
    // before JUCE shuts down.
    static void releaseFileChooser();

    // The replaceable show functions. An empty entry shows nothing and answers nothing.
    struct Implementation
    {
        std::function<bool(ViewModel::DialogConfirm&)> syncConfirm;
        std::function<void(ViewModel::DialogWarning&)> syncWarning;
        std::function<void(ViewModel::DialogConfirmAsync&, DialogKeepAlive)> asyncConfirm;
        std::function<void(ViewModel::DialogFileOpenAsync&, DialogKeepAlive)> asyncFileOpen;
        std::function<void(ViewModel::DialogFileSaveAsync&, DialogKeepAlive)> asyncFileSave;
        std::function<void()> releaseFileChooser;
    };

    // Installs a table and returns the one it replaces.
    static Implementation setImplementation(Implementation implementation);
};

} // namespace Vantaform
