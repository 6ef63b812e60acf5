/*
 * Tests the nodes `core.extra_mod`, `core.pitch_mod` and `core.global_mod`, which bring modulation
 * values of the surrounding modules into a scriptnode network. The host structs stand for the
 * kinds of module a network can live in, and `readerNetwork` puts one reader into a prepared
 * network held by such a module. Control runs in a fixed order: the module's chains compute a
 * block (`computeBlock` or `renderRoot`), then the network processes, and the reader looks up the
 * value at its position in that block. `ModRecorder` catches what the reader sends on, while
 * `objectOf` opens the node's inner object for checks of its state.
 */
#include "ControlNodeTestHelpers.h"
#include "common/RealtimeGuard.h"
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/modulation/ModulationReaders.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "modules/synths/TestSynthFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace
{
/** A module that runs networks but is no sound generator (an effect, for example). */
struct EffectHost : public mivo::Processor, public DspNetwork::Holder
{
    explicit EffectHost(mivo::MainController* mc) : mivo::Processor(mc, "Effect"), DspNetwork::Holder(mc) {}
};

/** The root synth chain type running a network. */
struct ChainHost : public mivo::ModulatorSynthChain, public DspNetwork::Holder
{
    explicit ChainHost(mivo::MainController* mc) : mivo::ModulatorSynthChain(mc, "Container"), DspNetwork::Holder(mc) {}
};

/** A sound generator that runs networks, with two extra chains at one eighth of the rate. */
struct ScriptSynthHost : public mivo::ModulatorSynth, public DspNetwork::Holder, public ScriptnodeSynthesiser
{
    // The voice limit of 8 given to the base class matches the eight voices added below; raise
    // both together.
    explicit ScriptSynthHost(mivo::MainController* mc) : mivo::ModulatorSynth(mc, "ScriptSynth", 8), DspNetwork::Holder(mc)
    {
        // Both records have to be in place before `finaliseModulationChains()`. They end up at the
        // indexes 2 and 3 of `modChains`, which is why a reader's "Index" of 0 later shows up as
        // chain index 2.
        modChains.addChainRecord({ this, "Extra1", mivo::ModulatorChain::Collection::Type::Normal, mivo::Modulation::GainMode });
        modChains.addChainRecord({ this, "Extra2", mivo::ModulatorChain::Collection::Type::Normal, mivo::Modulation::GainMode });
        finaliseModulationChains();
        // Keeps the chain at its reduced rate, with one value for eight samples, so the readers
        // have to convert a sample position into a control-rate position instead of finding one
        // value per sample.
        modChains[2]->options.expandToAudioRate = false;
        modChains[3]->options.expandToAudioRate = false;

        for (int i = 0; i < 8; ++i)
            addVoice(new mivo::test::ProbeVoice(this));

        addSound(new mivo::test::AllNotes());
    }

    mivo::ModulatorSynth& getScriptnodeSynth() override { return *this; }
    int getCurrentSamplePosition() const override { return samplePosition; }

    /** Computes the chains' values of a block for voice 0, as the generator does before it runs
        the voice's network. */
    void computeBlock(int numSamples)
    {
        // The empty event buffer lets the chains advance by a block without a note, so the results
        // depend on the modulators alone.
        mivo::MivoEventBuffer none;
        preRenderEvents(none, numSamples);
        // Has to follow `preRenderEvents`. The values cover the samples 0 to `numSamples`, and the
        // tests pass the block length the synth was prepared with, so the readers find a complete
        // block.
        calculateModulationValuesForVoice(0, 0, numSamples);
    }

    // Stays 0 in these tests, so the synthesiser reports the start of its block and any movement
    // of a reader's position comes from the reader itself.
    int samplePosition = 0;
};

// The reader gets the fixed ID "reader", by which the tests look it up again with `getNodeWithId`.
juce::ValueTree networkWith(const juce::String& path)
{
    return networkTree("net", node("container.chain", "net", { node(path, "reader") }));
}

/** A one-channel network of one reader node, held by the module, prepared at the rate and block. */
DspNetwork::Ptr readerNetwork(mivo::MainController& mc, DspNetwork::Holder& holder, const juce::String& path, double sampleRate,
                              int blockSize, bool poly = false)
{
    // The holder is passed by address. Callers declare it before the returned pointer, so that the
    // network, as the later local, is released first.
    DspNetwork::Ptr network = new DspNetwork(&mc, &holder, networkWith(path), poly);
    // The channel count is set before preparing, so that the nodes are prepared for one channel,
    // the same as the buffers the tests pass in.
    network->setNumChannels(1);
    network->prepareToPlay(sampleRate, blockSize);
    return network;
}

/** A scriptnode synthesiser in a controller with a root chain, prepared at the host rate and block. */
struct SynthRig
{
    SynthRig(double rate, int blockSize) : synth(&mc) { synth.prepareToPlay(rate, blockSize); }

    // Declared before `synth`, because members are constructed in the order of their declaration
    // and the synth's constructor takes the controller's address.
    mivo::test::RootController mc;
    ScriptSynthHost synth;
};

/** Records every value a modulation node sends. */
struct ModRecorder
{
    // Attach it after the network is prepared and before the calls to observe; values sent earlier
    // are not part of the record.
    explicit ModRecorder(NodeBase* n)
    {
        auto* mod = dynamic_cast<InterpretedModNode*>(n);
        EXPECT_NE(mod, nullptr);

        // `EXPECT_NE` records a failure but does not leave the constructor, so the pointer still
        // needs this check before it is used.
        if (mod != nullptr)
            mod->getCallbackReceiver()->setParameter(recorder.makeTarget());

        // Drops whatever arrived while the target was being connected, so the record starts empty.
        recorder.values.clear();
        // Space for 4096 values is taken up front. The recorder runs inside sections watched by
        // `RealtimeGuard`, where a growing vector would count as an allocation of the node.
        recorder.values.reserve(4096);
    }

    ValueRecorder recorder;
};

// Gives access to the node object inside the interpreted wrapper. The `static_cast` checks
// nothing, so `T` has to be the exact type created for the node's path, and `n` has to be a
// modulation node.
template <typename T>
T& objectOf(NodeBase* n)
{
    return *static_cast<T*>(dynamic_cast<InterpretedModNode*>(n)->obj.getObjectPtr());
}
} // namespace

