/*
 * Supplies the arithmetic and the send conditions for multi_parameter, which takes one of these
 * records as its LogicType. A parameter change runs setParameter<P>() on the voices in scope, and
 * the node then calls getValue() only where dirty is set, so a setter that leaves the mark unset
 * sends nothing. delay_cable also depends on advance() being called while audio is processed,
 * because only elapsed samples make its value due. logic_op is the one record that the node's
 * reset() clears.
 */
#pragma once

#include "dsp_network/core/ParameterDescription.h"
#include "dsp_network/core/ParameterRange.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/dsp/DecibelTables.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <cmath>

namespace scriptnode::control::multilogic
{
/** The logic types of the multi-parameter node: each is the state of one voice.

    A logic type declares its id, description, parameters and whether its output is normalised;
    its setters update the state and mark what is to be sent, and getValue() computes the value
    and clears the mark. They are plain records, so a 256-voice node keeps them side by side.
*/

/** Sends the stored value when "Bang" is set. */
struct bang
{
    // The table lookup runs on the first call only; later calls return the stored identifier.
    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("bang"); return id; }
    static juce::String getDescription() { return "send the value when the bang input changes"; }
    static constexpr bool isNormalised = false;
    static juce::StringArray getUnscaledParameterIds() { return { "Value" }; }
    // multi_parameter registers the indices 0 to NumParameters - 1, so this count, the order in
    // getParameterDescription() and the P branches of setParameter() have to change together.
    static constexpr int NumParameters = 2;

    static parameter::description getParameterDescription(int index)
    {
        return index == 0 ? parameter::make("Value", 0.0, 1.0, 0.0, 0.0) : parameter::make("Bang", 0.0, 1.0, 1.0, 0.0);
    }

    template <int P>
    void setParameter(double v) noexcept
    {
        // A new Value is stored silently. Setting Value to 0.7 sends nothing, and a following Bang
        // of 1 sends 0.7. A Bang of 0.5 or less sends nothing and also clears a mark that is still
        // waiting.
        if constexpr (P == 0)
            value = v;
        else
            dirty = v > 0.5;
    }

    double getValue() noexcept
    {
        // Clearing the mark here makes each send happen once; otherwise the node would repeat the
        // value at every block.
        dirty = false;
        return value;
    }

    double value = 0.0;
    bool dirty = false;
};

/** Sends a value only when it differs from the previous one. */
struct change
{
    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("change"); return id; }
    static juce::String getDescription() { return "Filters out repetitions of the same value"; }
    static constexpr bool isNormalised = false;
    static juce::StringArray getUnscaledParameterIds() { return { "Value" }; }
    static constexpr int NumParameters = 1;

    static parameter::description getParameterDescription(int) { return parameter::make("Value", 0.0, 1.0, 0.0, 0.0); }

    // The first comparison is with the initial 0.0, so a first input of 0.0 sends nothing. On a
    // one-voice node the inputs 0.3, 0.3, 0.5 send 0.3 and 0.5.
    template <int P>
    void setParameter(double v) noexcept
    {
        // A NaN never equals anything, itself included, so it always counts as a change.
        dirty = ! (v == value);
        value = v;
    }

    double getValue() noexcept
    {
        dirty = false;
        return value;
    }

    double value = 0.0;
    bool dirty = false;
};

