/*
 * Tests the containers that run children side by side: "split" feeds every child the same input
 * and sums the results, while "multi" gives each child its own range of channels. Probes with a
 * known gain and offset make it visible which child touched which sample. The same rules are
 * checked for blocks, single frames and events. Two tests look at memory addresses instead of
 * audio, because the position of the scratch area relative to the host's block affects speed.
 */
#include "ContainerTestRig.h"
#include "dsp_network/containers/ParallelContainers.h"
#include "dsp_network/containers/ScratchPlacement.h"

#include <gtest/gtest.h>

#include <vector>

using namespace scriptnode;
using namespace scriptnode::test;

TEST (SplitContainer, SumsTheOutputsOfTheChildrenThatAreNotBypassed)
{
    struct Case
    {
        bool bypassA, bypassB;
        float expected; // input 0.5, A multiplies by 1, B by 0.5 and adds 0.25
    };

    // A alone gives 0.5 x 1 = 0.5 and B alone gives 0.5 x 0.5 + 0.25 = 0.5, so both together give
    // 1.0. With both bypassed the input itself has to come through, not an empty sum of 0.
    const Case cases[] = { { false, false, 0.5f + 0.5f }, { true, false, 0.5f }, { false, true, 0.5f }, { true, true, 0.5f } };

    for (const auto& c : cases)
    {
        ContainerRig rig ("split");
        auto* a = rig.addProbe ("a", "box", 1.0f);
        auto* b = rig.addProbe ("b", "box", 0.5f, 0.25f);
        rig.prepare (48000.0, 256, 2);

        // The bypass is switched after prepare, so the container must choose the children to sum
        // at run time.
        a->getValueTree().setProperty (GraphIds::Bypassed, c.bypassA, nullptr);
        b->getValueTree().setProperty (GraphIds::Bypassed, c.bypassB, nullptr);

        auto buffer = constantBuffer (2, 256, 0.5f);
        rig.processChecked (buffer);

        EXPECT_FLOAT_EQ (buffer.getSample (0, 0), c.expected) << c.bypassA << c.bypassB;
        EXPECT_FLOAT_EQ (buffer.getSample (1, 255), c.expected) << c.bypassA << c.bypassB;

        // A bypassed first child leaves the second to work in place on the container's block.
        EXPECT_EQ (b->blockSizes.empty(), c.bypassB);
    }
}

TEST (SplitContainer, TwoUnitChildrenDoubleTheSignalAndABypassedSplitPassesIt)
{
    ContainerRig rig ("split");
    rig.addProbe ("a");
    rig.addProbe ("b");
    rig.prepare (48000.0, 64, 2);

    auto buffer = rampBuffer (2, 64);
    auto input = buffer;
    rig.processChecked (buffer);

    for (int i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (1, i), 2.0f * input.getSample (1, i)) << i;

    // With the container itself bypassed the input passes once, not once per child, and bit for
    // bit.
    rig.box()->getValueTree().setProperty (GraphIds::Bypassed, true, nullptr);
    buffer = input;
    rig.processChecked (buffer);
    EXPECT_EQ (buffer.getSample (0, 10), input.getSample (0, 10));
}

namespace
{
/** How far apart two addresses are in the bits below 4 KB, in floats, either way round (0 to 512). */
int pageDistance (const float* a, const float* b)
{
    // The % operator keeps the sign of its left side, hence the added 1024 and the second %. A
    // difference of -100 becomes 924, and the shorter way round on the next line makes it 100.
    const int d = ((ScratchPlacement::pageOffset (a) - ScratchPlacement::pageOffset (b)) % 1024 + 1024) % 1024;
    return juce::jmin (d, 1024 - d);
}
} // namespace

TEST (SplitContainer, KeepsTheChildrensBlockAwayFromTheHostsBlockInThePage)
{
    // A work area a few bytes from the host's block in the page bits makes every sum into the
    // block stall; wherever the host's block lies, the later children work a page quarter away.
    ContainerRig rig ("split");
    auto* a = rig.addProbe ("a");
    auto* b = rig.addProbe ("b");
    rig.prepare (48000.0, 256, 2);

    // The largest start is 1016 and a block takes 2 x 256 floats, so the last one ends at 1528,
    // well inside the store.
    std::vector<float> store (4096 + 512);

    // 1024 floats make up 4 KB, so steps of 8 floats carry the block through a full page in
    // strides of 32 bytes.
    for (int shift = 0; shift < 1024; shift += 8)
    {
        float* channels[2] = { store.data() + shift, store.data() + shift + 256 };

        // Both channels lie next to each other, so one loop over 512 samples through channels[0]
        // fills channel 1 as well.
        for (int i = 0; i < 512; ++i)
            channels[0][i] = 0.001f * (float) i;

        // This constructor refers to the given memory instead of copying it, which is what makes
        // the addresses seen by the probes meaningful.
        juce::AudioBuffer<float> block (channels, 2, 256);
        rig.processChecked (block);

        // The first child works in place on the host's block; only the later one is moved to a
        // scratch area.
        ASSERT_EQ (a->lastData, channels[0]) << shift;
        ASSERT_NE (b->lastData, nullptr);
        EXPECT_GE (pageDistance (a->lastData, b->lastData), 128) << shift;
        // Sample 100 of channel 1 is float 256 + 100 = 356 of the block, and two unit children
        // double it.
        EXPECT_FLOAT_EQ (channels[1][100], 2.0f * 0.001f * 356.0f) << shift;
    }
}