// Runs each reader in a host that can't serve it and checks three things: exactly one error with
// the right text, no modulation output while it stands, and no second error after another prepare.
TEST(ModReadHostNodes, WronglyHostedReadersReportTheirTexts)
{
    struct Case
    {
        const char* path;
        int host; // 0 effect, 1 synth chain, 2 no module at all
        const char* text;
    };

    // The same node can fail for different reasons: `pitch_mod` finds no sound generator at all in
    // the effect, but does find one in the synth chain and refuses it as a container. The row for
    // `global_mod` fails because this controller has no global modulator container.
    const Case cases[] = {
        { "core.extra_mod", 0, "the extra_mod node must only be used in a scriptnode synthesiser" },
        { "core.extra_mod", 2, "the extra_mod node must only be used in a scriptnode synthesiser" },
        { "core.pitch_mod", 0, "the pitch_mod node must only be used in a sound generator with a pitch chain" },
        { "core.pitch_mod", 1, "the pitch_mod node cannot be used in a container" },
        { "core.global_mod", 0, "You need a global modulator container in your signal path" },
    };

    for (const auto& c : cases)
    {
        // A new controller and new hosts for each case keep an error of one case out of the next
        // one's count.
        mivo::test::RootController mc;
        EffectHost effect(&mc);
        ChainHost chain(&mc);
        TestHolder plain;

        // The casts give the branches one common pointer type, without which the conditional
        // expression would not compile.
        DspNetwork::Holder* holder = c.host == 0 ? (DspNetwork::Holder*) &effect
                                   : c.host == 1 ? (DspNetwork::Holder*) &chain
                                                 : (DspNetwork::Holder*) &plain;

        auto network = readerNetwork(mc, *holder, c.path, 48000.0, 512);

        auto* n = network->getNodeWithId("reader");
        ASSERT_NE(n, nullptr) << c.path;
        EXPECT_EQ(network->getExceptionHandler().getNumErrors(), 1) << c.path;
        // Compares only the end of the message, since the text starts with the ID of the failing
        // node.
        EXPECT_TRUE(network->getExceptionHandler().getErrorMessage(n).endsWith(c.text))
            << c.path << ": " << network->getExceptionHandler().getErrorMessage(n);

        // The network holds back while the error stands: the reader sends nothing.
        ModRecorder rec(n);
        juce::AudioBuffer<float> b(1, 512);
        b.clear();
        network->process(b);
        EXPECT_TRUE(rec.recorder.values.empty()) << c.path;

        // Preparing again reports the error once, not twice.
        network->prepareToPlay(48000.0, 512);
        EXPECT_EQ(network->getExceptionHandler().getNumErrors(), 1) << c.path;
    }
}

