/*
 * Runs audio through a compressor, gate or limiter core and turns the gain it last applied into a
 * modulation value. The block path and the frame path choose a key from the channel layout and the
 * mode, step the core sample by sample, then store the ducking amount and write it to the display
 * buffer. A change of that amount raises a flag, which the modulation query reads and clears.
 */
#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/data/DisplayBuffer.h"
#include "toolkit/dsp/SimpleDynamics.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"

#include <cmath>
#include <type_traits>

namespace scriptnode::dynamics
{
/** Puts one of the brasswire dynamics processors into a network, with the ducking amount
    (1 - gain) as the node's modulation output. One voice only: its state is the signal's level.

    "Sidechain" picks the key: "Disabled" keys the processed channels by themselves, "Original"
    processes channel 0 (0 and 1 of four) keyed by itself, "Sidechain" keys those by the other
    channels. Keys are magnitudes, so a negative sidechain sample keys as strongly as a positive one.
    The ducking amount is also shown in the node's display buffer.
*/
template <class T>
class dynamics_wrapper : public MivoDspBase, public data::display_buffer_base
{
public:
    static constexpr int NumDisplayBuffers = 1;
    /** The ducking amount is a 0..1 value that each connection scales into its target's range. */
    static constexpr bool isNormalisedModulation() { return true; }

    // The numeric values are those of the Sidechain parameter, so their order must match the value
    // names given in createParameters.
    enum SidechainMode
    {
        Disabled,
        Original,
        Sidechain
    };

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id(idText());
        return id;
    }

    static juce::String getDescription()
    {
        if constexpr (std::is_same_v<T, brasswire_simple::SimpleComp>)
            return "A compressor with the ducking amount as modulation signal";
        else if constexpr (std::is_same_v<T, brasswire_simple::SimpleGate>)
            return "A gate effect with the ducking amount as modulation signal";
        else
            return "A limiter with the ducking amount as modulation signal";
    }

    void prepare(PrepareSpecs ps) override
    {
        display_buffer_base::prepare(ps);

        // A rate of 0 leaves the core at its earlier rate, because the envelope coefficients
        // divide by it.
        if (ps.sampleRate > 0.0)
            obj.setSampleRate(ps.sampleRate);
    }

    // Clears the core's running state but neither lastDucking nor the changed flag, so the next
    // block reports a jump back as an ordinary change.
    void reset() { obj.resetState(); }

    // The ducking amount is taken from the gain after the last sample, so one value stands for the
    // whole block. Channel counts other than 1, 2 and 4 leave the audio as it is.
    void process(ProcessDataDyn& d)
    {
        const int n = d.getNumSamples();

        switch (d.getNumChannels())
        {
        case 1:
        {
            auto* x = d.getChannel(0);

            // One channel has no sidechain, so that mode keys with silence: the gate closes and
            // the compressor returns to a gain of 1.
            for (int i = 0; i < n; ++i)
                x[i] = processMono(x[i], mode == Sidechain ? 0.0 : std::abs((double) x[i]));

            break;
        }
        case 2:
        {
            auto* l = d.getChannel(0);
            auto* r = d.getChannel(1);

            // Disabled applies one gain to both channels, which keeps the stereo balance. The
            // other modes write the left channel only; the right one is at most read as the key.
            if (mode == Disabled)
                processLinked(l, r, n);
            else
                for (int i = 0; i < n; ++i)
                    l[i] = processMono(l[i], std::abs((double) (mode == Original ? l[i] : r[i])));

            break;
        }
        case 4:
        {
            auto* a = d.getChannel(0);
            auto* b = d.getChannel(1);

            if (mode == Disabled)
            {
                for (int i = 0; i < n; ++i)
                    a[i] = processMono(a[i], std::abs((double) a[i]));
            }
            else
            {
                auto* k1 = mode == Original ? a : d.getChannel(2);
                auto* k2 = mode == Original ? b : d.getChannel(3);

                for (int i = 0; i < n; ++i)
                {
                    // In Original mode the key pointers are the processed channels themselves, so
                    // the key has to be taken before the results are written back. Keys of -0.5
                    // and 0.2 give 0.5, and both channels get the same gain.
                    double x = a[i], y = b[i];
                    obj.process(x, y, std::max(std::abs((double) k1[i]), std::abs((double) k2[i])));
                    a[i] = (float) x;
                    b[i] = (float) y;
                }
            }

            break;
        }
        default: break;
        }

        // Must come before the display write, which sends the lastDucking stored here.
        updateDucking();
        writeToBuffer(lastDucking, n);
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        if constexpr (C == 1)
        {
            frame[0] = processMono(frame[0], mode == Sidechain ? 0.0 : std::abs((double) frame[0]));
        }
        else
        {
            if (mode == Disabled)
            {
                double x = frame[0], y = frame[1];
                // Without a key argument the core uses the larger magnitude of the two samples, as
                // processLinked does for a block.
                obj.process(x, y);
                frame[0] = (float) x;
                frame[1] = (float) y;
            }
            else
            {
                frame[0] = processMono(frame[0], std::abs((double) (mode == Original ? frame[0] : frame[1])));
            }
        }

        updateDucking();
        writeToBuffer(lastDucking, 1);
    }

