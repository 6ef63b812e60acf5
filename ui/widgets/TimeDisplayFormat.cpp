/*
 * Rounds the position to a whole sample first and derives the time from that index.
 */
#include "ui/widgets/TimeDisplayFormat.h"

namespace mivo
{
juce::String TimeDisplayFormat::getText(double position) const
{
    if (sampleRate <= 0.0)
        return {};

    const auto index = (juce::int64) std::round(position * (double) numSamples);

    if (mode == Samples)
        return juce::String(index);

    const auto ms = (juce::int64) std::round((double) index / juce::jmax(sampleRate, 1.0) * 1000.0);

    if (mode == Milliseconds)
        return juce::String(ms) + " ms";

    // 61005 ms gives 61 seconds, hence "01:01:" followed by "005"; the padding keeps the last
    // field three digits wide.
    const auto seconds = ms / 1000;
    return juce::String::formatted("%02d:%02d:", (int) ((seconds / 60) % 60), (int) (seconds % 60))
           + juce::String(ms % 1000).paddedLeft('0', 3);
}
} // namespace mivo