// Places a working `mul` node behind the failing reader. Preparing it must not clear or replace
// the reader's error.
TEST(ModReadHostNodes, AHostErrorKeepsItsTextWhenLaterNodesArePrepared)
{
    mivo::test::RootController mc;
    EffectHost effect(&mc);

    auto tree = networkTree("net", node("container.chain", "net", { node("core.extra_mod", "em"), mathNode("mul", "after", 1.0) }));
    DspNetwork::Ptr network = new DspNetwork(&mc, &effect, tree, false);
    network->setNumChannels(1);

    // The second round covers preparing again while the error of the first round is still
    // registered.
    for (int round = 0; round < 2; ++round)
    {
        network->prepareToPlay(48000.0, 512);
        const auto text = network->getExceptionHandler().getErrorMessage(network->getNodeWithId("em"));
        EXPECT_TRUE(text.startsWith("em - ") && text.endsWith("the extra_mod node must only be used in a scriptnode synthesiser"))
            << round << ": " << text;
    }
}

// Follows one reader through a block of the host in steps of eight samples, then moves it to
// another chain while it is running.
TEST(ModReadHostNodes, ExtraModReadsTheSelectedChainAndDeliversEachChangeOnce)
{
    mivo::test::RootController mc;
    ScriptSynthHost synth(&mc);
    auto* lfo = new mivo::test::SteppedLfo(&mc, "LFO", mivo::Modulation::GainMode);
    synth.getModulationChains()[2]->getChain()->getHandler()->add(lfo, nullptr);
    // The host block is 64 samples while the network below runs blocks of 8, so eight network
    // blocks walk through one host block. The modulator is added first so that it gets prepared
    // with the chain.
    synth.prepareToPlay(48000.0, 64);

    auto network = readerNetwork(mc, synth, "core.extra_mod", 48000.0, 8);
    ASSERT_TRUE(network->getExceptionHandler().isEmpty()) << network->getExceptionHandler().getErrorMessage(nullptr);

    auto* n = network->getNodeWithId("reader");
    ASSERT_NE(n, nullptr);
    // The node counts as polyphonic although the network was created as a single-voice one.
    EXPECT_TRUE(n->isPolyphonic());
    auto& reader = objectOf<core::extra_mod>(n);
    EXPECT_EQ(reader.getChainIndex(), 2); // "Index" 0 is "Extra 1"
    EXPECT_EQ(reader.getWrapLength(), 64.0);
    // The uptime delta is the number of host samples per node sample: 48000 / 48000 = 1.
    EXPECT_EQ(reader.getUptimeDelta(), 1.0);

    ModRecorder rec(n);
    synth.computeBlock(64);

    // The chain alternates 0 and 1 per eight samples; each 8-sample block reads the value at
    // its end position (the last block wraps to position 0).
    std::vector<double> expected;

    // Traced, k = 1 to 8 gives 1, 0, 1, 0, 1, 0, 1, 0, where the last 0 comes from 8 % 8 = 0, the
    // wrapped position. The comparison with `back()` mirrors the reader, which sends a value only
    // if it differs from the one before; here no value is dropped.
    for (int k = 1; k <= 8; ++k)
        if (const double v = (double) ((k % 8) % 2); expected.empty() || expected.back() != v)
            expected.push_back(v);

    juce::AudioBuffer<float> b(1, 8);
    b.clear();

    // Created after the buffer and the recorder, so that their allocations are not counted.
    RealtimeGuard guard;

    for (int k = 1; k <= 8; ++k)
        network->process(b);

    EXPECT_EQ(guard.report(), RealtimeReport {});
    EXPECT_EQ(rec.recorder.values, expected);

    // The second extra chain has no modulators: its constant, 1, and only once.
    rec.recorder.values.clear();
    // Goes through the node's parameter, which also proves that the parameter is wired to the
    // reader: "Index" 1 leads to chain 3.
    n->getParameterFromIndex(0)->setValueSync(1.0);
    EXPECT_EQ(reader.getChainIndex(), 3);
    synth.computeBlock(64);

    for (int k = 0; k < 8; ++k)
        network->process(b);

    EXPECT_EQ(rec.recorder.values, (std::vector<double> { 1.0 }));

    // Values other than 0 and 1 keep the chain.
    reader.setIndex(5.0);
    EXPECT_EQ(reader.getChainIndex(), 3);
}

