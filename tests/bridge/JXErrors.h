#pragma once

#include <dlfcn.h>

namespace BridgeTest
{

// A JUCE application ignores X errors (a window destroyed while the window manager or JUCE
// still asks about it is routine); JUCE installs that handler only for a standalone
// application, so test programs that open windows install the same one themselves.
// Otherwise Xlib's default handler ends the whole program on the first such error.
inline void ignoreXErrorsAsAnApplicationDoes()
{
    static const bool installed = [] {
        void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (x11 == nullptr)
            x11 = dlopen("libX11.so.6", RTLD_LAZY);
        if (x11 == nullptr)
            return false;
        using Handler = int (*)(void*, void*);
        using SetHandler = Handler (*)(Handler);
        auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"));
        if (set == nullptr)
            return false;
        set([](void*, void*) { return 0; });
        return true;
    }();
    (void) installed;
}

} // namespace BridgeTest
