/*
 * Runs container changes against a live audio thread and checks when they take effect. In the
 * stress tests AudioThread keeps processing blocks while the test thread changes properties and
 * child nodes, using waitForBlocks to interleave the two. The other checks call a setter from a
 * short-lived thread, join it, and expect the old state to hold until the message loop is pumped.
 * Block sizes and process types read afterwards show which state the nodes were prepared for.
 */
#include "ContainerTestRig.h"
#include "common/TestHelpers.h"
#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/containers/OversampleContainers.h"
#include "dsp_network/containers/SerialContainers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** Processes blocks on its own thread until stopped, checking that every sample stays finite. */
struct AudioThread
{
    // Processing starts during construction, so the network must already be prepared. The buffer
    // is refilled for each block because it is processed in place; otherwise gains would pile up
    // from block to block.
    AudioThread (DspNetwork& n, int numChannels, int blockSize)
        : thread ([this, &n, numChannels, blockSize]
          {
              juce::AudioBuffer<float> b (numChannels, blockSize);

              while (! stop.load())
              {
                  for (int c = 0; c < numChannels; ++c)
                      for (int i = 0; i < blockSize; ++i)
                          b.setSample (c, i, 0.25f * std::sin (0.01f * (float) i));

                  n.process (b);

                  for (int c = 0; c < numChannels; ++c)
                      for (int i = 0; i < blockSize; ++i)
                          if (! std::isfinite (b.getSample (c, i)) || std::abs (b.getSample (c, i)) > 100.0f)
                              bad.store (true);

                  // Counted after the samples were checked, so a waiting thread that sees the new
                  // count also sees a failure found in that block.
                  ++blocks;
              }
          })
    {
    }

    // The join keeps the thread from using the network after this object's scope ends, so the
    // object must be destroyed before the rig.
    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    // A block already running at the call counts towards n. Waiting for 2 therefore guarantees one
    // block that started after the call; waiting for 1 does not.
    void waitForBlocks (int n)
    {
        const int target = blocks.load() + n;

        while (blocks.load() < target)
            std::this_thread::yield();
    }

    std::atomic<bool> stop { false }, bad { false };
    std::atomic<int> blocks { 0 };
    // Must stay the last member: members are initialised in declaration order, and the thread
    // reads the flags and the counter as soon as it starts.
    std::thread thread;
};
} // namespace

TEST (ContainerThreading, BypassAndFactorChangesRePrepareSafelyWhileAudioRuns)
{
    ContainerRig rig (node ("container.chain", "net", { node ("container.oversample", "box", { mathNode ("mul", "g", 0.5) }),
                                                         node ("container.fix32_block", "fix", { mathNode ("mul", "g2", 1.0) }),
                                                         node ("container.split", "split", { mathNode ("mul", "s1", 0.5), mathNode ("mul", "s2", 0.5) }) }));
    rig.prepare (48000.0, 256, 2);
    ASSERT_TRUE (rig.network->getExceptionHandler().isEmpty()) << rig.errorText();

    auto factor = rig.box()->getParameterFromIndex (0)->getTreeWithValue();
    auto* fix = rig.network->getNodeWithId ("fix");
    auto* g = rig.network->getNodeWithId ("g");

    {
        AudioThread audio (*rig.network, 2, 256);

        for (int i = 0; i < 60; ++i)
        {
            // The cycles of 5, 3 and 2 steps share no factor, so 60 rounds go through all 30
            // combinations of factor and bypass states twice.
            factor.setProperty (GraphIds::Value, i % 5, nullptr);
            rig.box()->getValueTree().setProperty (GraphIds::Bypassed, i % 3 == 0, nullptr);
            fix->getValueTree().setProperty (GraphIds::Bypassed, i % 2 == 0, nullptr);

            // A structural change of the split while the audio thread walks it.
            auto extra = mathNode ("mul", "extra" + juce::String (i), 0.5);
            // The node is created from the tree before that tree joins the split, and the id is
            // different in each round.
            rig.network->createFromValueTree (false, extra, true);
            auto splitNodes = rig.container ("split")->getNodeTree();
            splitNodes.addChild (extra, -1, nullptr);
            audio.waitForBlocks (1);
            splitNodes.removeChild (extra, nullptr);
        }

        audio.waitForBlocks (2);
        EXPECT_FALSE (audio.bad.load());
    }

    // After the last change the children are prepared for the state the container is in.
    const int expectedFactor = rig.box()->isBypassed() ? 1 : 16;
    // The last round is i = 59: 59 % 5 = 4 selects 16x and 59 % 3 = 2 leaves the box active, so
    // 256 * 16 = 4096 is expected.
    EXPECT_EQ (g->getPreparedSpecs().blockSize, 256 * expectedFactor);
}

