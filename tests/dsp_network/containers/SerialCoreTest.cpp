/*
 * Checks serial containers sample by sample: where a MIDI chain cuts its block, the exact gains of
 * a soft bypass fade, and whether frame calls give the same result as block calls. Most
 * comparisons are exact, so the expected values repeat the containers' float arithmetic in the
 * same order. The frame tests hold a real-time guard around the calls and expect an empty report
 * at the end.
 */
#include "ContainerTestRig.h"
#include "dsp_network/containers/SerialContainers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

TEST (MidiChainCore, SplitsTheBlockAtEachEventAndSkipsIgnoredOnes)
{
    ContainerRig rig ("midichain");
    auto* p = rig.addProbe ("p");
    rig.prepare (48000.0, 512, 2);

    mivo::MivoEvent events[4];
    // Two events share time 100, to show that no empty block is processed between them.
    const int times[4] = { 0, 100, 100, 300 };

    for (int i = 0; i < 4; ++i)
    {
        events[i] = mivo::MivoEvent (mivo::MivoEvent::Type::NoteOn, 60 + i, 100);
        events[i].setTimestamp (times[i]);
    }

    // The flag must be set before processing. The event at 300 would otherwise appear in the trace
    // and cut the remaining 412 samples in two.
    events[3].ignoreEvent (true);

    auto buffer = constantBuffer (2, 512, 0.5f);
    rig.processChecked (buffer, events, 4);

    const int e = ProbeNode::eventMark;
    // Positive entries are block lengths, and events are stored as the mark minus the note. The
    // trace reads: note 60 at 0, 100 samples, notes 61 and 62 together, then 512 - 100 = 412
    // samples.
    EXPECT_EQ (p->trace, (std::vector<int> { e - 60, 100, e - 61, e - 62, 412 }));
}

TEST (SoftBypassCore, TheCrossfadeOfALargeBlockIsExactAndUsesNoStack)
{
    // 8192 samples on 16 channels: the faded copy lives in prepared storage, not on the stack.
    constexpr int numSamples = 8192, numChannels = 16;

    ContainerRig rig ("soft_bypass");
    rig.addProbe ("p", "box", 0.0f);
    rig.prepare (44100.0, numSamples, numChannels);

    auto* soft = static_cast<SoftBypassNode*> (rig.box());
    // 882 samples are 20 ms at 44100 Hz, and the expected ramp below depends on this length.
    ASSERT_EQ (soft->getRampLength(), 882);

    // Switching after prepare starts the fade; the block that follows contains all of it, then
    // 7310 samples of plain input.
    rig.box()->setBypassed (true);

    auto buffer = rampBuffer (numChannels, numSamples);
    auto input = buffer;
    rig.processChecked (buffer);

    // The same ramp in float: the gain before each step, the children's output silent.
    float current = 1.0f;
    // The reciprocal is rounded first and then multiplied. Dividing -1 by 882 directly could round
    // differently and break the exact comparison.
    const float step = (0.0f - 1.0f) * (1.0f / 882.0f);
    int left = 882;

    for (int i = 0; i < numSamples; ++i)
    {
        // Adding 882 rounded steps can drift slightly past an end of the range, so the gain is
        // limited before use.
        const float g = juce::jlimit (0.0f, 1.0f, current);

        if (left > 0)
        {
            current += step;

            // The last step lands on exactly 0 instead of the accumulated sum, so from sample 882
            // on the input passes without a residue.
            if (--left == 0)
                current = 0.0f;
        }

        // Steps of 5 visit channels 0, 5, 10 and 15, which include the first and the last.
        for (int c = 0; c < numChannels; c += 5)
            ASSERT_EQ (buffer.getSample (c, i), (1.0f - g) * input.getSample (c, i) + g * 0.0f) << c << " " << i;
    }

    // Settled bypassed: the input passes.
    buffer = input;
    rig.processChecked (buffer);
    EXPECT_EQ (buffer.getSample (15, 100), input.getSample (15, 100));
}

