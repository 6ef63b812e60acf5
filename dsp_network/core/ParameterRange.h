#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

namespace scriptnode
{
/** The value range of a parameter or a connection: converts between the normalised position 0..1
    of a knob or modulation signal and the real value, and is stored in value trees and script
    objects under one of four naming schemes.

    Conversions limit the normalised proportion to 0..1, so values outside the range (modulation
    overshoot, values restored against a changed range) give the nearest end instead of NaN.
*/
struct ParameterRange
{
    /** Naming schemes of stored ranges: 0 "MinValue"..., 1 "min"..., 2 "Start"..., 3 "FullStart"... */
    enum Scheme
    {
        ValueTreeScheme = 0,
        ScriptScheme = 1,
        SliderScheme = 2,
        FullRangeScheme = 3
    };

    ParameterRange() = default;
    ParameterRange(double start, double end, double interval = 0.0, double skew = 1.0, bool isInverted = false);
    explicit ParameterRange(const juce::NormalisableRange<double>& r, bool isInverted = false);

    /** Normalised position to value. */
    double convertFrom0to1(double normalised, bool applyInversion) const noexcept;
    /** Value to normalised position. */
    double convertTo0to1(double value, bool applyInversion) const noexcept;

    /** identity = 0..1, skew 1, not inverted (the interval is not considered). */
    void updateIdentityFlag() noexcept { identity = isIdentity(rng) && ! inverted; }
    static bool isIdentity(const juce::NormalisableRange<double>& r) noexcept;

    /** skew = ln 0.5 / ln((centre - start) / (end - start)). */
    void setSkewForCentre(double centre) noexcept;

    /** The property ids of a scheme: start, end, interval, skew (and "Value" when asked). */
    static juce::Array<juce::Identifier> getPropertyIds(bool includeValue, int scheme = ValueTreeScheme);

    static ParameterRange fromValueTree(const juce::ValueTree& tree, int scheme = ValueTreeScheme);
    /** Always the "MinValue" scheme; an inverted range has start and end exchanged. */
    void storeToValueTree(juce::ValueTree& tree, juce::UndoManager* um) const;

    static bool isInvertedInTree(const juce::ValueTree& tree);
    static void removeRangeProperties(juce::ValueTree& tree, juce::UndoManager* um);
    static bool isRangeProperty(const juce::Identifier& id);

    void toDynamicObject(juce::var& object, int scheme = ValueTreeScheme) const;
    static ParameterRange fromDynamicObject(const juce::var& object, int scheme = ValueTreeScheme);

    /** "[first - middle - last]" with decimals from the interval. */
    juce::String toDisplayString() const;

    bool operator==(const ParameterRange& other) const noexcept;
    bool operator!=(const ParameterRange& other) const noexcept { return ! (*this == other); }
    static bool equalsWithTolerance(const ParameterRange& a, const ParameterRange& b, double tolerance) noexcept;

    double getStart() const noexcept { return rng.start; }
    double getEnd() const noexcept { return rng.end; }
    double getInterval() const noexcept { return rng.interval; }
    double getSkew() const noexcept { return rng.skew; }

    juce::NormalisableRange<double> rng;
    bool inverted = false;
    bool identity = false;
};
} // namespace scriptnode
