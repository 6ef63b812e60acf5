/*
 * Sets the starting length and channel count of the modulation display's buffer, corrects
 * requested values and runs the optional transform in place on the first channel of a read buffer.
 */
#include "toolkit/complex_data/ModulationPlotProperties.h"

#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
ModulationPlotProperties::ModulationPlotProperties(SimpleRingBuffer::WriterBase* w) : PropertyObject(w)
{
    setProperty("BufferLength", 65536);
    setProperty("NumChannels", 1);
}

bool ModulationPlotProperties::validateInt(const juce::Identifier& id, int& value) const
{
    if (id == MIVO_STATIC_ID("BufferLength"))
    {
        const auto asked = value;

        if (! juce::isPowerOfTwo(value))
            value = juce::nextPowerOfTwo(value);

        // Both limits are powers of two, so clamping after rounding keeps the result one: 5000
        // becomes 8192, and 200000 goes through 262144 to 131072.
        value = juce::jlimit(4096, 131072, value);
        return value == asked;
    }

    if (id == MIVO_STATIC_ID("NumChannels"))
    {
        const bool changed = value != 1;
        value = 1;
        return changed;
    }

    return false;
}

void ModulationPlotProperties::postProcessReadBuffer(juce::AudioSampleBuffer& b)
{
    if (! transformFunction || b.getNumChannels() == 0)
        return;

    transformFunction(b.getWritePointer(0), b.getNumSamples());
}
} // namespace mivo
