/*
 * Runs audio through the serial container types and checks the signal, the specs handed to the
 * children and the errors raised on unsuitable settings. Most tests wrap one math node in one
 * container, so the expected output follows from simple arithmetic on a constant input.
 * Preparation has to come before processing, as it passes sample rate, block size and channel
 * count down the tree and may store an error that stops the graph. Later tests edit the Nodes tree
 * directly and expect the container to follow.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/containers/SerialContainers.h"
#include "dsp_network/network/NetworkTestHelpers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** One container of the given type in a chain root, holding a single math node. */
struct ContainerRig : public NetworkRig
{
    // The nesting is "net", then "box", then "leaf". The fixed ids let box() and leaf() find the
    // nodes whatever type and operation were asked for.
    ContainerRig (const juce::String& type, const juce::String& op, double value, bool poly = false)
        : NetworkRig (networkTree ("net", node ("container.chain", "net", { node ("container." + type, "box", { mathNode (op, "leaf", value) }) })), poly)
    {
    }

    NodeBase* box() { return network->getNodeWithId ("box"); }
    NodeBase* leaf() { return network->getNodeWithId ("leaf"); }
};

juce::AudioBuffer<float> constant (int numChannels, int numSamples, float v)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), v, numSamples);

    return b;
}
} // namespace

TEST (SerialContainers, EachTypeTreatsItsChildrensAudioAsSpecified)
{
    struct Case
    {
        const char* type;
        float expected; // for input 1 through a child that multiplies by 0.5
    };

    // modchain and offline keep their children's audio out of the signal.
    const Case cases[] = { { "chain", 0.5f }, { "no_midi", 0.5f }, { "midichain", 0.5f }, { "sidechain", 0.5f },
                           { "soft_bypass", 0.5f }, { "modchain", 1.0f }, { "offline", 1.0f } };

    for (const auto& c : cases)
    {
        ContainerRig rig (c.type, "mul", 0.5);
        rig.prepare (48000.0, 512, 2);
        // Must hold before the audio check. A stored error stops processing and leaves the input
        // at 1.0, which is just what modchain and offline expect, so those cases would pass for
        // the wrong reason.
        ASSERT_TRUE (rig.network->getExceptionHandler().isEmpty()) << c.type << ": " << rig.network->getExceptionHandler().getErrorMessage (nullptr);

        auto b = constant (2, 512, 1.0f);

        {
            // The buffer is built before the guard starts, so the report covers the process call
            // and not the test's own setup.
            mivo::test::RealtimeGuard guard;
            rig.network->process (b);
            EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {}) << c.type;
        }

        EXPECT_EQ (b.getSample (0, 0), c.expected) << c.type;
        EXPECT_EQ (b.getSample (1, 511), c.expected) << c.type;
    }
}

TEST (SerialContainers, ABypassedChainPassesTheSignal)
{
    // With a factor of 0.0 an active child would give silence, so any output of 0.75 can only be
    // the untouched input.
    ContainerRig rig ("chain", "mul", 0.0);
    rig.prepare();
    rig.box()->getValueTree().setProperty (GraphIds::Bypassed, true, nullptr);

    auto b = constant (2, 64, 0.75f);
    rig.network->process (b);
    EXPECT_EQ (b.getSample (1, 63), 0.75f);

    float frame[2] = { 0.75f, 0.75f };
    rig.box()->processFrame (frame, 2);
    EXPECT_EQ (frame[0], 0.75f);
}

TEST (SerialContainers, TheModulationChainPreparesItsChildrenMonoAtAnEighth)
{
    ContainerRig rig ("modchain", "mul", 0.0);
    rig.prepare (48000.0, 512, 2);

    const auto& specs = rig.leaf()->getPreparedSpecs();
    // One channel reaches the child although the network has two. Rate and block size are divided
    // by the same eight, 48000 / 8 = 6000 and 512 / 8 = 64, so a block covers the same time span.
    EXPECT_EQ (specs.numChannels, 1);
    EXPECT_EQ (specs.sampleRate, 6000.0);
    EXPECT_EQ (specs.blockSize, 64);
    EXPECT_EQ (static_cast<ModulationChainNode*> (rig.box())->getContainerColour(), 0xFFBE952Cu);
}

