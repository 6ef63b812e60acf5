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

juce::Rectangle<float> varToRectangle(const juce::var& value, juce::Result* result)
{
    const auto* a = value.getArray();

    if (a == nullptr || a->size() != 4)
    {
        if (result != nullptr)
            *result = juce::Result::fail(a == nullptr ? "Rectangle data is not an array"
                                                      : "Rectangle array needs 4 elements");
        return {};
    }

    return { getNumberAt(value, 0), getNumberAt(value, 1), getNumberAt(value, 2), getNumberAt(value, 3) };
}

juce::Rectangle<int> varToIntRectangle(const juce::var& value, juce::Result* result)
{
    const auto r = varToRectangle(value, result);
    return { toIntSafe(r.getX()), toIntSafe(r.getY()), toIntSafe(r.getWidth()), toIntSafe(r.getHeight()) };
}

juce::Point<float> varToPoint(const juce::var& value, juce::Result* result)
{
    const auto* a = value.getArray();

    if (a == nullptr || a->size() != 2)
    {
        if (result != nullptr)
            *result = juce::Result::fail(a == nullptr ? "Point is not an array" : "Point array needs 2 elements");
        return {};
    }

    return { getNumberAt(value, 0), getNumberAt(value, 1) };
}

int toIntSafe(double value)
{
    if (!std::isfinite(value))
        return 0;

    return static_cast<int>(juce::jlimit(-coordinateLimit, coordinateLimit, value));
}
} // namespace mivo::ScriptValueHelpers
