#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/data/DisplayBuffer.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/events/MivoEvent.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

namespace mivo
{
/** Polynomial band-limited ramp: the correction of a corner at phase 0 for a step width dt. */
inline double polyBlamp(double t, double dt) noexcept
{
    if (t < dt)
    {
        const double y = t / dt - 1.0;
        return -y * y * y / 3.0;
    }

    if (t > 1.0 - dt)
    {
        const double y = (t - 1.0) / dt + 1.0;
        return y * y * y / 3.0;
    }

    return 0.0;
}

/** The state of one oscillator voice, in table units (one period = 2,048 units). */
struct OscillatorVoiceData
{
    static constexpr double periodLength = 2048.0;

    /** Advances the position, kept inside one period so its integer part never overflows. */
    void advance(double delta) noexcept
    {
        uptime += delta;

        if (uptime >= periodLength || uptime < 0.0)
            uptime -= periodLength * std::floor(uptime * (1.0 / periodLength));
    }

    double uptime = 0.0;
    double uptimeDelta = 0.0;
    double multiplier = 1.0;
    double phase = 0.0;
    float gain = 1.0f;
    int enabled = 1;
};

/** The display side of an oscillator: it never writes samples; its buffer's property object asks
    it for one period of the current waveform instead. */
class OscillatorDisplayProvider : public scriptnode::data::display_buffer_base
{
public:
    static constexpr int PropertyObjectId = 9000;
    static constexpr int DisplayLength = 256;

    class osc_display; // the node editor's waveform, made by the editor side

    /** One channel of 256 samples, whatever a writer asks for; the read buffer shows one period. */
    class OscillatorDisplayObject : public scriptnode::data::NamedRingBufferProperties
    {
    public:
        explicit OscillatorDisplayObject(SimpleRingBuffer::WriterBase* w) : NamedRingBufferProperties(w, PropertyObjectId, DisplayLength, 1) {}

        /** The writer as an oscillator display provider, null for any other writer. */
        OscillatorDisplayProvider* getProvider() const { return dynamic_cast<OscillatorDisplayProvider*>(getWriter()); }

        void transformReadBuffer(juce::AudioSampleBuffer& b) override
        {
            if (auto* p = getProvider(); p != nullptr && b.getNumChannels() > 0)
                p->renderDisplayPeriod(b.getWritePointer(0), juce::jmin(b.getNumSamples(), DisplayLength));
        }

        /** One period as a line through every sample (upwards positive), stretched to fill the
            target area; the ranges and start value are those of the display and not needed. */
        juce::Path createPath(juce::Range<int> sampleRange, juce::Range<float> valueRange,
                              juce::Rectangle<float> targetBounds, double startValue) const override;

        mivo::RingBufferComponentBase* createComponent() override;
    };

    int getPropertyObjectId() const override { return PropertyObjectId; }

    /** Message thread: n samples of one period of the current waveform, without gain. */
    virtual void renderDisplayPeriod(float* out, int n) = 0;
};
} // namespace mivo

namespace scriptnode::core
{
/** One period of a sine in 2,048 single-precision values, shared by the oscillator and FM nodes.
    Built once, on first use (thread-safe), and never written again. */
struct OscillatorSineTable
{
    static constexpr int size = 2048;
    static constexpr int mask = size - 1;

    static const std::array<float, size>& get()
    {
        static const std::array<float, size> table = []
        {
            std::array<float, size> t {};

            for (int i = 0; i < size; ++i)
                t[(size_t) i] = std::sin((float) i * 3.1415927f * (1.0f / 1024.0f));

            return t;
        }();

        return table;
    }

    /** The table at a position in table units, linearly interpolated and wrapped. */
    static float lookup(const float* table, double position) noexcept
    {
        const int i = (int) position;
        const auto f = (float) (position - (double) i);
        return (1.0f - f) * table[i & mask] + f * table[(i + 1) & mask];
    }
};

//==============================================================================
/** A tone generator with five waveforms that adds its output to the signal passing through. */
template <int NV>
class oscillator : public mivo::OscillatorDisplayProvider, public polyphonic_base
{
public:
    enum Mode
    {
        Sine,
        Saw,
        Triangle,
        Square,
        Noise
    };

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("oscillator");
        return id;
    }