TEST (SerialContainers, TheMidiChainRefusesFrameProcessing)
{
    ContainerRig rig ("midichain", "mul", 0.5);
    // A block size of 1 is what counts as frame processing here.
    rig.prepare (48000.0, 1, 2);

    EXPECT_EQ (rig.network->getExceptionHandler().getErrorMessage (rig.box()), "box - **Can't be used in frame processing context");

    // A stored error keeps the whole graph from processing.
    auto b = constant (2, 1, 1.0f);
    rig.network->process (b);
    // The child would have produced 0.5; the unchanged 1.0 shows that nothing ran.
    EXPECT_EQ (b.getSample (0, 0), 1.0f);

    // Preparing again with a larger block is enough to clear the error; no separate removal is
    // needed.
    rig.network->prepareToPlay (48000.0, 256);
    EXPECT_TRUE (rig.network->getExceptionHandler().isEmpty());
}

TEST (SerialContainers, TheMidiChainSplitsTheBlockAtItsEventsWithoutChangingTheArithmetic)
{
    ContainerRig rig ("midichain", "add", 0.25);
    rig.prepare (48000.0, 32, 2);

    mivo::MivoEvent events[3];
    // Covers an event at the very start and two at the same time, where a split could produce an
    // empty piece. The block falls into 10 and 22 samples.
    const int times[3] = { 0, 10, 10 };

    for (int i = 0; i < 3; ++i)
    {
        events[i] = mivo::MivoEvent (mivo::MivoEvent::Type::NoteOn, 60, 100);
        events[i].setTimestamp (times[i]);
    }

    auto b = constant (2, 32, 0.5f);
    rig.network->process (b, events, 3);

    // Addition exposes a wrong split: a sample processed twice would read 1.0 and a skipped one
    // 0.5, while exactly one pass gives 0.75.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (b.getSample (0, i), 0.75f) << i;
}

TEST (SerialContainers, TheSidechainPreparesTwiceTheChannelsAndKeepsTheSecondHalfSilent)
{
    ContainerRig rig ("sidechain", "add", 0.25);
    rig.prepare (48000.0, 128, 2);

    // The child sees the two main channels plus two sidechain channels, although the buffer passed
    // to process below still has two.
    EXPECT_EQ (rig.leaf()->getPreparedSpecs().numChannels, 4);
    EXPECT_EQ (rig.box()->getNumChannelsToDisplay(), 4);

    auto b = constant (2, 128, 0.5f);
    rig.network->process (b);
    EXPECT_EQ (b.getSample (0, 5), 0.75f);
    EXPECT_EQ (b.getSample (1, 127), 0.75f);
}

TEST (SerialContainers, SoftBypassRampLengthFollowsTheSmoothingTime)
{
    struct Case
    {
        int smoothingTime;
        int rampLength;
    };

    // The length is time times rate: 20 ms at 44100 Hz are 882 samples. 5000 ms would be 220500,
    // but the result stops at 44100, the length of one second, and a negative time counts as zero.
    const Case cases[] = { { 20, 882 }, { 0, 0 }, { 5000, 44100 }, { -3, 0 } };

    for (const auto& c : cases)
    {
        ContainerRig rig ("soft_bypass", "mul", 0.0);
        auto props = rig.box()->getValueTree().getChildWithName (GraphIds::Properties);
        // Set before prepare, so that the ramp length is worked out from the new time.
        props.getChildWithProperty (GraphIds::ID, "SmoothingTime").setProperty (GraphIds::Value, c.smoothingTime, nullptr);
        rig.prepare (44100.0, 512, 2);

        EXPECT_EQ (static_cast<SoftBypassNode*> (rig.box())->getRampLength(), c.rampLength) << c.smoothingTime;
    }
}

