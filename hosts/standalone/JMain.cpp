// The program entry: JUCE's, after a check that a display can be opened, so that a start
// without one ends with one clear line instead of JUCE's failures. Where there is no X display
// to look for (OVF_DISPLAY_PROBE off, on Windows), it is JUCE's own.

#include "hosts/standalone/JCommonApplication.h"

#if !OVF_DISPLAY_PROBE

START_JUCE_APPLICATION(orvalund::CommonApplication)

#else

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// Opens and closes the X display, loading Xlib the way JUCE does (at run time).
bool displayCanBeOpened()
{
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*)(void*);
    auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    bool opened = false;
    if (open != nullptr && close != nullptr)
    {
        if (void* display = open(nullptr))
        {
            opened = true;
            close(display);
        }
    }
    dlclose(x11);
    return opened;
}

} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new orvalund::CommonApplication();
}

int main(int argc, char* argv[])
{
    if (!displayCanBeOpened())
    {
        // Still the one thread of the process: nothing can change the environment meanwhile.
        const char* display = std::getenv("DISPLAY"); // NOLINT(concurrency-mt-unsafe)
        if (display == nullptr || *display == '\0')
            std::fprintf(stderr, "orvalund-ff needs a graphical display to open its window, and DISPLAY is not set.\n");
        else
            std::fprintf(stderr,
                         "orvalund-ff needs a graphical display to open its window, and display '%s' cannot "
                         "be opened.\n",
                         display);
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}

#endif