// A voice that starts in the middle of a host block has to read the chain from its own start. The
// tests set a note's timestamp in node samples, so it is scaled by the uptime delta: 64 * 0.5 = 32
// and 100 * 0.5 = 50.
TEST(ModReadHostNodes, NoteOnsPlaceEachVoiceAtItsTimestamp)
{
    SynthRig rig(48000.0, 128);
    auto& mc = rig.mc;
    auto& synth = rig.synth;

    // The node runs at twice the host's rate: each of its samples is half a host sample.
    auto network = readerNetwork(mc, synth, "core.extra_mod", 96000.0, 256, true);
    ASSERT_TRUE(network->getExceptionHandler().isEmpty());

    auto& reader = objectOf<core::extra_mod>(network->getNodeWithId("reader"));
    // 48000 host samples per second over 96000 node samples per second.
    EXPECT_EQ(reader.getUptimeDelta(), 0.5);

    auto& handler = network->getPolyHandler();

    for (auto [voice, timestamp] : { std::pair { 0, 64 }, std::pair { 1, 100 } })
    {
        // Makes `voice` the current one until the end of the scope, so the note-on places this
        // voice and leaves the others where they are.
        snex::Types::PolyHandler::ScopedVoiceSetter vs(handler, voice);
        mivo::MivoEvent on(mivo::MivoEvent::Type::NoteOn, 60, 100);
        on.setTimestamp(timestamp);
        network->handleMivoEvent(on);
    }

    EXPECT_EQ(reader.getVoicePosition(0), 32.0);
    EXPECT_EQ(reader.getVoicePosition(1), 50.0);

    // A block that ends exactly at the host block length wraps to 0.
    {
        snex::Types::PolyHandler::ScopedVoiceSetter vs(handler, 0);
        juce::AudioBuffer<float> b(1, 192); // 96 host samples: 32 + 96 = 128
        b.clear();
        network->process(b);
    }

    EXPECT_EQ(reader.getVoicePosition(0), 0.0);
    // The block ran for voice 0 only, so voice 1 keeps the position from its note-on.
    EXPECT_EQ(reader.getVoicePosition(1), 50.0);
}

