/*
 * Turns script values into text and back where juce's plain conversion is not enough: non-finite
 * numbers get their script spelling, and array values of components take a text form chosen by the
 * component tree's "type" property. The two component directions must agree on the format of each
 * type, or a stored value would not survive the round trip. Unknown types and empty text give an
 * empty result.
 */
#include "scripting/interpreter/data/ScriptValueHelpers.h"

#include "toolkit/complex_data/SafeBase64.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"

#include <cmath>
#include <cstring>

namespace mivo::ScriptValueHelpers
{
namespace
{
juce::Identifier getComponentType(const juce::ValueTree& tree)
{
    const auto type = tree.getProperty("type").toString();
    // A missing type gives a null Identifier, which matches none of the component types; juce does
    // not accept an Identifier made from empty text.
    return type.isEmpty() ? juce::Identifier() : juce::Identifier(type);
}

bool isNonFinite(const juce::var& v)
{
    return v.isDouble() && !std::isfinite(static_cast<double>(v));
}
} // namespace

juce::String toText(const juce::var& value)
{
    if (isNonFinite(value))
    {
        const auto d = static_cast<double>(value);
        return std::isnan(d) ? "NaN" : (d > 0.0 ? "Infinity" : "-Infinity");
    }

    return value.toString();
}

bool areEqual(const juce::var& a, const juce::var& b)
{
    // Text against a non-finite number is compared by spelling, so the string "NaN" equals a NaN
    // value; other pairs follow juce::var's own comparison.
    if ((a.isString() && isNonFinite(b)) || (b.isString() && isNonFinite(a)))
        return toText(a) == toText(b);

    return a == b;
}

juce::String componentValueToString(const juce::var& value, const juce::ValueTree& componentTree)
{
    auto* elements = value.getArray();

    if (elements == nullptr)
        return {};

    const auto type = getComponentType(componentTree);

    if (type == juce::Identifier("ScriptTable"))
        return Table::convertPointArrayToText(value);

    if (type == juce::Identifier("ScriptSliderPack"))
    {
        SliderPackData data;
        data.setNumSliders(elements->size());

        for (int i = 0; i < elements->size(); ++i)
            data.setValue(i, (float) (double) elements->getReference(i), juce::dontSendNotification);

        return data.exportAsText();
    }

    // Waveforms store the JSON text of their array; the reverse direction keeps text as text.
    if (type == juce::Identifier("ScriptAudioWaveform"))
        return juce::JSON::toString(value, true);

    return {};
}

juce::var componentValueFromString(const juce::String& text, const juce::ValueTree& componentTree)
{
    if (text.isEmpty())
        return {};

    const auto type = getComponentType(componentTree);

    if (type == juce::Identifier("ScriptTable"))
        return Table::convertTextToPointArray(text);

    if (type == juce::Identifier("ScriptSliderPack"))
    {
        juce::MemoryBlock bytes;
        juce::Array<juce::var> numbers;

        // Text that does not decode leaves numbers empty, so the result is then an empty array,
        // not an undefined value.
        if (SafeBase64::decode(text, SliderPackData::maxTextBytes, bytes))
        {
            const auto* d = static_cast<const char*>(bytes.getData());

            // Whole floats only: 10 bytes give two numbers and the last 2 bytes are ignored.
            for (size_t i = 0; i + sizeof(float) <= bytes.getSize(); i += sizeof(float))
            {
                // The bytes are read as little-endian on every platform, then copied bit for bit:
                // 00 00 80 3F becomes 0x3F800000, which is 1.0.
                const auto bits = juce::ByteOrder::littleEndianInt(d + i);
                float f;
                std::memcpy(&f, &bits, sizeof(f));
                numbers.add((double) f);
            }
        }

        return juce::var(numbers);
    }

    if (type == juce::Identifier("ScriptAudioWaveform"))
        return text;

    return {};
}

bool isControlDataTree(const juce::ValueTree& tree)
{
    return tree.getType() == juce::Identifier("ControlData");
}

juce::Identifier makeIndexedChildId(int index)
{
    return juce::Identifier("%PARENT%[" + juce::String(index) + "]");
}

juce::Array<juce::Identifier> getGlobalApiClassNames()
{
    // Made once, on the first call; callers get a copy of the array.
    static const juce::Array<juce::Identifier> names { "Engine", "Console", "Content", "Colours", "Sampler", "Synth",
                                                       "Math", "Settings", "Server", "FileSystem", "Message", "Date" };
    return names;
}
} // namespace mivo::ScriptValueHelpers
