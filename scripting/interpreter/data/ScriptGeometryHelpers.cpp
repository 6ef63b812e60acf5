/*
 * Narrows script values to finite floats, bools and bounded ints, so that wrong types, missing
 * elements and non-finite numbers come out as plain defaults.
 */
#include "scripting/interpreter/data/ScriptGeometryHelpers.h"

#include "toolkit/FloatSanitizers.h"

#include <cmath>

namespace mivo::ScriptValueHelpers
{
namespace
{
bool readsAsNumber(const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}
} // namespace

float toFiniteFloat(const juce::var& value)
{
    // A string is parsed, so "12.5" gives 12.5, while undefined values, arrays and objects give 0
    // without a conversion.
    auto f = readsAsNumber(value) || value.isString() ? static_cast<float>(static_cast<double>(value)) : 0.0f;
    return FloatSanitizers::sanitizeSingle(f);
}

float getNumberAt(const juce::var& array, int index, float fallback)
{
    const auto* a = array.getArray();

    if (a == nullptr || !juce::isPositiveAndBelow(index, a->size()))
        return fallback;

    return toFiniteFloat(a->getReference(index));
}

bool getBoolAt(const juce::var& array, int index)
{
    const auto* a = array.getArray();

    if (a == nullptr || !juce::isPositiveAndBelow(index, a->size()))
        return false;

    return static_cast<bool>(a->getReference(index));
}

int toIntSafe(double value)
{
    if (!std::isfinite(value))
        return 0;

    // Clamped before the cast, since casting a double beyond int's range is undefined: 3e9 gives
    // 1073741824.
    return static_cast<int>(juce::jlimit(-coordinateLimit, coordinateLimit, value));
}
} // namespace mivo::ScriptValueHelpers
