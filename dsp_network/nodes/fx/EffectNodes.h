/*
 * Audio effect nodes for a scriptnode graph: a reverb, a stereo placement delay, an all-pass, a
 * sample holder, a bit quantiser, a multi-channel delay and a node that fails in prepare. The
 * working nodes take the sample rate or channel count in prepare, then run whole blocks through
 * process or single frames through processFrame on the same state. Parameter changes arrive at
 * setParameterStatic, which casts a void pointer back to the node and uses the index P, the one
 * given to parameter::add, to choose what to write. Nodes with an NV argument keep their signal
 * state in PolyData: setters loop over its entries, while audio code works on the one that get()
 * returns.
 */
#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/PolyData.h"
#include "toolkit/dsp/SampleDelayLine.h"
#include "dsp_network/nodes/fx/CombAllPassReverb.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace scriptnode
{
namespace fx
{
//==============================================================================
/** JUCE's reverb algorithm as a node; it outputs the wet signal only (the product puts its own
    dry/wet cross-fader around it). */
class reverb : public ParameterHolder
{
public:
    static juce::Identifier getStaticId()
    {
        // A function-local static, so the table lookup happens on the first call and later calls
        // return the stored identifier. The other nodes do the same.
        static const juce::Identifier id = mivo::IdentifierTable::get("reverb");
        return id;
    }

    static juce::String getDescription() { return "The default JUCE reverb implementation"; }

    reverb()
    {
        // Only the dry level is replaced here. setParameterStatic also reads the full set, changes
        // one field and writes it back, so the zero dry level set here survives later parameter
        // changes.
        auto p = r.getParameters();
        p.dryLevel = 0.0f;
        r.setParameters(p);
    }

    void prepare(PrepareSpecs ps) { r.setSampleRate(ps.sampleRate); }
    void reset() { r.reset(); }

    void process(ProcessDataDyn& d)
    {
        // No channels means no work, and from three channels up only the first two are processed;
        // the rest keep their input.
        if (d.getNumChannels() == 1)
            r.processMono(d.getChannel(0), d.getNumSamples());
        else if (d.getNumChannels() >= 2)
            r.processStereo(d.getChannel(0), d.getChannel(1), d.getNumSamples());
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        // Each frame is a block of one sample. Any size other than 1 takes the stereo branch,
        // which reads and writes the first two values of the frame, so C must be 1 or at least 2.
        if constexpr (C == 1)
            r.processMono(frame.begin(), 1);
        else
            r.processStereo(frame.begin(), frame.begin() + 1, 1);
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& n = static_cast<reverb*>(obj)->r;
        auto p = n.getParameters();
        // The reverb takes 0 to 1, so values outside are clamped: 1.4 becomes 1.0 and -0.2 becomes
        // 0.0. Indices 0 and 1 write the same field, so whichever is set last wins.
        const auto value = (float) juce::jlimit(0.0, 1.0, v);

        // "Width" sets the damping too: saved networks and the Reverb effect rely on that.
        if constexpr (P == 2)
            p.roomSize = value;
        else
            p.damping = value;

        n.setParameters(p);
    }

    void createParameters(ParameterDataList& list) override
    {
        parameter::add<reverb, 0>(list, this, parameter::make("Damping", 0.0, 1.0, 0.0, 0.5));
        parameter::add<reverb, 1>(list, this, parameter::make("Width", 0.0, 1.0, 0.0, 0.5));
        parameter::add<reverb, 2>(list, this, parameter::make("Size", 0.0, 1.0, 0.0, 0.5));
    }

    mivo::CombAllPassReverb r;
};

//==============================================================================
/** Places a stereo signal by delaying one channel by up to 20 ms (2,047 samples at most). Blocks
    and frames of one channel pass unchanged: there is no second channel to place against. */
template <int NV>
class haas : public polyphonic_base
{
public:
    using Line = mivo::SampleDelayLine<2048, false>;

    // Each channel has its own line even though at most one is delayed at a time; the other runs
    // with a delay of zero. Moving the position across the centre therefore only changes delay
    // times.
    struct Lines
    {
        Line left, right;
    };

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("haas");
        return id;
    }

    static juce::String getDescription() { return "A Haas effect (simulate stereo position using delay)"; }
    static constexpr bool isPolyphonic() { return NV > 1; }

    haas() : polyphonic_base(getStaticId()) {}

    void prepare(PrepareSpecs ps)
    {
        lines.prepare(ps);

        for (auto& l : lines)
        {
            for (auto* line : { &l.left, &l.right })
            {
                line->setSampleRate(ps.sampleRate);
                line->setFadeTimeSamples(0);
            }
        }

        // The position is turned into delay times again once the lines know the new sample rate,
        // because a time in seconds covers a different number of samples at each rate: 20 ms is
        // 882 samples at 44.1 kHz and 960 at 48 kHz.
        setPosition(position);
    }

    void reset()
    {
        for (auto& l : lines)
        {
            for (auto* line : { &l.left, &l.right })
            {
                line->clear();
                line->setFadeTimeSamples(0);
            }
        }
    }

    void process(ProcessDataDyn& d)
    {
        if (d.getNumChannels() < 2)
            return;

        auto& l = lines.get();
        l.left.processBlock(d.getChannel(0), d.getNumSamples());
        l.right.processBlock(d.getChannel(1), d.getNumSamples());
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        if constexpr (C == 2)
        {
            auto& l = lines.get();
            frame[0] = l.left.getDelayedValue(frame[0]);
            frame[1] = l.right.getDelayedValue(frame[1]);
        }
    }

    // The sign picks the delayed channel and the size sets the time. A position of 0.5 delays the
    // left channel by 10 ms and leaves the right at zero, so the right is heard first and the
    // image moves right; -1.0 delays the right channel by 20 ms. Zero removes both delays. The
    // value is stored so that prepare can apply it again.
    void setPosition(double p)
    {
        position = p;
        const double seconds = std::abs(p) * 0.02;

        for (auto& l : lines)
        {
            l.left.setDelayTimeSeconds(p > 0.0 ? seconds : 0.0);
            l.right.setDelayTimeSeconds(p < 0.0 ? seconds : 0.0);
        }
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        static_cast<haas*>(obj)->setPosition(v);
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add<haas, 0>(list, this, parameter::make("Position", -1.0, 1.0, 0.1, 0.0));
    }

    double position = 0.0;
    PolyData<Lines, NV> lines;
};

//==============================================================================
/** A first-order all-pass per channel (channels past the second share the second one). */
template <int NV>
class phase_delay : public polyphonic_base
{
public:
    // One all-pass section with a single stored value: y[n] = -a * x[n] + x[n-1] + a * y[n-1].
    // With a coefficient of 0.5 and cleared state, an input of 1 gives -0.5 and leaves 0.75, which
    // is the next output if the following input is 0. The output must be computed before the state
    // is overwritten, since it needs the value from the previous sample.
    struct Stage
    {
        float process(float x) noexcept
        {
            const float y = state - coefficient * x;
            state = coefficient * y + x;
            return y;
        }

        // At zero the section is a plain one-sample delay, which is how it behaves until
        // setFrequency is called.
        float coefficient = 0.0f;
        float state = 0.0f;
    };

    using Stages = std::array<Stage, 2>;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("phase_delay");
        return id;
    }

    static juce::String getDescription() { return "A phase delay for comb filtering"; }
    static constexpr bool isPolyphonic() { return NV > 1; }

    phase_delay() : polyphonic_base(getStaticId()) {}

    void prepare(PrepareSpecs ps)
    {
        stages.prepare(ps);
        halfSampleRate = ps.sampleRate * 0.5;
    }

    // Clears only the signal memory; the coefficients stay, so the frequency setting survives a
    // reset.
    void reset()
    {
        for (auto& s : stages)
            s[0].state = s[1].state = 0.0f;
    }

    void process(ProcessDataDyn& d)
    {
        auto& s = stages.get();

        for (int c = 0; c < d.getNumChannels(); ++c)
        {
            // The loop runs on a local copy of the stage, and the copy is stored back afterwards.
            // Without that store the next block would start from old state and click at the
            // boundary. Channels are handled one after the other, so a third channel continues
            // from the state the second one left.
            auto stage = s[(size_t) juce::jmin(c, 1)];
            auto* data = d.getChannel(c);

            for (int i = 0; i < d.getNumSamples(); ++i)
                data[i] = stage.process(data[i]);

            s[(size_t) juce::jmin(c, 1)] = stage;
        }
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        auto& s = stages.get();

        for (int c = 0; c < C; ++c)
            frame[c] = s[(size_t) c].process(frame[c]);
    }

    void setFrequency(double f)
    {
        // Maps the frequency to the coefficient through its ratio to half the sample rate. At 48
        // kHz, 1,000 Hz gives r = 1/24 and a = 0.92; 24,000 Hz gives 0, and higher values turn
        // negative. For any positive frequency the coefficient stays between -1 and 1, which keeps
        // the feedback in Stage stable.
        const double r = f / halfSampleRate;
        const auto a = (float) ((1.0 - r) / (1.0 + r));

        for (auto& s : stages)
            s[0].coefficient = s[1].coefficient = a;
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        static_cast<phase_delay*>(obj)->setFrequency(v);
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add<phase_delay, 0>(list, this, parameter::make("Frequency", 20.0, 20000.0, 0.1, 400.0, 1000.0));
    }

    double halfSampleRate = 44100.0;
    PolyData<Stages, NV> stages;
};

