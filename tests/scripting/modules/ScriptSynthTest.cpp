/*
 * Renders a JavascriptSynthesiser block by block and compares its output, voice counts and chains
 * with exact expected values, then checks how a ScriptnodeVoiceKiller gets to end voices. The
 * tests share SynthRig, which owns the synthesiser, can give it a network that adds a constant to
 * the voices, and sums one block of events into a fresh buffer. With a constant per voice, the
 * output level tells how many voices sound. Modulators have to be added before the network helper
 * runs, because that helper also prepares the module. A killer reaches the network's voice handler
 * by three routes tested here: preparation, restoring a state, and a delayed call on the message
 * thread.
 */
#include "scripting/modules/ScriptModuleRig.h"
#include "scripting/modules/ScriptSynth.h"
#include "scripting/modules/ScriptnodeVoiceKiller.h"

#include "dsp_network/network/NodeParameter.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/synths/TestSynthFixtures.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// The one knob gives the module a script parameter, which lands at attribute index 4, after the
// four built-in ones. The callback is empty because the tests read the stored value and not an
// effect of the script.
const juce::String synthScript = "const var k = Content.addKnob(\"Depth\", 0, 0);\nfunction onControl(number, value)\n{\n}\n";

// Builds the synthesiser directly with 8 voices instead of through a factory. Teardown is left to
// the base, which deletes the module before it stops the script thread.
struct SynthRig : public ScriptModuleRigOf<JavascriptSynthesiser>
{
    SynthRig() { module.reset(new JavascriptSynthesiser(&mc, "synth", 8)); }

    /** Attaches a network that adds the value to every voice's cleared buffer, then prepares. */
    scriptnode::DspNetwork* attachAdder(double value)
    {
        // The node's parent is named by the network's own id, so the adder sits at the top level.
        // Preparing comes last so that the finished graph is what gets prepared.
        auto* net = module->getOrCreate("synthnet");
        net->createAndAdd("math.add", "a", juce::var("synthnet"));
        net->getNodeWithId("a")->getParameterFromIndex(0)->setValueSync(value);
        module->prepareToPlay(rate, blockSize);
        return net;
    }

    // The index counts child processors and must name a modulator chain, since the cast result is
    // used unchecked. The caller gets a plain pointer for inspection and must not delete it after
    // the chain has taken it.
    ScriptnodeVoiceKiller* addKiller(int chainIndex)
    {
        auto* killer = new ScriptnodeVoiceKiller(&mc, "killer", 8);
        dynamic_cast<ModulatorChain*>(module->getChildProcessor(chainIndex))->getHandler()->add(killer, nullptr);
        return killer;
    }

    /** One block of the generator with the events, in the real-time guard unless guarded is false. */
    juce::AudioSampleBuffer render(std::initializer_list<MivoEvent> events, bool guarded = true)
    {
        MivoEventBuffer b;

        // The events are collected before the guard is entered, so filling the buffer does not
        // count as work of the audio callback.
        for (const auto& e : events)
            b.addEvent(e);

        juce::AudioSampleBuffer out(2, blockSize);
        // JUCE leaves the samples of a new buffer uninitialised, and the tests compare for exact
        // silence, so it has to be cleared first.
        out.clear();

        if (guarded)
            expectRealtimeSafe([&] { module->renderNextBlock(out, b); });
        else
            module->renderNextBlock(out, b);

        return out;
    }

    // Translates an event id into the voice index that the voice resetter expects. The first
    // active voice with that id wins; an id that no active voice plays gives -1.
    int voiceOf(uint16_t eventId) const
    {
        for (int i = 0; i < module->getNumVoices(); ++i)
            if (module->getVoice(i)->isActive() && module->getVoice(i)->getCurrentEvent().getEventId() == eventId)
                return i;

        return -1;
    }
};

