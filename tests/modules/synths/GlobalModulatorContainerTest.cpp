/*
 * Checks how modulators inside a global modulator container pass their values to receivers in
 * another generator's chains. GlobalRig builds the shared tree: a container with a stepped and a
 * velocity source, then a probe generator whose left output sums its voices' gains, so a
 * receiver's value can be read straight from the rendered samples. A receiver is added to the
 * probe and connected by a "container:modulator" string before notes are rendered. Voices carry
 * over from one render to the next within a test, so the order of the calls matters. The envelope
 * receiver is instead driven directly through its voice calls.
 */
#include <gtest/gtest.h>

#include "modules/core/ProcessorHelpers.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "modules/synths/TestSynthFixtures.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** The root holds a global modulator container (first) and a probe generator. */
struct GlobalRig : public ProbeRigOf<RootController>
{
    GlobalRig()
    {
        // The container goes into the root before the probe does. The rig keeps plain pointers to
        // what it adds and deletes nothing itself.
        gmc = new GlobalModulatorContainer(&mc, "GMC", 256);
        mc.root.getHandler()->add(gmc, nullptr);
        lfo = new SteppedLfo(&mc, "LFO", Modulation::GainMode);
        gmc->getGainChain()->getHandler()->add(lfo, nullptr);
        velocity = new VelocityMod(&mc, "Vel", 256, Modulation::GainMode);
        gmc->getGainChain()->getHandler()->add(velocity, nullptr);

        addProbe(8);
    }

    GlobalModulatorContainer* gmc = nullptr;
    SteppedLfo* lfo = nullptr;
    VelocityMod* velocity = nullptr;
};

// Appends each value it is sent, so the array's size tells how many sends took place.
struct RecordingTarget : public GlobalModulatorValueTarget
{
    void sendModulatorValue(double v) override { values.add(v); }
    juce::Array<double> values;
};
} // namespace

TEST(GlobalModulatorContainer, TimeVariantValuesReachTheReceivers)
{
    for (bool inverted : { false, true })
    {
        GlobalRig rig;
        auto receiver = rig.addGain(new GlobalTimeVariantModulator(&rig.mc, "GTV", Modulation::GainMode));
        // An assertion that ends the test, because the samples below mean nothing without the
        // connection.
        ASSERT_TRUE(receiver->connectToGlobalModulator("GMC:LFO"));
        receiver->setAttribute(GlobalTimeVariantModulator::Inverted, inverted ? 1.0f : 0.0f, juce::dontSendNotification);

        auto out = rig.render({ noteOn(60, 127, 0, 1) });

        // The source alternates 0 and 1 per control step; each step's value is reached where
        // the next eight-sample ramp begins.
        for (int k = 0; k < 7; ++k)
        {
            // Odd steps of the source are 1. Step 3 gives 1 == 1, so 1 is expected at sample 32;
            // inverted, the comparison is with 0 and the same step expects 0. The loop ends at
            // step 6 (sample 56) because step 7 would be reached at sample 64, past the end of the
            // block.
            const float expected = float(k % 2) == (inverted ? 0.0f : 1.0f) ? 1.0f : 0.0f;
            EXPECT_FLOAT_EQ(out.getSample(0, 8 * k + 8), expected) << "step " << k << " inverted " << inverted;
        }

        // Reading from step 2 gives an even step (0) and then an odd one (1). The numbers are the
        // same in both passes: inversion belongs to the receiver and leaves the container's stored
        // values alone.
        auto values = rig.gmc->getModulationValuesForModulator(rig.lfo, 2);
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(values[0], 0.0f);
        EXPECT_EQ(values[1], 1.0f);
        // A voice-start modulator has no block of values to point to, and neither does an index
        // far beyond the block, so both give null.
        EXPECT_EQ(rig.gmc->getModulationValuesForModulator(rig.velocity, 0), nullptr);
        EXPECT_EQ(rig.gmc->getModulationValuesForModulator(rig.lfo, 100000), nullptr);
    }
}