//==============================================================================
/** Holds a captured frame for "Counter" samples (each value is output Counter + 1 times). At most
    16 channels are held; channels past those pass unchanged. */
template <int NV>
class sampleandhold : public polyphonic_base
{
public:
    static constexpr int maxChannels = NumMaxChannels;

    struct State
    {
        // A counter of zero means capture: the frame is stored and passes through unchanged, then
        // the counter is loaded. Otherwise the stored frame replaces the input. With holdLength 2,
        // the input 1, 2, 3, 4 comes out as 1, 1, 1, 4. holdLength is read only at a capture, so a
        // new length starts after the current hold ends.
        template <int C>
        void step(float* frame) noexcept
        {
            if (counter != 0)
            {
                for (int c = 0; c < C; ++c)
                    frame[c] = held[(size_t) c];

                --counter;
            }
            else
            {
                for (int c = 0; c < C; ++c)
                    held[(size_t) c] = frame[c];

                counter = holdLength;
            }
        }

        int holdLength = 1;
        int counter = 0;
        std::array<float, maxChannels> held {};
    };

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("sampleandhold");
        return id;
    }

    static juce::String getDescription() { return "A sample and hold effect node"; }
    static constexpr bool isPolyphonic() { return NV > 1; }

    sampleandhold() : polyphonic_base(getStaticId()) {}

    void prepare(PrepareSpecs ps)
    {
        state.prepare(ps);
        numChannels = ps.numChannels;
    }

    // A zero counter makes the very next sample a capture, so the cleared values are not heard.
    // The hold length is kept.
    void reset()
    {
        for (auto& s : state)
        {
            s.held.fill(0.0f);
            s.counter = 0;
        }
    }

    void process(ProcessDataDyn& d)
    {
        auto& s = state.get();
        const int n = d.getNumSamples();

        // Shortcut for a block that lies wholly inside a hold: no capture can fall in it, so each
        // channel is filled with its held value. With 10 samples left and a block of 4, the
        // counter drops to 6. The channel limit keeps the index inside the held array.
        if (n < s.counter)
        {
            for (int c = 0; c < juce::jmin(d.getNumChannels(), maxChannels); ++c)
                juce::FloatVectorOperations::fill(d.getChannel(c), s.held[(size_t) c], n);

            s.counter -= n;
            return;
        }

        if (d.getNumChannels() == 1)
        {
            auto* l = d.getChannel(0);

            for (int i = 0; i < n; ++i)
                s.template step<1>(l + i);
        }
        else if (d.getNumChannels() == 2)
        {
            auto* l = d.getChannel(0);
            auto* r = d.getChannel(1);

            for (int i = 0; i < n; ++i)
            {
                // Both channels go through one step call because they share one counter. Running
                // them one after the other would count every sample twice and capture them at
                // different moments.
                float frame[2] = { l[i], r[i] };
                s.template step<2>(frame);
                l[i] = frame[0];
                r[i] = frame[1];
            }
        }
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        state.get().template step<C>(frame.begin());
    }

    void setCounter(double v)
    {
        // Halves round to even, as the host's default rounding does.
        const double r = v == v ? std::nearbyint(juce::jlimit(1.0, 44100.0, v)) : 1.0;
        // NaN fails v == v and becomes 1. Other values are clamped before the conversion to int,
        // so the cast cannot overflow. For example, 2.5 gives 2, 3.5 gives 4 and 0 gives 1.
        const int length = juce::jlimit(1, 44100, (int) r);

        for (auto& s : state)
            s.holdLength = length;
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        static_cast<sampleandhold*>(obj)->setCounter(v);
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add<sampleandhold, 0>(list, this, parameter::make("Counter", 1.0, 64.0, 1.0, 1.0));
    }

    int numChannels = maxChannels;
    PolyData<State, NV> state;
};