TEST (ContainerThreading, ABypassChangeInsideProcessingWaitsForTheMessageThread)
{
    ContainerRig rig ("oversample4x");
    auto* p = rig.addProbe ("p");
    rig.prepare (44100.0, 512, 2);
    ASSERT_EQ (p->getPreparedSpecs().blockSize, 2048);

    // Another thread (as the audio thread would, through a connection) bypasses the container.
    std::thread other ([&rig] { rig.box()->setBypassed (true); });
    // Joining before the message loop is pumped makes the next checks deterministic: the call has
    // returned, but the deferred work has not run.
    other.join();

    // Nothing was re-prepared on that thread, and processing goes on with the prepared state.
    EXPECT_EQ (p->getPreparedSpecs().blockSize, 2048);
    auto buffer = constantBuffer (2, 512, 0.5f);
    rig.processChecked (buffer);
    EXPECT_EQ (p->blockSizes, std::vector<int> { 2048 });

    // The message thread re-prepares it for the bypassed state.
    EXPECT_TRUE (mivo::test::pumpUntil ([p] { return p->getPreparedSpecs().blockSize == 512; }));

    // Clearing keeps the reserved capacity, which the probe needs because it records only while
    // there is room.
    p->blockSizes.clear();
    rig.processChecked (buffer);
    EXPECT_EQ (p->blockSizes, std::vector<int> { 512 });
}

TEST (ContainerThreading, CloneModesAndCountsChangeWhileAudioRuns)
{
    auto box = node ("container.clone", "box");
    juce::ValueTree nodes (GraphIds::Nodes);

    // Four gains of 0.25 add up to 1, so even summed clones stay far below the limit of 100.
    for (int i = 1; i <= 4; ++i)
        nodes.addChild (node ("container.chain", "c" + juce::String (i), { mathNode ("mul", "g" + juce::String (i), 0.25) }), -1, nullptr);

    box.addChild (nodes, -1, nullptr);
    ContainerRig rig (node ("container.chain", "net", { box }));
    rig.prepare (48000.0, 128, 2);

    auto split = rig.box()->getParameterFromName ("SplitSignal")->getTreeWithValue();
    auto count = rig.box()->getParameterFromName ("NumClones")->getTreeWithValue();

    {
        AudioThread audio (*rig.network, 2, 128);

        for (int i = 0; i < 60; ++i)
        {
            split.setProperty (GraphIds::Value, i % 3, nullptr);
            // Three modes against counts of 1 to 4 give 12 combinations, each reached five times
            // in 60 rounds.
            count.setProperty (GraphIds::Value, 1 + i % 4, nullptr);

            if (i % 10 == 0)
                rig.prepare (48000.0, i % 20 == 0 ? 256 : 128, 2); // never below the blocks that come

            audio.waitForBlocks (1);
        }

        EXPECT_FALSE (audio.bad.load());
    }

    // From the audio thread a mode change waits for the message thread.
    auto* clone = static_cast<CloneNode*> (rig.box());
    // Set from the test's own thread, this applies at once and gives the deferred change a known
    // mode to start from.
    split.setProperty (GraphIds::Value, CloneNode::Serial, nullptr);
    std::thread other ([clone] { clone->setSplitSignal (CloneNode::Copy); });
    other.join();
    EXPECT_EQ (clone->getProcessType(), CloneNode::Serial);
    EXPECT_TRUE (mivo::test::pumpUntil ([clone] { return clone->getProcessType() == CloneNode::Copy; }));
    // The last prepare in the loop, at i = 50, used 128 samples, so two channels need 256.
    EXPECT_EQ (clone->getBufferSizes().second, 128 * 2);
}
