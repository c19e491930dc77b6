#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>
#include <map>

namespace Vantaform
{

// The colours and the typeface of everything the system draws. One per process; it is
// read and written on the message thread only, without a lock and without notification.
class ColorScheme
{
public:
    static constexpr std::size_t numColors = 7;

    // 0 background, 1 accent, 2 text and lines, 3 highlighted text,
    // 4 default fill, 5 highlighted fill, 6 spare.
    std::array<juce::Colour, numColors> colors;
    // Empty only between releaseTypefaces and the next typeface set; font() then gives JUCE's
    // default (a juce::Font made from an empty pointer crashes when painted).
    juce::Typeface::Ptr typeface;
    std::map<juce::String, juce::var> values;

    static ColorScheme& instance();

    // Puts the typeface into the scheme unless it is unusable (empty, or a font file
    // that could not be read); returns whether it was taken.
    bool setTypeface(juce::Typeface::Ptr newTypeface);
    // Makes a typeface from the bytes of a font file and takes it as setTypeface does.
    bool setTypefaceFromFontData(const void* data, std::size_t size);
    // Takes the UI font compiled into the program (made once per process).
    bool useEmbeddedFont();

    // The scheme's typeface at the given height.
    juce::Font font(float height) const;

    ColorScheme(const ColorScheme&) = delete;
    ColorScheme& operator=(const ColorScheme&) = delete;

private:
    ColorScheme();
};

// Typeface from the bytes of a font file; null when the bytes are not a readable font.
juce::Typeface::Ptr makeTypefaceFromFontData(const void* data, std::size_t size);

// The Nunito typeface from the embedded font block, made on the first call after the last
// release; null when it cannot be read.
juce::Typeface::Ptr embeddedTypeface();

// Lets every typeface the system holds go: the scheme's, the embedded one, the shared
// look-and-feel's and JUCE's cache of them. Their glyphs must not outlive JUCE, which the
// process-wide holders would; the last view that draws calls it. Message thread.
void releaseTypefaces();

// JUCE's own drawing (scroll bars, text editors, message boxes, file choosers) in the
// scheme's colours and typeface.
class CommonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CommonLookAndFeel();
    ~CommonLookAndFeel() override;

    // Copies the scheme in; the look-and-feel does not follow later scheme changes by itself.
    void updateColorScheme();
};

// The process-wide look-and-feel, built on the first call with the scheme as it is then.
CommonLookAndFeel* DefaultCommonLookAndFeel();

// Updates the process-wide look-and-feel from the scheme and makes it JUCE's default.
// Call on the message thread.
void installDefaultCommonLookAndFeel();

} // namespace Vantaform
