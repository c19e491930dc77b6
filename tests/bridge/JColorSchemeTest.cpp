/*
 * Checks how the process-wide colour scheme reaches JUCE's drawing. A look-and-feel takes over the
 * scheme's colours and typeface when it is built and again on updateColorScheme; installing the
 * shared one makes it JUCE's default, from which fonts and components then draw. The tests change
 * the scheme, build, update or install a look-and-feel, and compare what JUCE reports or paints.
 * They share that global state, so the fixture saves it before each test and restores it
 * afterwards.
 */
#include "framework/juce/JColorScheme.h"

#include "EmbeddedFonts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{

using Vantaform::ColorScheme;
using UIColour = juce::LookAndFeel_V4::ColourScheme::UIColour;

// The scheme and the default look-and-feel are process-wide; every test puts them back.
class ColorSchemeTest : public ::testing::Test
{
protected:
    // The order matters: the scheme is restored first so that the shared look-and-feel copies the
    // old values when it updates. Clearing the cache comes last and drops typefaces that were
    // resolved during the test. All this runs while JUCE is still up, since members are destroyed
    // after the destructor's body.
    ~ColorSchemeTest() override
    {
        scheme.colors = savedColors;
        scheme.typeface = savedTypeface;
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        Vantaform::DefaultCommonLookAndFeel()->updateColorScheme();
        juce::Typeface::clearTypefaceCache();
    }

    // Seven colours that differ from each other and from the defaults.
    void setDistinctColors()
    {
        // Each step adds one to red, green and blue and leaves alpha opaque: index 0 is 0xFF102030
        // and index 6 is 0xFF162636.
        for (std::size_t i = 0; i < ColorScheme::numColors; ++i)
            scheme.colors[i] = juce::Colour(0xFF102030u + static_cast<juce::uint32>(i) * 0x00010101u);
    }

    // Declared first so that JUCE starts before the members below read the scheme and stops only
    // after the saved typeface is released.
    juce::ScopedJuceInitialiser_GUI gui;
    ColorScheme& scheme = ColorScheme::instance();
    const std::array<juce::Colour, ColorScheme::numColors> savedColors = scheme.colors;
    const juce::Typeface::Ptr savedTypeface = scheme.typeface;
};

TEST_F(ColorSchemeTest, DefaultColoursAndSystemTypeface)
{
    const std::array<juce::uint32, ColorScheme::numColors> expected { 0xFF202020u, 0xFF5020FFu, 0xFFE0E0E0u,
                                                                      0xFFE0E0E0u, 0xFFC0C0C0u, 0xFFB8B8E6u,
                                                                      0xFFA0A0A0u };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(scheme.colors[i].getARGB(), expected[i]) << "colour " << i;

    ASSERT_NE(scheme.typeface, nullptr);
    // The default sans-serif typeface of JUCE's own look-and-feel, not the embedded font.
    const auto systemSans = juce::Font(12.0f).getTypefacePtr();
    ASSERT_NE(systemSans, nullptr);
    EXPECT_EQ(scheme.typeface->getName(), systemSans->getName());
    EXPECT_NE(scheme.typeface->getName(), "Nunito");
}

TEST_F(ColorSchemeTest, LookAndFeelTakesSchemeColoursInJuceOrder)
{
    // Needed because the default colours 2 and 3 are equal, so a mix-up between them would go
    // unnoticed.
    setDistinctColors();
    Vantaform::CommonLookAndFeel lookAndFeel;

    struct Entry
    {
        UIColour id;
        std::size_t schemeColor;
    };
    // Pairs each JUCE role with an index into the scheme. Index 0 serves three backgrounds and
    // index 2 two text roles, while index 6 has no role in this table.
    const Entry table[] = {
        { UIColour::windowBackground, 0 }, { UIColour::widgetBackground, 0 }, { UIColour::menuBackground, 0 },
        { UIColour::outline, 1 },          { UIColour::defaultText, 2 },      { UIColour::defaultFill, 4 },
        { UIColour::highlightedText, 3 },  { UIColour::highlightedFill, 5 },  { UIColour::menuText, 2 },
    };
    for (const auto& e : table)
        EXPECT_EQ(lookAndFeel.getCurrentColourScheme().getUIColour(e.id), scheme.colors[e.schemeColor])
            << "UI colour " << static_cast<int>(e.id);

    // The scheme reaches the colours JUCE's components ask for, not only the stored palette.
    EXPECT_EQ(lookAndFeel.findColour(juce::ResizableWindow::backgroundColourId), scheme.colors[0]);
    EXPECT_EQ(lookAndFeel.findColour(juce::TextEditor::textColourId), scheme.colors[2]);
    EXPECT_EQ(lookAndFeel.findColour(juce::ScrollBar::thumbColourId), scheme.colors[4]);
}