TEST (SerialContainers, SoftBypassCrossfadesWithoutJumpsAndReversesFromTheCurrentGain)
{
    // A factor of 0.0 silences the processed path, so with an input of 1.0 each output sample is
    // the gain of the dry signal.
    ContainerRig rig ("soft_bypass", "mul", 0.0);
    rig.prepare (44100.0, 256, 1);
    auto* box = static_cast<SoftBypassNode*> (rig.box());

    // Active: the child silences the input; bypassing fades the input back in over 882 samples.
    box->getValueTree().setProperty (GraphIds::Bypassed, true, nullptr);

    float last = 0.0f;
    int processed = 0;
    std::vector<float> out;

    // Four blocks are 1024 samples. The ramp of 882 ends 114 samples into the last one, so the
    // final sample must have reached exactly 1.0.
    for (int block = 0; block < 4; ++block)
    {
        auto b = constant (1, 256, 1.0f);
        mivo::test::RealtimeGuard guard;
        rig.network->process (b);
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});

        for (int i = 0; i < 256; ++i)
            out.push_back (b.getSample (0, i));

        processed += 256;
    }

    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_GE (out[i], last - 1.0e-6f) << i;
        // An even ramp moves by 1 / 882 per sample; twice that leaves room for rounding but still
        // catches a jump.
        ASSERT_LE (out[i] - last, 2.0f / 882.0f) << i;
        last = out[i];
    }

    EXPECT_NEAR (out.front(), 0.0f, 1.0e-6f);
    EXPECT_EQ (out.back(), 1.0f);

    // Half way back and forth: the gain turns around where it is.
    box->getValueTree().setProperty (GraphIds::Bypassed, false, nullptr);
    auto b = constant (1, 256, 1.0f);
    rig.network->process (b);
    // 256 of 882 samples have passed, so the gain is still on its way. The two range checks below
    // confirm this; at either end the equality would prove nothing about reversing.
    const float before = box->getCurrentGain();
    box->getValueTree().setProperty (GraphIds::Bypassed, true, nullptr);
    EXPECT_EQ (box->getCurrentGain(), before);
    EXPECT_GT (before, 0.0f);
    EXPECT_LT (before, 1.0f);
}

TEST (ContainerBase, AddingAChildToAPreparedContainerPreparesIt)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "a", 0.5) })));
    rig.prepare (44100.0, 256, 2);
    auto* root = dynamic_cast<NodeContainer*> (rig.network->getRootNode());

    auto* added = rig.network->create ("math.add", "b");
    ASSERT_NE (added, nullptr);
    // A node made in a prepared network is prepared at once.
    EXPECT_EQ (added->getPreparedSpecs().numChannels, 2);

    auto nodes = rig.network->getRootNode()->getValueTree().getChildWithName (GraphIds::Nodes);
    // Creating the node only registers it with the network. It becomes a child when its tree joins
    // Nodes, and the container reacts to that change.
    nodes.addChild (added->getValueTree(), -1, nullptr);

    ASSERT_EQ (root->getNumChildNodes(), 2);
    EXPECT_EQ (root->getChildNode (1), added);
    EXPECT_EQ (added->getPreparedSpecs().sampleRate, 44100.0);
    EXPECT_EQ (added->getPreparedSpecs().blockSize, 256);

    // Moving it to the front reorders processing.
    nodes.removeChild (added->getValueTree(), nullptr);
    nodes.addChild (added->getValueTree(), 0, nullptr);
    EXPECT_EQ (root->getChildNode (0), added);

    // Removal detaches the node without destroying it: the pointer is still used below and now has
    // no parent.
    nodes.removeChild (added->getValueTree(), nullptr);
    EXPECT_EQ (root->getNumChildNodes(), 1);
    EXPECT_EQ (added->getParentNode(), nullptr);
}

TEST (ContainerBase, NestedContainersAnswerTheNetworksPolyphony)
{
    // The node asked is two containers below the root, so the flag has to reach it through the
    // nesting in both settings.
    for (bool poly : { false, true })
    {
        NetworkRig rig (networkTree ("net", node ("container.chain", "net", { node ("container.chain", "a", { node ("container.no_midi", "b") }) })), poly);
        EXPECT_EQ (rig.network->getNodeWithId ("b")->isPolyphonic(), poly);
    }
}

TEST (SerialContainers, ASidechainThatWouldGoPastTheChannelLimitRefusesToPrepare)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { node ("container.sidechain", "outer", { node ("container.sidechain", "inner", { mathNode ("mul", "leaf", 0.5) }) }) })));
    // The outer sidechain doubles 16 channels to 32, and the inner one then refuses that width.
    // The error is therefore stored for "inner", not for the container that did the doubling.
    rig.prepare (48000.0, 64, 16);

    EXPECT_EQ (rig.network->getExceptionHandler().getErrorMessage (nullptr), "inner - **Channel amount mismatch**:  \n`32` (expected: `16`)");

    rig.network->setNumChannels (4);
    EXPECT_TRUE (rig.network->getExceptionHandler().isEmpty());
    // 4 channels become 8 and then 16, exactly the limit, which is still accepted.
    EXPECT_EQ (rig.network->getNodeWithId ("leaf")->getPreparedSpecs().numChannels, 16);
}