//==============================================================================
/** Quantises the signal to a bit depth: towards zero ("Bipolar") or up, shifted by half a step ("DC"). */
template <int NV>
class bitcrush : public polyphonic_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("bitcrush");
        return id;
    }

    static juce::String getDescription() { return "A bitcrusher effect node"; }
    static constexpr bool isPolyphonic() { return NV > 1; }

    bitcrush() : polyphonic_base(getStaticId()), bitDepth(16.0f) {}

    // q is the number of steps per unit and r the size of one step. At 4 bits q is 16, so 0.3
    // becomes 4.8, then 4, then 0.25, and -0.3 gives -0.25. Anything smaller than one step becomes
    // zero, so quiet signals turn silent.
    static float crushBipolar(float x, float q, float r) noexcept { return (x > 0.0f ? std::floor(x * q) : std::ceil(x * q)) * r; }
    // Rounds up, then moves down half a step. At 4 bits, 0.3 becomes 0.28125 and -0.3 becomes
    // -0.28125, but an input of 0 becomes -0.03125: silence turns into a constant offset.
    static float crushDC(float x, float q, float r) noexcept { return std::ceil(x * q) * r - 0.5f * r; }

    void prepare(PrepareSpecs ps) { bitDepth.prepare(ps); }

    void process(ProcessDataDyn& d)
    {
        // Depth and mode are read once before the loops, so a whole block uses the same settings
        // and a change is heard from the next block. The depth may be fractional, which gives a
        // step count that is not a power of two.
        const float q = std::exp2(bitDepth.get().load());
        const float r = 1.0f / q;

        const bool isBipolar = bipolar;

        for (int c = 0; c < d.getNumChannels(); ++c)
        {
            auto* data = d.getChannel(c);

            if (isBipolar)
                for (int i = 0; i < d.getNumSamples(); ++i)
                    data[i] = crushBipolar(data[i], q, r);
            else
                for (int i = 0; i < d.getNumSamples(); ++i)
                    data[i] = crushDC(data[i], q, r);
        }
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        const float q = std::exp2(bitDepth.get().load());
        const float r = 1.0f / q;

        const bool isBipolar = bipolar;

        for (auto& s : frame)
            s = isBipolar ? crushBipolar(s, q, r) : crushDC(s, q, r);
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& n = *static_cast<bitcrush*>(obj);

        if constexpr (P == 0)
        {
            // Accepts depths down to 1 although the registered range starts at 4. NaN selects 16,
            // the finest depth; letting it through would make every output sample NaN.
            const auto depth = (float) (v == v ? juce::jlimit(1.0, 16.0, v) : 16.0);

            for (auto& b : n.bitDepth)
                b = depth;
        }
        else
        {
            n.bipolar = v > 0.5;
        }
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add<bitcrush, 0>(list, this, parameter::make("BitDepth", 4.0, 16.0, 0.1, 16.0));
        auto mode = parameter::make("Mode", 0.0, 1.0, 1.0, 0.0);
        // The order of the names must match the test in setParameterStatic: value 0 is DC, and 1,
        // being above 0.5, is Bipolar.
        mode.setParameterValueNames({ "DC", "Bipolar" });
        parameter::add<bitcrush, 1>(list, this, mode);
    }

    PolyData<relaxed_value<float>, NV> bitDepth;
    // One mode for the whole node, unlike the bit depth, which is held in PolyData.
    relaxed_value<bool> bipolar { false };
};
} // namespace fx