// The position is wrapped by the host's block length, so a length of 0 has to be caught before the
// wrap. The reader reacts by standing still and sending nothing.
TEST(ModReadHostNodes, ABlockLengthOfZeroStopsTheReadingInsteadOfDividingByIt)
{
    SynthRig rig(48000.0, 64);
    auto& mc = rig.mc;
    auto& synth = rig.synth;

    auto network = readerNetwork(mc, synth, "core.extra_mod", 48000.0, 16);

    auto* n = network->getNodeWithId("reader");
    auto& reader = objectOf<core::extra_mod>(n);
    juce::AudioBuffer<float> b(1, 16);
    b.clear();
    network->process(b);
    // 16 samples with a delta of 1 move the voice from 0 to 16, which gives a position other than
    // 0 to hold on to below.
    EXPECT_EQ(reader.getVoicePosition(0), 16.0);

    // Sent synchronously, so the reader has taken the new length when the call returns and can be
    // checked at once.
    mc.blockLengthBroadcaster.sendMessage(juce::sendNotificationSync, 0);
    EXPECT_EQ(reader.getWrapLength(), 0.0);
    EXPECT_EQ(reader.getUptimeDelta(), 0.0);

    ModRecorder rec(n);
    network->process(b);
    // With a delta of 0 the block adds nothing: the voice keeps its 16 and is not set back to 0.
    EXPECT_EQ(reader.getVoicePosition(0), 16.0);
    EXPECT_TRUE(std::isfinite(reader.getVoicePosition(0)));
    EXPECT_TRUE(rec.recorder.values.empty());

    // The next prepare takes the host's length again.
    network->prepareToPlay(48000.0, 16);
    // 64 is the length the synth was prepared with in `SynthRig`; the broadcast 0 doesn't outlast
    // a new prepare.
    EXPECT_EQ(reader.getWrapLength(), 64.0);
}

// Pitch values are factors around 1 and not limited to the range 0 to 1, so the node must pass
// them on without scaling. Also checks the display conversion and the search for the generator.
TEST(ModReadHostNodes, PitchModReadsTheGeneratorsPitchFactorsUnnormalised)
{
    SynthRig rig(48000.0, 64);
    auto& mc = rig.mc;
    auto& synth = rig.synth;

    auto network = readerNetwork(mc, synth, "core.pitch_mod", 48000.0, 16);
    ASSERT_TRUE(network->getExceptionHandler().isEmpty()) << network->getExceptionHandler().getErrorMessage(nullptr);

    auto* n = network->getNodeWithId("reader");
    EXPECT_FALSE(dynamic_cast<InterpretedModNode*>(n)->usesScaledModulation());
    auto& reader = objectOf<core::pitch_mod>(n);
    EXPECT_TRUE(reader.isConnected());

    // Without pitch modulators the chain's constant factor is 1.
    synth.computeBlock(64);
    EXPECT_EQ(reader.getModulationValue(10), 1.0);
    EXPECT_EQ(reader.getModulationValue(64), 1.0); // one past the block: the constant, not a read

    // The display shows octaves: 0.5 at 0, 1 at the middle, 2 at the top.
    EXPECT_EQ(reader.getDisplayValue(0.5), 0.0);
    // The display is linear in octaves from -1 to 1: the factor 2 is one octave up and gives (1 +
    // 1) / 2 = 1, the factor 1 is octave 0 and gives 0.5.
    EXPECT_EQ(reader.getDisplayValue(2.0), 1.0);
    EXPECT_EQ(reader.getDisplayValue(1.0), 0.5);
    // On an octave scale a factor of 0 lies at minus infinity, which the display must not pass on.
    EXPECT_TRUE(std::isfinite(reader.getDisplayValue(0.0)));

    // A network of a module inside the generator finds the generator above its module.
    EffectHost effect(&mc);
    // The parent is set before the network is created and prepared, because the reader has to find
    // its generator by then. Compare the first test, where an effect without such a parent gives
    // an error.
    effect.setParentProcessor(&synth);
    auto inner = readerNetwork(mc, effect, "core.pitch_mod", 48000.0, 16);
    EXPECT_TRUE(inner->getExceptionHandler().isEmpty()) << inner->getExceptionHandler().getErrorMessage(nullptr);
    EXPECT_TRUE(objectOf<core::pitch_mod>(inner->getNodeWithId("reader")).isConnected());
}