/** Sends a value once the given number of processed samples has passed. */
struct delay_cable
{
    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("delay_cable"); return id; }
    static juce::String getDescription() { return "Delays the message by a given amount"; }
    static constexpr bool isNormalised = false;
    static juce::StringArray getUnscaledParameterIds() { return { "Value" }; }
    static constexpr int NumParameters = 2;

    static parameter::description getParameterDescription(int index)
    {
        return index == 0 ? parameter::make("Value", 0.0, 1.0, 0.0, 0.0) : parameter::make("DelayTimeSamples", 0.0, 44100.0, 0.0, 0.0);
    }

    template <int P>
    void setParameter(double v) noexcept
    {
        if constexpr (P == 0)
        {
            // A new value restarts the wait and replaces one that has not been sent yet, so only
            // the latest value arrives. Nothing is marked here, which means that even a delay of 0
            // waits for the next advance().
            value = v;
            counter = 0.0;
            counting = true;
            dirty = false;
        }
        else
        {
            // The running count is kept, so a new delay also applies to a value already waiting
            // and is checked at the next advance().
            delayTimeSamples = v;
        }
    }

    /** Counts processed samples; the value becomes due once the delay has passed. */
    void advance(int numSamples) noexcept
    {
        // Once the value has become due, counting stays off until another Value is set, so one
        // input gives one send.
        if (! counting)
            return;

        counter += (double) numSamples;

        // The check runs once per call, so the value falls due at block granularity. With a delay
        // of 1000 and blocks of 512 samples the counter reaches 512, then 1024, and the value is
        // sent in the second block.
        if (delayTimeSamples <= counter)
        {
            counting = false;
            dirty = true;
            counter = 0.0;
        }
    }

    double getValue() noexcept
    {
        dirty = false;
        return value;
    }

    double value = 0.0;
    double delayTimeSamples = 0.0;
    double counter = 0.0;
    bool counting = false;
    bool dirty = false;
};

/** Scales the value into the upper part of the range: intensity 0 always gives 1. */
struct intensity
{
    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("intensity"); return id; }
    static juce::String getDescription() { return "applies the MIVO modulation intensity to the value"; }
    static constexpr bool isNormalised = true;
    static juce::StringArray getUnscaledParameterIds() { return {}; }
    static constexpr int NumParameters = 2;

    static parameter::description getParameterDescription(int index)
    {
        return index == 0 ? parameter::make("Value", 0.0, 1.0, 0.0, 0.0) : parameter::make("Intensity", 0.0, 1.0, 0.0, 1.0);
    }

    template <int P>
    void setParameter(double v) noexcept
    {
        if constexpr (P == 0)
            value = v;
        else
            intensityValue = juce::jlimit(0.0, 1.0, v);

        // Either parameter changes the result, so both mark it for sending, even when the new
        // number equals the old one.
        dirty = true;
    }

    double getValue() noexcept
    {
        dirty = false;
        // The result lies between 1 - intensity and 1 for a value in 0..1. Intensity 0.5 with
        // value 0.5 gives 0.25 + 0.5 = 0.75, and intensity 1 passes the value through.
        return intensityValue * value + (1.0 - intensityValue);
    }

    double intensityValue = 1.0;
    // With a value of 1 the formula gives 1 at every intensity, so changing Intensity before a
    // Value has arrived has no effect on the output.
    double value = 1.0;
    bool dirty = false;
};

/** Turns a 0..1 value into a signal around 0.5, scaled and bent by a gamma. */
struct bipolar
{
    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("bipolar"); return id; }
    static juce::String getDescription() { return "Creates a bipolar mod signal from a 0...1 range"; }
    static constexpr bool isNormalised = true;
    static juce::StringArray getUnscaledParameterIds() { return {}; }
    static constexpr int NumParameters = 3;

    static parameter::description getParameterDescription(int index)
    {
        if (index == 0)
            return parameter::make("Value", 0.0, 1.0, 0.0, 0.0);

        if (index == 1)
            return parameter::make("Scale", -1.0, 1.0, 0.0, 0.0);

        return parameter::make("Gamma", 0.5, 2.0, 0.0, 1.0, 1.0);
    }

    template <int P>
    void setParameter(double v) noexcept
    {
        if constexpr (P == 0)
            value = v;
        else if constexpr (P == 1)
            scale = v;
        else
            gamma = v;

        dirty = true;
    }

    // The bend works on the distance from the centre, stretched to 0..1, and then restores sign
    // and size. For value 0.75, gamma 2 and scale 1, x is 0.25, its stretched size 0.5 becomes
    // about 0.25, x becomes 0.125 and the result is about 0.625.
    double getValue() noexcept
    {
        dirty = false;
        auto x = value - 0.5;

        // Through the decibel tables rather than std::pow: a swung modulation bends a value every frame.
        if (gamma != 1.0)
            x = 0.5 * (x >= 0.0 ? 1.0 : -1.0) * mivo::decibel_tables::power(std::abs(2.0 * x), gamma);

        // Scale 0 holds the output at 0.5 whatever the value is, and a negative scale mirrors the
        // signal around 0.5.
        return 0.5 + scale * x;
    }

    double value = 0.5;
    double scale = 0.0;
    double gamma = 1.0;
    bool dirty = false;
};

