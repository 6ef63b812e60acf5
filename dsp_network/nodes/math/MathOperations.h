#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace scriptnode::math
{
/** One empty tag per math operation: its node id, the default of its "Value", whether a 256-voice
    instance exists, and the formula for one sample and for a whole channel. */
namespace Operations
{
// What every operation declares: its node id, the default of its "Value" and whether a
// 256-voice instance exists.
#define MIVO_MATH_OPERATION(name, defaultV, polyphonic)                                                                \
    static juce::Identifier getId()                                                                                    \
    {                                                                                                                  \
        static const juce::Identifier id(#name);                                                                       \
        return id;                                                                                                     \
    }                                                                                                                  \
    static constexpr float defaultValue = defaultV;                                                                    \
    static constexpr bool hasPolyphonicInstance = polyphonic;

/** The block form of operations without a vector routine: the one-sample formula, sample by sample. */
template <typename Op>
struct PerSample
{
    static void block(float* d, int n, float v) noexcept
    {
        for (int i = 0; i < n; ++i)
            d[i] = Op::op(d[i], v);
    }
};

struct add
{
    MIVO_MATH_OPERATION(add, 0.0f, true)
    static float op(float s, float v) noexcept { return s + v; }
    static void block(float* d, int n, float v) noexcept { juce::FloatVectorOperations::add(d, v, n); }
};

struct sub
{
    MIVO_MATH_OPERATION(sub, 0.0f, true)
    static float op(float s, float v) noexcept { return s - v; }
    static void block(float* d, int n, float v) noexcept { juce::FloatVectorOperations::add(d, -v, n); }
};

struct mul
{
    MIVO_MATH_OPERATION(mul, 1.0f, true)
    static float op(float s, float v) noexcept { return s * v; }
    static void block(float* d, int n, float v) noexcept { juce::FloatVectorOperations::multiply(d, v, n); }
};

struct div
{
    MIVO_MATH_OPERATION(div, 1.0f, true)
    /** Never divides by zero: a value of 0 or below silences the signal. */
    static float factor(float v) noexcept { return v > 0.0f ? 1.0f / v : 0.0f; }
    static float op(float s, float v) noexcept { return s * factor(v); }
    static void block(float* d, int n, float v) noexcept { juce::FloatVectorOperations::multiply(d, factor(v), n); }
};

struct tanh : PerSample<tanh>
{
    MIVO_MATH_OPERATION(tanh, 1.0f, true)
    static float op(float s, float v) noexcept { return std::tanh(s * v); }
};

struct clip
{
    MIVO_MATH_OPERATION(clip, 1.0f, true)
    /** At most v first, then at least -v: a negative value gives the constant -v. */
    static float op(float s, float v) noexcept { return std::max(std::min(s, v), -v); }

    static void block(float* d, int n, float v) noexcept
    {
        // The vector clip limits from below first; for v >= 0 the order does not matter, and a
        // negative v turns every sample into -v.
        if (v >= 0.0f)
            juce::FloatVectorOperations::clip(d, d, -v, v, n);
        else
            juce::FloatVectorOperations::fill(d, -v, n);
    }
};

struct pow : PerSample<pow>
{
    MIVO_MATH_OPERATION(pow, 1.0f, true)
    static float op(float s, float v) noexcept { return std::pow(s, v); }
};

struct square
{
    MIVO_MATH_OPERATION(square, 1.0f, true)
    static float op(float s, float) noexcept { return s * s; }
    static void block(float* d, int n, float) noexcept { juce::FloatVectorOperations::multiply(d, d, n); }
};

struct sqrt : PerSample<sqrt>
{
    MIVO_MATH_OPERATION(sqrt, 1.0f, true)
    static float op(float s, float) noexcept { return std::sqrt(s); }
};

struct abs
{
    MIVO_MATH_OPERATION(abs, 0.0f, false)
    static float op(float s, float) noexcept { return std::abs(s); }
    static void block(float* d, int n, float) noexcept { juce::FloatVectorOperations::abs(d, d, n); }
};

struct clear
{
    MIVO_MATH_OPERATION(clear, 0.0f, false)
    static float op(float, float) noexcept { return 0.0f; }
    static void block(float* d, int n, float) noexcept { juce::FloatVectorOperations::clear(d, n); }
};

struct sig2mod
{
    MIVO_MATH_OPERATION(sig2mod, 0.0f, false)
    static float op(float s, float) noexcept { return 0.5f * s + 0.5f; }

    static void block(float* d, int n, float) noexcept
    {
        juce::FloatVectorOperations::multiply(d, 0.5f, n);
        juce::FloatVectorOperations::add(d, 0.5f, n);
    }
};

struct sin : PerSample<sin>
{
    // Its default 2 lies outside the parameter's range 0..1; kept as stored networks expect it.
    MIVO_MATH_OPERATION(sin, 2.0f, false)
    static float op(float s, float) noexcept { return std::sin(s); }
};

struct pi
{
    MIVO_MATH_OPERATION(pi, 2.0f, false)
    static constexpr float piValue = 3.1415927f;
    static float op(float s, float) noexcept { return s * piValue; }
    static void block(float* d, int n, float) noexcept { juce::FloatVectorOperations::multiply(d, piValue, n); }
};

#undef MIVO_MATH_OPERATION
} // namespace Operations
} // namespace scriptnode::math
