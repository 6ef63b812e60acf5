#pragma once

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "controller/samples/SampleManager.h"
#include "modules/synths/ModulatorSynthChain.h"

namespace mivo::test
{
/** Voice start: the note-on velocity / 127. */
class VelocityMod : public VoiceStartModulator
{
public:
    VelocityMod(MainController* mc, const juce::String& id, int voices, Modulation::Mode m) : VoiceStartModulator(mc, id, voices, m) {}
    juce::Identifier getType() const override { return "TestVelocity"; }
    float calculateVoiceStartValue(const MivoEvent& e) override { return float(e.getVelocity()) / 127.0f; }
};

/** A fixed voice-start value the test sets. */
class FixedMod : public VoiceStartModulator
{
public:
    FixedMod(MainController* mc, const juce::String& id, int voices, Modulation::Mode m, float v)
        : VoiceStartModulator(mc, id, voices, m), value(v) {}
    juce::Identifier getType() const override { return "TestFixed"; }
    float calculateVoiceStartValue(const MivoEvent&) override { return value; }
    float value;
};

/** Linear attack and release, counted in control-rate steps; sustains at 1. */
class LinearEnvelope : public EnvelopeModulator
{
public:
    LinearEnvelope(MainController* mc, const juce::String& id, int voices, Modulation::Mode m, int attack, int release)
        : EnvelopeModulator(mc, id, voices, m), attackSteps(attack), releaseSteps(release) {}

    struct State : public ModulatorState
    {
        using ModulatorState::ModulatorState;
        float level = 0.0f;
        int stage = 0; // 0 idle, 1 attack, 2 sustain, 3 release
    };

    juce::Identifier getType() const override { return "TestEnvelope"; }
    ModulatorState* createSubclassedState(int v) const override { return new State(v); }

    float startVoice(int v) override
    {
        if (auto s = state(v))
        {
            s->level = 0.0f;
            s->stage = 1;
        }
        return 0.0f;
    }

    void stopVoice(int v) override
    {
        if (auto s = state(v))
            s->stage = 3;
    }

    bool isPlaying(int v) const override
    {
        auto s = state(v);
        return s != nullptr && s->stage != 0;
    }

    void calculateBlock(int v, float* values, int, int num) override
    {
        auto s = state(v);

        for (int i = 0; i < num; ++i)
        {
            if (s->stage == 1)
            {
                s->level = juce::jmin(1.0f, s->level + 1.0f / float(attackSteps));
                if (s->level >= 1.0f)
                    s->stage = 2;
            }
            else if (s->stage == 3)
            {
                s->level = juce::jmax(0.0f, s->level - 1.0f / float(releaseSteps));
                if (s->level <= 0.0f)
                    s->stage = 0;
            }

            values[i] = s->level;
        }
    }

    State* state(int v) const { return static_cast<State*>(getState(v)); }

    int attackSteps, releaseSteps;
};

/** Time variant: value k of the block is table[(startIndex + k) % size]. */
class SteppedLfo : public TimeVariantModulator
{
public:
    SteppedLfo(MainController* mc, const juce::String& id, Modulation::Mode m) : TimeVariantModulator(mc, id, m) {}
    juce::Identifier getType() const override { return "TestLfo"; }

    void calculateBlock(int startIndex, int numValues) override
    {
        ++numCalls;
        lastStart = startIndex;
        lastCount = numValues;
        auto d = getValueBuffer();

        for (int i = 0; i < numValues; ++i)
            d[startIndex + i] = table[size_t((startIndex + i) % int(table.size()))];
    }

    std::vector<float> table { 0.0f, 1.0f };
    int numCalls = 0, lastStart = -1, lastCount = -1;
};

struct AllNotes : public ModulatorSynthSound
{
    bool appliesToNote(int) override { return true; }
};

/** Writes 1 on the left and the pitch factor on the right, so gain and pitch can be read back. */
class ProbeVoice : public ModulatorSynthVoice
{
public:
    using ModulatorSynthVoice::ModulatorSynthVoice;