/** Multiply and add; the limiting of the result is the only difference of the two kinds. */
template <bool Limited>
struct pma_base
{
    static constexpr int NumParameters = 3;

    static parameter::description getParameterDescription(int index)
    {
        if (index == 0)
            return parameter::make("Value", 0.0, 1.0, 0.0, 0.0);

        if (index == 1)
            return parameter::make("Multiply", -1.0, 1.0, 0.0, 1.0);

        return parameter::make("Add", -1.0, 1.0, 0.0, 0.0);
    }

    template <int P>
    void setParameter(double v) noexcept
    {
        if constexpr (P == 0)
            value = v;
        else if constexpr (P == 1)
            multiply = v;
        else
            add = v;

        dirty = true;
    }

    double getValue() noexcept
    {
        dirty = false;
        // Multiplication comes first, so Add is not scaled. Value 0.8, Multiply 1 and Add 0.5 make
        // 1.3, which the limited kind returns as 1.0 and the other kind as 1.3.
        const auto v = value * multiply + add;
        return Limited ? juce::jlimit(0.0, 1.0, v) : v;
    }

    double value = 0.0;
    double multiply = 1.0;
    double add = 0.0;
    bool dirty = false;
};

// Uses the limited base because its output is declared normalised and so has to stay within 0..1.
struct pma : public pma_base<true>
{
    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("pma"); return id; }
    static juce::String getDescription() { return "Scales and offsets a modulation signal"; }
    static constexpr bool isNormalised = true;
    static juce::StringArray getUnscaledParameterIds() { return {}; }
};

// Being unnormalised, it has the node register Value and Add as parameters that pass unscaled;
// Multiply is not in that list.
struct pma_unscaled : public pma_base<false>
{
    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("pma_unscaled"); return id; }
    static juce::String getDescription() { return "multiplies and adds an offset to an unscaled modulation signal"; }
    static constexpr bool isNormalised = false;
    static juce::StringArray getUnscaledParameterIds() { return { "Value", "Add" }; }
};

