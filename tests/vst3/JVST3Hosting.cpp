// JUCE's VST3 hosting, compiled into this test program alone: the deliverables never host
// plug-ins, so the shared JUCE modules are built without it and only this file turns it on
// (the program is compiled with JUCE_PLUGINHOST_VST3=1). What the module's own source puts
// in front of the hosting code is repeated here.

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_SCOPED_THREAD_DPI_AWARENESS_SETTER 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>
#undef KeyPress
#endif

namespace juce
{
template <typename Callback>
void callOnMessageThread(Callback&& callback)
{
    if (MessageManager::getInstance()->existsAndIsLockedByCurrentThread())
    {
        callback();
        return;
    }

    WaitableEvent completionEvent;
    MessageManager::callAsync([&callback, &completionEvent] {
        callback();
        completionEvent.signal();
    });
    completionEvent.wait();
}
} // namespace juce

// The hosting code uses the flag cache without including it: the cache comes first.
#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <juce_audio_processors/format_types/juce_VST3PluginFormat.cpp>