TEST_F(ColorSchemeTest, LookAndFeelKeepsOldSchemeUntilUpdated)
{
    Vantaform::CommonLookAndFeel lookAndFeel;
    const auto oldOutline = scheme.colors[1];
    const auto oldTypeface = scheme.typeface;
    const juce::Font sans(12.0f);

    scheme.colors[1] = juce::Colour::fromString("0xff358389");
    ASSERT_TRUE(scheme.useEmbeddedFont());
    ASSERT_NE(scheme.typeface, oldTypeface);

    // The scheme has changed, but the look-and-feel still answers from the values it took when it
    // was built.
    EXPECT_EQ(lookAndFeel.getCurrentColourScheme().getUIColour(UIColour::outline), oldOutline);
    EXPECT_EQ(lookAndFeel.getTypefaceForFont(sans), oldTypeface);

    lookAndFeel.updateColorScheme();
    EXPECT_EQ(lookAndFeel.getCurrentColourScheme().getUIColour(UIColour::outline).getARGB(), 0xFF358389u);
    EXPECT_EQ(lookAndFeel.getTypefaceForFont(sans), scheme.typeface);
}

TEST_F(ColorSchemeTest, EmbeddedFontBecomesDefaultSansSerifTypeface)
{
    const auto nunito = Vantaform::embeddedTypeface();
    ASSERT_NE(nunito, nullptr);
    EXPECT_EQ(nunito->getName(), "Nunito");
    // Made once per process.
    EXPECT_EQ(Vantaform::embeddedTypeface(), nunito);

    ASSERT_TRUE(scheme.useEmbeddedFont());
    EXPECT_EQ(scheme.typeface, nunito);
    // Compares typeface pointers, so a second copy of the same font would fail.
    EXPECT_EQ(scheme.font(17.0f).getTypefacePtr(), nunito);
    EXPECT_FLOAT_EQ(scheme.font(17.0f).getHeight(), 17.0f);

    Vantaform::installDefaultCommonLookAndFeel();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), Vantaform::DefaultCommonLookAndFeel());
    // Any font that names the default sans-serif typeface is now drawn with the embedded one.
    EXPECT_EQ(juce::Font(12.0f).getTypefacePtr(), nunito);
    EXPECT_EQ(juce::Font().getTypefacePtr(), nunito);
}

TEST_F(ColorSchemeTest, InstallingAgainReplacesFontsResolvedUnderAnotherDefault)
{
    ASSERT_TRUE(scheme.useEmbeddedFont());
    Vantaform::installDefaultCommonLookAndFeel();
    ASSERT_EQ(juce::Font(12.0f).getTypefacePtr(), scheme.typeface);

    // Another default look-and-feel meanwhile, as before a second root view is built.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    // Without this, JUCE could answer the next line from its cache with the embedded typeface,
    // although the default has changed.
    juce::Typeface::clearTypefaceCache();
    // This lookup also leaves a font cached under the other default. The test does not clear it,
    // so the next install has to get rid of it itself.
    ASSERT_NE(juce::Font(12.0f).getTypefacePtr(), scheme.typeface);

    Vantaform::installDefaultCommonLookAndFeel();
    EXPECT_EQ(juce::Font(12.0f).getTypefacePtr(), scheme.typeface);
}

