/*
 * Checks which modulators inside an effect's modulation chains receive MIDI events. Two stub
 * effects, one master and one per voice, carry two gain chains each, and Probes hangs counting
 * modulators into those chains. The first test sends events through a rendering synth, the second
 * hands them straight to an effect; both then read the counters. The counts add up over a test, so
 * each expectation depends on the events sent before it.
 */
#include <gtest/gtest.h>

#include "modules/synths/GroupFixtures.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** Two modulation chains: 0 and 1, both gain mode. */
class TwoChainMasterFx : public MasterEffectProcessor
{
public:
    // Records are added before finaliseModulationChains() runs. Probes later fetches the chains by
    // index, 0 for "First" and 1 for "Second", so the order of the two records matters.
    TwoChainMasterFx(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
    {
        modChains.addChainRecord({ this, "First", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
        modChains.addChainRecord({ this, "Second", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
        finaliseModulationChains();
    }

    // The remaining overrides are inert: the tests look at event delivery and not at audio or
    // attributes.
    juce::Identifier getType() const override { return "TestTwoChainFx"; }
    float getAttribute(int) const override { return 0.0f; }
    void setInternalAttribute(int, float) override {}
    bool hasTail() const override { return false; }
    void applyEffect(juce::AudioSampleBuffer&, int, int) override {}
};

// Voice counterpart with the same chain layout, so that the Probes template fits both effect
// types.
class TwoChainVoiceFx : public VoiceEffectProcessor
{
public:
    TwoChainVoiceFx(MainController* mc, const juce::String& id, int voices) : VoiceEffectProcessor(mc, id, voices)
    {
        modChains.addChainRecord({ this, "First", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
        modChains.addChainRecord({ this, "Second", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
        finaliseModulationChains();
    }

    juce::Identifier getType() const override { return "TestTwoChainVoiceFx"; }
    float getAttribute(int) const override { return 0.0f; }
    void setInternalAttribute(int, float) override {}
    bool hasTail() const override { return false; }
    void renderNextBlock(juce::AudioSampleBuffer&, int, int) override {}
    void applyEffect(int, juce::AudioSampleBuffer&, int, int) override {}
};

// Builds a controller event on MIDI channel 1; the timestamp is set on the finished event.
MivoEvent controller(int number, int value, int timestamp)
{
    MivoEvent e(juce::MidiMessage::controllerEvent(1, number, value));
    e.setTimestamp(timestamp);
    return e;
}

/** Chain 0 gets a time-variant and a voice-start modulator, chain 1 only a voice-start one. */
template <typename Fx>
struct Probes
{
    // The effect must already have both chains, and the pointers kept here are plain observers:
    // nothing in Probes deletes them, so they may be read only while the modulators exist.
    explicit Probes(Fx& fx, MainController* mc)
    {
        // Each assignment sits inside the call, which keeps a pointer to the modulator while
        // handing it to the chain's handler.
        fx.getModulationChain(0)->getHandler()->add(lfo = new EventCountingLfo(mc, "Lfo"), nullptr);
        fx.getModulationChain(0)->getHandler()->add(withLfo = new EventCountingVoiceStart(mc, "WithLfo", 8), nullptr);
        fx.getModulationChain(1)->getHandler()->add(alone = new EventCountingVoiceStart(mc, "Alone", 8), nullptr);
    }

    EventCountingLfo* lfo = nullptr;
    EventCountingVoiceStart* withLfo = nullptr;
    EventCountingVoiceStart* alone = nullptr;
};
} // namespace

TEST(EffectEvents, TheGeneratorsEventsReachTheTimeVariantChainsOfItsEffects)
{
    ProbeRig rig(8, 48000.0, 256);
    auto master = new TwoChainMasterFx(&rig.mc, "Master");
    auto voice = new TwoChainVoiceFx(&rig.mc, "Voice", 8);
    rig.synth->getEffectChain()->getHandler()->add(voice, nullptr);
    rig.synth->getEffectChain()->getHandler()->add(master, nullptr);

    Probes<TwoChainMasterFx> m(*master, &rig.mc);
    Probes<TwoChainVoiceFx> v(*voice, &rig.mc);

    // Both events go into a single render call, so a modulator that is reached counts exactly two.
    rig.render({ controller(1, 64, 10), noteOn(60, 100, 20, 1) });

    for (auto* p : { m.lfo, v.lfo })
    {
        // A fatal check, because the lines below index events 0 and 1.
        ASSERT_EQ(p->events.size(), 2);
        EXPECT_TRUE(p->events[0].isController());
        EXPECT_EQ(p->events[0].getControllerValue(), 64);
        EXPECT_TRUE(p->events[1].isNoteOn());
    }

    // The chain holding the time-variant modulator hands the event to all its modulators;
    // a chain without one gets nothing.
    EXPECT_EQ(m.withLfo->numEvents, 2);
    EXPECT_EQ(v.withLfo->numEvents, 2);
    // The note-on makes no difference here: a voice-start modulator without a time-variant
    // neighbour still counts nothing on this path.
    EXPECT_EQ(m.alone->numEvents, 0);
    EXPECT_EQ(v.alone->numEvents, 0);
}

TEST(EffectEvents, BypassedChainsAndBypassedModulatorsGetNoEvents)
{
    RootController mc;
    TwoChainMasterFx fx(&mc, "Fx");
    Probes<TwoChainMasterFx> p(fx, &mc);
    // The same event is sent three times; only the first delivery may raise the counters.
    const auto e = controller(7, 100, 0);

    fx.handleMivoEvent(e);
    EXPECT_EQ(p.lfo->events.size(), 1);

    fx.getModulationChain(0)->setBypassed(true);
    fx.handleMivoEvent(e);
    EXPECT_EQ(p.lfo->events.size(), 1);

    // With its only time-variant modulator bypassed the chain no longer takes events.
    fx.getModulationChain(0)->setBypassed(false);
    // The chain is active again by now, so an unchanged count can only come from the modulator's
    // own bypass.
    p.lfo->setBypassed(true);
    fx.handleMivoEvent(e);
    EXPECT_EQ(p.lfo->events.size(), 1);
    // This modulator was not bypassed itself, yet it saw just the first event, since its chain
    // stopped passing them on.
    EXPECT_EQ(p.withLfo->numEvents, 1);
}
