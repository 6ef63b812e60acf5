/*
 * Checks how containers that cut a host block into chunks or single frames pass audio, events and
 * block sizes to their children. The tests wrap a container in a ContainerRig, hang a probe into
 * it as a child and compare what the probe recorded with what the buffer holds afterwards.
 * Preparation comes before processing, because it tells the children the largest block they will
 * get. Changes to the bypass flag or the block size property act through the value tree, so the
 * probe's specs are read again right after a write, with no second call to prepare.
 */
#include "ContainerTestRig.h"
#include "dsp_network/containers/BlockContainers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

TEST (FixedBlockContainer, CutsBlocksIntoChunksOfItsSize)
{
    struct Case
    {
        const char* type;
        int blockSize;
        std::vector<int> chunks;
    };

    // The last chunk takes the remainder: 100 samples give 32 + 32 + 32 + 4. A block shorter than
    // the chunk size goes through in one piece, so 20 samples in fix32_block stay 20.
    const Case cases[] = { { "fix32_block", 100, { 32, 32, 32, 4 } },
                           { "fix32_block", 20, { 20 } },
                           { "fix32_block", 512, std::vector<int> (16, 32) },
                           { "fix8_block", 20, { 8, 8, 4 } },
                           { "fix256_block", 512, { 256, 256 } } };

    for (const auto& c : cases)
    {
        ContainerRig rig (c.type);
        auto* probe = rig.addProbe ("p", "box", 2.0f);
        rig.prepare (48000.0, c.blockSize, 2);

        // A ramp has a different value at each position, so a chunk that is skipped, processed
        // twice or written to the wrong place fails the sample loop below. A constant buffer would
        // hide a misplaced chunk.
        auto buffer = rampBuffer (2, c.blockSize);
        auto input = buffer;
        rig.processChecked (buffer);

        EXPECT_EQ (probe->blockSizes, c.chunks) << c.type << " on " << c.blockSize;

        for (int i = 0; i < c.blockSize; ++i)
            ASSERT_FLOAT_EQ (buffer.getSample (1, i), 2.0f * input.getSample (1, i)) << i;
    }
}

TEST (FixedBlockContainer, AnEventReachesItsChunkWithATimestampFromTheChunkStart)
{
    ContainerRig rig ("fix32_block");
    auto* probe = rig.addProbe ("p");
    rig.prepare (48000.0, 128, 2);

    mivo::MivoEvent events[2] = { { mivo::MivoEvent::Type::NoteOn, 60, 100 }, { mivo::MivoEvent::Type::NoteOff, 60, 0 } };
    // The chunks start at 0, 32, 64 and 96. Time 40 lies in the second one and becomes 40 - 32 =
    // 8, time 100 lies in the last one and becomes 100 - 96 = 4.
    events[0].setTimestamp (40);
    events[1].setTimestamp (100);

    auto buffer = constantBuffer (2, 128, 0.0f);
    rig.processChecked (buffer, events, 2);

    EXPECT_EQ (probe->eventTimes, (std::vector<int> { 8, 4 }));
    // The timestamps are restored for whoever reads the events after the container.
    EXPECT_EQ (events[0].getTimestamp(), 40);
    EXPECT_EQ (events[1].getTimestamp(), 100);
}

TEST (FixedBlockContainer, ChildrenArePreparedForTheChunkOrTheOuterBlock)
{
    // The chunk container sits inside a frame container here, so it is itself prepared with a
    // block size of 1. The probe must then see 1 and not 32, since a chunk can't be longer than
    // the block around it.
    ContainerRig rig (node ("container.chain", "net", { node ("container.framex_block", "frame", { node ("container.fix32_block", "box") }) }));
    auto* probe = rig.addProbe ("p");
    rig.prepare (48000.0, 512, 2);

    // Inside a frame container the children see frames.
    EXPECT_EQ (probe->getPreparedSpecs().blockSize, 1);

    ContainerRig plain ("fix64_block");
    auto* p = plain.addProbe ("p");
    plain.prepare (48000.0, 512, 2);
    EXPECT_EQ (p->getPreparedSpecs().blockSize, 64);

    // Bypassing re-prepares the children for the whole block, which they then get at once.
    plain.box()->getValueTree().setProperty (GraphIds::Bypassed, true, nullptr);
    EXPECT_EQ (p->getPreparedSpecs().blockSize, 512);

    auto buffer = constantBuffer (2, 512, 0.5f);
    plain.processChecked (buffer);
    EXPECT_EQ (p->blockSizes, std::vector<int> { 512 });

    // Clearing the flag must bring the chunk size back as well, or the children would stay
    // prepared for 512 samples while receiving chunks of 64.
    plain.box()->getValueTree().setProperty (GraphIds::Bypassed, false, nullptr);
    EXPECT_EQ (p->getPreparedSpecs().blockSize, 64);
}

