/*
 * Moves view model values to and from JSON. Reading converts and checks the input completely
 * before calling set, so a failed read leaves the old value in place and performs no action, while
 * a successful one performs the action even if the value is unchanged. Scalars report the JSON
 * library's own error types; the float list reduces its conversion failures to PlainException.
 */
#include "framework/core/Values.h"

#include <cmath>
#include <limits>
#include <string>

namespace Vantaform
{

namespace
{
[[noreturn]] void throwTypeError(const json& j, const char* expected)
{
    throw json::type_error::create(302, std::string("type must be ") + expected + ", but is " + j.type_name(), &j);
}

[[noreturn]] void throwOverflow(const json& j)
{
    throw json::out_of_range::create(406, "number overflow: " + j.dump(), &j);
}
} // namespace

float jsonToFloat(const json& j)
{
    double d = 0.0;
    switch (j.type())
    {
        case json::value_t::number_float: d = j.get_ref<const json::number_float_t&>(); break;
        case json::value_t::number_integer: d = static_cast<double>(j.get_ref<const json::number_integer_t&>()); break;
        case json::value_t::number_unsigned:
            d = static_cast<double>(j.get_ref<const json::number_unsigned_t&>());
            break;
        // Booleans pass as 1 or 0 here, while jsonToSizeT rejects them.
        case json::value_t::boolean: d = j.get_ref<const json::boolean_t&>() ? 1.0 : 0.0; break;
        default: throwTypeError(j, "number");
    }
    const float f = static_cast<float>(d);
    // Both are tested because a finite double such as 1e39 lies beyond the float range.
    if (!std::isfinite(d) || !std::isfinite(f))
        throwOverflow(j);
    return f;
}

std::uint64_t jsonToSizeT(const json& j)
{
    switch (j.type())
    {
        case json::value_t::number_unsigned: return j.get_ref<const json::number_unsigned_t&>();
        case json::value_t::number_integer:
            // Negative integers wrap: -1 becomes 18446744073709551615.
            return static_cast<std::uint64_t>(j.get_ref<const json::number_integer_t&>());
        case json::value_t::number_float:
        {
            // Truncating first makes -0.5 a zero and -1.5 a -1, which then wraps like the integer
            // -1.
            const double d = std::trunc(j.get_ref<const json::number_float_t&>());
            // 2^64 and -2^63 are exact doubles; anything outside cannot be stored.
            if (!std::isfinite(d) || d >= 18446744073709551616.0 || d < -9223372036854775808.0)
                throwOverflow(j);
            if (d < 0.0) // the same 64-bit pattern that a negative integer gives
                return static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
            return static_cast<std::uint64_t>(d);
        }
        default: throwTypeError(j, "number");
    }
}

std::uint64_t saturatingFloatToIndex(double f)
{
    if (!(f > 0.0)) // NaN and everything at or below zero
        return 0;
    // 2^64 itself no longer fits, while the largest double below it, 2^64 - 2048, does.
    if (f >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(f);
}

void to_json(json& j, const AtomicBoolValue& v)
{
    j = v.value.load();
}

void from_json(const json& j, AtomicBoolValue& v)
{
    if (!j.is_boolean())
        throwTypeError(j, "boolean");
    v.set(j.get<bool>());
}

void to_json(json& j, const AtomicFloatValue& v)
{
    j = static_cast<double>(v.value.load());
}

void from_json(const json& j, AtomicFloatValue& v)
{
    v.set(jsonToFloat(j));
}

void to_json(json& j, const AtomicSizeTValue& v)
{
    // Staying unsigned keeps values above the signed 64-bit maximum intact.
    j = static_cast<json::number_unsigned_t>(v.value.load());
}

void from_json(const json& j, AtomicSizeTValue& v)
{
    v.set(jsonToSizeT(j));
}

void to_json(json& j, const FloatVectorValue& v)
{
    // Locking changes the mutex, so the const has to be cast away; the value itself is only read.
    auto& vec = const_cast<FloatVectorValue&>(v);
    std::lock_guard<std::mutex> lock(vec.mutex);
    try
    {
        // Built aside, so j keeps its old content if an allocation fails.
        json arr = json::array();
        auto& out = arr.get_ref<json::array_t&>();
        out.reserve(vec.value.size());
        for (float f : vec.value)
            out.emplace_back(static_cast<double>(f));
        j = std::move(arr);
    }
    catch (...)
    {
        throw PlainException();
    }
}

void from_json(const json& j, FloatVectorValue& v)
{
    std::vector<float> read;
    try
    {
        if (!j.is_array())
            throw PlainException();
        read.reserve(j.size());
        for (const auto& e : j)
        {
            // Without this test jsonToFloat would accept true as 1.
            if (!e.is_number()) // booleans are no samples
                throw PlainException();
            read.push_back(jsonToFloat(e));
        }
    }
    catch (...)
    {
        throw PlainException();
    }
    // Outside the try block, so an exception from a function run by the action is not turned into
    // PlainException.
    v.set(std::move(read));
}

} // namespace Vantaform