// The two kinds of global modulator are read in different ways: a time-variant one by the position
// in the block, a voice-start one by the note that started the voice.
TEST(ModReadHostNodes, GlobalModReadsVoiceStartValuesPerNoteAndTimeVariantValuesPerBlock)
{
    mivo::test::RootController mc;
    auto* gmc = new mivo::GlobalModulatorContainer(&mc, "GMC", 256);
    mc.root.getHandler()->add(gmc, nullptr);
    auto* lfo = new mivo::test::SteppedLfo(&mc, "LFO", mivo::Modulation::GainMode);
    // The LFO is added first and the velocity modulator second, so "Index" 0 selects the LFO and 1
    // the velocity. Swapping them would break the checks below.
    gmc->getGainChain()->getHandler()->add(lfo, nullptr);
    auto* velocity = new mivo::test::VelocityMod(&mc, "Vel", 256, mivo::Modulation::GainMode);
    gmc->getGainChain()->getHandler()->add(velocity, nullptr);
    mc.root.prepareToPlay(48000.0, 64);

    EffectHost effect(&mc);
    auto network = readerNetwork(mc, effect, "core.global_mod", 48000.0, 16);
    ASSERT_TRUE(network->getExceptionHandler().isEmpty()) << network->getExceptionHandler().getErrorMessage(nullptr);

    auto* n = network->getNodeWithId("reader");
    auto& reader = objectOf<core::global_mod>(n);
    EXPECT_EQ(reader.getSelectedModulator(), lfo);
    EXPECT_FALSE(reader.isSelectedVoiceStart());

    // The time-variant modulator: its values of the block, one per eight samples.
    mivo::test::renderRoot(mc.root, {});
    // Position 8 falls into the second group of eight samples (8 / 8 = 1), where the LFO is at 1,
    // and position 16 into the third, where it is back at 0. A negative position is accepted and
    // gives 0.
    EXPECT_EQ(reader.getModulationValue(8), 1.0);
    EXPECT_EQ(reader.getModulationValue(16), 0.0);
    EXPECT_EQ(reader.getModulationValue(-5), 0.0);

    // The voice-start modulator, for the played note, constant over the note.
    n->getParameterFromIndex(0)->setValueSync(1.0);
    ASSERT_EQ(reader.getSelectedModulator(), velocity);
    EXPECT_TRUE(reader.isSelectedVoiceStart());

    // The container has to see the note before the network does, since the reader looks up the
    // value that was computed for note 60. The event for the network below therefore carries the
    // same note number and velocity.
    mivo::test::renderRoot(mc.root, { mivo::test::noteOn(60, 64, 0, 1) });
    mivo::MivoEvent on(mivo::MivoEvent::Type::NoteOn, 60, 64);
    juce::AudioBuffer<float> b(1, 16);
    b.clear();
    network->process(b); // hands out what is pending from before the note
    ModRecorder rec(n);

    RealtimeGuard guard;
    network->handleMivoEvent(on);

    // Six blocks of 16 are 96 samples, more than a host block of 64, so a reader that sent its
    // value again after the wrap would show up here.
    for (int k = 0; k < 6; ++k)
        network->process(b);

    EXPECT_EQ(guard.report(), RealtimeReport {});
    // An assertion and not an expectation, because the next line reads element 0.
    ASSERT_EQ(rec.recorder.values.size(), 1u);
    EXPECT_NEAR(rec.recorder.values[0], 64.0 / 127.0, 1e-6);

    // An index without a modulator keeps the selection.
    n->getParameterFromIndex(0)->setValueSync(7.0);
    // The container holds two modulators, so index 7 points at nothing.
    EXPECT_EQ(reader.getSelectedModulator(), velocity);
}

