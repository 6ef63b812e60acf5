#include "toolkit/dsp/DecibelTables.h"

namespace mivo::decibel_tables
{
namespace
{
// The tables in long double, by series that converge well inside the ranges they are used in.

/** ln x for x in [0.5, 2]: 2·atanh((x - 1) / (x + 1)). */
constexpr long double lnOf(long double x) noexcept
{
    const long double u = (x - 1.0L) / (x + 1.0L), u2 = u * u;
    long double term = u, sum = 0.0L;

    for (int n = 1; n < 80; n += 2, term *= u2)
        sum += term / n;

    return 2.0L * sum;
}

/** e^x for x in [0, 1]. */
constexpr long double expOf(long double x) noexcept
{
    long double term = 1.0L, sum = 1.0L;

    for (int n = 1; n < 30; ++n)
    {
        term *= x / n;
        sum += term;
    }

    return sum;
}

constexpr Tables makeTables() noexcept
{
    constexpr long double ln2 = lnOf(2.0L), ln10 = 3.0L * ln2 + lnOf(1.25L);
    Tables t {};

    for (int i = 0; i < Tables::levelPoints; ++i)
    {
        // Interval i of z: a mantissa step wide, 1/256 below 1 and 1/128 above, from 0.6875 less
        // half a step; interval 80 runs from 1/512 below 1 to 1/256 above it.
        constexpr double start = 0.6875 - 1.0 / 512.0;
        constexpr int one = 80;
        const double centre = i < one ? start + (i + 0.5) / 256.0 : 1.0 + (i - one) / 128.0;
        t.inverseCentre[i] = 1.0 / centre;
        t.centreDb[i] = (double) (-20.0L * lnOf((long double) t.inverseCentre[i]) / ln10);
    }

    for (int j = 0; j < Tables::gainPoints; ++j)
    {
        const auto step = __builtin_bit_cast(uint64_t, (double) expOf(ln2 * j / Tables::gainPoints));
        t.stepBits[j] = step - ((uint64_t) j << (52 - Tables::gainBits));
    }

    return t;
}

// A constant expression, so the tables are data in the program and filled before anything runs.
constexpr Tables compiledTables = makeTables();
} // namespace

extern const Tables tables = compiledTables;
} // namespace mivo::decibel_tables
