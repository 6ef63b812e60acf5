#include "dsp_network/core/TaggedValue.h"

#include <cmath>

namespace scriptnode
{
namespace
{
juce::String dropTrailingZeros(juce::String s)
{
    while (s.endsWithChar('0'))
        s = s.dropLastCharacters(1);

    return s;
}

juce::String floatingText(double v)
{
    if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 1e15)
        return dropTrailingZeros(juce::String((int64_t) v) + ".0");

    return dropTrailingZeros(juce::String(v));
}
} // namespace

double TaggedValue::toDouble() const noexcept
{
    switch (tag)
    {
    case Float: return (double) f;
    case Double: return d;
    case Integer: return (double) i;
    default: return 0.0;
    }
}

juce::String TaggedValue::toString() const
{
    switch (tag)
    {
    case Float: return floatingText((double) f) + "f";
    case Double: return floatingText(d);
    case Integer: return juce::String(i);
    case Block: return "block()";
    case Pointer: return "p0x" + juce::String::toHexString((juce::pointer_sized_int) p).toLowerCase();
    default: return {};
    }
}

juce::String TaggedValue::toString(const juce::var& value)
{
    const auto v = (double) value;
    const auto whole = std::trunc(v);
    const auto fraction = std::abs(v - whole);

    if (std::isfinite(v) && std::abs(v) < 1e15 && (fraction == 0.0 || (std::abs(v) > 10.0 && fraction < 0.001)))
        return dropTrailingZeros(juce::String((int64_t) whole) + ".0");

    return dropTrailingZeros(juce::String(v));
}
} // namespace scriptnode