// Checks what each path promises when created by name: polyphony, scaling, the flag that keeps it
// out of compiled networks, and its parameter list. `pitch_mod` has no parameter, as there is only
// one pitch chain to read.
TEST(ModReadHostNodes, ReadersAreCreatedByTheirPathsWithTheirParameters)
{
    struct Entry
    {
        const char* path;
        juce::StringArray parameters;
        bool normalised;
    };

    const Entry entries[] = { { "core.extra_mod", { "Index" }, true },
                              { "core.pitch_mod", {}, false },
                              { "core.global_mod", { "Index" }, true } };

    for (bool poly : { false, true })
    {
        NetworkRig rig(networkTree("net", node("container.chain", "net")), poly);
        int i = 0;

        for (const auto& e : entries)
        {
            // The counter gives each node an ID of its own within the network; it restarts with
            // the new rig of the next pass.
            auto* n = rig.network->create(e.path, "n" + juce::String(i++));
            ASSERT_NE(n, nullptr) << e.path;
            EXPECT_TRUE(n->isPolyphonic());
            EXPECT_EQ(n->getNodeDescription(), "");
            EXPECT_EQ(dynamic_cast<InterpretedModNode*>(n)->usesScaledModulation(), e.normalised);
            // The flags are registered under the ID without its group, so "core.extra_mod" is cut
            // to "extra_mod" for the lookup.
            EXPECT_TRUE(NodeFlagRegistry::hasFlag(juce::String(e.path).fromFirstOccurrenceOf(".", false, false),
                                                  NodeFlagRegistry::Flags::UncompileableNode));

            EXPECT_EQ(parameterIds(*n), e.parameters) << e.path;
        }
    }
}

// Puts the readers and the other modulation nodes into one chain and runs both processing paths,
// blocks and single frames, under the guard.
TEST(ModReadHostNodes, EveryModulationGroupNodeRendersBlocksAndFramesWithoutAllocatingOrLocking)
{
    const char* paths[] = { "core.extra_mod", "core.pitch_mod", "core.global_mod", "control.smoothed_parameter",
                            "control.smoothed_parameter_unscaled", "control.midi", "control.midi_cc", "control.voice_bang" };

    for (bool poly : { false, true })
    {
        SynthRig rig(48000.0, 256);
        auto* gmc = new mivo::GlobalModulatorContainer(&rig.mc, "GMC", 256);
        rig.mc.root.getHandler()->add(gmc, nullptr);
        // Gives `global_mod` a modulator to select; the container also has to be in the tree
        // before the network is prepared, or the reader would report an error.
        gmc->getGainChain()->getHandler()->add(new mivo::test::SteppedLfo(&rig.mc, "LFO", mivo::Modulation::GainMode), nullptr);
        rig.mc.root.prepareToPlay(48000.0, 256);

        // The MIDI node needs a MIDI chain around it in a single-voice network.
        auto root = chainOfNodes(paths, "container.midichain");

        DspNetwork::Ptr network = new DspNetwork(&rig.mc, &rig.synth, networkTree("net", root), poly);
        network->setNumChannels(2);
        network->prepareToPlay(48000.0, 256);
        ASSERT_TRUE(network->getExceptionHandler().isEmpty()) << network->getExceptionHandler().getErrorMessage(nullptr);

        juce::AudioBuffer<float> buffer(2, 256);
        buffer.clear();
        mivo::MivoEvent events[] = { mivo::MivoEvent(mivo::MivoEvent::Type::NoteOn, 60, 100),
                                     mivo::MivoEvent(mivo::MivoEvent::Type::Controller, 1, 64) };

        // The container's and the synth's chains are computed before the guard starts, so only the
        // network's own work is measured.
        mivo::test::renderRoot(rig.mc.root, {});
        rig.synth.computeBlock(256);

        RealtimeGuard guard;

        // The note-on and the controller event go in with the first block; the other three get an
        // event count of 0 and so show the nodes running without new events.
        for (int b = 0; b < 4; ++b)
            network->process(buffer, events, b == 0 ? 2 : 0);

        for (int s = 0; s < 64; ++s)
        {
            float frame[2] = { 0.1f, -0.2f };
            network->getRootNode()->processFrame(frame, 2);
        }

        EXPECT_EQ(guard.report(), RealtimeReport {}) << poly;

        // The readers pass the audio unchanged.
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 256; s += 31)
                EXPECT_EQ(buffer.getSample(c, s), 0.0f);
    }
}
