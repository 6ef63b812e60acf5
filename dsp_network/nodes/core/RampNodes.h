/*
 * Generates modulation from a free-running phase, from the host clock or from the input level. In
 * each node the audio call computes a value, writes it to the display buffer and keeps it for
 * handleModulation(), which is read afterwards. The free-running node reports a value only once,
 * through the changed flag of its voice, while the other two answer every read with what they
 * hold. The clocked node depends on transport and tempo callbacks: its phase moves only while the
 * host plays, and its position is taken afresh at each resync.
 */
#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/data/DisplayBuffer.h"
#include "dsp_network/nodes/control/TempoNodes.h"
#include "dsp_network/nodes/core/ModOutputValue.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::core
{
/** A free-running ramp from the loop start to 1 with a period in milliseconds, added to the signal,
    shown in its display buffer and sent as modulation; a gate change restarts it. */
template <int NV>
class ramp : public mothernode, public polyphonic_base, public data::display_buffer_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("ramp");
        return id;
    }

    static juce::String getDescription() { return "Creates a ramp signal that can be used as modulation source"; }
    static constexpr bool isNormalisedModulation() { return true; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    // Editors take the ramp through its display buffer, not as a shared node state.
    static constexpr bool exposesObject() { return false; }
    static constexpr int NumDisplayBuffers = 1;

    // The running position of one voice and the settings it needs. The default increment equals a
    // period of 100 ms at 44100 Hz, the defaults of the node's own fields.
    struct State
    {
        double phase = 0.0;
        double increment = 10.0 / 44100.0;
        double speed = 1.0;
        double phaseOffset = 0.0;
        double loopStart = 0.0;
        bool gate = false;
        ModOutputValue modValue;
    };

    ramp() : polyphonic_base(getStaticId())
    {
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::UseRingBuffer);
    }

    void prepare(PrepareSpecs ps)
    {
        states.prepare(ps);
        sampleRate = ps.sampleRate;
        // Recomputes the increments for the new rate from the remembered period. This has to
        // follow both lines above, since the setter reads sampleRate and writes into the states.
        setPeriodTime(this, periodTime);
    }

    void reset()
    {
        // The first pass starts at 0 and not at the loop start; only the wrap goes to loopStart.
        // With a loop start of 0.25 and a period of 100 ms, the first pass takes 100 ms and later
        // ones about 75 ms.
        for (auto& s : states)
            s.phase = 0.0;
    }

    void process(ProcessDataDyn& d)
    {
        auto& s = states.get();

        // With the gate off the signal passes unchanged and no new modulation value is set, so
        // readers keep the last one.
        if (s.gate)
            addRamp(s, d);

        // The display shows the phase even while the gate is off (then frozen).
        writeToBuffer(s.phase, d.getNumSamples());
    }

    void addRamp(State& s, ProcessDataDyn& d) noexcept
    {
        auto running = s.phase;

        for (int c = 0; c < d.getNumChannels(); ++c)
        {
            // Each channel starts again from the stored phase, so all channels get the same ramp.
            // Advancing s.phase inside the loop would make the second channel continue where the
            // first one ended.
            running = s.phase;
            auto* ch = d.getChannel(c);

            for (int i = 0; i < d.getNumSamples(); ++i)
            {
                // The wrap is tested before the sample is written, so the added value stays within
                // 0 to 1 although running itself can end the block just above 1.
                if (running > 1.0)
                    running = s.loopStart;

                ch[i] += (float) running;
                running += s.increment;
            }
        }

        // Without channels the inner loop has not run, so the phase stays where it is and no
        // modulation value is set.
        if (d.getNumChannels() == 0)
            return;

        s.phase = running;
        s.modValue.setModValue((float) s.phase);
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        auto& s = states.get();

        if (! s.gate)
            return;

        auto x = s.phase + s.phaseOffset;
        s.phase += s.speed * s.increment;

        if (x > 1.0)
        {
            x = s.loopStart;
            s.phase = s.loopStart;
        }

        for (auto& v : frame)
            v += (float) x;

        s.modValue.setModValue((float) x);
        writeToBuffer(x, 1);
    }

    // True only when audio was processed with the gate on since the last read; the read clears the
    // flag.
    bool handleModulation(double& v) { return states.get().modValue.getChangedValue(v); }

    static void setPeriodTime(void* obj, double t)
    {
        auto& n = *static_cast<ramp*>(obj);

        // Written as a negation so that NaN is rejected along with zero and negative times; the
        // old period then stays in force.
        if (! (t > 0.0))
            return;

        // Stored before the rate is checked, so a period set while no valid rate is known is still
        // picked up by prepare().
        n.periodTime = t;

        if (! (n.sampleRate > 0.0))
            return;

        // The increment is the phase step per sample: 100 ms gives 10 cycles per second, and 10 /
        // 44100 is about 0.000227. The inner limit keeps the divisor away from zero for tiny
        // periods, the outer one keeps the ramp moving for very long ones.
        const auto inc = juce::jmax(1e-7, 1.0 / juce::jmax(t * 0.001, 0.00001) / n.sampleRate);

        for (auto& s : n.states)
            s.increment = inc;
    }

    static void setLoopStart(void* obj, double v)
    {
        for (auto& s : static_cast<ramp*>(obj)->states)
            s.loopStart = juce::jlimit(0.0, 1.0, v);
    }

    static void setGate(void* obj, double v)
    {
        const bool on = v > 0.5;

        for (auto& s : static_cast<ramp*>(obj)->states)
        {
            // Only a real change restarts the phase; sending the same gate value again leaves a
            // running ramp undisturbed.
            if (s.gate != on)
            {
                s.gate = on;
                s.phase = 0.0;
            }
        }
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add(list, this, 0, parameter::make("PeriodTime", 0.1, 1000.0, 0.1, 100.0), setPeriodTime);
        parameter::add(list, this, 1, parameter::make("LoopStart", 0.0, 1.0, 0.0, 0.0), setLoopStart);
        parameter::add(list, this, 2, parameter::make("Gate", 0.0, 1.0, 0.0, 1.0), setGate);
    }

    double sampleRate = 44100.0;
    double periodTime = 100.0;
    PolyData<State, NV> states;
};