TEST_F(ColorSchemeTest, UnreadableFontBytesKeepThePreviousTypeface)
{
    ASSERT_TRUE(scheme.useEmbeddedFont());
    const auto before = scheme.typeface;

    const std::vector<unsigned char> garbage(4096, 0xA5);
    // A TrueType tag followed by nothing that makes a font.
    std::vector<unsigned char> headerOnly(512, 0);
    // Makes the first four bytes 00 01 00 00, the TrueType tag, with only zeros behind them.
    headerOnly[1] = 1;
    // The real font cut short inside its table directory.
    const std::vector<unsigned char> truncated(EmbeddedFonts::Nunito_ttf, EmbeddedFonts::Nunito_ttf + 20);

    struct Case
    {
        const char* what;
        const void* data;
        std::size_t size;
    };
    // The first two cases separate the two arguments: a null pointer with a plausible size, then
    // real font data with size 0. In the last, 20 bytes hold the 12-byte header and only 8 of the
    // 16 bytes of the first table entry.
    const Case cases[] = {
        { "null", nullptr, 100 },
        { "empty", EmbeddedFonts::Nunito_ttf, 0 },
        { "garbage", garbage.data(), garbage.size() },
        { "header only", headerOnly.data(), headerOnly.size() },
        { "truncated", truncated.data(), truncated.size() },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Vantaform::makeTypefaceFromFontData(c.data, c.size), nullptr) << c.what;
        EXPECT_FALSE(scheme.setTypefaceFromFontData(c.data, c.size)) << c.what;
        // A refused font must not touch the scheme, so the earlier typeface stays usable after
        // each case.
        EXPECT_EQ(scheme.typeface, before) << c.what;
    }

    EXPECT_FALSE(scheme.setTypeface(nullptr));
    EXPECT_EQ(scheme.typeface, before);

    // Painting with the scheme's font still works.
    juce::Image image(juce::Image::ARGB, 40, 20, true);
    juce::Graphics g(image);
    g.setFont(scheme.font(12.0f));
    g.drawText("ok", image.getBounds(), juce::Justification::centred);
}

// Paints a label (JUCE's own drawing, coloured and set in type by the default look-and-feel)
// onto black and returns the image.
juce::Image paintLabel()
{
    // Without an alpha channel and on black, any channel above 0 must come from the text.
    juce::Image image(juce::Image::RGB, 160, 40, true);
    {
        // The inner block ends the Graphics before the image is returned, so drawing is complete
        // by then.
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        juce::Label label;
        label.setText("Vantaform 42", juce::dontSendNotification);
        label.setFont(juce::Font(24.0f));
        label.setBounds(image.getBounds());
        label.paintEntireComponent(g, false);
    }
    return image;
}

TEST_F(ColorSchemeTest, DefaultLookAndFeelPaintsTextInSchemeColourAndFont)
{
    // Must be painted before the install below, while JUCE's own look-and-feel is still the
    // default.
    const juce::Image systemText = paintLabel();

    ASSERT_TRUE(scheme.useEmbeddedFont());
    scheme.colors[2] = juce::Colour(0xFFFF0000u);
    Vantaform::installDefaultCommonLookAndFeel();
    const juce::Image schemeText = paintLabel();

    int inked = 0;
    int notRed = 0;
    int differing = 0;
    for (int y = 0; y < schemeText.getHeight(); ++y)
        for (int x = 0; x < schemeText.getWidth(); ++x)
        {
            const auto p = schemeText.getPixelAt(x, y);
            if (p.getRed() > 0)
                ++inked;
            // Red blended into black at the glyph edges gives darker reds with green and blue
            // still 0, so a value in either channel means another text colour.
            if (p.getGreen() > 0 || p.getBlue() > 0)
                ++notRed;
            if (p != systemText.getPixelAt(x, y))
                ++differing;
        }
    // Guards the next check, which a blank image would pass as well.
    EXPECT_GT(inked, 50) << "the text left no ink";
    EXPECT_EQ(notRed, 0) << "text is not in scheme colour 2";
    // Another typeface (and colour) than JUCE's default gives other pixels.
    EXPECT_GT(differing, 50);
}

} // namespace
