#include "toolkit/text/DisplayModeText.h"

#include "toolkit/text/FrequencyText.h"
#include "toolkit/time/TempoTable.h"

#include <cmath>

namespace mivo
{
juce::StringArray DisplayModeText::getModeNames()
{
    return { "Frequency", "Decibel", "Time", "TempoSync", "Linear", "Discrete", "Pan", "NormalizedPercentage" };
}

juce::String DisplayModeText::getSuffixForMode(int mode, double panValue)
{
    switch (mode)
    {
        case Frequency: return " Hz";
        case Decibel: return " dB";
        case Time: return " ms";
        case Pan: return panValue > 0.0 ? "R" : "L";
        case NormalizedPercentage: return "%";
        default: return {};
    }
}

juce::String DisplayModeText::getSuffixForMode(int mode, const juce::String& linearSuffix, double panValue)
{
    return mode == Linear ? linearSuffix : getSuffixForMode(mode, panValue);
}

juce::String DisplayModeText::getUnit(int mode, const juce::String& suffix)
{
    switch (mode)
    {
        case Frequency:
        case TempoSync:
        case Pan: return {};
        case NormalizedPercentage: return "%";
        default: return suffix;
    }
}

int DisplayModeText::getDecimalsForInterval(double interval)
{
    int decimals = 7;

    if (interval != 0.0 && std::isfinite(interval))
    {
        // The step in units of 1e-7, its trailing zeros taken off one decimal at a time.
        auto v = std::llabs(std::llround(juce::jlimit(-1.0e11, 1.0e11, interval) * 1.0e7));

        while (v % 10 == 0 && decimals > 0)
        {
            --decimals;
            v /= 10;
        }
    }

    return decimals;
}

DisplayModeText DisplayModeText::fromValue(int mode, double value, double interval, const juce::String& suffix)
{
    const auto number = [&] {
        const int decimals = getDecimalsForInterval(interval);
        return decimals > 0 ? juce::String(value, decimals) : juce::String(juce::roundToInt(value));
    };

    switch (mode)
    {
        case Frequency: return { frequencyToText((float) value), {} };
        // Truncated, as the slider takes a note value's index; past the table (or no number) reads "Invalid".
        case TempoSync: return { getTempoName(value >= 0.0 && value < (double) TempoTable::numEntries ? (int) value : -1), {} };
        case Pan: return { number() + suffix, {} };
        case NormalizedPercentage:
        {
            // Truncated to whole percents; the margin keeps a step such as 0.35, which a float
            // holds a hair below, at its own percent.
            const auto percent = std::isfinite(value) ? std::floor(juce::jlimit(-1.0e7, 1.0e7, value) * 100.0 + 1.0e-4) : 0.0;
            return { juce::String((int) percent), getUnit(mode, suffix) };
        }
        default: return { number(), getUnit(mode, suffix) };
    }
}

double DisplayModeText::toValue(int mode, const juce::String& text)
{
    switch (mode)
    {
        case Frequency: return textToFrequency(text);
        case TempoSync: return (double) getTempoIndex(text.trim());
        case NormalizedPercentage: return text.getDoubleValue() / 100.0;
        default: return text.getDoubleValue();
    }
}
} // namespace mivo