/** Every sample of both channels of the range equals the value. */
::testing::AssertionResult holds(const juce::AudioSampleBuffer& b, float value, int start = 0, int end = blockSize)
{
    // Exact comparison works because the expected levels 0.25, 0.5 and 0.75 have exact binary
    // representations. The end is exclusive, and the first mismatch ends the search and is
    // reported with its channel and sample.
    for (int c = 0; c < 2; ++c)
        for (int i = start; i < end; ++i)
            if (b.getSample(c, i) != value)
                return ::testing::AssertionFailure() << "channel " << c << " sample " << i << " is " << b.getSample(c, i);

    return ::testing::AssertionSuccess();
}
} // namespace

TEST(ScriptSynth, IsTheScriptnodeSynthesiserWithTwoExtraChains)
{
    SynthRig rig;
    auto& s = *rig.module;
    EXPECT_EQ(s.getType().toString(), "ScriptSynth");
    EXPECT_EQ(s.getName(), "Scriptnode Syntesiser");
    EXPECT_EQ(s.getDescription(), "A polyphonic scriptable synthesiser.");
    EXPECT_TRUE(isRegistered(ModuleCatalogue::SoundGenerators, "ScriptSynth"));
    EXPECT_FALSE(s.getSymbol().isEmpty());

    // Index 0 is left for the init code, so the control callback is the second snippet.
    EXPECT_EQ(s.getNumSnippets(), 2);
    EXPECT_EQ(s.getControlCallbackIndex(), 1);
    EXPECT_EQ(s.getSnippet(1)->getCallbackName().toString(), "onControl");

    ASSERT_EQ(s.getNumChildProcessors(), 6);
    ASSERT_EQ(s.getNumInternalChains(), 6);
    EXPECT_EQ(s.getChildProcessor(ModulatorSynth::GainModulation), s.getGainChain());
    EXPECT_EQ(s.getChildProcessor(ModulatorSynth::EffectChain), s.getEffectChain());

    // The modulation chain list is numbered differently from the children: child 4 is modulation
    // chain 2 and child 5 is chain 3. The same numbers 2 and 3 select the extra chains in
    // getModValueForNode.
    for (int i : { 4, 5 })
    {
        auto* chain = dynamic_cast<ModulatorChain*>(s.getChildProcessor(i));
        ASSERT_NE(chain, nullptr) << i;
        EXPECT_EQ(chain->getId(), i == 4 ? "Extra1" : "Extra2");
        EXPECT_EQ(chain->getColour(), juce::Colour(0xff888888));
        EXPECT_FALSE(s.getModulationChains()[i - 2]->options.expandToAudioRate) << "one value per eight samples";
    }

    EXPECT_TRUE(s.getModulationChains()[0]->options.expandToAudioRate);
}

TEST(ScriptSynth, AttributesFromFourAreTheScriptParameters)
{
    SynthRig rig;
    ASSERT_TRUE(rig.compile(synthScript).r.wasOk()) << rig.module->getLastErrorMessage();
    auto& s = *rig.module;

    // Four built-in attributes plus the knob make five, so the first script parameter has index 4.
    // This needs the compiled script, as the knob does not exist before.
    EXPECT_EQ(s.getNumParameters(), 5);
    EXPECT_EQ(s.getIdentifierForParameterIndex(4).toString(), "Depth");
    EXPECT_EQ(s.getIdentifierForParameterIndex(3).toString(), "KillFadeTime");

    const std::pair<const char*, int> lookups[] = { { "Gain", 0 }, { "Balance", 1 }, { "VoiceLimit", 2 },
                                                    { "KillFadeTime", 3 }, { "Depth", 4 }, { "Nope", -1 } };

    for (const auto& [name, index] : lookups)
        EXPECT_EQ(s.getParameterIndexForIdentifier(name), index) << name;

    // The value is set on a second thread that is joined before the read, so the result is settled
    // when it is checked.
    rig.automate(4, 0.7f);
    EXPECT_EQ(s.getAttribute(4), 0.7f);

    s.setAttribute(0, 0.5f, juce::dontSendNotification);
    EXPECT_EQ(s.getGain(), 0.5f);
    // The float is truncated, not rounded: 12.9 gives 12 and not 13.
    s.setAttribute(2, 12.9f, juce::dontSendNotification);
    EXPECT_EQ(s.getVoiceLimit(), 12);
}

