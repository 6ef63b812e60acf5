/*
 * Exercises a delay line of fixed capacity whose delay can change while audio runs. Several tests
 * feed a ramp in which a sample's value is its own number, so the output names the read position:
 * input n at delay d gives n - d. A change of delay is crossfaded over 1024 samples by default, so
 * a test that needs a steady delay sets the fade to zero first or lets settle() run the fade out.
 * The block forms are held against sample-by-sample processing or a plain ring buffer and must
 * give exactly the same floats.
 */
#include "toolkit/dsp/SampleDelayLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace mivo;

namespace
{
/** Index of the one non-zero output after an impulse, or -1. */
template <class Line>
int impulseDelay(Line& line, int length)
{
    int found = -1;

    for (int i = 0; i < length; ++i)
    {
        // The input is stored before the output is read, so at delay 0 the impulse returns from
        // the same call and the result is index 0.
        const float y = line.getDelayedValue(i == 0 ? 1.0f : 0.0f);

        if (y != 0.0f)
        {
            // A second echo would mean that two read positions are still being blended.
            EXPECT_EQ(found, -1) << "more than one non-zero output";
            EXPECT_FLOAT_EQ(y, 1.0f);
            found = i;
        }
    }

    return found;
}

/** Feeds silence until a running crossfade has surely finished. */
template <class Line>
void settle(Line& line)
{
    // The count covers the default fade of 1024 samples and also overwrites the whole ring with
    // zeros, so nothing old can sound later.
    for (int i = 0; i < Line::capacity + 2048; ++i)
        line.getDelayedValue(0.0f);
}
} // namespace

TEST(SampleDelayLine, ImpulseComesOutAtTheExactDelay)
{
    for (int delay : { 0, 1, 2, 441, 1000, 4095 })
        for (int fade : { 0, 1024 })
        {
            auto line = std::make_unique<SampleDelayLine<>>();
            line->setFadeTimeSamples(fade);
            line->setDelayTimeSamples(delay);
            settle(*line);
            // 4200 samples outlast the longest delay, 4095, so the echo has time to appear.
            EXPECT_EQ(impulseDelay(*line, 4200), delay) << "fade " << fade;
            EXPECT_EQ(line->getCurrentDelay(), delay);
        }
}

TEST(SampleDelayLine, ALongLineOnFreshPagesStartsSilentAndKeepsItsSamplesWhenPrepared)
{
    constexpr int capacity = 65536;
    auto line = std::make_unique<SampleDelayLine<capacity>>();
    line->setFadeTimeSamples(0);

    // Silence out of every sample before anything was written.
    for (int i = 0; i < capacity; ++i)
        ASSERT_EQ(line->getDelayedValue(0.0f), 0.0f) << i;

    line->setDelayTimeSamples(capacity - 1);
    std::vector<float> ramp(3000);

    // The ramp starts at 1 because a first value of 0 could not be told from silence.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) (i + 1);

    // The block is processed in place, so ramp now holds output; below only its size is used.
    line->processBlock(ramp.data(), (int) ramp.size());

    // Preparing again midway changes nothing that was written.
    line->prepareStorage();

    int n = 0;
    std::vector<float> block(4096);

    for (int done = (int) ramp.size(); done < capacity - 1 + 3000; done += (int) block.size())
    {
        std::fill(block.begin(), block.end(), 0.0f);
        line->processBlock(block.data(), (int) block.size());

        for (size_t i = 0; i < block.size(); ++i)
        {
            // Output sample done + i carries the input from 65535 samples earlier. The first block
            // starts at 3000 - 65535 = -62535, before any input, and must be silent; index 0 must
            // bring the ramp's first value, 1.
            const int index = done + (int) i - (capacity - 1);

            if (index >= 0 && index < (int) ramp.size())
            {
                ASSERT_EQ(block[i], (float) (index + 1)) << index;
                ++n;
            }
            else
                ASSERT_EQ(block[i], 0.0f) << index;
        }
    }

    // The count proves that the whole ramp came out, since the loop would also pass if it ended
    // too early.
    EXPECT_EQ(n, 3000);
}

