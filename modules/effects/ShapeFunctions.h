#pragma once

#include "toolkit/complex_data/Table.h"

#include <cmath>

namespace mivo
{
/** Calls f(i) for i = 0 .. numSamples - 1: in groups of eight, which GCC turns into vector code at
    -O2 (its cheapest cost model refuses a loop of unknown length), then one by one for the rest. */
template <class F>
inline void forEachSampleInGroupsOfEight(int numSamples, F&& f)
{
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
        for (int j = 0; j < 8; ++j)
            f(i + j);

    for (; i < numSamples; ++i)
        f(i);
}

/** The soft-clip curve y = (1 + k) x / (1 + k |x|) with k = 2a / (1 - a).

    The amount is kept within 0 .. 0.999: below 0 the factor turns negative and the curve gets a
    pole at |x| = 1 / |k|; at 1 it would divide by zero. */
struct SaturationCurve
{
    static constexpr float maxAmount = 0.999f;

    void setSaturationAmount(float newAmount) noexcept
    {
        amount = limitAmount(newAmount);
        k = factorFor(amount);
    }

    float getSaturatedSample(float x) const noexcept { return saturate(x, k); }

    // The per-sample kernels, free of members so that loops over them vectorise.

    /** NaN fails both comparisons and ends at 0. */
    static float limitAmount(float a) noexcept { return a > 0.0f ? (a < maxAmount ? a : maxAmount) : 0.0f; }
    static float factorFor(float limitedAmount) noexcept { return 2.0f * limitedAmount / (1.0f - limitedAmount); }
    static float saturate(float x, float factor) noexcept { return (1.0f + factor) * x / (1.0f + factor * std::abs(x)); }

    /** The curve on a block in place. */
    static void saturateBlock(float* data, int numSamples, float factor) noexcept
    {
        forEachSampleInGroupsOfEight(numSamples, [&](int i) { data[i] = saturate(data[i], factor); });
    }

    /** curve(s · pre) · post + s · dry on a block in place, with one factor or one per sample. */
    static void mixBlock(float* data, int numSamples, float factor, float pre, float post, float dry) noexcept
    {
        // The default unity pre gain skips its multiply: x * 1 is x for every float.
        if (pre == 1.0f)
            forEachSampleInGroupsOfEight(numSamples, [&](int i) { data[i] = saturate(data[i], factor) * post + data[i] * dry; });
        else
            forEachSampleInGroupsOfEight(numSamples, [&](int i) { data[i] = saturate(data[i] * pre, factor) * post + data[i] * dry; });
    }

    static void mixBlock(float* __restrict data, const float* __restrict factors, int numSamples, float pre, float post,
                         float dry) noexcept
    {
        forEachSampleInGroupsOfEight(numSamples, [&](int i) { data[i] = saturate(data[i] * pre, factors[i]) * post + data[i] * dry; });
    }

    float getAmount() const noexcept { return amount; }
    float getFactor() const noexcept { return k; }

    float amount = 0.0f;
    float k = 0.0f;
};

namespace shape
{
/** One shaping curve of a waveshaper: a block of two channels in place, or a single value. */
class ShaperBase
{
public:
    virtual ~ShaperBase() = default;
    virtual void processBlock(float* left, float* right, int numSamples) = 0;
    virtual float getSingleValue(float input) = 0;
};

/** The fixed curves, single precision. */
struct ShapeFunctions
{
    static float sign(float x) noexcept { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

    struct Linear { static float op(float x) noexcept { return x; } };
    struct Atan { static float op(float x) noexcept { return std::atan(x); } };
    struct Tanh { static float op(float x) noexcept { return std::tanh(x); } };
    struct Sin { static float op(float x) noexcept { return std::sin(x); } };
    struct Asinh { static float op(float x) noexcept { return std::asinh(x); } };
    struct TanCos { static float op(float x) noexcept { return std::atan(2.0f * x) * std::cos(x * 0.5f); } };
    struct SquareRoot { static float op(float x) noexcept { return sign(x) * std::sqrt(std::abs(x)); } };

    struct Square
    {
        static float op(float x) noexcept
        {
            const float y = sign(x) * x * x;
            return y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
        }
    };

    struct Chebichev1
    {
        static float op(float x) noexcept
        {
            const float u = x * 0.25f;
            return 4.0f * u * u * u - 3.0f * u;
        }
    };

    struct Chebichev2
    {
        static float op(float x) noexcept
        {
            const float x2 = x * x;
            return ((16.0f * x2 - 20.0f) * x2 + 5.0f) * x;
        }
    };

    struct Chebichev3
    {
        static float op(float x) noexcept
        {
            const float x2 = x * x;
            return (((64.0f * x2 - 112.0f) * x2 + 56.0f) * x2 - 7.0f) * x;
        }
    };
};

template <class F>
class FuncShaper : public ShaperBase
{
public:
    void processBlock(float* left, float* right, int numSamples) override
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = F::op(left[i]);
            right[i] = F::op(right[i]);
        }
    }