    static juce::String getDescription() { return "A tone generator with multiple waveforms"; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isProcessingMivoEvent() { return true; }
    static constexpr int NumDisplayBuffers = 1;

    static juce::StringArray getWaveformNames() { return { "Sine", "Saw", "Triangle", "Square", "Noise" }; }

    oscillator() : polyphonic_base(getStaticId())
    {
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsProcessingMivoEvent);
    }

    // The display buffer keeps its own size: the display object fixes it.
    void prepare(PrepareSpecs ps) override
    {
        voiceData.prepare(ps);
        sampleRate = ps.sampleRate;

        if (sampleRate > 0.0)
        {
            const double delta = frequency / sampleRate * 2048.0;
            voiceData.setAllUptimeDelta(delta);
        }
    }

    void reset()
    {
        for (auto& v : voiceData.data)
            v.uptime = 0.0;
    }

    void process(ProcessDataDyn& d)
    {
        auto& v = voiceData.data.get();

        if (v.enabled == 0 || d.getNumChannels() == 0)
            return;

        const float a = v.gain * nyquistGain(v);
        const int n = d.getNumSamples();

        if (d.getNumChannels() == 2)
            render(v, a, d.getChannel(0), d.getChannel(1), n);
        else
            render(v, a, d.getChannel(0), nullptr, n);
    }

    /** Each frame resolves its voice again, so frames of a polyphonic network run every voice's
        own phase. */
    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        auto& v = voiceData.data.get();

        if (v.enabled == 0)
            return;

        const float s = tick(v) * v.gain * nyquistGain(v);