    void calculateBlock(int start, int num) override
    {
        auto pitch = owner->getPitchBuffer();
        const float* p = pitch->getValuesFrom(start);
        const float c = pitch->getConstantValue() * float(voicePitchValue);

        for (int i = 0; i < num; ++i)
        {
            voiceBuffer.setSample(0, start + i, 1.0f);
            voiceBuffer.setSample(1, start + i, p != nullptr ? p[i] * float(voicePitchValue) : c);
        }

        ++numBlocks;
    }

    int numBlocks = 0;
};

/** The test sound generator: the real generator base with probe voices. */
class ProbeSynth : public ModulatorSynth
{
public:
    ProbeSynth(MainController* mc, const juce::String& id, int numVoices) : ModulatorSynth(mc, id, numVoices)
    {
        finaliseModulationChains();

        for (int i = 0; i < numVoices; ++i)
            addVoice(new ProbeVoice(this));

        addSound(new AllNotes());
    }

    juce::Identifier getType() const override { return "ProbeSynth"; }
};

/** A controller with a real root chain. */
struct RootController : public MainController
{
    RootController() : root(this, "Root") { root.setReadyToProcess(true); }
    ~RootController() override
    {
        setIsBeingDeleted();
        // A preload on the loading thread resumes the chain when it ends: it must end before the chain goes.
        getSampleManager().cancelAllJobs();
        getKillStateHandler().setState(KillStateHandler::ShutDown);
    }

    ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    ModulatorSynthChain root;
};

/** Renders one block of the root chain with the events. */
inline juce::AudioBuffer<float> renderRoot(ModulatorSynthChain& root, std::initializer_list<MivoEvent> events, int numSamples = 64)
{
    MivoEventBuffer b;
    for (const auto& e : events)
        b.addEvent(e);

    juce::AudioBuffer<float> out(2, numSamples);
    out.clear();
    root.renderNextBlock(out, b);
    return out;
}

/** A real root chain around a probe generator. Rigs that need modules ahead of the generator
    add them first, then call addProbe(). */
template <class Controller>
struct ProbeRigOf
{
    /** Adds the probe generator to the root and prepares the root. */
    void addProbe(int numVoices = 8, double rate = 48000.0, int blockSize = 512)
    {
        synth = new ProbeSynth(&mc, "Probe", numVoices);
        mc.root.getHandler()->add(synth, nullptr);
        mc.root.prepareToPlay(rate, blockSize);
    }

    template <typename T>
    T* addGain(T* m)
    {
        synth->getGainChain()->getHandler()->add(m, nullptr);
        return m;
    }

    template <typename T>
    T* addPitch(T* m)
    {
        synth->getPitchChain()->getHandler()->add(m, nullptr);
        return m;
    }

    juce::AudioBuffer<float> render(std::initializer_list<MivoEvent> events, int numSamples = 64)
    {
        return renderRoot(mc.root, events, numSamples);
    }

    Controller mc;
    ProbeSynth* synth = nullptr;
};

/** A real root chain with one probe generator, prepared at 48 kHz / 512. */
struct ProbeRig : public ProbeRigOf<RootController>
{
    explicit ProbeRig(int numVoices = 8, double rate = 48000.0, int blockSize = 512) { addProbe(numVoices, rate, blockSize); }
};

inline MivoEvent noteOn(int note, int velocity, int timestamp, uint16_t id, int channel = 1)
{
    MivoEvent e(juce::MidiMessage::noteOn(channel, note, (uint8_t) velocity));
    e.setTimestamp(timestamp);
    e.setEventId(id);
    return e;
}

inline MivoEvent noteOff(int note, int timestamp, uint16_t id, int channel = 1)
{
    MivoEvent e(juce::MidiMessage::noteOff(channel, note));
    e.setTimestamp(timestamp);
    e.setEventId(id);
    return e;
}
} // namespace mivo::test
