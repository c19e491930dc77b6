/*
 * Checks how the values of Values.h are read from and written to JSON, and how a double becomes an
 * index. The table-driven tests for single values pass JSON text to expectRead, which checks the
 * rule they share: a good read performs the value's action once, a failed one neither stores nor
 * performs. The calling test then compares the stored value. NaN and infinity have no JSON text,
 * so separate loops build them directly.
 */
#include "framework/core/Values.h"
#include "tests/support/ActionCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using Vantaform::AtomicBoolValue;
using Vantaform::AtomicFloatValue;
using Vantaform::AtomicSizeTValue;
using Vantaform::FloatVectorValue;
using Vantaform::json;

using OvfTest::ActionCounter;

namespace
{
constexpr std::uint64_t maxU64 = std::numeric_limits<std::uint64_t>::max();

// What a read must do: store a value, or raise the JSON library's error with this id and text
// (an empty text means only the id is checked).
struct Expectation
{
    int errorId = 0;
    std::string what;
};

// Reads text into v and checks everything but the newly stored value, which the caller compares
// after a successful case. before must equal what v held on entry, because a failed read is
// compared with it.
template <typename Value, typename Payload>
void expectRead(const char* text, Value& v, Payload before, const Expectation& e)
{
    SCOPED_TRACE(text);
    ActionCounter performed(v.action);
    // Parsing stays outside the try block, so an expected 406 can only come from the conversion in
    // get_to, not from the parser.
    const json j = json::parse(text);
    if (e.errorId == 0)
    {
        j.get_to(v);
        EXPECT_EQ(performed.count, 1);
        return;
    }
    try
    {
        j.get_to(v);
        ADD_FAILURE() << "no exception";
    }
    catch (const json::exception& ex)
    {
        EXPECT_EQ(ex.id, e.errorId);
        if (!e.what.empty())
        {
            EXPECT_STREQ(ex.what(), e.what.c_str());
        }
    }
    EXPECT_EQ(v.value.load(), before) << "a failed read must not store";
    EXPECT_EQ(performed.count, 0) << "a failed read must not perform";
}

// Both prefixes stop just before the JSON type name, which each case appends: numberExpected +
// "null" is the full text expected for null.
const std::string numberExpected = "[json.exception.type_error.302] type must be number, but is ";
const std::string booleanExpected = "[json.exception.type_error.302] type must be boolean, but is ";
} // namespace

TEST(ValuesJson, BoolReads)
{
    struct Case
    {
        const char* text;
        bool expected;
        Expectation error;
    };
    const std::vector<Case> cases = {
        { "true", true, {} },
        { "false", false, {} }, // the value is already false: still performed
        { "1", false, { 302, booleanExpected + "number" } },
        { "0.0", false, { 302, booleanExpected + "number" } },
        { "\"true\"", false, { 302, booleanExpected + "string" } },
        { "null", false, { 302, booleanExpected + "null" } },
        { "[]", false, { 302, booleanExpected + "array" } },
        { "{}", false, { 302, booleanExpected + "object" } },
    };
    for (const auto& c : cases)
    {
        AtomicBoolValue v(false);
        expectRead(c.text, v, false, c.error);
        if (c.error.errorId == 0)
        {
            EXPECT_EQ(v.value.load(), c.expected) << c.text;
        }
    }
}

