/*
 * Checks the font compiled into the program and the generated functions that look it up by name.
 * Parameterized cases try the exact resource name and several near misses, and the plain tests
 * examine the bytes and the name tables.
 */
#include "EmbeddedFonts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

namespace
{

// The name hash that the generated lookup switches on.
std::uint32_t resourceNameHash(const char* name)
{
    // Each step multiplies by 31 and adds the next byte, wrapping at 32 bits: "ab" gives 97 * 31 +
    // 98 = 3105. The cast keeps bytes above 127 positive where char is signed. The name must not
    // be null.
    std::uint32_t h = 0;
    for (; *name != 0; ++name)
        h = 31 * h + static_cast<std::uint32_t>(static_cast<unsigned char>(*name));
    return h;
}

struct LookupCase
{
    const char* label;
    const char* name;
    bool found;
};

// GoogleTest finds this by overload and prints the label in place of the struct's raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << c.label;
}

class EmbeddedFontLookup : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(EmbeddedFontLookup, FindsTheFontByItsResourceNameOnly)
{
    const auto& c = GetParam();
    // Starts at -1 so that a 0 after a failed lookup must have been written by the function.
    int size = -1;
    const char* data = EmbeddedFonts::getNamedResource(c.name, size);
    if (c.found)
    {
        EXPECT_EQ(data, EmbeddedFonts::Nunito_ttf);
        EXPECT_EQ(size, EmbeddedFonts::Nunito_ttfSize);
    }
    else
    {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0);
    }
}

std::string caseName(const ::testing::TestParamInfo<LookupCase>& info)
{
    // The label becomes part of the test's name, so labels must be unique and free of spaces and
    // punctuation.
    return info.param.label;
}

INSTANTIATE_TEST_SUITE_P(Names, EmbeddedFontLookup,
                         ::testing::Values(LookupCase { "ResourceName", "Nunito_ttf", true },
                                           LookupCase { "FileName", "Nunito.ttf", false },
                                           LookupCase { "OtherCase", "nunito_ttf", false },
                                           LookupCase { "Empty", "", false }, LookupCase { "Null", nullptr, false }),
                         caseName);

TEST(EmbeddedFont, BlockIsTheWholeTrueTypeFile)
{
    ASSERT_NE(EmbeddedFonts::Nunito_ttf, nullptr);
    // Far more than a placeholder; the exact size depends on the fetched font release.
    ASSERT_GT(EmbeddedFonts::Nunito_ttfSize, 50000);
    // TrueType outlines start with the version 1.0 tag.
    const unsigned char trueTypeTag[] = { 0x00, 0x01, 0x00, 0x00 };
    EXPECT_EQ(std::memcmp(EmbeddedFonts::Nunito_ttf, trueTypeTag, sizeof trueTypeTag), 0);
}

TEST(EmbeddedFont, ListsOneResourceWithItsOriginalFileName)
{
    ASSERT_EQ(EmbeddedFonts::namedResourceListSize, 1);
    EXPECT_STREQ(EmbeddedFonts::namedResourceList[0], "Nunito_ttf");
    EXPECT_STREQ(EmbeddedFonts::originalFilenames[0], "Nunito.ttf");
    EXPECT_EQ(resourceNameHash(EmbeddedFonts::namedResourceList[0]), 0x53121284u);

    EXPECT_STREQ(EmbeddedFonts::getNamedResourceOriginalFilename("Nunito_ttf"), "Nunito.ttf");
    // The file name is a result of this lookup, not a key for it.
    EXPECT_EQ(EmbeddedFonts::getNamedResourceOriginalFilename("Nunito.ttf"), nullptr);
}

} // namespace
