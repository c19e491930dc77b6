#pragma once

// What the screen shows of an X window, the windows inside it included: the end-to-end tests'
// screenshots. Link X11, and include this header after all others: Xlib's macros (None, Bool,
// Status ...) break headers that come after it.

#include <juce_graphics/juce_graphics.h>

#include <set>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace BridgeTest
{

// The window's content as the screen shows it, or an invalid image.
inline juce::Image grabWindow(const std::string& display, unsigned long window)
{
    Display* dpy = XOpenDisplay(display.c_str());
    if (dpy == nullptr)
        return {};
    juce::Image result;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(dpy, window, &attributes) != 0)
    {
        if (XImage* shot = XGetImage(dpy, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                     AllPlanes, ZPixmap))
        {
            result = juce::Image(juce::Image::RGB, attributes.width, attributes.height, false);
            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto p = XGetPixel(shot, x, y);
                    result.setPixelAt(x, y,
                                      juce::Colour(juce::uint8((p & shot->red_mask) >> 16),
                                                   juce::uint8((p & shot->green_mask) >> 8),
                                                   juce::uint8(p & shot->blue_mask)));
                }
            XDestroyImage(shot);
        }
    }
    XCloseDisplay(dpy);
    return result;
}

// Share of pixels that are not black (an X window nobody has painted is black).
inline double paintedShare(const juce::Image& image)
{
    if (!image.isValid())
        return 0.0;
    long painted = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if ((image.getPixelAt(x, y).getARGB() & 0x00ffffff) != 0)
                ++painted;
    return double(painted) / double(image.getWidth() * image.getHeight());
}

// Whether the window shows what its content painted: covered almost all over, and more than
// one flat fill (a window shown before its first paint is a single colour).
inline bool showsPaintedContent(const juce::Image& image)
{
    if (paintedShare(image) < 0.9)
        return false;
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight() && colours.size() < 8; y += 2)
        for (int x = 0; x < image.getWidth() && colours.size() < 8; x += 2)
            colours.insert(image.getPixelAt(x, y).getARGB());
    return colours.size() >= 8;
}

} // namespace BridgeTest