TEST (ScratchPlacement, AreasStayInTheSlackAtTheirDistanceBelowTheBlock)
{
    // The last distance is the largest that still works: with the tolerance of one line added it
    // reaches exactly 1024, so the distance measured below cannot wrap round to 0.
    const int distances[] = { 0, ScratchPlacement::firstArea, ScratchPlacement::secondArea, 1024 - ScratchPlacement::lineFloats };
    std::vector<float> buffer (2048), host (2048);

    for (const int below : distances)
    {
        // The strides 61 and 53 are odd, so the two pointers meet in many alignments that are not
        // multiples of a cache line.
        for (int bufferShift = 0; bufferShift < 1024; bufferShift += 61)
        {
            for (int blockShift = 0; blockShift < 1024; blockShift += 53)
            {
                float* base = buffer.data() + bufferShift;
                const float* block = host.data() + blockShift;
                const float* area = ScratchPlacement::placeBelow (base, block, below);

                // The area may move up from the base only within the slack, and only by whole
                // lines. A caller therefore has to allocate slackFloats more than it uses.
                ASSERT_GE (area, base);
                ASSERT_LT (area, base + ScratchPlacement::slackFloats);
                ASSERT_EQ ((area - base) % ScratchPlacement::lineFloats, 0);

                // How far the area lies below the block within the page, from 0 to 1023. Line
                // steps cannot hit each distance exactly, so the result may exceed the request by
                // less than one line.
                const int d = ((ScratchPlacement::pageOffset (block) - ScratchPlacement::pageOffset (area)) % 1024 + 1024) % 1024;
                EXPECT_GE (d, below) << below << " " << bufferShift << " " << blockShift;
                EXPECT_LT (d, below + ScratchPlacement::lineFloats) << below << " " << bufferShift << " " << blockShift;
            }
        }
    }
}

TEST (SplitContainer, LeavesTheBlockAloneBeforeItWasPreparedForBlocks)
{
    ContainerRig rig ("split");
    // This probe turns any input into 1.0, so an unchanged 0.4 proves that no child ran.
    rig.addProbe ("a", "box", 0.0f, 1.0f);

    float data[4] = { 0.1f, 0.2f, 0.3f, 0.4f };
    float* channels[1] = { data };
    ProcessDataDyn d (channels, 4, 1);
    rig.box()->process (d);
    EXPECT_EQ (data[3], 0.4f);
}

TEST (SplitContainer, FramesGoToEveryChildAndAreSummed)
{
    ContainerRig rig ("split");
    rig.addProbe ("a", "box", 1.0f, 0.25f);
    rig.addProbe ("b", "box", 0.5f);
    rig.prepare (48000.0, 64, 2);

    float frame[2] = { 0.5f, 0.5f };
    rig.box()->processFrame (frame, 2);
    // Child a gives 0.5 + 0.25 = 0.75 and child b gives 0.25. Each must start from the original
    // 0.5: if b worked on the output of a, the sum would differ.
    EXPECT_FLOAT_EQ (frame[0], 0.75f + 0.25f);

    float mono = 0.5f;
    rig.box()->processMonoFrame (&mono);
    EXPECT_FLOAT_EQ (mono, 1.0f);

    rig.box()->setBypassed (true);
    float bypassed[2] = { 0.5f, 0.5f };
    rig.box()->processStereoFrame (bypassed);
    EXPECT_EQ (bypassed[1], 0.5f);
}

TEST (ParallelContainers, SplitPassesOneEventAlongWhileMultiGivesEachChildItsOwnCopy)
{
    for (const juce::String type : { "split", "multi" })
    {
        ContainerRig rig (type);
        auto* a = rig.addProbe ("a");
        auto* b = rig.addProbe ("b");
        a->transpose = 12;
        rig.prepare (48000.0, 64, 2);

        mivo::MivoEvent e (mivo::MivoEvent::Type::NoteOn, 60, 100);
        rig.box()->handleMivoEvent (e);

        ASSERT_EQ (b->eventNotes.size(), 1u) << type;
        // Child a raises the note by 12. In a split b receives the same event object and sees 72;
        // in a multi b has its own copy and still sees 60.
        EXPECT_EQ (b->eventNotes[0], type == "split" ? 72 : 60) << type;
    }
}