TEST(ScriptSynth, WithoutANetworkVoicesStaySilent)
{
    SynthRig rig;
    ASSERT_TRUE(rig.compile(synthScript).r.wasOk());
    rig.module->prepareToPlay(rate, blockSize);

    // The block that starts the voice runs outside the guard and its output is dropped; the next,
    // guarded block is the one checked for silence.
    rig.render({ noteOn(60, 100, 0, 1) }, false);
    EXPECT_EQ(rig.module->getNumActiveVoices(), 1);
    EXPECT_TRUE(holds(rig.render({}), 0.0f));
    EXPECT_EQ(rig.module->getVoiceList().size(), 0) << "nothing is started in a network";
}

TEST(ScriptSynth, TheNetworkRendersEachVoiceFromItsStartThroughTheGain)
{
    SynthRig rig;
    ASSERT_TRUE(rig.compile(synthScript).r.wasOk());
    auto* net = rig.attachAdder(0.25);
    EXPECT_TRUE(net->isPolyphonic());
    EXPECT_EQ(net->getCurrentSpecs().numChannels, 2);
    EXPECT_EQ(net->getCurrentSpecs().blockSize, blockSize);

    rig.render({}, false); // warm-up

    // The voice starts inside the block: samples 0 to 63 stay silent, and from 64 on the adder
    // turns the cleared voice buffer into 0.25.
    const auto first = rig.render({ noteOn(60, 100, 64, 1) });
    EXPECT_TRUE(holds(first, 0.0f, 0, 64));
    EXPECT_TRUE(holds(first, 0.25f, 64, blockSize));
    EXPECT_EQ(rig.module->getVoiceList().size(), 1);

    // Voices are summed, so the held first voice and the new one give 0.25 + 0.25 = 0.5.
    EXPECT_TRUE(holds(rig.render({ noteOn(64, 100, 0, 2) }), 0.5f)) << "two voices";
    EXPECT_EQ(rig.module->getVoiceList().size(), 2);

    // Two voices at half gain give (0.25 + 0.25) * 0.5 = 0.25. The gain goes back to 1 afterwards,
    // so that the 0.25 at the end of the test can only mean a single voice.
    rig.module->setAttribute(ModulatorSynth::Gain, 0.5f, juce::dontSendNotification);
    EXPECT_TRUE(holds(rig.render({}), 0.25f));
    rig.module->setAttribute(ModulatorSynth::Gain, 1.0f, juce::dontSendNotification);

    // Without an envelope in the gain chain the note-off ends the voice, which leaves the list.
    rig.render({ noteOff(60, 0, 1) });
    EXPECT_EQ(rig.module->getVoiceList().size(), 1);
    EXPECT_TRUE(holds(rig.render({}), 0.25f));
}