// Stereo frames pass from child to child by value: wrapped nodes directly (a bypassed one is
// skipped), other nodes through their own frame call; the result is the block result.
TEST (ChainFrames, StereoFramesGiveTheBlockResultWithBypassedAndNestedChildren)
{
    // The factor 7.0 on "skipped" is there to be noticed: if the bypass were ignored, each sample
    // would be far off.
    ContainerRig rig (node ("container.chain", "net",
                            { node ("container.chain", "box",
                                    { mathNode ("mul", "m1", 0.5), mathNode ("add", "a1", 0.25), mathNode ("mul", "skipped", 7.0),
                                      node ("container.chain", "inner", { mathNode ("mul", "m2", 3.0) }) }) }));
    auto* probe = rig.addProbe ("p", "inner", 1.0f, -0.125f);
    rig.network->getNodeWithId ("skipped")->getValueTree().setProperty (GraphIds::Bypassed, true, nullptr);
    rig.prepare (48000.0, 64, 2);

    auto block = rampBuffer (2, 64);
    auto input = block;
    rig.processChecked (block);

    auto* chain = rig.box();
    // Created after prepare and the block run, so the report covers only the frame calls and the
    // checks between them.
    mivo::test::RealtimeGuard guard;

    for (int i = 0; i < 64; ++i)
    {
        float frame[2] = { input.getSample (0, i), input.getSample (1, i) };
        chain->processFrame (frame, 2);
        ASSERT_EQ (frame[0], block.getSample (0, i)) << i;
        ASSERT_EQ (frame[1], block.getSample (1, i)) << i;
        // For an input of 0.5 this gives (0.25 + 0.25) x 3 - 0.125 = 1.375. The check is
        // independent of the block result, which could share an error with the frame path.
        ASSERT_EQ (frame[0], (input.getSample (0, i) * 0.5f + 0.25f) * 3.0f - 0.125f) << i;
    }

    EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    EXPECT_EQ (probe->numFrames, 64);
}

// Plain arithmetic children run inline in a stereo frame walk: they read their current value,
// follow bypass changes made between frames, and give what their own frame call gives (a
// polyphonic network calls them instead).
TEST (ChainFrames, InlineArithmeticFollowsValueAndBypassChanges)
{
    for (bool poly : { false, true })
    {
        SCOPED_TRACE (poly ? "polyphonic" : "one voice");
        ContainerRig rig (node ("container.chain", "net",
                                { node ("container.chain", "box",
                                        { mathNode ("mul", "m1", 0.5), mathNode ("sub", "s1", 0.25), mathNode ("add", "a1", 0.125),
                                          node ("container.chain", "inner", { mathNode ("mul", "m2", 0.75) }) }) }),
                          poly);
        auto* probe = rig.addProbe ("p", "box", 2.0f, -0.0625f);
        rig.prepare (48000.0, 64, 2);

        auto* chain = rig.box();
        auto* m1 = rig.network->getNodeWithId ("m1");
        auto* s1 = rig.network->getNodeWithId ("s1");
        auto* m2 = rig.network->getNodeWithId ("m2");
        mivo::test::RealtimeGuard guard;

        // Three stretches of 20 frames: the initial state, then m1 bypassed with a new subtrahend,
        // then m1 active again with m2 bypassed.
        for (int i = 0; i < 60; ++i)
        {
            if (i == 20)
            {
                // These changes happen while the guard is active, so they have to meet the same
                // real-time rules as the processing itself.
                s1->getParameterFromIndex (0)->setValueAsync (0.375);
                m1->setBypassed (true);
            }

            if (i == 40)
            {
                m1->setBypassed (false);
                m2->setBypassed (true);
            }

            // The right channel is the negated left one, so swapped channels or one copied to both
            // would fail.
            const float x = (float) i / 64.0f - 0.5f, y = -x;
            // A bypassed multiplier counts as 1. The subtrahend 0.375 stays until the end, as only
            // the bypass flags are switched back.
            const float mul1 = i >= 20 && i < 40 ? 1.0f : 0.5f, sub1 = i < 20 ? 0.25f : 0.375f, mul2 = i >= 40 ? 1.0f : 0.75f;
            // For i = 0 the left input is -0.5: -0.25 - 0.25 + 0.125 = -0.375, times 0.75 is
            // -0.28125, and the probe makes it -0.625.
            auto expected = [&] (float s) { return ((s * mul1 - sub1 + 0.125f) * mul2) * 2.0f - 0.0625f; };

            float frame[2] = { x, y };
            chain->processFrame (frame, 2);
            ASSERT_EQ (frame[0], expected (x)) << i;
            ASSERT_EQ (frame[1], expected (y)) << i;
        }

        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
        EXPECT_EQ (probe->numFrames, 60);
    }
}
