/*
 * Formats frequencies and reads them back, with rounding that loses digits: 1234 becomes "1.2
 * kHz", which reads as 1200.
 */
#include "toolkit/text/FrequencyText.h"

namespace mivo
{
juce::String frequencyToText(float hz)
{
    if (hz < 30.0f)
        return juce::String(hz, 1) + " Hz";

    if (hz < 1000.0f)
        return juce::String(juce::roundToInt(hz)) + " Hz";

    return juce::String(hz / 1000.0f, 1) + " kHz";
}

double textToFrequency(const juce::String& text)
{
    // Parsing stops at the unit; text without a leading number gives 0.
    const auto number = text.getDoubleValue();
    return text.contains("kHz") ? number * 1000.0 : number;
}
} // namespace mivo
