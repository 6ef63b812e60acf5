/*
 * Builds a small tree for tests, a root chain with a group and two generators, and renders it
 * directly from the root without a host. The constructor links the tree from the top down and
 * prepares it last. Tests then attach modulators with addTo(), send events through render() and
 * read the returned buffer. Voices keep sounding between render() calls, so the order of calls
 * matters.
 */
#pragma once

#include "modules/synths/TestSynthFixtures.h"

namespace mivo::test
{
/** A real root chain holding a synth group with two probe generators, prepared at 48 kHz. */
struct GroupRig
{
    explicit GroupRig(int groupVoices = 4, int childVoices = 4, int blockSize = 256)
    {
        group = new ModulatorSynthGroup(&mc, "Group", groupVoices);
        mc.root.getHandler()->add(group, nullptr);
        a = new ProbeSynth(&mc, "A", childVoices);
        b = new ProbeSynth(&mc, "B", childVoices);
        group->getHandler()->add(a, nullptr);
        group->getHandler()->add(b, nullptr);
        // Modules attached later through addTo() join a tree that has already been prepared.
        mc.root.prepareToPlay(48000.0, blockSize);
    }

    template <typename T>
    T* addTo(ModulatorChain* chain, T* m)
    {
        chain->getHandler()->add(m, nullptr);
        return m;
    }

    // Event timestamps count from the start of this block, because each call uses a new event
    // buffer.
    juce::AudioBuffer<float> render(std::initializer_list<MivoEvent> events, int numSamples = 64)
    {
        MivoEventBuffer buffer;
        for (const auto& e : events)
            buffer.addEvent(e);

        juce::AudioBuffer<float> out(2, numSamples);
        // A new JUCE buffer has undefined content, so it must be silenced before the root renders
        // into it.
        out.clear();
        mc.root.renderNextBlock(out, buffer);
        return out;
    }

    /** Renders empty blocks until nothing sounds (or the limit); returns the number of blocks. */
    int renderUntilSilent(int maxBlocks = 200)
    {
        int n = 0;
        // The default limit is 200 blocks of 64 samples, 12,800 samples or about 267 ms. A result
        // equal to maxBlocks can mean that voices still sound.
        while (mc.root.areVoicesActive() && n < maxBlocks)
        {
            render({});
            ++n;
        }
        return n;
    }

    ModulatorSynthGroup::GroupVoice* groupVoice(int i) const
    {
        // Gives nullptr when the voice is not a GroupVoice.
        return dynamic_cast<ModulatorSynthGroup::GroupVoice*>(group->getVoice(i));
    }

    RootController mc;
    ModulatorSynthGroup* group = nullptr;
    ProbeSynth* a = nullptr;
    ProbeSynth* b = nullptr;
};

/** A time-variant modulator that counts the events it is handed. */
class EventCountingLfo : public TimeVariantModulator
{
public:
    EventCountingLfo(MainController* mc, const juce::String& id) : TimeVariantModulator(mc, id, Modulation::GainMode) {}
    juce::Identifier getType() const override { return "TestEventLfo"; }
    void calculateBlock(int startIndex, int numValues) override
    {
        // 1.0 is neutral for a gain modulator, so the audio stays unchanged.
        juce::FloatVectorOperations::fill(getValueBuffer() + startIndex, 1.0f, numValues);
    }
    void handleMivoEvent(const MivoEvent& e) override { events.add(e); }

    juce::Array<MivoEvent> events;
};

/** A voice-start modulator that counts the events it is handed. */
class EventCountingVoiceStart : public VoiceStartModulator
{
public:
    EventCountingVoiceStart(MainController* mc, const juce::String& id, int voices)
        : VoiceStartModulator(mc, id, voices, Modulation::GainMode) {}
    juce::Identifier getType() const override { return "TestEventVoiceStart"; }
    float calculateVoiceStartValue(const MivoEvent&) override { return 1.0f; }
    void handleMivoEvent(const MivoEvent&) override { ++numEvents; }

    int numEvents = 0;
};
} // namespace mivo::test
