#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace mivo
{
/** Decibel conversions for per-sample code, inline and short: a table split and five terms of a
    series instead of the C library's longer logarithm, exponential and power. Their latency is
    what a per-sample detector or modulation waits on, and how many samples overlap.

    levelDb() is within 3e-14 dB of 20·log10 from -120 dB up (a few units in the last place of
    larger results); gainOf() within 4e-15 of 10^(dB/20); power() within about 1e-14 of std::pow. */
namespace decibel_tables
{
/** The tables, worked out by the compiler. */
struct Tables
{
    static constexpr int levelBits = 7, levelPoints = 1 << levelBits;
    static constexpr int gainBits = 6, gainPoints = 1 << gainBits;

    /** The bits of 0.6875 less half a table step: levelDb() splits x into 2^k·z with z from
        here to twice as much, so that one interval has 1 inside and 1 as its centre. */
    static constexpr uint64_t levelStart = 0x3fe5f00000000000;

    static constexpr double dbPerOctave = 6.020599913279624;      // 20·log10(2)
    static constexpr double dbPerNeper = 8.685889638065035;       // 20 / ln 10
    static constexpr double stepsPerDb = 10.630169903639558;      // gainPoints·log2(10) / 20
    static constexpr double nepersPerStep = 0.010830424696249145; // ln 2 / gainPoints

    /** 20·log10(1 + r) and e^f - 1, five terms of each series. */
    static constexpr double l1 = dbPerNeper, l2 = dbPerNeper * -0.5, l3 = dbPerNeper / 3.0, l4 = dbPerNeper * -0.25, l5 = dbPerNeper * 0.2;
    static constexpr double e2 = 0.5, e3 = 1.0 / 6.0, e4 = 1.0 / 24.0, e5 = 1.0 / 120.0;

    /** Per interval of z (levelPoints of them, each a seventh-bit step of z's mantissa): 1/c for
        its centre c, and 20·log10 of the exact inverse of that 1/c. */
    double inverseCentre[levelPoints];
    double centreDb[levelPoints];

    /** The bits of 2^(j / gainPoints), less j where the exponent's steps start, so that adding
        the whole number of steps there puts the rest into the exponent. */
    uint64_t stepBits[gainPoints];
};

extern const Tables tables;

/** 20·log10(x) for a positive, finite, normal x, exactly 0 at 1 and a whole number of octaves
    at powers of two: x = 2^k·z with z in [0.6855, 1.371), z = c·(1 + r) for the centre c of its
    table interval (|r| < 1/256, no division), and the series of 20·log10(1 + r). */
inline double levelDb(double x) noexcept
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const uint64_t t = bits - Tables::levelStart;
    const int i = (int) ((t >> (52 - Tables::levelBits)) & (Tables::levelPoints - 1));
    const double k = (double) (int) ((int64_t) t >> 52);
    const uint64_t zBits = bits - (t & (0xfffull << 52));
    double z;
    std::memcpy(&z, &zBits, sizeof z);

    const double r = z * tables.inverseCentre[i] - 1.0;
    const double r2 = r * r, r4 = r2 * r2;
    const double series = Tables::l1 * r + r2 * (Tables::l2 + r * Tables::l3) + r4 * (Tables::l4 + r * Tables::l5);
    return (k * Tables::dbPerOctave + tables.centreDb[i]) + series;
}

/** 10^(dB/20) for dB within ±6000 (results that are normal numbers), exactly 1 at 0 dB: 2^(n/64)
    for the nearest whole n of 64·log2(10)·dB/20 from the table and the exponent, times e^f for
    the rest f (|f| < ln2/128). */
inline double gainOf(double dB) noexcept
{
    constexpr double roundToWhole = 0x1.8p52; // adding it leaves the nearest whole number in the low bits
    const double y = dB * Tables::stepsPerDb;
    const double shifted = y + roundToWhole;
    uint64_t n;
    std::memcpy(&n, &shifted, sizeof n);
    const double f = (y - (shifted - roundToWhole)) * Tables::nepersPerStep;
    const uint64_t scaleBits = tables.stepBits[n & (Tables::gainPoints - 1)] + (n << (52 - Tables::gainBits));
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);

    const double f2 = f * f, f4 = f2 * f2;
    const double series = f + f2 * (Tables::e2 + f * Tables::e3) + f4 * (Tables::e4 + f * Tables::e5);
    return scale + scale * series;
}

/** x^p as 10^(p·20·log10(x)/20) through the tables; std::pow itself where x is not a positive
    normal number or the result would not be one (zero, NaN, infinities, huge exponents). */
inline double power(double x, double p) noexcept
{
    if (x >= std::numeric_limits<double>::min() && x <= std::numeric_limits<double>::max())
    {
        const double dB = p * levelDb(x);

        if (dB >= -6000.0 && dB <= 6000.0)
            return gainOf(dB);
    }

    return std::pow(x, p);
}
} // namespace decibel_tables
} // namespace mivo