TEST(SampleDelayLine, SecondsAreTruncatedToWholeSamplesAndLimited)
{
    struct Case
    {
        double sampleRate, seconds;
        int expected;
    };

    // The product is cut, not rounded: 48000 * 0.0100208 = 480.9984 gives 480, and 0.9936 gives 0.
    // Negative times and NaN become 0, and anything too long becomes 4095, one less than the
    // capacity.
    const Case cases[] = {
        { 44100.0, 0.01, 441 },        { 44100.0, 1.0, 4095 },    { 48000.0, 0.0100208, 480 },
        { 48000.0, 0.0000207, 0 },     { 44100.0, -0.5, 0 },      { 44100.0, std::nan(""), 0 },
        { 96000.0, 0.02, 1920 },       { 44100.0, 1.0e300, 4095 },
    };

    for (const auto& c : cases)
    {
        auto line = std::make_unique<SampleDelayLine<>>();
        line->setSampleRate(c.sampleRate);
        line->setFadeTimeSamples(0);
        line->setDelayTimeSeconds(c.seconds);
        EXPECT_EQ(line->getCurrentDelay(), c.expected) << c.seconds;
        EXPECT_EQ(impulseDelay(*line, 4200), c.expected) << c.seconds;
    }
}

TEST(SampleDelayLine, DelayChangeCrossfadesLinearlyFromTheOldReadPosition)
{
    auto line = std::make_unique<SampleDelayLine<>>();
    int n = 0;

    // A ramp input makes both streams visible: the old one reads n, the new one n - 441.
    for (; n < 2000; ++n)
        ASSERT_EQ(line->getDelayedValue((float) n), (float) n);

    line->setDelayTimeSamples(441);

    for (int i = 0; i < 1024; ++i, ++n)
    {
        // The new stream starts with weight 0, so the first sample after the change shows no jump.
        // At i = 512 the two streams weigh the same and the output is n - 220.5; after i = 1023
        // the old one is gone.
        const float t = (float) i / 1024.0f;
        const float expected = (1.0f - t) * (float) n + t * (float) (n - 441);
        ASSERT_FLOAT_EQ(line->getDelayedValue((float) n), expected) << i;
    }

    for (int i = 0; i < 100; ++i, ++n)
        ASSERT_EQ(line->getDelayedValue((float) n), (float) (n - 441));
}

TEST(SampleDelayLine, RequestsDuringACrossfadeWaitAndOnlyTheLastOneIsApplied)
{
    auto line = std::make_unique<SampleDelayLine<>>();
    int n = 0;

    for (; n < 3000; ++n)
        line->getDelayedValue((float) n);

    line->setDelayTimeSamples(100);
    line->getDelayedValue((float) n++); // the crossfade has produced a sample: requests now wait

    line->setDelayTimeSamples(300);
    line->setDelayTimeSamples(200);
    // The target is still 100, and of the two waiting requests the later one, 200, has replaced
    // 300.
    EXPECT_EQ(line->getCurrentDelay(), 100);

    // This starts at 1 because the call above already produced the first of the 1024 fade samples.
    for (int i = 1; i < 1024; ++i, ++n)
        line->getDelayedValue((float) n);

    // The waiting request starts its own crossfade from 100 towards 200 samples.
    EXPECT_EQ(line->getCurrentDelay(), 200);

    for (int i = 0; i < 1024; ++i, ++n)
    {
        const float t = (float) i / 1024.0f;
        ASSERT_FLOAT_EQ(line->getDelayedValue((float) n), (1.0f - t) * (float) (n - 100) + t * (float) (n - 200)) << i;
    }

    ASSERT_EQ(line->getDelayedValue((float) n), (float) (n - 200));
}

TEST(SampleDelayLine, ARequestBeforeTheCrossfadeProducedASampleRestartsIt)
{
    auto line = std::make_unique<SampleDelayLine<>>();
    int n = 0;

    for (; n < 3000; ++n)
        line->getDelayedValue((float) n);

    line->setDelayTimeSamples(100);
    line->setDelayTimeSamples(300); // fade counter still 0: applies at once, from the 100-sample position

    // The blend starts at the 100-sample position although that delay was never heard: the first
    // output here is 3000 - 100 = 2900.
    for (int i = 0; i < 1024; ++i, ++n)
    {
        const float t = (float) i / 1024.0f;
        ASSERT_FLOAT_EQ(line->getDelayedValue((float) n), (1.0f - t) * (float) (n - 100) + t * (float) (n - 300)) << i;
    }
}

