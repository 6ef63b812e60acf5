#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** A value as the engine's sliders show it in their display modes, in two parts: the text and the
    unit that follows every value of the mode. A slider shows both joined; a host parameter gives
    the text and names the unit apart, as hosts show a value's text followed by its unit. Knob and
    host parameter both ask here, so that the host reads what the knob shows. */
struct DisplayModeText
{
    /** The sliders' display modes in their stored order (a script slider's "mode" names them). */
    enum Mode
    {
        Frequency = 0,
        Decibel,
        Time,
        TempoSync,
        Linear,
        Discrete,
        Pan,
        NormalizedPercentage,
        numModes
    };

    /** The modes' names, in the order of Mode. */
    static juce::StringArray getModeNames();

    /** What a mode writes after the number: " Hz", " dB", " ms", "R" or "L" (by the sign of
        panValue), "%", else empty. */
    static juce::String getSuffixForMode(int mode, double panValue);

    /** The suffix a script slider shows in the mode: its own for "Linear", the mode's otherwise. */
    static juce::String getSuffixForMode(int mode, const juce::String& linearSuffix, double panValue);

    /** The unit that follows every value of the mode: the suffix, where the text does not hold a
        unit of its own (a frequency's "Hz" or "kHz", a note value, a pan's side). */
    static juce::String getUnit(int mode, const juce::String& suffix);

    /** The decimals a slider shows for its step: as many as the step has, up to 7; 7 without one. */
    static int getDecimalsForInterval(double interval);

    /** The value in the mode: the slider's suffix and step as set ("no mode" is numModes, shown
        as a plain number with the suffix). */
    static DisplayModeText fromValue(int mode, double value, double interval, const juce::String& suffix);

    /** The value a text gives in the mode: a frequency in Hz or kHz, a note value's index (that of
        "1/4" for an unknown name), a percentage, else the number the text starts with. */
    static double toValue(int mode, const juce::String& text);

    /** As the slider shows it. */
    juce::String joined() const { return text + unit; }

    juce::String text, unit;
};
} // namespace mivo