/** A ramp locked to the host's musical clock: one period per note value, in step with the song
    position; added to the first channel when asked and sent as modulation on every read. */
template <int NV>
class clock_ramp : public control::clock_base, public polyphonic_base, public data::display_buffer_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("clock_ramp");
        return id;
    }

    static juce::String getDescription() { return "Creates a ramp signal that is synced to the MIVO clock"; }
    static constexpr bool isNormalisedModulation() { return true; }
    static constexpr bool exposesObject() { return false; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr int NumDisplayBuffers = 1;

    clock_ramp() : polyphonic_base(getStaticId())
    {
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::UseRingBuffer);
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsProcessingMivoEvent);
    }

    void prepare(PrepareSpecs ps)
    {
        sampleRate = ps.sampleRate;
        registerWithSyncer(ps);
    }

    void reset()
    {
        // The third entry is the constant 1 of the "One" mode and must not be cleared here.
        values[0] = 0.0f;
        values[1] = 0.0f;
    }

    void tempoChanged(double newTempo) override
    {
        bpm = newTempo;
        updateIncrements();
    }

    void onTransportChange(bool isPlaying, double position) override
    {
        // On a stop nothing else is touched: values[0] keeps the last ramp value, which is what
        // the "Current" mode goes on sending.
        playing = isPlaying;

        if (playing)
            onResync(position);
    }

    void onResync(double position) override
    {
        ppqPosition = position;
        // The new position already contains the time counted so far, so keeping the old count
        // would add it twice.
        accumulated = 0.0;
    }

    float step() noexcept
    {
        // While stopped the count stands still and the inactive value is returned, which process()
        // also adds to the signal when AddToSignal is on.
        if (! playing)
            return values[(size_t) inactiveMode];

        float v;

        if (continuous)
        {
            // In this mode accumulated counts periods, in the other one quarters; onResync()
            // clears it for both.
            accumulated += quartersPerSample * inversePeriod;
            v = std::fmod((float) (ppqPosition * inversePeriod + accumulated), 1.0f);
        }
        else
        {
            accumulated += quartersPerSample;
            // The whole position is scaled at once. With a period of half a quarter, inversePeriod
            // is 2, so position 3.3 gives 6.6 and a ramp value of 0.6.
            v = std::fmod((float) (accumulated + ppqPosition) * (float) inversePeriod, 1.0f);
        }

        values[0] = v;
        return v;
    }

    void process(ProcessDataDyn& d)
    {
        if (d.getNumChannels() == 0)
        {
            // The ramp must advance even without audio channels, because it is still displayed and
            // sent as modulation.
            for (int i = 0; i < d.getNumSamples(); ++i)
                step();
        }
        else
        {
            auto* c0 = d.getChannel(0);

            for (int i = 0; i < d.getNumSamples(); ++i)
                c0[i] += step() * gain;
        }

        // One value stands for the whole block: the ramp at its last sample, or the inactive value
        // when stopped.
        writeToBuffer(currentOutput(), d.getNumSamples());
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        frame[0] += step() * gain;
        writeToBuffer(currentOutput(), 1);
    }

    /** What the node shows and sends: the ramp while playing, else the inactive value. */
    float currentOutput() const noexcept { return playing ? values[0] : values[(size_t) inactiveMode]; }

    bool handleModulation(double& v)
    {
        v = currentOutput();
        return true;
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& n = *static_cast<clock_ramp*>(obj);

        if constexpr (P == 0)
        {
            n.tempoIndex = (int) v;
            n.updateIncrements();
        }
        else if constexpr (P == 1)
        {
            n.multiplier = v;
            n.updateIncrements();
        }
        else if constexpr (P == 2)
            n.gain = v > 0.5 ? 1.0f : 0.0f;
        else if constexpr (P == 3)
            n.continuous = v < 0.5;
        else
            n.inactiveMode = juce::jlimit(0, 2, (int) v);
    }

    void createParameters(ParameterDataList& list)
    {
        control::addTempoParameters(list, this, 5.0);
        parameter::add(list, this, 2, parameter::makeChoice("AddToSignal", { "No", "Yes" }), setParameterStatic<2>);
        parameter::add(list, this, 3, parameter::makeChoice("UpdateMode", { "Continuous", "Synced" }, 1.0), setParameterStatic<3>);
        parameter::add(list, this, 4, parameter::makeChoice("Inactive", { "Current", "Zero", "One" }), setParameterStatic<4>);
    }

    /** Samples per quarter as the increments use it (truncated). */
    int getSamplesPerQuarter() const noexcept { return samplesPerQuarter; }

    double bpm = 120.0;
    double sampleRate = 44100.0;
    float gain = 0.0f;
    // Indexed by inactiveMode: the latest ramp value, then constant 0 and constant 1. The order
    // has to match the "Inactive" choice names.
    std::array<float, 3> values { 0.0f, 0.0f, 1.0f };
    bool playing = false;
    bool continuous = false;
    double quartersPerSample = 0.0;
    double accumulated = 0.0;
    double ppqPosition = 0.0;
    int tempoIndex = 0;
    double multiplier = 1.0;
    int inactiveMode = 0;
    double inversePeriod = 1.0;