        for (auto& x : frame)
            x += s;
    }

    void handleMivoEvent(mivo::MivoEvent& e)
    {
        if (e.isNoteOn())
            setFrequency(e.getFrequency());
    }

    void setMode(double v) { mode = v == v ? (int) juce::jlimit(-1.0, 5.0, v) : 0; }

    void setFrequency(double f)
    {
        frequency = f;

        if (sampleRate > 0.0)
        {
            const double delta = f / sampleRate * 2048.0;

            for (auto& v : voiceData.data)
                v.uptimeDelta = delta;
        }
    }

    void setPitchMultiplier(double m)
    {
        const double value = m == m ? juce::jlimit(0.001, 100.0, m) : 1.0;

        for (auto& v : voiceData.data)
            v.multiplier = value;
    }

    void setGate(double g)
    {
        const bool on = g > 0.5;

        for (auto& v : voiceData.data)
        {
            if (on && v.enabled == 0)
                v.uptime = 0.0;

            v.enabled = on ? 1 : 0;
        }
    }

    void setPhase(double p)
    {
        for (auto& v : voiceData.data)
            v.phase = p * 2048.0;
    }

    void setGain(double g)
    {
        for (auto& v : voiceData.data)
            v.gain = (float) g;
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& n = *static_cast<oscillator*>(obj);

        if constexpr (P == 0)
            n.setMode(v);
        else if constexpr (P == 1)
            n.setFrequency(v);
        else if constexpr (P == 2)
            n.setPitchMultiplier(v);
        else if constexpr (P == 3)
            n.setGate(v);
        else if constexpr (P == 4)
            n.setPhase(v);
        else
            n.setGain(v);
    }

    void createParameters(ParameterDataList& list)
    {
        auto mode = parameter::make("Mode", 0.0, 1.0, 0.0, 0.0);
        mode.setParameterValueNames(getWaveformNames());
        parameter::add<oscillator, 0>(list, this, mode);
        parameter::add<oscillator, 1>(list, this, parameter::make("Frequency", 20.0, 20000.0, 0.1, 220.0, 1000.0));
        parameter::add<oscillator, 2>(list, this, parameter::make("Freq Ratio", 1.0, 16.0, 1.0, 1.0));
        parameter::add<oscillator, 3>(list, this, parameter::make("Gate", 0.0, 1.0, 1.0, 1.0));
        parameter::add<oscillator, 4>(list, this, parameter::make("Phase", 0.0, 1.0, 0.0, 0.0));
        parameter::add<oscillator, 5>(list, this, parameter::make("Gain", 0.0, 1.0, 0.0, 1.0));
    }

    /** One sample of the current mode for a voice state, advancing it (noise leaves it). */
    float tick(mivo::OscillatorVoiceData& v) noexcept
    {
        const double x = v.uptime + v.phase;

        // The common mode ahead of the switch: a frame-rate control sine takes one compare.
        if (mode == Sine)
        {
            const float s = OscillatorSineTable::lookup(table, x);
            v.advance(v.uptimeDelta * v.multiplier);
            return s;
        }

        switch (mode)
        {
        case Saw:
        case Square:
        {
            const double s = saw(x, v.uptimeDelta);
            v.advance(v.uptimeDelta * v.multiplier);

            if (mode == Saw)
                return (float) s;

            return std::signbit(s) ? -1.0f : 1.0f;
        }
        case Triangle:
        {
            const double s = triangle(x, v.uptimeDelta);
            v.advance(v.uptimeDelta * v.multiplier);
            return (float) s;
        }
        case Noise: return random.nextFloat() * 2.0f - 1.0f;
        default: return 0.0f;
        }
    }

    static double saw(double x, double delta) noexcept
    {
        const double t = phaseOf(x);
        const double dt = delta * (1.0 / 2048.0);
        double value = 2.0 * t - 1.0;

        if (t < dt)
        {
            const double y = t / dt - 1.0;
            value += y * y;
        }
        else if (t > 1.0 - dt)
        {
            const double y = (t - 1.0) / dt + 1.0;
            value -= y * y;
        }

        return value;
    }

    static double triangle(double x, double delta) noexcept
    {
        const double t = phaseOf(x);
        const double dt = delta * (1.0 / 2048.0);
        double v = 4.0 * t;

        if (v >= 3.0)
            v -= 4.0;
        else if (v > 1.0)
            v = 2.0 - v;

        const double a = phaseOf((t + 0.25) * 2048.0);
        const double b = phaseOf((t + 0.75) * 2048.0);
        return v + (mivo::polyBlamp(a, dt) - mivo::polyBlamp(b, dt)) * 4.0 * dt;
    }

    double getFrequency() const noexcept { return frequency; }
    int getMode() const noexcept { return mode; }

    void renderDisplayPeriod(float* out, int n) override
    {
        // A copy of the first voice stepped through one period (2048 units in 256 steps); the
        // voices themselves are left alone.
        auto v = voiceData.data.getVoice(0);
        v.uptimeDelta = 2048.0 / (double) DisplayLength;

        for (int i = 0; i < n; ++i)
            out[i] = mode == Noise ? displayRandom.nextFloat() * 2.0f - 1.0f : tick(v);
    }

    /** The voice states with the one broadcast helper prepare needs. */
    struct Voices
    {
        void prepare(const PrepareSpecs& ps) { data.prepare(ps); }

        void setAllUptimeDelta(double delta)
        {
            for (int i = 0; i < NV; ++i)
                data.getVoice(i).uptimeDelta = delta;
        }

        PolyData<mivo::OscillatorVoiceData, NV> data;
    };

    Voices voiceData;