TEST(ScriptSynth, AVoiceKillerLetsTheNetworkEndTheVoices)
{
    SynthRig rig;
    ASSERT_TRUE(rig.compile(synthScript).r.wasOk());
    // The killer must be in the chain before attachAdder prepares the module, because that
    // preparation registers it with the network. Otherwise the test would depend on the delayed
    // registration, for which it never runs the message loop.
    auto* killer = rig.addKiller(ModulatorSynth::GainModulation);
    auto* net = rig.attachAdder(0.25);

    auto* handler = scriptnode::DspNetwork::Holder::getPolyHandler(net);
    ASSERT_NE(handler, nullptr);
    rig.render({ noteOn(60, 100, 0, 1), noteOn(64, 100, 0, 2), noteOn(67, 100, 0, 3) }, false);
    EXPECT_EQ(handler->getVoiceResetter(), killer) << "registered when the synthesiser was prepared";
    EXPECT_EQ(killer->getNumActiveVoices(), 3);

    // A note-off alone never ends the voice: the killer keeps the gain chain playing.
    rig.render({ noteOff(60, 0, 1) });
    // All three voices still sound after the note-off: 3 * 0.25 = 0.75.
    EXPECT_TRUE(holds(rig.render({}), 0.75f));
    EXPECT_EQ(rig.module->getNumActiveVoices(), 3);

    // The network's envelope ends the first voice: it plays out this block and is gone after it.
    handler->getVoiceResetter()->resetVoice(false, rig.voiceOf(1));
    // A reset takes effect through rendering, so one block has to pass before the counts drop. Its
    // output still contains the ending voice and is not checked.
    rig.render({});
    EXPECT_EQ(rig.module->getNumActiveVoices(), 2);
    EXPECT_EQ(rig.module->getVoiceList().size(), 2);
    EXPECT_TRUE(holds(rig.render({}), 0.5f));

    // Held voices end too; an all-voices reset ends every voice.
    handler->getVoiceResetter()->resetVoice(true, -1);
    rig.render({});
    EXPECT_EQ(rig.module->getNumActiveVoices(), 0);
    EXPECT_EQ(rig.module->getVoiceList().size(), 0);
    EXPECT_TRUE(holds(rig.render({}), 0.0f));
}

TEST(ScriptSynth, ExtraChainsAreReadAtAnEighthOfTheRateAndTheStartOffsetIsClamped)
{
    SynthRig rig;
    ASSERT_TRUE(rig.compile(synthScript).r.wasOk());

    // The eight steps differ from each other, so a read from a wrong position shows up as a wrong
    // value.
    auto* lfo = new SteppedLfo(&rig.mc, "lfo", Modulation::GainMode);
    lfo->table = { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f };
    dynamic_cast<ModulatorChain*>(rig.module->getChildProcessor(JavascriptSynthesiser::Extra1))->getHandler()->add(lfo, nullptr);
    rig.attachAdder(0.25);

    rig.render({ noteOn(60, 100, 0, 1) }, false);

    // The sample index is divided by eight and rounded down: 17 reads step 2 (0.2), 8 reads step 1
    // (0.1) and 63 reads step 7 (0.7).
    const std::pair<int, float> reads[] = { { 17, 0.2f }, { 8, 0.1f }, { 63, 0.7f } };

    for (const auto& [sample, expected] : reads)
        EXPECT_FLOAT_EQ(rig.module->getModValueForNode(2, sample), expected) << sample;

    EXPECT_FLOAT_EQ(rig.module->getModValueForNode(3, 17), 1.0f) << "a chain without modulators is constant";
    // An index of -1 stands for the start of the voice. That is sample 0 here, so the first step,
    // 0.0, is read.
    EXPECT_FLOAT_EQ(rig.module->getModValueForNode(2, -1), 0.0f) << "the voice started at sample 0";

    // A note-on beyond the block starts at its end.
    rig.module->handleMivoEvent(noteOn(62, 100, 1000, 2));
    // The time stamp 1000 lies past the 512 samples of the block and is clamped to 512. The event
    // goes straight to the module because no rendering is needed to see the position.
    EXPECT_EQ(rig.module->getCurrentSamplePosition(), blockSize);
}

TEST(ScriptSynth, StateRoundTripsAndARestoreRegistersTheVoiceKiller)
{
    SynthRig rig;
    ASSERT_TRUE(rig.compile(synthScript).r.wasOk());
    rig.addKiller(ModulatorSynth::GainModulation);
    rig.module->setAttribute(ModulatorSynth::Gain, 0.5f, juce::dontSendNotification);
    const auto state = rig.module->exportAsValueTree();

    SynthRig restored;
    // The second rig neither compiles the script nor adds a killer itself, so whatever is found
    // below came out of the state.
    restored.module->restoreFromValueTree(state);
    EXPECT_EQ(restored.module->getAttribute(ModulatorSynth::Gain), 0.5f);

    ProcessorIterator<ScriptnodeVoiceKiller> iter(restored.module->getGainChain());
    auto* killer = iter.getNextProcessor();
    ASSERT_NE(killer, nullptr) << "the gain chain's killer comes back with the state";

    // The network has to be made after the restore: the point is that a new network picks up a
    // killer already in the gain chain.
    auto* net = restored.module->getOrCreate("after");
    EXPECT_EQ(scriptnode::DspNetwork::Holder::getPolyHandler(net)->getVoiceResetter(), killer)
        << "a network made after the restore ends voices through the killer, before any delayed registration";
    // The flag belongs to the delayed registration, which has not run because no messages were
    // pumped. The resetter above was therefore set by another route.
    EXPECT_FALSE(killer->isRegistered());
}