// Integers, fractions and booleans convert to float, but a finite double beyond the float range
// raises 406 instead of being stored as infinity.
TEST(ValuesJson, FloatReads)
{
    struct Case
    {
        const char* text;
        float expected;
        Expectation error;
    };
    // 18446744073709551615 has no exact float, so the JSON number and the float literal both round
    // to 2^64. 3.4028234663852886e38 is the largest float widened to double and must still pass,
    // while 1e39 lies above it.
    const std::vector<Case> cases = {
        { "3", 3.0f, {} },
        { "-2", -2.0f, {} },
        { "0.5", 0.5f, {} },
        { "18446744073709551615", 18446744073709551615.0f, {} },
        { "true", 1.0f, {} },
        { "false", 0.0f, {} },
        { "3.4028234663852886e38", std::numeric_limits<float>::max(), {} },
        { "\"3\"", 0.0f, { 302, numberExpected + "string" } },
        { "null", 0.0f, { 302, numberExpected + "null" } },
        { "[1]", 0.0f, { 302, numberExpected + "array" } },
        { "{}", 0.0f, { 302, numberExpected + "object" } },
        // Finite as a double, infinite as a float.
        { "1e39", 0.0f, { 406, "" } },
        { "-1e39", 0.0f, { 406, "" } },
    };
    for (const auto& c : cases)
    {
        AtomicFloatValue v(7.0f);
        expectRead(c.text, v, 7.0f, c.error);
        if (c.error.errorId == 0)
        {
            EXPECT_EQ(v.value.load(), c.expected) << c.text;
        }
    }

    for (double bad : { std::nan(""), std::numeric_limits<double>::infinity() })
    {
        AtomicFloatValue v(7.0f);
        try
        {
            json(bad).get_to(v);
            ADD_FAILURE() << "no exception for " << bad;
        }
        catch (const json::out_of_range& e)
        {
            EXPECT_EQ(e.id, 406);
        }
        EXPECT_EQ(v.value.load(), 7.0f);
    }
}

