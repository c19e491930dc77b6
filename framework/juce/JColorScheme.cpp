#include "framework/juce/JColorScheme.h"

#include "EmbeddedFonts.h"

#include <limits>
#include <memory>

#if JUCE_LINUX || JUCE_BSD
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace Vantaform
{

namespace
{

bool isUsable(const juce::Typeface::Ptr& typeface)
{
    // JUCE hands back a typeface even for bytes that are no font; it has no name and no
    // glyphs, so text drawn with it would silently vanish.
    return typeface != nullptr && typeface->getName().isNotEmpty();
}

// JUCE's FreeType typeface (7.0.5) dereferences a null face when FreeType cannot read the
// bytes, and a null character map when the font has none, so such bytes must never reach it.
// The check opens the bytes the same way JUCE does.
bool isReadableByJuce(const void* data, std::size_t size)
{
#if JUCE_LINUX || JUCE_BSD
    if (size > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max()))
        return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    bool readable = FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0,
                                       &face) == 0;
    if (readable)
    {
        readable = face->num_charmaps > 0 && face->family_name != nullptr && face->family_name[0] != 0;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return readable;
#else
    juce::ignoreUnused(data, size);
    return true;
#endif
}

} // namespace

ColorScheme::ColorScheme()
    : colors { juce::Colour::fromString("0xFF202020"), juce::Colour::fromString("0xFF5020FF"),
               juce::Colour::fromString("0xFFE0E0E0"), juce::Colour::fromString("0xFFE0E0E0"),
               juce::Colour::fromString("0xFFC0C0C0"), juce::Colour::fromString("0xFFB8B8E6"),
               juce::Colour::fromString("0xFFA0A0A0") }
{
    juce::LookAndFeel_V4 fresh;
    typeface = fresh.getAlertWindowFont().getTypefacePtr();
}

ColorScheme& ColorScheme::instance()
{
    static ColorScheme scheme;
    return scheme;
}

bool ColorScheme::setTypeface(juce::Typeface::Ptr newTypeface)
{
    if (!isUsable(newTypeface))
        return false;
    typeface = std::move(newTypeface);
    return true;
}

bool ColorScheme::setTypefaceFromFontData(const void* data, std::size_t size)
{
    return setTypeface(makeTypefaceFromFontData(data, size));
}

bool ColorScheme::useEmbeddedFont()
{
    return setTypeface(embeddedTypeface());
}

juce::Font ColorScheme::font(float height) const
{
    if (typeface == nullptr)
        return juce::Font(height);
    return juce::Font(typeface).withHeight(height);
}

juce::Typeface::Ptr makeTypefaceFromFontData(const void* data, std::size_t size)
{
    if (data == nullptr || size == 0 || !isReadableByJuce(data, size))
        return nullptr;
    auto typeface = juce::Typeface::createSystemTypefaceFor(data, size);
    return isUsable(typeface) ? typeface : nullptr;
}

namespace
{
juce::Typeface::Ptr& embeddedHolder()
{
    static juce::Typeface::Ptr nunito;
    return nunito;
}
} // namespace

juce::Typeface::Ptr embeddedTypeface()
{
    auto& nunito = embeddedHolder();
    if (nunito == nullptr)
        nunito = makeTypefaceFromFontData(EmbeddedFonts::Nunito_ttf,
                                          static_cast<std::size_t>(EmbeddedFonts::Nunito_ttfSize));
    return nunito;
}

void releaseTypefaces()
{
    ColorScheme::instance().typeface = nullptr;
    embeddedHolder() = nullptr;
    DefaultCommonLookAndFeel()->setDefaultSansSerifTypeface(nullptr);
    juce::Typeface::clearTypefaceCache();
}

CommonLookAndFeel::CommonLookAndFeel()
{
    updateColorScheme();
}

CommonLookAndFeel::~CommonLookAndFeel() = default;

void CommonLookAndFeel::updateColorScheme()
{
    const auto& scheme = ColorScheme::instance();
    const auto& c = scheme.colors;
    // JUCE's order: window, widget and menu background, outline, default text, default fill,
    // highlighted text, highlighted fill, menu text.
    setColourScheme({ c[0], c[0], c[0], c[1], c[2], c[4], c[3], c[5], c[2] });
    if (scheme.typeface != nullptr)
        setDefaultSansSerifTypeface(scheme.typeface);
}

CommonLookAndFeel* DefaultCommonLookAndFeel()
{
    static const std::unique_ptr<CommonLookAndFeel> lookAndFeel(new CommonLookAndFeel());
    return lookAndFeel.get();
}

void installDefaultCommonLookAndFeel()
{
    auto* lookAndFeel = DefaultCommonLookAndFeel();
    lookAndFeel->updateColorScheme();
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel);
    // Fonts resolved under the previous default look-and-feel are cached by name; without
    // this they would keep the previous default typeface.
    juce::Typeface::clearTypefaceCache();
}

} // namespace Vantaform