TEST (FixedBlockContainer, TogglingBypassBeforeTheFirstPreparationOnlyChangesTheFlag)
{
    ContainerRig rig ("fix32_block");
    auto* p = rig.addProbe ("p");
    // The rig has not been prepared yet, so there are no specs to hand on. The flag must still be
    // stored, and the probe must not see a preparation.
    rig.box()->getValueTree().setProperty (GraphIds::Bypassed, true, nullptr);

    EXPECT_TRUE (rig.box()->isBypassed());
    EXPECT_EQ (p->numPrepares, 0);
}

TEST (FixedBlockXContainer, TheBlockSizePropertyMustBeAPowerOfTwoOfAtLeastEight)
{
    struct Case
    {
        const char* text;
        int expected;
    };

    // Text that breaks the rule falls back to 64 and is not rounded to a neighbour: "100" is no
    // power of two, "4" is below the minimum of 8, and "abc" and the empty text hold no number.
    const Case cases[] = { { "128", 128 }, { "100", 64 }, { "4", 64 }, { "abc", 64 }, { "8", 8 }, { "16", 16 }, { "", 64 } };

    for (const auto& c : cases)
        EXPECT_EQ (FixedBlockXNode::parseBlockSize (c.text), c.expected) << c.text;

    ContainerRig rig ("fix_blockx");
    auto* p = rig.addProbe ("p");
    rig.prepare (48000.0, 512, 2);
    EXPECT_EQ (p->getPreparedSpecs().blockSize, 64);

    auto property = rig.box()->getPropertyTree().getChildWithProperty (GraphIds::ID, GraphIds::BlockSize.toString());
    ASSERT_TRUE (property.isValid());
    property.setProperty (GraphIds::Value, "128", nullptr);
    EXPECT_EQ (p->getPreparedSpecs().blockSize, 128);

    auto buffer = constantBuffer (2, 512, 0.5f);
    rig.processChecked (buffer);
    EXPECT_EQ (p->blockSizes, std::vector<int> (4, 128));

    // An invalid text replaces the earlier 128 with the default of 64; the last valid size is not
    // kept.
    property.setProperty (GraphIds::Value, "100", nullptr);
    EXPECT_EQ (p->getPreparedSpecs().blockSize, 64);
}

TEST (FrameContainers, RunTheirChildrenOneSampleAtATime)
{
    ContainerRig rig ("framex_block");
    auto* p = rig.addProbe ("p", "box", 0.5f, 0.1f);
    rig.prepare (48000.0, 64, 2);
    EXPECT_EQ (p->getPreparedSpecs().blockSize, 1);

    auto buffer = constantBuffer (2, 64, 1.0f);
    rig.processChecked (buffer);
    // The probe counts one call for each of the 64 samples, with both channels in the frame. Each
    // sample becomes 1.0 * 0.5 + 0.1 = 0.6.
    EXPECT_EQ (p->numFrames, 64);
    EXPECT_EQ (p->lastNumChannels, 2);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 63), 0.6f);

    // Four channels are not frame material: nothing is processed.
    ContainerRig wide ("framex_block");
    // A gain of 0 would silence the signal if the probe ran, so the unchanged 1.0 below proves
    // that the block was left alone.
    auto* w = wide.addProbe ("p", "box", 0.0f);
    wide.prepare (48000.0, 64, 4);
    auto quad = constantBuffer (4, 64, 1.0f);
    wide.processChecked (quad);
    EXPECT_EQ (w->numFrames, 0);
    EXPECT_EQ (quad.getSample (3, 10), 1.0f);
}

TEST (FrameContainers, TheTwoChannelFramePadsMonoWithASilentChannel)
{
    ContainerRig rig ("frame2_block");
    auto* p = rig.addProbe ("p", "box", 1.0f, 0.25f);
    rig.prepare (48000.0, 32, 1);

    auto buffer = constantBuffer (1, 32, 0.5f);
    rig.processChecked (buffer);
    EXPECT_EQ (p->lastNumChannels, 2);
    EXPECT_EQ (p->numFrames, 32);
    // The probe adds 0.25 to the input of 0.5. The same buffer goes through a second time below,
    // so that pass starts from 0.75 and ends at 1.0.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 31), 0.75f);

    // The padding starts silent in every block, whatever the children wrote into it.
    rig.processChecked (buffer);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (p->maxFrameInput[1], 0.0f);

    // On four channels only the first two are processed.
    ContainerRig wide ("frame2_block");
    // With a gain of 0 the processed channels turn silent, which tells channel 1 (0.0) from the
    // untouched channel 2 (1.0).
    wide.addProbe ("p", "box", 0.0f);
    wide.prepare (48000.0, 32, 4);
    auto quad = constantBuffer (4, 32, 1.0f);
    wide.processChecked (quad);
    EXPECT_EQ (quad.getSample (1, 5), 0.0f);
    EXPECT_EQ (quad.getSample (2, 5), 1.0f);
}