private:
    /** The fractional part of x / 2048, taken by truncation. */
    static double phaseOf(double x) noexcept
    {
        const double p = x * (1.0 / 2048.0);
        return p - (double) (int64_t) p;
    }

    /** Silence while the tone would lie above half the sample rate. */
    static float nyquistGain(const mivo::OscillatorVoiceData& v) noexcept { return v.multiplier * v.uptimeDelta <= 1024.0 ? 1.0f : 0.0f; }

    void render(mivo::OscillatorVoiceData& v, float a, float* l, float* r, int n) noexcept
    {
        if (mode == Sine)
        {
            // The common case: the position stays in locals for the whole block.
            const float* t = table;
            double pos = v.uptime;
            const double phase = v.phase;
            const double step = v.uptimeDelta * v.multiplier;

            for (int i = 0; i < n; ++i)
            {
                const float s = OscillatorSineTable::lookup(t, pos + phase) * a;
                l[i] += s;

                if (r != nullptr)
                    r[i] += s;

                pos += step;

                if (pos >= 2048.0)
                    pos -= 2048.0;
            }

            v.uptime = pos;
            v.advance(0.0);
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            const float s = tick(v) * a;
            l[i] += s;

            if (r != nullptr)
                r[i] += s;
        }
    }

    const float* table = OscillatorSineTable::get().data();
    juce::Random random;
    juce::Random displayRandom;
    double sampleRate = 44100.0;
    double frequency = 220.0;
    int mode = Sine;
};

//==============================================================================
/** A sine oscillator whose phase increment is modulated by the input signal (channel 0 only). */
class fm : public MivoDspBase
{
public:
    struct State
    {
        mivo::OscillatorVoiceData osc;
        double modDepth = 0.0;
    };

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("fm");
        return id;
    }

    static juce::String getDescription() { return "A FM oscillator that uses the signal input as FM source"; }
    static constexpr bool isPolyphonic() { return true; }
    static constexpr bool isProcessingMivoEvent() { return true; }

    void prepare(PrepareSpecs ps)
    {
        state.prepare(ps);
        sampleRate = ps.sampleRate;
    }

    void reset()
    {
        for (auto& s : state)
            s.osc.uptime = 0.0;
    }

    void process(ProcessDataDyn& d)
    {
        if (d.getNumChannels() < 1)
            return;

        auto& s = state.get();

        if (s.osc.enabled == 0)
            return;

        auto* data = d.getChannel(0);

        for (int i = 0; i < d.getNumSamples(); ++i)
            data[i] = tick(s, data[i]);
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        auto& s = state.get();

        if (s.osc.enabled != 0)
            frame[0] = tick(s, frame[0]);
    }

    void handleMivoEvent(mivo::MivoEvent& e)
    {
        if (e.isNoteOn())
            setFrequency(e.getFrequency());
    }

    void setFrequency(double f)
    {
        // Before the first prepare there is no rate to turn the frequency into an increment.
        if (! (sampleRate > 0.0))
            return;

        const double delta = f / sampleRate * 2048.0;

        for (auto& s : state)
            s.osc.uptimeDelta = delta;
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& n = *static_cast<fm*>(obj);

        if constexpr (P == 0)
        {
            n.setFrequency(v);
        }
        else if constexpr (P == 1)
        {
            for (auto& s : n.state)
                s.modDepth = v * 2048.0 * 0.05;
        }
        else if constexpr (P == 2)
        {
            for (auto& s : n.state)
                s.osc.multiplier = v;
        }
        else
        {
            const int on = v > 0.5 ? 1 : 0;

            for (auto& s : n.state)
            {
                s.osc.enabled = on;
                s.osc.uptime *= (double) on;
            }
        }
    }

    void createParameters(ParameterDataList& list) override
    {
        parameter::add<fm, 0>(list, this, parameter::make("Frequency", 20.0, 20000.0, 0.1, 20.0, 1000.0));
        parameter::add<fm, 1>(list, this, parameter::make("Modulator", 0.0, 1.0, 0.0, 0.0));
        parameter::add<fm, 2>(list, this, parameter::make("FreqMultiplier", 1.0, 12.0, 1.0, 1.0));
        parameter::add<fm, 3>(list, this, parameter::make("Gate", 0.0, 1.0, 1.0, 1.0));
    }

    PolyData<State, 256> state;

private:
    float tick(State& s, float x) noexcept
    {
        const float out = OscillatorSineTable::lookup(table, s.osc.uptime + s.osc.phase);
        s.osc.advance(s.osc.multiplier * s.osc.uptimeDelta + (double) x * s.modDepth);
        return out;
    }

    const float* table = OscillatorSineTable::get().data();
    double sampleRate = 0.0;
};
} // namespace scriptnode::core
