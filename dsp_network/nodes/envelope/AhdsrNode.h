/*
 * Runs an envelope over audio blocks or single frames and scales the signal by it. Note events and
 * parameter changes go through setParameterStatic(), which records the value for the display and
 * then updates the shared settings or the voices. process() and processFrame() tick the voice
 * given by states.get(), send its last value and refresh the display position. Voices point back
 * to the shared settings, and prepare() sets the sample rate before it refreshes their
 * coefficients, which depend on it. The gate starts or releases a voice, and tick() moves it on
 * from stage to stage.
 */
#pragma once

#include "dsp_network/core/PolyData.h"
#include "dsp_network/data/DisplayBuffer.h"
#include "dsp_network/nodes/envelope/EnvelopeBase.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <array>

namespace scriptnode::envelope
{
namespace pimpl
{
/** The AHDSR stage machine: settings shared by all voices (times, curves, coefficients) and the
    per-voice state that ticks through attack, hold, decay, sustain and release. All exponentials
    are computed when a setting or the sample rate changes; a tick is one multiply-add. It is the
    writer of its display buffer, whose property object draws the nine display values. */
class ahdsr_base : public data::display_buffer_base
{
public:
    // The numbers matter: getUIPosition() returns the stage index plus a fraction and reports
    // Sustain as 3. Retrigger holds only until the next tick and is shown as Attack.
    enum Stage
    {
        Attack = 0,
        Hold,
        Decay,
        Sustain,
        Retrigger,
        Release,
        Idle
    };

    /** Indexes of the nine display values. */
    enum DisplayIndex
    {
        // These are also the template indexes of setParameterStatic(). An index without a branch
        // of its own there ends up in the gate branch, so a new one needs its own.
        AttackTimeIndex = 0,
        AttackLevelIndex,
        HoldTimeIndex,
        DecayTimeIndex,
        SustainLevelIndex,
        ReleaseTimeIndex,
        AttackCurveIndex,
        RetriggerIndex,
        GateIndex,
        NumDisplayValues
    };

    static constexpr int PropertyObjectId = 2002;

    /** The display's property object: the buffer holds the nine display values on one channel. */
    class AhdsrRingBufferProperties : public data::NamedRingBufferProperties
    {
    public:
        explicit AhdsrRingBufferProperties(mivo::SimpleRingBuffer::WriterBase* w)
            : NamedRingBufferProperties(w, PropertyObjectId, NumDisplayValues, 1)
        {
        }

        /** The writer as an AHDSR envelope, null for any other writer. */
        ahdsr_base* getEnvelope() const { return dynamic_cast<ahdsr_base*>(getWriter()); }

        /** Copies the nine display values into the first channel. */
        void transformReadBuffer(juce::AudioSampleBuffer& b) override;

        /** The envelope graph. */
        mivo::RingBufferComponentBase* createComponent() override;
    };

    ahdsr_base();
    ~ahdsr_base() override = default;

    int getPropertyObjectId() const override { return PropertyObjectId; }

    // One NaN in current_value would feed itself back through the recursion for good, so tick()
    // passes its result through here before storing it.
    static float clean(float v) noexcept { return std::isfinite(v) ? v : 0.0f; }

    /** exp(-ln((1 + r) / r) / (sampleRate * 0.001 * T)). */
    float calculateCoefficient(float timeMs, float ratio) const noexcept;

    void setSampleRate(double sr) noexcept { sampleRate = sr; }
    // tick() uses this shared time only to tell an instant attack (0) from a gradual one; the
    // slope comes from the voice's own attackCoef and attackBase.
    void setAttackTime(float t) noexcept { attackTime = juce::jlimit(0.0f, 30000.0f, clean(t)); }
    void setHoldTime(float t) noexcept;
    void setDecayTime(float t) noexcept;
    void setReleaseTime(float t) noexcept;
    void setSustainLevel(float s) noexcept;
    void setAttackCurve(float x) noexcept;
    void setDecayCurve(float c) noexcept;
    void setTargetRatio(float x) noexcept;

    /** One voice of the envelope. */
    struct state_base
    {
        /** Attack, decay and release coefficients of this voice from its times. */
        void refreshAttackCoefficients() noexcept;
        void refreshDecayCoefficients() noexcept;
        void refreshReleaseCoefficients() noexcept;

        void setAttackRate(float x) noexcept;
        void setDecayRate(float x) noexcept;
        void setReleaseRate(float x) noexcept;

        /** Gate on: idle voices start the attack, others retrigger; off: release unless idle. */
        void setGate(bool on) noexcept
        {
            // The value is kept, so a new attack rises from the current level instead of dropping
            // to 0 first.
            if (on)
                stage = stage == Idle ? Attack : Retrigger;
            else if (stage != Idle)
                stage = Release;
        }

        float tick() noexcept;

