/*
 * Tracks the level of a signal with a one-pole filter whose coefficient depends on whether the
 * level rises or falls. Block and frame processing both reduce the channels to one magnitude per
 * sample, run it through step() and share the same state, so they can follow each other without a
 * jump. The result is stored in modValue and displayCount, which handleModulation() then passes on
 * to the display buffer and the caller. Setting a sample rate in prepare() must come first, as the
 * coefficients for non-zero times depend on it.
 */
#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/data/DisplayBuffer.h"
#include "dsp_network/nodes/core/ModOutputValue.h"
#include "dsp_network/nodes/envelope/EnvelopeBase.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::dynamics
{
/** Measures the level of its input (the largest magnitude of each frame) with separate attack and
    release times, sends it as modulation and shows it in its display buffer and, when asked,
    replaces the signal by it. */
class envelope_follower : public data::display_buffer_base
{
public:
    static constexpr int NumDisplayBuffers = 1;
    static constexpr bool isNormalisedModulation() { return true; }

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("envelope_follower");
        return id;
    }

    static juce::String getDescription() { return {}; }

    envelope_follower() : times(20.0f, 50.0f) {}

    // Recomputes both coefficients for the new rate but keeps the current level; only reset()
    // clears it.
    void prepare(PrepareSpecs ps) override
    {
        display_buffer_base::prepare(ps);
        times.setSampleRate(ps.sampleRate);
    }
    /** Clears the level and sends it again, so the targets start from silence. */
    void reset()
    {
        state = 0.0;
        modValue.setModValue(0.0f);
    }

    float step(float input) noexcept
    {
        const auto x = (double) input;
        // A coefficient of 0 jumps straight to the input, one near 1 moves slowly. With a 20 ms
        // attack at 48000 Hz it is about 0.9952, so a step from 0 to 1 reaches 0.99 after 960
        // samples.
        const auto c = state < x ? times.attackCoefficient : times.releaseCoefficient;
        state = x + c * (state - x);
        return (float) state;
    }

    void process(ProcessDataDyn& d)
    {
        const auto n = d.getNumSamples();

        if (d.getNumChannels() == 1)
        {
            auto* c0 = d.getChannel(0);

            for (int i = 0; i < n; ++i)
            {
                const auto v = step(std::abs(c0[i]));

                if (processSignal)
                    c0[i] = v;
            }
        }
        else if (d.getNumChannels() == 2)
        {
            auto* c0 = d.getChannel(0);
            auto* c1 = d.getChannel(1);

            for (int i = 0; i < n; ++i)
            {
                // The louder channel drives both: -0.8 and 0.5 give 0.8. Both samples are read
                // before either is overwritten.
                const auto v = step(juce::jmax(std::abs(c0[i]), std::abs(c1[i])));

                if (processSignal)
                    c0[i] = c1[i] = v;
            }
        }
        else
            return;

        // One value per block, the level after its last sample. Other channel counts have returned
        // above, leaving level, modulation and display count untouched.
        modValue.setModValue((float) state);
        displayCount = n;
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        float level = 0.0f;

        for (auto s : frame)
            level = juce::jmax(level, std::abs(s));

        const auto v = step(level);

        if (processSignal)
            for (auto& s : frame)
                s = v;

        // Frame by frame a settled level repeats: only a change is sent.
        if (v != modValue.value)
            modValue.setModValue(v);

        displayCount = 1;
    }

    bool handleModulation(double& v) noexcept
    {
        // Runs whether or not a changed value is reported below.
        writeToBuffer(state, displayCount);
        return modValue.getChangedValue(v);
    }

    static void setAttack(void* obj, double v)
    {
        auto& t = static_cast<envelope_follower*>(obj)->times;
        t.attack = (float) v;

        // An attack of 0 gets its coefficient directly, which also works before a sample rate is
        // known, when calculateCoefficients() does nothing.
        if (v != 0.0)
            t.calculateCoefficients();
        else
            t.attackCoefficient = 0.0;
    }

    static void setRelease(void* obj, double v) { static_cast<envelope_follower*>(obj)->times.setRelease((float) v); }
    static void setProcessSignal(void* obj, double v) { static_cast<envelope_follower*>(obj)->processSignal = v > 0.5; }

    void createParameters(ParameterDataList& list)
    {
        parameter::add(list, this, 0, parameter::make("Attack", 0.0, 1000.0, 0.1, 20.0, 50.0), setAttack);
        parameter::add(list, this, 1, parameter::make("Release", 0.0, 1000.0, 0.1, 20.0, 50.0), setRelease);
        parameter::add(list, this, 2, parameter::make("ProcessSignal", 0.0, 1.0, 0.0, 0.0), setProcessSignal);
    }

    envelope::pimpl::AttackReleaseTimes times;
    double state = 0.0;
    ModOutputValue modValue;
    int displayCount = 0;
    bool processSignal = false;
};
} // namespace scriptnode::dynamics
