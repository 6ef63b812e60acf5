/*
 * Checks the parameter setters of the clone container and the stepping of channels and events
 * through a chunk container. The clone tests set values through setValueSync and read the
 * resulting mode, layout or active count straight afterwards, then partly confirm it with
 * processed audio. The chunk test sends a block whose length is not a multiple of the chunk size,
 * with events on the chunk borders, and compares both the probe's record and the caller's data
 * after the call.
 */
#include "ContainerTestRig.h"
#include "dsp_network/containers/CloneContainer.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

TEST (CloneSetters, SplitSignalTruncatesToTheModeAndBelowOneShowsTheClonesVertically)
{
    struct Case
    {
        double value;
        int mode;
        bool vertical;
    };

    // The fraction is cut off, not rounded: 1.9 gives 1, which is Parallel, and 0.5 gives 0, which
    // is Serial. The vertical layout goes with values below 1 only.
    const Case cases[] = { { 0.5, CloneNode::Serial, true },  { 1.0, CloneNode::Parallel, false },
                           { 1.9, CloneNode::Parallel, false }, { 2.0, CloneNode::Copy, false },
                           { 0.0, CloneNode::Serial, true } };

    ContainerRig rig ("clone");
    rig.prepare (48000.0, 64, 2);
    auto* clone = dynamic_cast<CloneNode*> (rig.box());
    ASSERT_NE (clone, nullptr);

    for (const auto& c : cases)
    {
        clone->getParameterFromName ("SplitSignal")->setValueSync (c.value);
        EXPECT_EQ (clone->getProcessType(), c.mode) << c.value;
        EXPECT_EQ (clone->isVertical.getValue(), c.vertical) << c.value;
    }
}

TEST (CloneSetters, TheLayoutChangeOfSplitSignalIsUndoneWithTheNetwork)
{
    ContainerRig rig ("clone");
    // The undo manager has to be switched on before the parameter changes, otherwise there is
    // nothing recorded to take back.
    rig.network->setUseUndoManager (true);
    rig.prepare (48000.0, 64, 2);
    auto* clone = dynamic_cast<CloneNode*> (rig.box());
    ASSERT_NE (clone, nullptr);

    clone->getParameterFromName ("SplitSignal")->setValueSync (1.0);
    ASSERT_FALSE (clone->isVertical.getValue());

    auto* um = rig.network->getUndoManager();
    ASSERT_NE (um, nullptr);
    // Starts a separate step for the second change. Without it, undo could also take back the
    // earlier change to 1.0, and the final check would no longer describe one step.
    um->beginNewTransaction();
    clone->getParameterFromName ("SplitSignal")->setValueSync (0.0);
    ASSERT_TRUE (clone->isVertical.getValue());

    um->undo();
    EXPECT_FALSE (clone->isVertical.getValue());
}

TEST (CloneSetters, NumClonesActivatesThatManyClones)
{
    auto box = node ("container.clone", "box");
    juce::ValueTree nodes (GraphIds::Nodes);

    // Builds c1 to c4 with the add nodes a1 to a4. The clones share one structure while their ids
    // stay unique in the network.
    for (int i = 0; i < 4; ++i)
        nodes.addChild (node ("container.chain", "c" + juce::String (i + 1), { mathNode ("add", "a" + juce::String (i + 1), 0.25) }), -1,
                        nullptr);

    box.addChild (nodes, -1, nullptr);
    ContainerRig rig (node ("container.chain", "net", { box }));
    rig.prepare (48000.0, 64, 2);
    auto* clone = dynamic_cast<CloneNode*> (rig.box());
    ASSERT_NE (clone, nullptr);
    clone->getParameterFromName ("SplitSignal")->setValueSync (CloneNode::Serial);

    // The counts go down and up again, so clones that were switched off must come back. 2.7 is cut
    // to 2, and two clones then give 2 * 0.25 = 0.5 from silence.
    for (auto [value, active] : { std::pair { 3.0, 3 }, { 1.0, 1 }, { 4.0, 4 }, { 2.7, 2 } })
    {
        clone->getParameterFromName ("NumClones")->setValueSync (value);
        EXPECT_EQ (clone->getNumActiveClones(), active) << value;

        // Serial clones each add their 0.25.
        auto b = constantBuffer (2, 64, 0.0f);
        rig.processChecked (b);
        EXPECT_FLOAT_EQ (b.getSample (1, 17), 0.25f * (float) active) << value;
    }
}

TEST (ChunkStep, EveryChannelAndEventAdvancesChunkByChunkAndTheEventsKeepTheirFlag)
{
    // Four channels of 100 samples in chunks of 32: 32, 32, 32 and 4.
    ContainerRig rig ("fix32_block");
    auto* probe = rig.addProbe ("p", "box", 1.0f, 0.0f);
    rig.prepare (48000.0, 100, 4);

    juce::AudioBuffer<float> b (4, 100);

    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 100; ++i)
            b.setSample (c, i, (float) (c * 1000 + i));

    auto input = b;
    // The gain changes after preparation, so the probe must use the field's current value while
    // processing.
    probe->gain = 2.0f;

    mivo::MivoEvent events[3] = { { mivo::MivoEvent::Type::NoteOn, 60, 100 },
                                  { mivo::MivoEvent::Type::NoteOn, 62, 100 },
                                  { mivo::MivoEvent::Type::NoteOff, 60, 0 } };
    // 31 is the last sample of the first chunk, 64 the first sample of the third and 99 the last
    // of the whole block. An error of one at a chunk border would move an event into the wrong
    // chunk or change its relative time.
    events[0].setTimestamp (31);
    events[1].setTimestamp (64);
    // Only the middle event carries the flag, so the checks at the end notice both a flag lost
    // while timestamps are shifted and one that spreads to a neighbour.
    events[1].setArtificialFlag();
    events[2].setTimestamp (99);

    rig.processChecked (b, events, 3);

    EXPECT_EQ (probe->blockSizes, (std::vector<int> { 32, 32, 32, 4 }));
    EXPECT_EQ (probe->lastNumChannels, 4);

    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 100; ++i)
            ASSERT_FLOAT_EQ (b.getSample (c, i), 2.0f * input.getSample (c, i)) << c << ", " << i;

    // Relative to their chunk: 31 in the first, 0 in the third, 3 in the fourth.
    EXPECT_EQ (probe->eventTimes, (std::vector<int> { 31, 0, 3 }));

    EXPECT_EQ (events[0].getTimestamp(), 31);
    EXPECT_EQ (events[1].getTimestamp(), 64);
    EXPECT_EQ (events[2].getTimestamp(), 99);
    EXPECT_TRUE (events[1].isArtificial());
    EXPECT_FALSE (events[0].isArtificial() || events[2].isArtificial());
}