TEST(SampleDelayLine, ARequestForZeroDuringACrossfadeIsNotLost)
{
    auto line = std::make_unique<SampleDelayLine<>>();
    int n = 0;

    for (; n < 3000; ++n)
        line->getDelayedValue((float) n);

    line->setDelayTimeSamples(500);
    line->getDelayedValue((float) n++);
    // Zero is a valid delay and must not be mistaken for "nothing waiting", or the line would stay
    // at 500.
    line->setDelayTimeSamples(0);

    // Long enough for the 1023 samples left of the running fade and the 1024 of the one that
    // follows it.
    for (int i = 0; i < 3000; ++i, ++n)
        line->getDelayedValue((float) n);

    EXPECT_EQ(line->getCurrentDelay(), 0);
    // This value was not fed before, so getting it back from the same call proves a delay of 0.
    EXPECT_EQ(line->getDelayedValue(12345.0f), 12345.0f);
}

TEST(SampleDelayLine, WithoutCrossfadeAChangeJumpsAtTheNextSample)
{
    auto line = std::make_unique<SampleDelayLine<>>();
    line->setFadeTimeSamples(0);
    int n = 0;

    for (; n < 1000; ++n)
        line->getDelayedValue((float) n);

    // With a fade of 0 there is no blend: sample 1000 returns 990, and after the next change
    // sample 1001 returns 981.
    line->setDelayTimeSamples(10);
    EXPECT_EQ(line->getDelayedValue((float) n), (float) (n - 10));
    ++n;
    line->setDelayTimeSamples(20);
    EXPECT_EQ(line->getDelayedValue((float) n), (float) (n - 20));
}

TEST(SampleDelayLine, OtherCapacities)
{
    auto big = std::make_unique<SampleDelayLine<65536>>();
    // Delays are limited to 0 up to capacity - 1. No sample is produced between these requests, so
    // they take effect at once and do not wait.
    big->setDelayTimeSamples(70000);
    EXPECT_EQ(big->getCurrentDelay(), 65535);
    big->setDelayTimeSamples(-5);
    EXPECT_EQ(big->getCurrentDelay(), 0);
    big->setFadeTimeSamples(0);
    big->setDelayTimeSamples(50000);
    EXPECT_EQ(impulseDelay(*big, 50010), 50000);

    auto small = std::make_unique<SampleDelayLine<2048, false>>();
    small->setSampleRate(44100.0);
    small->setDelayTimeSeconds(0.02);
    EXPECT_EQ(small->getCurrentDelay(), 882);
    settle(*small);
    EXPECT_EQ(impulseDelay(*small, 2100), 882);
    small->setDelayTimeSeconds(1.0);
    EXPECT_EQ(small->getCurrentDelay(), 2047);
}

TEST(SampleDelayLine, ParameterThreadAndAudioThreadRunTogether)
{
    // Delay requests from another thread while audio runs: every output is one of the inputs' blends,
    // so with a constant input the output never leaves it.
    auto line = std::make_unique<SampleDelayLine<>>();
    // 5000 samples fill the whole ring of 4096 with 0.5, so whatever position is read, or pair of
    // positions blended, the result is 0.5 apart from rounding.
    for (int i = 0; i < 5000; ++i)
        line->getDelayedValue(0.5f);

    std::atomic<bool> done{ false };
    std::thread setter([&] {
        juce::Random r(1);
        while (!done)
            line->setDelayTimeSamples(r.nextInt(4096));
    });

    // The result is collected in a flag because a fatal assertion in the loop would leave the
    // function with the thread still joinable, which ends the program.
    bool allGood = true;
    for (int i = 0; i < 200000; ++i)
        allGood &= std::abs(line->getDelayedValue(0.5f) - 0.5f) < 1.0e-6f;

    // The flag must be set before join(), or the setter loop would not end and join() would wait
    // forever.
    done = true;
    setter.join();
    EXPECT_TRUE(allGood);
}