TEST (MultiContainer, DividesTheChannelsAmongItsChildren)
{
    struct Case
    {
        int numChildren, numChannels;
        std::vector<std::pair<int, int>> ranges;
    };

    // The ranges are half open, and the share is the integer quotient: 4 channels for 3 children
    // give 1 each, and channel 3 is left over.
    const Case cases[] = { { 2, 4, { { 0, 2 }, { 2, 4 } } },
                           { 3, 4, { { 0, 1 }, { 1, 2 }, { 2, 3 } } },
                           { 1, 2, { { 0, 2 } } },
                           { 2, 2, { { 0, 1 }, { 1, 2 } } } };

    for (const auto& c : cases)
    {
        ContainerRig rig ("multi");

        for (int i = 0; i < c.numChildren; ++i)
            rig.addProbe ("p" + juce::String (i), "box", 1.0f, 0.1f * (float) (i + 1));

        rig.prepare (48000.0, 32, c.numChannels);
        ASSERT_TRUE (rig.network->getExceptionHandler().isEmpty()) << rig.errorText();

        auto* multi = static_cast<MultiChannelNode*> (rig.box());
        auto buffer = constantBuffer (c.numChannels, 32, 0.0f);
        rig.processChecked (buffer);

        // The input is silent and child i adds 0.1 x (i + 1), so each output value names the child
        // that wrote the channel; 0 means none did.
        std::vector<float> expected ((size_t) c.numChannels, 0.0f);

        for (int i = 0; i < c.numChildren; ++i)
        {
            EXPECT_EQ (multi->getChannelRange (i), c.ranges[(size_t) i]) << c.numChildren << " on " << c.numChannels;

            for (int ch = c.ranges[(size_t) i].first; ch < c.ranges[(size_t) i].second; ++ch)
                expected[(size_t) ch] = 0.1f * (float) (i + 1);
        }

        // Channels left over belong to no child and pass unchanged.
        for (int ch = 0; ch < c.numChannels; ++ch)
            EXPECT_FLOAT_EQ (buffer.getSample (ch, 31), expected[(size_t) ch]) << "channel " << ch;

        // Frames are divided the same way.
        std::vector<float> frame ((size_t) c.numChannels, 0.0f);
        multi->processFrame (frame.data(), c.numChannels);

        for (int ch = 0; ch < c.numChannels; ++ch)
            EXPECT_FLOAT_EQ (frame[(size_t) ch], expected[(size_t) ch]) << "frame channel " << ch;
    }
}

TEST (MultiContainer, MoreChildrenThanChannelsFailsWithKindNine)
{
    ContainerRig rig ("multi");
    rig.addProbe ("a");
    rig.addProbe ("b");
    rig.addProbe ("c");
    rig.prepare (48000.0, 32, 2);

    EXPECT_EQ (rig.errorText(), "box - **Number of child nodes (3) exceed channels (2).");

    // With four channels the same children fit, and the stored error is gone.
    rig.prepare (48000.0, 32, 4);
    // An error of this kind lasts until a prepare succeeds: the second call works out the shares
    // again and clears it.
    EXPECT_TRUE (rig.network->getExceptionHandler().isEmpty()) << rig.errorText();
}

TEST (MultiContainer, AtTheRootMoreChildrenThanChannelsIsTheRootsErrorToo)
{
    // The network's own root: its error stays in the network instead of leaving prepareToPlay.
    ContainerRig rig (node ("container.multi", "box", { mathNode ("mul", "a", 1.0), mathNode ("add", "b", 0.0) }));
    EXPECT_NO_THROW (rig.prepare (48000.0, 32, 1));
    EXPECT_EQ (rig.errorText(), "box - **Number of child nodes (2) exceed channels (1).");

    rig.prepare (48000.0, 32, 2);
    EXPECT_TRUE (rig.network->getExceptionHandler().isEmpty()) << rig.errorText();
}

TEST (MultiContainer, AddingAChildRedistributesTheChannelsAtOnce)
{
    ContainerRig rig ("multi");
    auto* a = rig.addProbe ("a");
    rig.prepare (48000.0, 32, 4);
    EXPECT_EQ (a->getPreparedSpecs().numChannels, 4);

    auto* b = rig.addProbe ("b");
    // Adding b prepares a again as well: its share falls from 4 channels to 2 with no prepare call
    // from the test.
    EXPECT_EQ (a->getPreparedSpecs().numChannels, 2);
    EXPECT_EQ (b->getPreparedSpecs().numChannels, 2);
}
