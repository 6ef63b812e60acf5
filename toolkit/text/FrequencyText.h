#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** The engine's text of a frequency: "20.0 Hz" below 30 Hz, "440 Hz" below 1 kHz, "2.5 kHz" from
    there on (sliders, effect values and frequency displays share it). */
juce::String frequencyToText(float hz);

/** The number in the text, times 1000 when the text holds "kHz". */
double textToFrequency(const juce::String& text);
} // namespace mivo