/** Maps the value into a range of its own (skew, step, polarity). */
struct minmax
{
    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("minmax"); return id; }
    static juce::String getDescription() { return "Scales the input value to a modifyable range"; }
    static constexpr bool isNormalised = false;
    static juce::StringArray getUnscaledParameterIds() { return {}; }
    static constexpr int NumParameters = 6;

    static parameter::description getParameterDescription(int index)
    {
        switch (index)
        {
            case 0: return parameter::make("Value", 0.0, 1.0, 0.0, 0.0);
            case 1: return parameter::make("Minimum", 0.0, 1.0, 0.0, 0.0);
            case 2: return parameter::make("Maximum", 0.0, 1.0, 0.0, 1.0);
            case 3: return parameter::make("Skew", 0.1, 10.0, 0.0, 1.0, 1.0);
            case 4: return parameter::make("Step", 0.0, 1.0, 0.0, 0.0);
            default:
            {
                // Index 5 lands here: a choice between two named values, which setParameter()
                // reads as inverted when above 0.5.
                parameter::description p("Polarity");
                p.setParameterValueNames({ "Normal", "Inverted" });
                p.setDefaultValue(0.0);
                return p;
            }
        }
    }

    minmax() noexcept
    {
        // Written field by field: an empty or reversed range is legal here.
        range.rng.start = 0.0;
        range.rng.end = 1.0;
        range.rng.interval = 0.0;
        range.rng.skew = 1.0;
    }

    template <int P>
    void setParameter(double v) noexcept
    {
        if constexpr (P == 0)
            value = v;
        else if constexpr (P == 1)
            range.rng.start = v;
        else if constexpr (P == 2)
            range.rng.end = v;
        else if constexpr (P == 3)
            range.rng.skew = juce::jlimit(0.1, 10.0, v);
        else if constexpr (P == 4)
            range.rng.interval = v;
        else
            range.inverted = v > 0.5;

        // The fields of the range are written directly above, so its flag is refreshed after the
        // write and before getValue() next converts with it.
        range.updateIdentityFlag();
        dirty = true;
    }

    double getValue() noexcept
    {
        dirty = false;
        // Snapping follows the conversion because Step is measured in the units of the output
        // range, not in those of the 0..1 input.
        return range.rng.snapToLegalValue(range.convertFrom0to1(value, true));
    }

    double value = 0.0;
    ParameterRange range;
    bool dirty = false;
};

/** Combines two binary inputs with AND, OR or XOR once both have been set. */
struct logic_op
{
    // Undefined separates an input that has never been set from one set to Off, which lets the
    // first input wait for its partner.
    enum State
    {
        Undefined = 0,
        Off,
        On
    };

    enum Operator
    {
        And = 0,
        Or,
        Xor
    };

    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("logic_op"); return id; }
    static juce::String getDescription() { return "Combines the (binary) input signals using a logic operator"; }
    static constexpr bool isNormalised = true;
    static juce::StringArray getUnscaledParameterIds() { return {}; }
    static constexpr int NumParameters = 3;

    static parameter::description getParameterDescription(int index)
    {
        if (index == 0)
            return parameter::make("Left", 0.0, 1.0, 0.0, 0.0);

        if (index == 1)
            return parameter::make("Right", 0.0, 1.0, 0.0, 0.0);

        parameter::description p("Operator");
        p.setParameterValueNames({ "AND", "OR", "XOR" });
        p.setDefaultValue(0.0);
        return p;
    }

    template <int P>
    void setParameter(double v) noexcept
    {
        if constexpr (P == 2)
        {
            // The cast drops the fraction before the limit applies, so 1.9 selects OR and 5.0
            // selects XOR.
            op = juce::jlimit(0, 2, (int) v);
            dirty = true;
        }
        else
        {
            // The changed input is a reference because it is written below; the other one is only
            // read.
            auto& input = P == 0 ? left : right;
            const auto other = P == 0 ? right : left;
            const int newState = v > 0.5 ? On : Off;

            // The comparison has to come before the assignment. From a fresh state, Left = 1 is
            // only stored since Right is Undefined; Right = 0 then marks the result, and AND sends
            // 0. Moving Right from 0 to 0.4 is still Off and sends nothing.
            if (newState != input && other != Undefined)
                dirty = true;

            input = newState;
        }
    }

    // Forgets both inputs and any waiting send but keeps the operator, so after a reset a single
    // input is again only stored.
    void reset() noexcept
    {
        left = right = Undefined;
        dirty = false;
    }

    double getValue() noexcept
    {
        dirty = false;

        switch (op)
        {
            case And: return left == On && right == On ? 1.0 : 0.0;
            case Or: return left == On || right == On ? 1.0 : 0.0;
            // Comparing each side with On first makes this a test of two booleans; comparing the
            // raw states would count Undefined and Off as different.
            case Xor: return (left == On) != (right == On) ? 1.0 : 0.0;
            default: return 0.0;
        }
    }

    int left = Undefined;
    int right = Undefined;
    int op = And;
    bool dirty = false;
};
} // namespace scriptnode::control::multilogic