// Numbers are cut toward zero, and negative ones then wrap to 64 bits, so -1 reads as 2^64 - 1.
// The accepted range runs from -2^63 to just below 2^64; outside it the read raises 406.
TEST(ValuesJson, SizeTReads)
{
    struct Case
    {
        const char* text;
        std::uint64_t expected;
        Expectation error;
    };
    // -1.5 is cut to -1 and then wraps, while -0.5 is cut to 0 and has nothing to wrap. 1.8e19 is
    // above the signed maximum, about 9.22e18, but below 2^64, about 1.845e19, so it is stored.
    // 18446744073709551616.0 is 2^64 itself, the first value too large, and -1e19 is below -2^63.
    const std::vector<Case> cases = {
        { "7", 7, {} },
        { "1.9", 1, {} },
        { "-0.5", 0, {} },
        { "-1", maxU64, {} },
        { "-1.5", maxU64, {} }, // the same 64-bit pattern as the integer -1
        { "-9223372036854775808", 9223372036854775808ull, {} },
        { "18446744073709551615", maxU64, {} },
        { "1.8e19", 18000000000000000000ull, {} },
        { "\"5\"", 0, { 302, numberExpected + "string" } },
        // The JSON library alone would take a boolean as 0 or 1.
        { "true", 0, { 302, numberExpected + "boolean" } },
        { "null", 0, { 302, numberExpected + "null" } },
        { "[]", 0, { 302, numberExpected + "array" } },
        { "{}", 0, { 302, numberExpected + "object" } },
        { "1e20", 0, { 406, "" } },
        { "18446744073709551616.0", 0, { 406, "" } },
        { "-1e19", 0, { 406, "" } },
    };
    for (const auto& c : cases)
    {
        AtomicSizeTValue v(42);
        expectRead(c.text, v, std::uint64_t { 42 }, c.error);
        if (c.error.errorId == 0)
        {
            EXPECT_EQ(v.value.load(), c.expected) << c.text;
        }
    }

    for (double bad :
         { std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        AtomicSizeTValue v(42);
        try
        {
            json(bad).get_to(v);
            ADD_FAILURE() << "no exception for " << bad;
        }
        catch (const json::out_of_range& e)
        {
            EXPECT_EQ(e.id, 406);
        }
        EXPECT_EQ(v.value.load(), 42u);
    }
}

TEST(ValuesJson, FloatVectorReads)
{
    {
        FloatVectorValue v({ 9.0f });
        ActionCounter performed(v.action);
        // The last number is 0.1f widened to double, so narrowing it gives exactly 0.1f again and
        // the vectors can be compared for equality.
        json::parse("[1, 2.5, -3, 0.10000000149011612]").get_to(v);
        EXPECT_EQ(v.copy(), (std::vector<float> { 1.0f, 2.5f, -3.0f, 0.1f }));
        EXPECT_EQ(performed.count, 1);

        json::parse("[]").get_to(v);
        EXPECT_TRUE(v.copy().empty());
        EXPECT_EQ(performed.count, 2);
    }

    // Every failure is the same plain exception; the vector keeps its content.
    for (const char* text : { "{}", "\"x\"", "null", "3", "[1, true]", "[1, \"2\"]", "[1, null]", "[[1]]", "[1e39]" })
    {
        SCOPED_TRACE(text);
        // Booleans are refused as elements although AtomicFloatValue takes true as 1. An array
        // such as [1, true] fails only at its second element and must still leave both old floats
        // in place.
        FloatVectorValue v({ 1.0f, 2.0f });
        ActionCounter performed(v.action);
        const json j = json::parse(text);
        try
        {
            j.get_to(v);
            ADD_FAILURE() << "no exception";
        }
        catch (const json::exception& e)
        {
            // json::exception derives from std::exception, so it has to be caught first; otherwise
            // the next handler would take it.
            ADD_FAILURE() << "the JSON library's exception leaked: " << e.what();
        }
        catch (const std::exception& e)
        {
            EXPECT_STREQ(e.what(), "std::exception");
        }
        EXPECT_EQ(v.copy(), (std::vector<float> { 1.0f, 2.0f }));
        EXPECT_EQ(performed.count, 0);
        // The mutex was released on the way out.
        EXPECT_TRUE(v.mutex.try_lock());
        v.mutex.unlock();
    }
}

TEST(ValuesJson, Writes)
{
    AtomicBoolValue b(true);
    AtomicFloatValue f(0.1f);
    AtomicFloatValue whole(1.0f);
    AtomicSizeTValue s(maxU64);
    FloatVectorValue empty;
    FloatVectorValue vec({ 0.1f, 1.0f, -2.5f });

    json jb = b, jf = f, jw = whole, js = s, je = empty, jv = vec;
    EXPECT_TRUE(jb.is_boolean());
    EXPECT_EQ(jb.dump(), "true");
    EXPECT_TRUE(jf.is_number_float());
    // The float widened to double, written as the shortest text of that double.
    EXPECT_EQ(jf.dump(), "0.10000000149011612");
    // A whole float keeps its .0, so the text parses back as a floating-point number and not as an
    // integer.
    EXPECT_EQ(jw.dump(), "1.0");
    EXPECT_TRUE(js.is_number_unsigned());
    EXPECT_EQ(js.dump(), "18446744073709551615");
    EXPECT_EQ(je.dump(), "[]");
    EXPECT_EQ(jv.dump(), "[0.10000000149011612,1.0,-2.5]");
    for (const auto& e : jv)
        EXPECT_TRUE(e.is_number_float());

    // What is written reads back unchanged.
    AtomicFloatValue f2;
    FloatVectorValue vec2;
    AtomicSizeTValue s2;
    json::parse(jf.dump()).get_to(f2);
    json::parse(jv.dump()).get_to(vec2);
    json::parse(js.dump()).get_to(s2);
    EXPECT_EQ(f2.value.load(), 0.1f);
    EXPECT_EQ(vec2.copy(), vec.copy());
    EXPECT_EQ(s2.value.load(), maxU64);
}

// This conversion clamps where a JSON read wraps or raises 406: -1.0 gives 0 here, not maxU64, and
// NaN also gives 0.
TEST(ValuesJson, SaturatingFloatToIndex)
{
    struct Case
    {
        double in;
        std::uint64_t out;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // 2^63 must come through exactly although it does not fit a signed 64-bit integer. maxU64 has
    // no exact double, so 2^64 is the smallest double that has to saturate.
    const std::vector<Case> cases = {
        { std::nan(""), 0 },
        { -inf, 0 },
        { -1.0, 0 },
        { -0.0, 0 },
        { 0.9, 0 },
        { 1.9, 1 },
        { 9223372036854775808.0, 9223372036854775808ull },
        { 18446744073709551616.0, maxU64 },
        { 1e30, maxU64 },
        { inf, maxU64 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Vantaform::saturatingFloatToIndex(c.in), c.out) << c.in;
}
