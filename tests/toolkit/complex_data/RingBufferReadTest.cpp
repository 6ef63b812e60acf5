/*
 * The tests write known samples, mostly ramps whose values double as sample numbers, into a
 * SimpleRingBuffer and check what read() copies out: oldest first, newest last. Writes advance a
 * write index and a count of new samples. read() returns that count and resets it, and the refresh
 * posted to the message thread resets it too. The last test holds writing and reading to the
 * real-time rule of no allocation and no blocking.
 */
#include "toolkit/complex_data/SimpleRingBuffer.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace mivo
{
namespace
{
/** Takes any dimensions, for the shapes the base object corrects away. */
struct AnyDimensions : public SimpleRingBuffer::PropertyObject
{
    // Leaves the value as it is and accepts it, so a length of 9 reaches the ring, while 40
    // channels are still cut to maxChannels.
    bool validateInt(const juce::Identifier&, int&) const override { return true; }
};

// Every channel gets the same whole numbers. Floats hold them exactly at these sizes, so the tests
// can compare with ==.
juce::AudioSampleBuffer ramp(int numChannels, int from, int num)
{
    juce::AudioSampleBuffer b(numChannels, num);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < num; ++i)
            b.setSample(c, i, (float) (from + i));
    return b;
}
} // namespace

TEST(RingBufferRead, AReadIsChronologicalAndCountsWhatWasWrittenSince)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->resizeBuffer(1, 4096);
    rb->write(ramp(1, 0, 4096), 0, 4096);
    // The first write filled the ring and brought the index back to 0, so these four samples
    // replace slots 0 to 3 and sample 4 becomes the oldest.
    rb->write(ramp(1, 4096, 4), 0, 4);

    juce::AudioSampleBuffer d(1, 4096);
    // The count is not capped at the ring's length: 4096 + 4.
    EXPECT_EQ(rb->read(d), 4100);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(d.getSample(0, i), (float) (4 + i)) << i;

    // Cleared so that the old content cannot pass for a second copy.
    d.clear();
    EXPECT_EQ(rb->read(d), 0);
    EXPECT_EQ(d.getSample(0, 4095), 4099.0f) << "the same data again";
}

TEST(RingBufferRead, NonFiniteAndDenormalSamplesReadAsZero)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->resizeBuffer(1, 4096);
    juce::AudioSampleBuffer src(1, 4);
    src.setSample(0, 0, std::numeric_limits<float>::quiet_NaN());
    src.setSample(0, 1, std::numeric_limits<float>::infinity());
    src.setSample(0, 2, 1e-40f);
    src.setSample(0, 3, 0.5f);
    rb->write(src, 0, 4);

    juce::AudioSampleBuffer d(1, 4096);
    rb->read(d);
    // Four samples in a ring of 4096 are the newest, so they come out in the last four places,
    // 4092 to 4095.
    EXPECT_EQ(d.getSample(0, 4092), 0.0f);
    EXPECT_EQ(d.getSample(0, 4093), 0.0f);
    EXPECT_EQ(d.getSample(0, 4094), 0.0f);
    EXPECT_EQ(d.getSample(0, 4095), 0.5f);
}

TEST(RingBufferRead, AWriteLongerThanTheRingKeepsTheNewestSamplesInOrder)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->resizeBuffer(1, 4096);
    // 4106 - 4096 = 10 samples do not fit, so the oldest one kept is number 10.
    rb->write(ramp(1, 0, 4106), 0, 4106);
    EXPECT_EQ(rb->getWriteIndex(), 10) << "(old index + samples) modulo the length";
    EXPECT_EQ(rb->getNumAvailable(), 4106);

    juce::AudioSampleBuffer d(1, 4096);
    rb->read(d);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(d.getSample(0, i), (float) (10 + i)) << i;
}

TEST(RingBufferRead, ASingleValueAfterAWriteThatEndedAtTheEndWrapsFirst)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->resizeBuffer(1, 4096);
    rb->write(ramp(1, 1, 4096), 0, 4096);
    rb->writeValue(-1.0f, 1);
    EXPECT_EQ(rb->getWriteIndex(), 1);
    EXPECT_EQ(rb->getWriteBuffer().getSample(0, 0), -1.0f);
    EXPECT_EQ(rb->getWriteBuffer().getSample(0, 4095), 4096.0f);
}

TEST(RingBufferRead, ReadsCopyOnlyWhatBothBuffersHaveAndRingsHoldAtMostSixteenChannels)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->setPropertyObject(new AnyDimensions());
    rb->resizeBuffer(40, 4096);
    EXPECT_EQ(rb->getWriteBuffer().getNumChannels(), SimpleRingBuffer::maxChannels);

    rb->resizeBuffer(1, 4096);
    rb->write(ramp(1, 0, 4096), 0, 4096);

    // More channels and fewer samples than the ring: the newest samples of channel 0 only.
    juce::AudioSampleBuffer d(3, 100);
    d.clear();
    d.setSample(1, 0, 7.0f);
    rb->read(d);
    // The last 100 of 4096 samples start at 4096 - 100 = 3996.
    EXPECT_EQ(d.getSample(0, 0), 3996.0f);
    EXPECT_EQ(d.getSample(0, 99), 4095.0f);
    EXPECT_EQ(d.getSample(1, 0), 7.0f);

    // A short ring (a parameter snapshot) is copied as it lies.
    rb->resizeBuffer(1, 9);
    // The index ends at 12 modulo 9 = 3, so a chronological read would start at slot 3 and differ
    // from the raw buffer compared below.
    rb->write(ramp(1, 0, 12), 0, 12);
    juce::AudioSampleBuffer s(1, 9);
    rb->read(s);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s.getSample(0, i), rb->getWriteBuffer().getSample(0, i)) << i;
}

TEST(RingBufferRead, ThePostedUpdateRefreshesTheReadBufferOnTheMessageThread)
{
    // Declared before the ring so that it is destroyed after it.
    PooledUIUpdater updater;
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->setUpdater(&updater);
    rb->resizeBuffer(1, 4096);
    rb->write(ramp(1, 1, 4096), 0, 4096);

    ASSERT_TRUE(test::pumpUntil([&] { return rb->getReadBuffer().getSample(0, 4095) == 4096.0f; }));
    EXPECT_EQ(rb->getReadBuffer().getSample(0, 0), 1.0f);
    // The refresh counts as a read, so nothing is left as new.
    EXPECT_EQ(rb->getNumAvailable(), 0);
}

TEST(RingBufferRead, WritesAndReadsNeitherAllocateNorBlock)
{
    if (! test::RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the real-time guard is not built into sanitizer builds";

    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->resizeBuffer(2, 4096);
    // Source and destination are allocated before the guard exists, so only the ring's own work is
    // watched.
    auto src = ramp(2, 0, 512);
    juce::AudioSampleBuffer d(2, 4096);

    test::RealtimeGuard guard;
    for (int i = 0; i < 20; ++i)
        rb->write(src, 0, 512);
    rb->writeValue(0.25f, 1);
    // Kept in a variable so that the guard's report is taken before the count is checked.
    const auto n = rb->read(d);
    EXPECT_EQ(guard.report(), test::RealtimeReport {});
    EXPECT_EQ(n, 20 * 512 + 1);
}
} // namespace mivo
