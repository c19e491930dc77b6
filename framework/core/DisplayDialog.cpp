/*
 * Routes dialog requests to functions taken from one process-wide table, whose entries start
 * empty. A show call copies its entry under the table's mutex, lets the mutex go and only then
 * runs the copy; an empty entry turns the call into a no-op, or into false where a result is
 * returned. The two synchronous file functions never consult the table. The root component lives
 * outside it in an atomic, so swapping tables leaves it as it was.
 */
#include "framework/core/DisplayDialog.h"

#include <atomic>
#include <mutex>

namespace Vantaform
{

namespace
{
std::mutex& tableMutex()
{
    // Built on first use, so a table can be installed even during static initialisation.
    static std::mutex m;
    return m;
}

DisplayDialog::Implementation& table()
{
    static DisplayDialog::Implementation t;
    return t;
}

// Copies one entry out so that it runs without the lock: an answer may open the next dialog.
template <typename Member>
auto entry(Member member)
{
    std::lock_guard<std::mutex> lock(tableMutex());
    return table().*member;
}

std::atomic<juce::Component*> rootComponent { nullptr };
} // namespace

bool DisplayDialog::SyncConfirm(ViewModel::DialogConfirm& request)
{
    if (auto fn = entry(&Implementation::syncConfirm))
        return fn(request);
    return false;
}

void DisplayDialog::SyncWarning(ViewModel::DialogWarning& request)
{
    if (auto fn = entry(&Implementation::syncWarning))
        fn(request);
}

bool DisplayDialog::SyncFileOpen(ViewModel::DialogFileOpen&)
{
    return false;
}

bool DisplayDialog::SyncFileSave(ViewModel::DialogFileSave&)
{
    return false;
}

void DisplayDialog::AsyncConfirm(ViewModel::DialogConfirmAsync& request, DialogKeepAlive keepAlive)
{
    if (auto fn = entry(&Implementation::asyncConfirm))
        fn(request, std::move(keepAlive));
}

void DisplayDialog::AsyncFileOpen(ViewModel::DialogFileOpenAsync& request, DialogKeepAlive keepAlive)
{
    if (auto fn = entry(&Implementation::asyncFileOpen))
        fn(request, std::move(keepAlive));
}

void DisplayDialog::AsyncFileSave(ViewModel::DialogFileSaveAsync& request, DialogKeepAlive keepAlive)
{
    if (auto fn = entry(&Implementation::asyncFileSave))
        fn(request, std::move(keepAlive));
}

void DisplayDialog::setDialogRootComponent(juce::Component* component)
{
    rootComponent.store(component);
}

juce::Component* DisplayDialog::getDialogRootComponent()
{
    return rootComponent.load();
}

void DisplayDialog::releaseFileChooser()
{
    if (auto fn = entry(&Implementation::releaseFileChooser))
        fn();
}

DisplayDialog::Implementation DisplayDialog::setImplementation(Implementation implementation)
{
    // A show call that copied its entry before the swap still runs the old function afterwards, so
    // whatever that function uses must outlive the swap.
    std::lock_guard<std::mutex> lock(tableMutex());
    std::swap(table(), implementation);
    return implementation;
}

} // namespace Vantaform