        /** Stage index plus the elapsed fraction of the stage; -1 when idle, 3 in sustain. */
        float getUIPosition(double elapsedMs) const noexcept;

        // Not owned. It is read without a null check, so it must be set before the rate, refresh
        // and tick methods are used.
        ahdsr_base* envelope = nullptr;
        int holdCounter = 0;
        float current_value = 0.0f;
        float attackTimeFactor = 1.0f;
        float levelFactor = 1.0f;
        float decayTimeFactor = 1.0f;
        float sustainLevel = 1.0f;
        float releaseTimeFactor = 1.0f;
        float attackTime = 0.0f;
        float attackLevel = 1.0f;
        float attackCoef = 0.0f;
        float attackBase = 1.0f;
        float decayTime = 0.0f;
        float decayCoef = 0.0f;
        float decayBase = 1.0f;
        float releaseTime = 0.0f;
        float releaseCoef = 0.0f;
        float releaseBase = 1.0f;
        float lastDecayValue = 1.0f;
        bool active = false;
        int stage = Idle;
    };

    double sampleRate = 44100.0;
    float attackTime = 20.0f;
    float attackLevel = 1.0f;
    float attackCurve = 0.0f;
    float decayCurve = 0.0f;
    float holdTime = 10.0f;
    float holdTimeSamples = 0.0f;
    float attackBase = 1.0f;
    float decayTime = 300.0f;
    float decayCoef = 0.0f;
    float decayBase = 0.0f;
    // Has to stay above 0, because the coefficient formula divides by it; setTargetRatio() keeps
    // it at 1e-7 or more.
    float targetRatioDR = 1e-7f;
    float sustainLevel = 1.0f;
    float releaseTime = 20.0f;
    float releaseCoef = 0.0f;
    float releaseBase = 0.0f;
    // Written by setParameterStatic() and read by transformReadBuffer(); all zero until a
    // parameter is set.
    std::array<float, NumDisplayValues> displayValues {};
    bool retrigger = false;
};
// Per-sample kernel: inline, so the block loop can keep the state in registers.
inline float ahdsr_base::state_base::tick() noexcept
{
    const auto S = sustainLevel * envelope->sustainLevel;
    const auto L = attackLevel;
    auto value = current_value;

    // Read before the stage moves on: the tick that ends a release still counts as active, and the
    // next one clears the flag.
    active = stage != Idle;

    auto runRelease = [&]
    {
        if (envelope->releaseTime == 0.0f)
        {
            value = 0.0f;
            stage = Idle;
        }
        else
        {
            // The target lies just below 0. From 1.0, with the ratio at 1e-7, the value passes the
            // 0.001 threshold after about 43 % of the voice's release time, roughly 8.6 ms of 20
            // ms.
            value = releaseCoef * value + releaseBase;

            if (value <= 0.001f)
            {
                value = 0.0f;
                stage = Idle;
            }
        }
    };

    auto runDecay = [&]
    {
        if (envelope->decayTime != 0.0f)
        {
            value = decayCoef * value + decayBase;

            // The difference is signed, so a value already below S, as after the sustain level is
            // raised during the decay, also ends the stage. The next tick in Sustain outputs S
            // itself.
            if (value - S < 0.001f)
            {
                stage = Sustain;
                lastDecayValue = value;
            }
        }
        else
        {
            stage = Sustain;
            value = S;
        }

        // With nothing to sustain, the voice ends by itself without waiting for the gate to close.
        if (stage == Sustain && S == 0.0f)
            stage = Idle;
    };

    auto runHold = [&]
    {
        // Counting comes first: with holdTimeSamples at 441, ticks 1 to 440 return L and tick 441
        // already decays. A hold of 0 starts the decay on its first tick.
        ++holdCounter;

        if (envelope->holdTimeSamples <= (float) holdCounter)
        {
            stage = Decay;
            runDecay();
        }
        else
        {
            value = L;
        }
    };

    switch (stage)
    {
        case Sustain:
            value = S;
            break;

        case Retrigger:
            // The fall-through makes this tick the first of the attack, so no sample is spent on
            // the stage change.
            stage = Attack;
            active = true;
            [[fallthrough]];

        case Attack:
            if (envelope->attackTime != 0.0f)
            {
                value = attackCoef * value + attackBase;

                if (S < L && value >= L)
                {
                    value = L;
                    holdCounter = 0;
                    stage = Hold;
                }
                else if (S >= L && value >= S)
                {
                    // With the sustain at or above the attack level there is nothing to decay
                    // from, so Hold and Decay are skipped.
                    value = S;
                    stage = Sustain;
                }
            }
            else
            {
                value = L;
                holdCounter = 0;
                stage = Hold;
                runHold();
            }
            break;

        case Hold:
            runHold();
            break;

        case Decay:
            runDecay();
            break;

        case Release:
            runRelease();
            break;

        default:
            break;
    }

    current_value = clean(value);
    return current_value;
}
} // namespace pimpl

/** The AHDSR envelope node: multiplies the signal by the envelope and sends its value and gate. */
template <int NV, typename P>
class ahdsr : public pimpl::envelope_base<P>, public pimpl::ahdsr_base
{
public:
    using Base = pimpl::envelope_base<P>;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("ahdsr");
        return id;
    }