    float getSingleValue(float input) override { return F::op(input); }
};

// Linear leaves the arrays untouched.
template <>
inline void FuncShaper<ShapeFunctions::Linear>::processBlock(float*, float*, int) {}

/** The saturation curve as a shaper; its owner sets the amount. */
class InternalSaturator : public ShaperBase
{
public:
    void processBlock(float* left, float* right, int numSamples) override
    {
        SaturationCurve::saturateBlock(left, numSamples, curve.k);
        SaturationCurve::saturateBlock(right, numSamples, curve.k);
    }

    float getSingleValue(float input) override { return curve.getSaturatedSample(input); }

    SaturationCurve curve;
};

/** Reads a 512-value table; the position rule decides the kind. Positions are clamped so that no
    input (infinite or NaN included) reads outside the table. */
template <class Lookup>
class TableShaperBase : public ShaperBase
{
public:
    static constexpr int tableSize = 512;

    explicit TableShaperBase(Table* t) : table(t) {}

    void processBlock(float* left, float* right, int numSamples) override
    {
        const float* data = getData();

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = Lookup::lookup(data, left[i]);
            right[i] = Lookup::lookup(data, right[i]);
        }
    }

    float getSingleValue(float input) override { return Lookup::lookup(getData(), input); }

private:
    const float* getData() const noexcept
    {
        static const float silence[tableSize] = {};

        if (table != nullptr && table->lookupSize() >= tableSize)
            return table->lookupReadData();

        return silence;
    }

    Table* table;
};

struct TableLookups
{
    static float interpolate(const float* data, float p, bool wrap) noexcept
    {
        const int i = (int) p;
        const float f = p - (float) i;
        const int next = wrap ? ((i + 1) & 511) : (i < 511 ? i + 1 : 511);
        return (1.0f - f) * data[i] + f * data[next];
    }

    /** |x| from 0 to 1 spans the whole table. */
    struct Symmetric
    {
        static float lookup(const float* data, float x) noexcept
        {
            const float ax = std::abs(x);
            const float p = (ax < 1.0f ? ax : (ax >= 1.0f ? 1.0f : 0.0f)) * 511.0f;
            return (float) ((double) interpolate(data, p, false) * (double) ShapeFunctions::sign(x));
        }
    };

    /** The last value is reached at |x| = 511 / 512. */
    struct PolySymmetric
    {
        static float lookup(const float* data, float x) noexcept
        {
            const float scaled = std::abs(x) * 512.0f;
            const float p = scaled < 511.0f ? scaled : (scaled >= 511.0f ? 511.0f : 0.0f);
            return (float) ((double) interpolate(data, p, false) * (double) ShapeFunctions::sign(x));
        }
    };

    /** x from -1 to 1 spans the table, whose 0 .. 1 maps to an output of -1 .. 1. */
    struct PolyAsymmetric
    {
        static float lookup(const float* data, float x) noexcept
        {
            const float scaled = (x + 1.0f) * 256.0f;
            const float p = scaled > 0.0f ? (scaled < 511.0f ? scaled : 511.0f) : 0.0f;
            return (float) ((double) interpolate(data, p, true) * 2.0 - 1.0);
        }
    };
};

using TableShaper = TableShaperBase<TableLookups::Symmetric>;
using PolytableShaper = TableShaperBase<TableLookups::PolySymmetric>;
using PolytableAsymetricalShaper = TableShaperBase<TableLookups::PolyAsymmetric>;

/** Mode indices shared by both waveshapers; the others hold identity shapers named "unused". */
enum Mode
{
    Linear = 1,
    Atan = 2,
    Tanh = 3,
    Sin = 4,
    Asinh = 5,
    Saturate = 6,
    Square = 7,
    SquareRoot = 8,
    TanCos = 9,
    Chebichev1 = 10,
    Chebichev2 = 11,
    Chebichev3 = 12,
    Curve = 32,
    AsymetricalCurve = 33,
    numModes = 34
};
} // namespace shape
} // namespace mivo
