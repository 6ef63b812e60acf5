#include <gtest/gtest.h>

#include "modules/synths/TestSynthFixtures.h"

#include <atomic>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A generator with a modulator in each of its chains that take one, as a restored tree holds them. */
ProbeSynth* makeModulatedSynth(MainController& mc, int index)
{
    const auto id = juce::String(index);
    auto* s = new ProbeSynth(&mc, "Probe" + id, 4);
    s->getGainChain()->getHandler()->add(new VelocityMod(&mc, "Velocity" + id, 4, Modulation::GainMode), nullptr);
    s->getGainChain()->getHandler()->add(new LinearEnvelope(&mc, "Envelope" + id, 4, Modulation::GainMode, 4, 4), nullptr);
    s->getPitchChain()->getHandler()->add(new SteppedLfo(&mc, "Lfo" + id, Modulation::PitchMode), nullptr);
    return s;
}
} // namespace

// A restore takes the old generators out of the playing root (under the audio lock, once each); deleting them
// afterwards, modulator chain by modulator chain, must never wait for a block that holds the audio lock.
TEST(ReplacedTree, ItsDeletionNeverWaitsForTheBlockHoldingTheAudioLock)
{
    constexpr int numSynths = 64;
    RootController mc;
    mc.root.setIsOnAir(true);

    for (int i = 0; i < numSynths; ++i)
        mc.root.getHandler()->add(makeModulatedSynth(mc, i), nullptr);

    mc.root.prepareToPlay(48000.0, 512);
    ASSERT_EQ(mc.root.getHandler()->getNumProcessors(), numSynths);

    juce::Array<Processor*> replaced;

    while (mc.root.getHandler()->getNumProcessors() > 0)
    {
        auto* p = mc.root.getHandler()->getProcessor(0);
        mc.root.getHandler()->remove(p, false);
        replaced.add(p);
    }

    for (auto* p : replaced)
        EXPECT_FALSE(p->isOnAir()) << p->getId() << " is out of the audio thread's reach";

    // The audio thread in the middle of a block.
    std::atomic<bool> blockStarted { false }, deleted { false }, endBlock { false };

    std::thread audio([&] {
        const juce::ScopedLock sl(mc.getLock());
        blockStarted.store(true);

        for (int i = 0; i < 10000 && ! endBlock.load(); ++i)
            juce::Thread::sleep(1);
    });

    while (! blockStarted.load())
        juce::Thread::yield();

    std::thread deleter([&] {
        for (auto* p : replaced)
            delete p;

        deleted.store(true);
    });

    for (int i = 0; i < 5000 && ! deleted.load(); ++i)
        juce::Thread::sleep(1);

    const bool deletedDuringTheBlock = deleted.load();
    endBlock.store(true);
    audio.join();
    deleter.join();

    EXPECT_TRUE(deletedDuringTheBlock) << "the deletion waited for the block's audio lock";
    EXPECT_EQ(mc.getKillStateHandler().getNumRefusedLocks(), 0);

    // The root still renders and takes new generators under its lock.
    mc.root.getHandler()->add(makeModulatedSynth(mc, numSynths), nullptr);
    EXPECT_TRUE(mc.root.getHandler()->getProcessor(0)->isOnAir());
    EXPECT_GT(renderRoot(mc.root, { noteOn(60, 127, 0, 1) }).getMagnitude(0, 0, 64), 0.0f);
}