namespace core
{
//==============================================================================
/** A per-channel delay of whole samples that crossfades when the delay changes. The lines
    (65,536 samples each, one per channel) are made in prepare; channels without a line pass. */
class fix_delay : public ParameterHolder
{
public:
    using Line = mivo::SampleDelayLine<65536, true>;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("fix_delay");
        return id;
    }

    static juce::String getDescription() { return "a non-interpolating delay line"; }

    void prepare(PrepareSpecs ps)
    {
        // The channel count is clamped first, so a negative count cannot turn into a huge size_t.
        // Lines are rebuilt only when the count changes; otherwise the existing ones are kept and
        // set up again below.
        const auto numChannels = (size_t) juce::jlimit(0, NumMaxChannels, ps.numChannels);

        if (numChannels != lines.size())
        {
            lines.clear();

            for (size_t i = 0; i < numChannels; ++i)
            {
                lines.push_back(std::make_unique<Line>());
                lines.back()->setFadeTimeSamples(fadeTimeSamples);
            }
        }

        // A prepared line starts at its delay: no crossfade from the old position, no old audio.
        for (auto& l : lines)
        {
            // The order matters: the sample rate must be known before a delay in seconds is set,
            // and the fade time has to be zero while the delay changes and restored afterwards.
            // The default 0.1 s is 4,410 samples at 44.1 kHz.
            l->setSampleRate(ps.sampleRate);
            l->setFadeTimeSamples(0);
            l->setDelayTimeSeconds(delayTimeSeconds);
            l->setFadeTimeSamples(fadeTimeSamples);
            l->clear();
        }
    }

