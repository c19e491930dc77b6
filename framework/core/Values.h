#pragma once

#include "framework/core/Action.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

namespace Vantaform
{

// Raised for any failure inside a recorded list or a list element; its text is the
// same on every standard library.
class PlainException : public std::exception
{
public:
    const char* what() const noexcept override { return "std::exception"; }
};

struct AtomicBoolValue
{
    explicit AtomicBoolValue(bool v = false) : value(v) {}

    std::atomic<bool> value;
    Action action;

    bool get() const { return value.load(); }
    void set(bool v)
    {
        value.exchange(v);
        action.perform();
    }
};

struct AtomicFloatValue
{
    explicit AtomicFloatValue(float v = 0.0f) : value(v) {}

    std::atomic<float> value;
    Action action;

    float get() const { return value.load(); }
    void set(float v)
    {
        value.exchange(v);
        action.perform();
    }
};

struct AtomicSizeTValue
{
    explicit AtomicSizeTValue(std::uint64_t v = 0) : value(v) {}

    std::atomic<std::uint64_t> value;
    Action action;

    std::uint64_t get() const { return value.load(); }
    void set(std::uint64_t v)
    {
        value.exchange(v);
        action.perform();
    }
};

struct FloatVectorValue
{
    FloatVectorValue() = default;
    explicit FloatVectorValue(std::vector<float> v) : value(std::move(v)) {}

    std::mutex mutex;
    std::vector<float> value;
    Action action;

    std::vector<float> copy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return value;
    }
    void set(std::vector<float> v)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            value = std::move(v);
        }
        action.perform();
    }
};

// Plain flag of the view models, used on the message thread or from action functions.
struct BoolValue
{
    explicit BoolValue(bool v = false) : value(v) {}

    bool value;
    Action action;

    void set(bool v)
    {
        value = v;
        action.perform();
    }
};

using json = nlohmann::json;

void to_json(json& j, const AtomicBoolValue& v);
void from_json(const json& j, AtomicBoolValue& v);
void to_json(json& j, const AtomicFloatValue& v);
void from_json(const json& j, AtomicFloatValue& v);
void to_json(json& j, const AtomicSizeTValue& v);
void from_json(const json& j, AtomicSizeTValue& v);
void to_json(json& j, const FloatVectorValue& v);
void from_json(const json& j, FloatVectorValue& v);

// Conversions of outside numbers, checked before any cast so that every input is defined.
// Both raise the JSON library's errors: 302 for a value that is no number, 406 for one that
// does not fit.
float jsonToFloat(const json& j);
std::uint64_t jsonToSizeT(const json& j);

// A float that does not fit an unsigned 64-bit index becomes 0 (NaN, negative) or the
// largest value (too large, +infinity); otherwise it is truncated toward zero.
std::uint64_t saturatingFloatToIndex(double f);

} // namespace Vantaform