TEST(GlobalModulatorContainer, VoiceStartValuesPerNote)
{
    GlobalRig rig;
    auto receiver = rig.addGain(new GlobalVoiceStartModulator(&rig.mc, "GVS", 8, Modulation::GainMode));
    ASSERT_TRUE(receiver->connectToGlobalModulator("GMC:Vel"));

    auto out = rig.render({ noteOn(60, 64, 0, 1) });
    EXPECT_FLOAT_EQ(out.getSample(0, 63), 64.0f / 127.0f);

    EXPECT_FLOAT_EQ(rig.gmc->getConstantVoiceValue(rig.velocity, 60), 64.0f / 127.0f); // stored at the note-on
    EXPECT_FLOAT_EQ(rig.gmc->getConstantVoiceValue(rig.velocity, 61), 1.0f);           // computed for the note
    EXPECT_FLOAT_EQ(rig.gmc->getConstantVoiceValue(rig.velocity, 200), 1.0f);          // no such note
    EXPECT_FLOAT_EQ(rig.gmc->getConstantVoiceValue(rig.lfo, 60), 1.0f);                // not a voice-start modulator

    // The static form reads a time-variant source once, at the note-on's position.
    auto fixed = rig.addGain(new GlobalStaticTimeVariantModulator(&rig.mc, "GST", 8, Modulation::GainMode));
    ASSERT_TRUE(fixed->connectToGlobalModulator("GMC:LFO"));
    // Ends the first note and renders an empty block, so that its gain is not added to the next
    // voice's in the left output.
    rig.render({ noteOff(60, 0, 1) });
    rig.render({});
    // Timestamp 8 divided by eight samples per step is step 1, where the source is 1; a note at 0
    // would read 0. The velocity receiver is still in the chain, but velocity 127 makes its factor
    // 1.
    out = rig.render({ noteOn(62, 127, 8, 2) }); // control step 1: the source's value is 1
    EXPECT_FLOAT_EQ(out.getSample(0, 63), 1.0f);
}

TEST(GlobalModulator, ConnectionsThatCannotBeMade)
{
    GlobalRig rig;
    auto vs = rig.addGain(new GlobalVoiceStartModulator(&rig.mc, "GVS", 8, Modulation::GainMode));
    auto tv = rig.addGain(new GlobalTimeVariantModulator(&rig.mc, "GTV", Modulation::GainMode));

    const std::pair<GlobalModulator*, const char*> cases[] = {
        { vs, "GMC:LFO" },     // wrong kind
        { tv, "GMC:Vel" },     // wrong kind
        { vs, "Nope:Vel" },    // no such container
        { vs, "Probe:Vel" },   // not a container
        { vs, "GMC:Missing" }, // no such modulator
        { vs, "GMCVel" },      // no separator
        { vs, "" },
    };

    for (const auto& c : cases)
    {
        // The two receivers are reused from case to case, so a refused attempt must leave no
        // connection behind.
        EXPECT_FALSE(c.first->connectToGlobalModulator(c.second)) << c.second;
        EXPECT_FALSE(c.first->isConnected());
    }

    // A receiver inside the container is no source for another receiver.
    auto inner = new GlobalTimeVariantModulator(&rig.mc, "Inner", Modulation::GainMode);
    rig.gmc->getGainChain()->getHandler()->add(inner, nullptr);
    EXPECT_FALSE(tv->connectToGlobalModulator("GMC:Inner"));

    // The earlier refusals do not keep the same receiver from making a valid connection.
    ASSERT_TRUE(tv->connectToGlobalModulator("GMC:LFO"));
    EXPECT_EQ(tv->getOriginalModulator(), rig.lfo);
    EXPECT_EQ(tv->getConnectedContainer(), rig.gmc);
    tv->disconnect();
    EXPECT_FALSE(tv->isConnected());

    // Unconnected receivers are neutral.
    auto out = rig.render({ noteOn(60, 127, 0, 1) });
    EXPECT_FLOAT_EQ(out.getSample(0, 63), 1.0f);
}

TEST(GlobalModulator, StateKeepsTheConnectionForLater)
{
    GlobalRig rig;
    auto tv = rig.addGain(new GlobalTimeVariantModulator(&rig.mc, "GTV", Modulation::GainMode));
    ASSERT_TRUE(tv->connectToGlobalModulator("GMC:LFO"));
    tv->setAttribute(GlobalTimeVariantModulator::Inverted, 1.0f, juce::dontSendNotification);

    auto state = tv->exportAsValueTree();
    EXPECT_EQ(state["Connection"].toString(), "GMC:LFO");

    GlobalTimeVariantModulator copy(&rig.mc, "GTV", Modulation::GainMode);
    // Restoring does not resolve the name: it is held as pending, and exporting again at this
    // point still writes it, so saving before the connection is made does not lose it.
    copy.restoreFromValueTree(state);
    EXPECT_FALSE(copy.isConnected());
    EXPECT_EQ(copy.getPendingConnection(), "GMC:LFO");
    EXPECT_EQ(copy.getAttribute(GlobalTimeVariantModulator::Inverted), 1.0f);
    EXPECT_EQ(copy.exportAsValueTree()["Connection"].toString(), "GMC:LFO");
}

TEST(GlobalModulatorContainer, CableConnections)
{
    GlobalRig rig;
    RecordingTarget a, b;

    rig.gmc->connectToGlobalCable(rig.velocity, &a, true);
    rig.gmc->connectToGlobalCable(rig.velocity, &a, true); // the same pair once
    rig.gmc->connectToGlobalCable(rig.lfo, &b, true);
    EXPECT_EQ(rig.gmc->getNumCableConnections(), 2);

    rig.render({ noteOn(60, 127, 0, 1) });
    ASSERT_EQ(a.values.size(), 1); // one note-on
    EXPECT_DOUBLE_EQ(a.values[0], 1.0);
    ASSERT_EQ(b.values.size(), 1); // one block
    EXPECT_DOUBLE_EQ(b.values[0], 1.0); // the last of 8 alternating steps

    // A null target with false removes the velocity source's cable without naming the target. The
    // stepped source's cable stays, which leaves one.
    rig.gmc->connectToGlobalCable(rig.velocity, nullptr, false);
    EXPECT_EQ(rig.gmc->getNumCableConnections(), 1);
    rig.render({ noteOn(62, 127, 0, 2) });
    EXPECT_EQ(a.values.size(), 1);
}