private:
    void updateIncrements() noexcept
    {
        const auto t = bpm == 0.0 ? 120.0 : bpm;
        // The cast truncates: 120 bpm at 44100 Hz gives exactly 22050, while 130 bpm gives 20353
        // instead of 20353.8. The step per sample is derived from this whole number, so both
        // agree.
        samplesPerQuarter = (int) ((float) sampleRate * 60.0f / (float) t);
        quartersPerSample = samplesPerQuarter > 0 ? 1.0 / (double) samplesPerQuarter : 0.0;

        const auto period = (double) control::getQuarterLength(tempoIndex) * multiplier;
        // A period of zero, for instance from a multiplier of 0, falls back to one quarter instead
        // of dividing by zero.
        inversePeriod = period != 0.0 ? 1.0 / period : 1.0;
    }

    int samplesPerQuarter = 0;
};

/** The absolute peak of each block or frame, shown in its display buffer and reported on every
    modulation read. */
class peak : public mothernode, public data::display_buffer_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("peak");
        return id;
    }

    static juce::String getDescription() { return "create a modulation signal from the input peak"; }
    static constexpr bool isNormalisedModulation() { return true; }
    static constexpr int NumDisplayBuffers = 1;

    void prepare(PrepareSpecs ps) override { display_buffer_base::prepare(ps); }
    void reset() { lastPeak = 0.0; }

    void process(ProcessDataDyn& d)
    {
        float p = 0.0f;

        for (int c = 0; c < d.getNumChannels(); ++c)
        {
            const auto r = juce::FloatVectorOperations::findMinAndMax(d.getChannel(c), d.getNumSamples());
            // The largest magnitude can sit at either end of the range: a minimum of -0.8 and a
            // maximum of 0.5 give 0.8. Carrying p along makes the loudest channel win.
            p = juce::jmax(p, std::abs(r.getStart()), std::abs(r.getEnd()));
        }

        // Replaces the previous peak without any decay, so a silent block or one without channels
        // reports 0 at once.
        lastPeak = p;
        writeToBuffer(p, d.getNumSamples());
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        float p = 0.0f;

        for (auto s : frame)
            p = juce::jmax(p, std::abs(s));

        lastPeak = p;
        writeToBuffer(p, 1);
    }

    bool handleModulation(double& v)
    {
        v = lastPeak;
        return true;
    }

    double lastPeak = 0.0;
};
} // namespace scriptnode::core