    void reset()
    {
        for (auto& l : lines)
            l->clear();
    }

    void process(ProcessDataDyn& d)
    {
        // Until prepare has made the lines this count is zero, so the audio passes unchanged.
        const int n = juce::jmin(d.getNumChannels(), (int) lines.size());

        for (int c = 0; c < n; ++c)
            lines[(size_t) c]->processBlock(d.getChannel(c), d.getNumSamples());
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        const int n = juce::jmin(C, (int) lines.size());

        for (int c = 0; c < n; ++c)
            frame[c] = lines[(size_t) c]->getDelayedValue(frame[c]);
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& n = *static_cast<fix_delay*>(obj);

        if constexpr (P == 0)
        {
            // Milliseconds become seconds, so 100 is stored as 0.1. The value is kept even when
            // there are no lines yet, and prepare applies it when it creates them.
            n.delayTimeSeconds = v * 0.001;
            n.applyDelay();
        }
        else
        {
            // NaN becomes 0, and clamping before the cast keeps the int in range; fractions are
            // cut off, so 512.9 gives 512. The stored copy is what prepare puts back after its
            // temporary zero.
            n.fadeTimeSamples = v == v ? (int) juce::jlimit(0.0, 65536.0, v) : 0;

            for (auto& l : n.lines)
                l->setFadeTimeSamples(n.fadeTimeSamples);
        }
    }

    void createParameters(ParameterDataList& list) override
    {
        parameter::add<fix_delay, 0>(list, this, parameter::make("DelayTime", 0.0, 1000.0, 0.1, 100.0, 100.0));
        parameter::add<fix_delay, 1>(list, this, parameter::make("FadeTime", 0.0, 1024.0, 1.0, 512.0));
    }

    int getNumLines() const noexcept { return (int) lines.size(); }
    // The index is not checked, so it must be from 0 to getNumLines() - 1. The reference ends when
    // prepare is called with a different channel count, because the lines are then destroyed and
    // rebuilt.
    Line& getLine(int index) { return *lines[(size_t) index]; }

private:
    void applyDelay()
    {
        for (auto& l : lines)
            l->setDelayTimeSeconds(delayTimeSeconds);
    }

    std::vector<std::unique_ptr<Line>> lines;
    // In seconds, and equal to the 100 ms default of DelayTime, so a node prepared before any
    // parameter is set already has that delay.
    double delayTimeSeconds = 0.1;
    int fadeTimeSamples = Line::defaultFadeTimeSamples;
};

//==============================================================================
/** Stands for a node type this build does not compile: every prepare fails, so a network that
    contains one reports it instead of running. */
class faust
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("faust");
        return id;
    }

    // A mother node like the compiled Faust nodes it stands in for.
    static constexpr bool exposesObject() { return true; }

    // The specs are ignored, so no sample rate or channel count makes this succeed.
    void prepare(PrepareSpecs) { Error::throwError(Error::FaustDisabled); }
};
} // namespace core
} // namespace scriptnode
