#pragma once

#include <algorithm>
#include <cmath>

namespace mivo::decibels
{
/** The gain factor of a level; -100 dB and below (and NaN) are silence. */
inline float toFactor(float dB) noexcept
{
    return dB > -100.0f ? std::pow(10.0f, dB / 20.0f) : 0.0f;
}

/** The level of a gain factor, never below -100 dB; silence is -100 dB. */
inline float fromFactor(float g) noexcept
{
    return g > 0.0f ? std::max(-100.0f, 20.0f * std::log10(g)) : -100.0f;
}
} // namespace mivo::decibels