TEST(SampleDelayLine, BlocksGiveTheSamplesOfSampleBySampleProcessing)
{
    struct Change
    {
        int atSample;
        int delay;
    };

    // Changes before, inside and after crossfades, and blocks that end inside one.
    const std::vector<Change> changes { { 0, 100 }, { 500, 7 }, { 900, 3000 }, { 5000, 0 }, { 5100, 4095 }, { 9000, 12 } };

    for (int blockSize : { 1, 64, 333, 1024, 4096 })
    {
        auto bySample = std::make_unique<SampleDelayLine<>>();
        auto byBlock = std::make_unique<SampleDelayLine<>>();
        juce::Random random(blockSize);
        std::vector<float> input(12000), expected(12000), actual(12000);

        for (auto& v : input)
            v = random.nextFloat() - 0.5f;

        size_t next = 0;

        for (int i = 0; i < 12000; ++i)
        {
            if (next < changes.size() && changes[next].atSample == i)
                bySample->setDelayTimeSamples(changes[next++].delay);

            expected[(size_t) i] = bySample->getDelayedValue(input[(size_t) i]);
        }

        actual = input;
        next = 0;

        for (int start = 0; start < 12000;)
        {
            while (next < changes.size() && changes[next].atSample <= start)
                byBlock->setDelayTimeSamples(changes[next++].delay);

            // A block is cut at the next change, so both lines receive it before the same sample.
            // With blocks of 1024 the first is cut to 500 samples, the second runs from 500 to
            // 900, and the third has full length.
            const int until = next < changes.size() ? juce::jmin(changes[next].atSample, 12000) : 12000;
            const int n = juce::jmin(blockSize, until - start);
            byBlock->processBlock(actual.data() + start, n);
            start += n;
        }

        EXPECT_EQ(actual, expected) << "blocks of " << blockSize;
    }
}

TEST(SampleDelayLine, FeedbackBlocksMatchAPlainRingAndStraddleACrossfade)
{
    // Once settled the line is a ring of its delay: out = dry x + wet y, stored x + feedback y.
    for (int delay : { 0, 1, 3, 4, 441, 4095 })
    {
        auto line = std::make_unique<SampleDelayLine<>>();
        line->setDelayTimeSamples(delay);
        // Settling ends the fade and leaves the line full of zeros, the state in which the plain
        // ring below starts.
        settle(*line);

        std::vector<float> ring(4096, 0.0f), block(300);
        int w = 0;
        juce::Random random(delay + 1);

        // 40 blocks of 300 samples go round the ring of 4096 almost three times. For delays under
        // 300, samples stored by a block are read again within that block.
        for (int b = 0; b < 40; ++b)
        {
            for (auto& x : block)
                x = random.nextFloat() * 2.0f - 1.0f;

            auto expected = block;

            for (auto& x : expected)
            {
                const float in = x;
                // The mask also wraps negative positions: w = 0 with delay 3 reads slot 4093. At
                // delay 0 the input itself is the delayed value and no feedback is added, since a
                // sample cannot depend on itself.
                const float y = delay == 0 ? in : ring[(size_t) ((w - delay) & 4095)];
                ring[(size_t) w] = delay == 0 ? in : in + y * 0.4f;
                x = in * 0.7f + y * 0.9f;
                w = (w + 1) & 4095;
            }

            line->processBlockWithFeedback(block.data(), (int) block.size(), 0.4f, 0.7f, 0.9f);

            for (size_t i = 0; i < block.size(); ++i)
                ASSERT_EQ(block[i], expected[i]) << "delay " << delay << " block " << b << " sample " << i;
        }
    }

    // A crossfade that starts in one block and ends in a later one gives the same samples in blocks
    // as sample by sample.
    auto blocks = std::make_unique<SampleDelayLine<>>();
    auto samples = std::make_unique<SampleDelayLine<>>();

    for (auto* l : { blocks.get(), samples.get() })
    {
        l->setDelayTimeSamples(300);
        settle(*l);
        // The fade from 300 to 1000 starts with the first sample below and takes exactly two
        // blocks of 512; the other ten run at the steady delay.
        l->setDelayTimeSamples(1000);
    }

    juce::Random random(5);
    std::vector<float> a(512), c(512);

    for (int b = 0; b < 12; ++b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = c[i] = random.nextFloat() * 2.0f - 1.0f;

        blocks->processBlockWithFeedback(a.data(), 512, 0.5f, 1.0f, 1.0f);

        // Calls of one sample each serve as the reference for the long blocks.
        for (auto& x : c)
            samples->processBlockWithFeedback(&x, 1, 0.5f, 1.0f, 1.0f);

        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], c[i]) << "block " << b << " sample " << i;
    }
}