    // Size of the gain buffer on the stack; a block of 150 samples runs as chunks of 64, 64 and
    // 22.
    static constexpr int ChunkSize = 64;
    static constexpr int NumDisplayBuffers = 1;

    static juce::String getDescription() { return "The AHDSR envelope from MIVO"; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isProcessingMivoEvent() { return true; }

    ahdsr() : pimpl::envelope_base<P>(getStaticId())
    {
        for (int v = 0; v < NV; ++v)
        {
            auto& s = states.getVoice(v);
            s.envelope = this;
            // The factors of 0.5 pair with the 2.0f * v in setParameterStatic(): a decay of 300 ms
            // arrives as 600 and is scaled back to 300, so change both together. A factor other
            // than 1 also makes the voice compute its own decay and release coefficients instead
            // of copying the shared ones.
            s.attackTimeFactor = 0.5f;
            s.decayTimeFactor = 0.5f;
            s.releaseTimeFactor = 0.5f;
        }
    }

    void prepare(PrepareSpecs ps)
    {
        setSampleRate(ps.sampleRate);
        states.prepare(ps);

        // A block size of 0 would divide by zero, so it leaves the former interval in place. The
        // interval is at least 1 because updateDisplay() takes a remainder by it.
        if (ps.blockSize > 0)
        {
            displayInterval = juce::jmax(1, juce::roundToInt(ps.sampleRate / ps.blockSize / displayRefreshRate));
            displayCounter = 0;
        }

        for (auto& s : states)
        {
            s.refreshAttackCoefficients();
            s.refreshDecayCoefficients();
            s.refreshReleaseCoefficients();
        }
    }

    void reset()
    {
        this->keysHeld = 0;

        for (auto& s : states)
            s.stage = Idle;

        if constexpr (NV == 1)
        {
            this->outputs.call(1, 0.0);
            this->outputs.call(0, 0.0);
        }
    }

    void process(ProcessDataDyn& d)
    {
        auto& s = states.get();
        const auto wasActive = s.active;
        const auto numChannels = juce::jmin(2, d.getNumChannels());
        float gains[ChunkSize];

        for (int pos = 0; pos < d.getNumSamples(); pos += ChunkSize)
        {
            const auto k = juce::jmin(ChunkSize, d.getNumSamples() - pos);

            if (s.stage == Sustain || s.stage == Idle)
            {
                // The value holds for the whole chunk: one tick says what it is, and a constant
                // gain does the rest (the same as ticking every sample in these stages).
                const auto v = s.tick();

                for (int c = 0; c < numChannels; ++c)
                    juce::FloatVectorOperations::multiply(d.getChannel(c) + pos, v, k);

                continue;
            }

            // A local copy of the voice lets the compiler keep it in registers over the chunk.
            auto local = s;

            for (int i = 0; i < k; ++i)
                gains[i] = local.tick();

            // The copy carries the value, stage and hold counter, so it must be written back
            // before the next chunk or the outputs read them.
            s = local;

            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::multiply(d.getChannel(c) + pos, gains, k);
        }

        this->sendOutputs(wasActive, s.active, s.current_value);
        updateDisplay(s, d.getNumSamples());
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        auto& s = states.get();
        const auto wasActive = s.active;
        const auto v = s.tick();

        // Every channel of the frame is scaled, while process() stops at two.
        for (auto& x : frame)
            x *= v;

        this->sendOutputs(wasActive, s.active, s.current_value);
        updateDisplay(s, 1);
    }

    void handleMivoEvent(mivo::MivoEvent& e)
    {
        if constexpr (NV > 1)
        {
            if (e.isNoteOn())
                setParameterStatic<GateIndex>(this, 1.0);
            else if (e.isNoteOff())
                setParameterStatic<GateIndex>(this, 0.0);
        }
        else
        {
            const auto change = this->handleKeyEvent(e);

            // A note-on for which handleKeyEvent() reports no change restarts the attack only if
            // retrigger is on.
            if (change != Base::GateChange::None)
                setParameterStatic<GateIndex>(this, change == Base::GateChange::On ? 1.0 : 0.0);
            else if (this->retrigger && e.isNoteOn())
                setParameterStatic<GateIndex>(this, 1.0);
        }
    }

    static float toDisplayDecibels(float v) noexcept
    {
        // 0.5 becomes about -6 dB, and values of 1 or more become 0 dB. Zero is handled apart,
        // since its logarithm is minus infinity.
        v = juce::jlimit(0.0f, 1.0f, v);
        return v > 0.0f ? juce::jmax(-100.0f, 20.0f * std::log10(v)) : -100.0f;
    }

    template <int Index>
    static void setParameterStatic(void* obj, double value)
    {
        // obj must have been an ahdsr pointer of this very type: with two base classes, a base
        // pointer turned into void* could hold a different address.
        auto& n = *static_cast<ahdsr*>(obj);
        const auto v = pimpl::sanitise((float) value);

        // Levels are stored in decibels for the display only; the voices below get the linear v.
        if constexpr (Index == AttackLevelIndex || Index == SustainLevelIndex)
            n.displayValues[Index] = toDisplayDecibels(v);
        else
            n.displayValues[Index] = v;

        n.postContentChange(Index);

        if constexpr (Index == AttackTimeIndex)
        {
            for (auto& s : n.states)
                s.setAttackRate(2.0f * v);
        }
        else if constexpr (Index == AttackLevelIndex)
        {
            for (auto& s : n.states)
            {
                s.attackLevel = v;
                s.refreshAttackCoefficients();
            }
        }
        else if constexpr (Index == HoldTimeIndex)
            n.setHoldTime(v);
        else if constexpr (Index == DecayTimeIndex)
        {
            for (auto& s : n.states)
                s.setDecayRate(2.0f * v);
        }
        else if constexpr (Index == SustainLevelIndex)
        {
            for (auto& s : n.states)
            {
                s.sustainLevel = v;
                s.refreshReleaseCoefficients();
                // The decay aims at the sustain level, which is part of decayBase, so a new level
                // needs a new base.
                s.refreshDecayCoefficients();
            }
        }
        else if constexpr (Index == ReleaseTimeIndex)
        {
            for (auto& s : n.states)
                s.setReleaseRate(2.0f * v);
        }
        else if constexpr (Index == AttackCurveIndex)
        {
            // Writes the shared base that the refresh below reads, so it comes first.
            n.setAttackCurve(v);

            for (auto& s : n.states)
                s.refreshAttackCoefficients();
        }
        else if constexpr (Index == RetriggerIndex)
            n.retrigger = v > 0.5f;
        else
        {
            for (auto& s : n.states)
                s.setGate(v > 0.5f);
        }
    }

    void createParameters(ParameterDataList& list)
    {
        auto time = [](const char* id, double def) { return parameter::make(id, 0.0, 10000.0, 0.1, def, 300.0); };
        auto level = [](const char* id, double def) { return parameter::make(id, 0.0, 1.0, 0.0, def); };
        auto toggle = [](const char* id) { return parameter::make(id, 0.0, 1.0, 1.0, 0.0); };

        // These numbers are the DisplayIndex values, so swapping two would tie a control to the
        // wrong setting.
        parameter::add<ahdsr, 0>(list, this, time("Attack", 10.0));
        parameter::add<ahdsr, 1>(list, this, level("AttackLevel", 1.0));
        parameter::add<ahdsr, 2>(list, this, time("Hold", 20.0));
        parameter::add<ahdsr, 3>(list, this, time("Decay", 300.0));
        parameter::add<ahdsr, 4>(list, this, level("Sustain", 0.5));
        parameter::add<ahdsr, 5>(list, this, time("Release", 20.0));
        parameter::add<ahdsr, 6>(list, this, level("AttackCurve", 0.5));
        parameter::add<ahdsr, 7>(list, this, toggle("Retrigger"));
        parameter::add<ahdsr, 8>(list, this, toggle("Gate"));
    }

    /** The display position computed at the last refresh (what the display's marker shows). */
    float getDisplayPosition() const noexcept { return displayPosition; }

    double displayRefreshRate = 30.0;
    int displayInterval = 1;
    int displayCounter = 0;
    int lastDisplayStage = Idle;
    int samplesSinceStage = 0;
    float displayPosition = -1.0f;
    PolyData<state_base, NV> states;

private:
    void updateDisplay(const state_base& s, int numSamples) noexcept
    {
        displayCounter += numSamples;

        if (displayCounter >= displayInterval)
        {
            displayCounter %= displayInterval;

            // A change is noticed only at a refresh, so the elapsed time counts from that refresh
            // and not from the exact sample at which the stage began.
            if (s.stage != lastDisplayStage)
            {
                samplesSinceStage = 0;
                lastDisplayStage = s.stage;
            }

            displayPosition = s.getUIPosition((double) samplesSinceStage * 1000.0 / sampleRate);

            if (getRingBuffer() != nullptr)
                postDisplayIndex(displayPosition);
        }

        // Added after the position is computed, so a newly seen stage starts at fraction 0.
        samplesSinceStage += numSamples;
    }
};
} // namespace scriptnode::envelope