TEST(GlobalModulatorContainer, TreeLookupsAndConstraints)
{
    GlobalRig rig;
    EXPECT_EQ(ProcessorHelpers::getFirstGlobalModulatorContainer(&rig.mc.root), rig.gmc);
    // The search covers the given processor's own subtree, and the container sits beside the
    // probe, not below it.
    EXPECT_EQ(ProcessorHelpers::getFirstGlobalModulatorContainer(rig.synth), nullptr);

    auto list = ProcessorHelpers::getListOfGlobalModulators(&rig.mc.root);
    ASSERT_EQ(list.size(), 2);
    // The list follows the order in which the modulators were added to the gain chain.
    EXPECT_EQ(list[0].get(), rig.lfo);
    EXPECT_EQ(list[1].get(), rig.velocity);
    EXPECT_TRUE(ProcessorHelpers::getListOfGlobalModulators(rig.synth).isEmpty());

    EXPECT_EQ(rig.gmc->getChildProcessor(1), rig.gmc->getGainChain());
    EXPECT_EQ(rig.gmc->getGainChain()->getFactoryType()->getConstrainer()->getDescription(), "No global modulators");
    EXPECT_EQ(rig.gmc->getNumActiveVoices(), 0);

    // The container makes no sound of its own.
    auto out = rig.render({ noteOn(60, 127, 0, 1) });
    EXPECT_FLOAT_EQ(out.getSample(0, 0), 1.0f); // only the probe voice
}

TEST(GlobalModulatorContainer, EnvelopeReceiversFollowAnEnvelopeSourceWhileTheirVoicePlays)
{
    GlobalRig rig;
    auto* envelope = new SimpleEnvelope(&rig.mc, "Env", 256, Modulation::GainMode);
    rig.gmc->getGainChain()->getHandler()->add(envelope, nullptr);
    auto receiver = rig.addGain(new GlobalEnvelopeModulator(&rig.mc, "GEN", 8, Modulation::GainMode));
    // Prepared by hand because this test calls the receiver directly and never renders the rig.
    receiver->prepareToPlay(48000.0, 512);

    // Only an envelope of the container is a source of this kind.
    EXPECT_FALSE(receiver->connectToGlobalModulator("GMC:LFO"));
    EXPECT_FALSE(receiver->connectToGlobalModulator("GMC:Vel"));
    ASSERT_TRUE(receiver->connectToGlobalModulator("GMC:Env"));
    EXPECT_EQ(receiver->getOriginalModulator(), envelope);
    EXPECT_EQ(receiver->getParameterIndexForIdentifier("Inverted"), (int) GlobalEnvelopeModulator::Inverted);

    envelope->setOutputValue(0.25f);
    // The voice start returns the source's current output, so the value has to be set beforehand.
    EXPECT_FLOAT_EQ(receiver->startVoice(0), 0.25f);
    EXPECT_TRUE(receiver->isPlaying(0));
    EXPECT_FALSE(receiver->isPlaying(1));

    std::array<float, 4> values {};
    receiver->calculateBlock(0, values.data(), 0, 4);

    for (float v : values)
        EXPECT_FLOAT_EQ(v, 0.25f);

    receiver->setAttribute(GlobalEnvelopeModulator::Inverted, 1.0f, juce::dontSendNotification);
    receiver->calculateBlock(0, values.data(), 0, 4);
    // Inversion gives 1 - 0.25 = 0.75 and takes effect on the playing voice without a new start.
    EXPECT_FLOAT_EQ(values[0], 0.75f);

    receiver->stopVoice(0);
    EXPECT_FALSE(receiver->isPlaying(0));

    // The stored form keeps the connection and the inversion.
    auto copy = std::make_unique<GlobalEnvelopeModulator>(&rig.mc, "Copy", 8, Modulation::GainMode);
    copy->restoreFromValueTree(receiver->exportAsValueTree());
    EXPECT_EQ(copy->getPendingConnection(), "GMC:Env");
    EXPECT_FLOAT_EQ(copy->getAttribute(GlobalEnvelopeModulator::Inverted), 1.0f);

    // Unconnected it passes 1 (inverted: 0).
    receiver->disconnect();
    receiver->calculateBlock(0, values.data(), 0, 4);
    // Inverted is still on from above, so the neutral 1 becomes 1 - 1 = 0.
    EXPECT_FLOAT_EQ(values[0], 0.0f);
}
