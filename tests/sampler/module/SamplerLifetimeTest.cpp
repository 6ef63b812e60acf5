#include "SamplerTestRig.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A loading-thread job that takes an engine lock, as a deferred call does: it starts once the test holds the
    lock and waits a bounded time for it, so that a destructor which waits for the pool fails the test rather
    than hanging it. */
struct EngineLockTakingJob : public SampleThreadPool::Job
{
    explicit EngineLockTakingJob (juce::CriticalSection& l) : SampleThreadPool::Job ("Engine lock taker"), lock (l) {}
    ~EngineLockTakingJob() override { detachFromQueue(); }

    int runJob() override
    {
        started.signal();
        const auto end = juce::Time::getMillisecondCounter() + 3000;

        while (! lock.tryEnter())
        {
            if (juce::Time::getMillisecondCounter() > end)
            {
                finished.signal();
                return jobHasFinished;
            }

            juce::Thread::sleep (1);
        }

        gotLock = true;
        lock.exit();
        finished.signal();
        return jobHasFinished;
    }

    juce::CriticalSection& lock;
    juce::WaitableEvent started, finished;
    std::atomic<bool> gotLock { false };
};

/** A sampler voice that checks, when it is deleted, whether another thread could take its sampler's lock. */
struct SynthLockProbeVoice : public ModulatorSamplerVoice
{
    SynthLockProbeVoice (ModulatorSampler* s, std::atomic<int>& free) : ModulatorSamplerVoice (s), owner (*s), lockWasFree (free) {}

    ~SynthLockProbeVoice() override
    {
        std::thread other ([this] {
            if (owner.getSynthLock().tryEnter())
            {
                lockWasFree = 1;
                owner.getSynthLock().exit();
            }
            else
                lockWasFree = 0;
        });

        other.join();
    }

    ModulatorSampler& owner;
    std::atomic<int>& lockWasFree;
};
} // namespace

TEST (SamplerLifetime, ASamplerDestroyedUnderAnEngineLockWaitsForNoOtherLoadingJob)
{
    // Plain voices own stream loaders; lazily loading voices also own play-from-purge jobs.
    for (const bool lazy : { false, true })
    {
        SCOPED_TRACE (lazy ? "lazy loading" : "plain voices");
        SamplerTestController mc;
        auto* pool = mc.getSampleManager().getGlobalSampleThreadPool();
        ASSERT_NE (pool, nullptr);

        auto sampler = std::make_unique<ModulatorSampler> (&mc, "Doomed", 8);
        sampler->createVoicesNow();

        if (lazy)
            sampler->setAttribute (ModulatorSampler::Purged, 2.0f, juce::dontSendNotification);

        ASSERT_EQ (sampler->getNumVoices(), 8);
        ASSERT_EQ (sampler->getSamplerVoice (0)->hasPurgeJob(), lazy);

        EngineLockTakingJob job (mc.getLock());

        {
            // The destroying thread holds the audio lock, which the running job waits for.
            const juce::ScopedLock sl (mc.getLock());
            pool->addJob (&job);
            ASSERT_TRUE (job.started.wait (5000));
            sampler.reset();
        }

        ASSERT_TRUE (job.finished.wait (10000));
        EXPECT_TRUE (job.gotLock.load()) << "the destructor waited for the pool while the job waited for its lock";
    }
}

TEST (SamplerLifetime, VoicesAreDeletedOutsideTheSynthLock)
{
    SamplerTestController mc;
    auto sampler = std::make_unique<ModulatorSampler> (&mc, "Sampler", 2);
    sampler->createVoicesNow();
    std::atomic<int> lockWasFree { -1 };

    // Rebuilding the voices (the engine does not run: at once) deletes the probe with the others.
    sampler->addVoice (new SynthLockProbeVoice (sampler.get(), lockWasFree));
    sampler->setVoiceAmount (4);
    EXPECT_EQ (sampler->getNumVoices(), 4);
    EXPECT_EQ (lockWasFree.load(), 1);

    // So does the sampler's destruction.
    lockWasFree = -1;
    sampler->addVoice (new SynthLockProbeVoice (sampler.get(), lockWasFree));
    sampler.reset();
    EXPECT_EQ (lockWasFree.load(), 1);
}

TEST (SamplerLifetime, TheLoadingThreadStartsWithTheFirstVoiceThatMayStream)
{
    SamplerTestController mc;
    auto* pool = mc.getSampleManager().getGlobalSampleThreadPool();
    ASSERT_NE (pool, nullptr);

    auto sampler = std::make_unique<ModulatorSampler> (&mc, "Idle", 8);
    sampler->createVoicesNow();
    ASSERT_EQ (sampler->getNumVoices(), 8);
    EXPECT_FALSE (pool->hasStartedThread()) << "voices without stream buffers give the thread no work";

    // Stream buffers bring the voice its producer: its refills may come from the audio thread next.
    sampler->getSamplerVoice (0)->allocateStreamBuffers();
    EXPECT_TRUE (pool->hasStartedThread());
    EXPECT_TRUE (pool->isThreadRunning());
}