    /** Hands out the ducking amount once after it changed. */
    bool handleModulation(double& v) noexcept
    {
        // Leaves v untouched when nothing changed. Several changes between two calls yield just
        // the newest amount, since only one value is kept.
        if (! changed)
            return false;

        changed = false;
        v = lastDucking;
        return true;
    }

    template <int P>
    static void setParameterStatic(void* o, double v)
    {
        // P selects the setting and has to agree with the index used in createParameters. The mode
        // is truncated and limited to 0..2, so 1.9 selects Original; NaN fails v == v and selects
        // Disabled, as converting it to int is undefined.
        auto& n = *static_cast<dynamics_wrapper*>(o);

        if constexpr (P == 0)
            n.obj.setThreshold(v);
        else if constexpr (P == 1)
            n.obj.setAttack(v);
        else if constexpr (P == 2)
            n.obj.setRelease(v);
        else if constexpr (P == 3)
        {
            // The gate and limiter also expose a Ratio parameter but have no setRatio, so the call
            // is compiled for the compressor alone and the value has no effect elsewhere.
            if constexpr (std::is_same_v<T, brasswire_simple::SimpleComp>)
                n.obj.setRatio(v);
        }
        else
            n.mode = v == v ? juce::jlimit(0, 2, (int) v) : 0;
    }

    void createParameters(ParameterDataList& list) override
    {
        parameter::add<dynamics_wrapper, 0>(list, this, parameter::make("Threshhold", -100.0, 0.0, 0.1, 0.0, -12.0));
        parameter::add<dynamics_wrapper, 1>(list, this, parameter::make("Attack", 0.0, 250.0, 0.1, 50.0, 50.0));
        parameter::add<dynamics_wrapper, 2>(list, this, parameter::make("Release", 0.0, 250.0, 0.1, 50.0, 50.0));
        parameter::add<dynamics_wrapper, 3>(list, this, parameter::make("Ratio", 1.0, 32.0, 0.1, 1.0, 4.0));

        auto sc = parameter::make("Sidechain", 0.0, 2.0, 1.0, 0.0);
        sc.setParameterValueNames({ "Disabled", "Original", "Sidechain" });
        parameter::add<dynamics_wrapper, 4>(list, this, sc);
    }

    float getLastDucking() const noexcept { return lastDucking; }
    int getSidechainMode() const noexcept { return mode; }

    T obj;

private:
    // The last branch takes every type that is not the compressor or the gate, so a further core
    // needs its own branch here and in getDescription to avoid sharing the limiter's id.
    static const char* idText()
    {
        if constexpr (std::is_same_v<T, brasswire_simple::SimpleComp>)
            return "comp";
        else if constexpr (std::is_same_v<T, brasswire_simple::SimpleGate>)
            return "gate";
        else
            return "limiter";
    }

    // The cores work on sample pairs, so the sample is passed twice and the second result dropped.
    // Each call advances the envelope by one step and must happen once per sample.
    float processMono(float x, double key) noexcept
    {
        double a = x, b = x;
        obj.process(a, b, key);
        return (float) a;
    }

    void processLinked(float* l, float* r, int n) noexcept { obj.processBlock(l, r, n); }

    void updateDucking() noexcept
    {
        // A gain of 0.25 gives 0.75. The limiter's gain can exceed 1 while its envelope catches up
        // with a raised threshold; the limit turns that into 0, not a negative amount.
        const auto d = (float) juce::jlimit(0.0, 1.0, 1.0 - obj.getGain());

        // NaN on either side compares unequal, so it counts as a change too.
        if (d != lastDucking)
        {
            lastDucking = d;
            changed = true;
        }
    }

    int mode = Disabled;
    // Starts false to match a ducking amount of 0 and the cores' initial gain of 1: nothing is
    // sent until the gain first moves.
    bool changed = false;
    float lastDucking = 0.0f;
};

using comp = dynamics_wrapper<brasswire_simple::SimpleComp>;
using gate = dynamics_wrapper<brasswire_simple::SimpleGate>;
using limiter = dynamics_wrapper<brasswire_simple::SimpleLimit>;
} // namespace scriptnode::dynamics