TEST(ScriptnodeVoiceKiller, RegistersWithItsSynthesiserAfterThreeHundredMilliseconds)
{
    EXPECT_TRUE(isRegistered(ModuleCatalogue::EnvelopeModulators, "ScriptnodeVoiceKiller"));

    SynthRig rig;
    // The network exists before the killers and the module is never prepared, which leaves the
    // delayed registration as the way in.
    auto* net = rig.module->getOrCreate("synthnet");
    auto* handler = scriptnode::DspNetwork::Holder::getPolyHandler(net);

    // Taken before the first killer is created, so the measured time cannot come out shorter than
    // the delay itself.
    const auto created = juce::Time::getMillisecondCounterHiRes();
    auto* killer = rig.addKiller(ModulatorSynth::GainModulation);
    auto* pitchKiller = rig.addKiller(ModulatorSynth::PitchModulation);
    EXPECT_EQ(killer->getName(), "Scriptnode Voice Killer");
    EXPECT_EQ(killer->getDescription(), "kills the voices from a scriptnode envelope's gate output");
    EXPECT_FALSE(killer->isRegistered());

    // The registration arrives through the message loop, so the wait has to pump messages. Both
    // killers are awaited, since the pitch killer could otherwise still replace the resetter after
    // the check.
    ASSERT_TRUE(pumpUntil([&] { return killer->isRegistered() && pitchKiller->isRegistered(); }, 5000));
    EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - created, (double) ScriptnodeVoiceKiller::registrationDelayMs);
    EXPECT_TRUE(pitchKiller->isRegistered()) << "marked, but not used";
    EXPECT_EQ(handler->getVoiceResetter(), killer) << "only the gain chain's killer ends voices";

    // The value is always 1; start sets the voice playing, stop does not end it.
    EXPECT_EQ(killer->startVoice(2), 1.0f);
    killer->stopVoice(2);
    EXPECT_TRUE(killer->isPlaying(2));
    // Filled with zeros first, so the ones must have been written by calculateBlock.
    std::vector<float> values(8, 0.0f);
    killer->calculateBlock(2, values.data(), 0, 8);
    EXPECT_EQ(values, std::vector<float>(8, 1.0f));
    // Only the reset ends the voice's playing state; stopVoice above left it on.
    killer->reset(2);
    EXPECT_FALSE(killer->isPlaying(2));
}

TEST(ScriptnodeVoiceKiller, OutsideAScriptedSynthesiserOrDeletedEarlyItNeverRegisters)
{
    ModuleTestController mc;
    ProbeSynth probe(&mc, "probe", 8);
    auto* outside = new ScriptnodeVoiceKiller(&mc, "outside", 8);
    probe.getGainChain()->getHandler()->add(outside, nullptr);

    // Deleted before its registration runs: the delayed call finds nothing.
    std::unique_ptr<ScriptnodeVoiceKiller> early(new ScriptnodeVoiceKiller(&mc, "early", 8));
    early.reset();

    // Pumps 150 ms past the delay so that both delayed calls come due, the one for the deleted
    // killer included.
    pumpMessages(ScriptnodeVoiceKiller::registrationDelayMs + 150);
    EXPECT_FALSE(outside->isRegistered()) << "the gain chain of a generator that runs no networks";
}
