#include "common/TestHelpers.h"
#include "toolkit/buffers/VariantBuffer.h"
#include "ui/widgets/MivoAudioThumbnail.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace mivo;

namespace
{
juce::var makeBuffer(int n, std::function<float(int)> f)
{
    juce::VariantBuffer::Ptr b = new juce::VariantBuffer(n);
    for (int i = 0; i < n; ++i)
        b->getWritePointer()[i] = f(i);
    return juce::var(b.get());
}

float sine(int i)
{
    return 0.8f * std::sin((float) i * 0.05f);
}

/** A float reader that makes up a sine and can be slowed down, counting its reads. */
struct SlowReader : public juce::AudioFormatReader
{
    SlowReader(juce::int64 length, int channels, int delayMs) : juce::AudioFormatReader(nullptr, "slow"), delay(delayMs)
    {
        sampleRate = 44100.0;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = length;
        numChannels = (unsigned int) channels;
    }

    ~SlowReader() override { deleted = true; }

    bool readSamples(int* const* dest, int numDest, int offset, juce::int64 start, int num) override
    {
        ++reads;
        largestRead = juce::jmax(largestRead.load(), num);

        if (delay > 0)
            juce::Thread::sleep(delay);

        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                for (int i = 0; i < num; ++i)
                    reinterpret_cast<float*>(dest[c])[offset + i] = sine((int) (start + i));

        return true;
    }

    int delay;
    static inline std::atomic<int> reads{ 0 }, largestRead{ 0 };
    static inline std::atomic<bool> deleted{ false };
};

bool waitUntilBuilt(MivoAudioThumbnail& t, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        mivo::test::pumpMessages(10);

        if (! t.isBuilding() && ! t.getWaveformPath(true).isEmpty())
            return true;
    }

    return false;
}
} // namespace

TEST(MivoAudioThumbnail, SmallDataBuildsAtOnceLargeDataOnTheGeneratorThread)
{
    struct Case
    {
        int numSamples;
        const char* thread;
    };

    for (auto c : { Case{ 1000, "" }, Case{ 44099, "" }, Case{ 44100, "Thumbnail Generator" } })
    {
        MivoAudioThumbnail t;
        t.setSize(500, 100);
        t.setBuffer(makeBuffer(c.numSamples, sine), {}, 44100.0);

        const bool immediately = ! t.getWaveformPath(true).isEmpty();
        EXPECT_EQ(immediately, juce::String(c.thread).isEmpty()) << c.numSamples;
        ASSERT_TRUE(waitUntilBuilt(t)) << c.numSamples;
        EXPECT_EQ(t.getLastBuildThreadName(), juce::String(c.thread)) << c.numSamples;

        // Mono fills the whole height and width.
        const auto bounds = t.getWaveformPath(true).getBounds();
        EXPECT_NEAR(bounds.getX(), 0.0f, 0.01f);
        EXPECT_NEAR(bounds.getRight(), 500.0f, 0.01f);
        EXPECT_NEAR(bounds.getY(), 0.0f, 0.01f);
        EXPECT_NEAR(bounds.getBottom(), 100.0f, 0.01f);
        EXPECT_NEAR(t.getTotalLength(), c.numSamples / 44100.0, 1e-9);
    }
}

TEST(MivoAudioThumbnail, ConstantDataIsAFlatLineAndStereoSplitsTheHeight)
{
    MivoAudioThumbnail t;
    t.setSize(400, 80);
    t.setBuffer(makeBuffer(1000, [](int) { return 0.3f; }), {}, 44100.0);

    const auto flat = t.getWaveformPath(true).getBounds();
    EXPECT_EQ(flat.getHeight(), 0.0f);
    EXPECT_EQ(flat.getY(), 40.0f);
    EXPECT_EQ(flat.getWidth(), 400.0f);

    t.setBuffer(makeBuffer(1000, sine), makeBuffer(1000, [](int i) { return -sine(i); }));
    EXPECT_NEAR(t.getWaveformPath(true).getBounds().getBottom(), 40.0f, 0.01f);
    EXPECT_NEAR(t.getWaveformPath(false).getBounds().getY(), 40.0f, 0.01f);
    EXPECT_NEAR(t.getWaveformPath(false).getBounds().getBottom(), 80.0f, 0.01f);
}

TEST(MivoAudioThumbnail, NearestZeroCrossing)
{
    struct Case
    {
        std::vector<float> data;
        int index, expected;
    };

    for (const auto& c : { Case{ { 0.5f, 0.1f, -0.8f }, 0, 1 }, Case{ { 0.5f, 0.6f, 0.7f }, 1, 1 },
                           Case{ { -0.9f, -0.2f, 0.1f, 0.4f }, 3, 2 }, Case{ { 0.5f, -0.1f, -0.2f, -0.3f, 0.9f }, 2, 3 },
                           Case{ { 0.5f, 0.1f }, 7, 7 } })
    {
        MivoAudioThumbnail t;
        t.setBuffer(makeBuffer((int) c.data.size(), [&](int i) { return c.data[(size_t) i]; }), {});
        EXPECT_EQ(t.getNearestZeroCrossing(c.index), c.expected) << c.index;
    }

    MivoAudioThumbnail empty;
    EXPECT_EQ(empty.getNearestZeroCrossing(3), 3);
}

TEST(MivoAudioThumbnail, ReadsFilesInChunksOnItsThread)
{
    SlowReader::reads = 0;
    SlowReader::largestRead = 0;

    MivoAudioThumbnail t;
    t.setSize(500, 100);
    juce::var readLeft, readRight;
    t.onBufferRead = [&](juce::var l, juce::var r) { readLeft = l; readRight = r; };

    t.setReader(std::make_unique<SlowReader>(300000, 2, 0));
    ASSERT_TRUE(waitUntilBuilt(t));
    mivo::test::pumpMessages(20);

    EXPECT_EQ(t.getLastBuildThreadName(), "Thumbnail Generator");
    EXPECT_LE(SlowReader::largestRead.load(), MivoAudioThumbnail::readChunkSize);
    EXPECT_GE(SlowReader::reads.load(), 300000 / MivoAudioThumbnail::readChunkSize);

    auto* l = dynamic_cast<juce::VariantBuffer*>(readLeft.getObject());
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->getSize(), 300000);
    EXPECT_FLOAT_EQ(l->getReadPointer()[123456], sine(123456));
    EXPECT_TRUE(readRight.isObject());
    EXPECT_NEAR(t.getTotalLength(), 300000 / 44100.0, 1e-9);
}

TEST(MivoAudioThumbnail, DestructionStopsAReadBetweenChunksWithoutAKill)
{
    SlowReader::reads = 0;
    SlowReader::deleted = false;

    auto t = std::make_unique<MivoAudioThumbnail>();
    t->setSize(500, 100);
    // 40 chunks of 100 ms each: a whole read would take four seconds.
    t->setReader(std::make_unique<SlowReader>(40 * MivoAudioThumbnail::readChunkSize, 1, 100));

    const auto end = juce::Time::getMillisecondCounter() + 2000;
    while (SlowReader::reads.load() == 0 && juce::Time::getMillisecondCounter() < end)
        mivo::test::pumpMessages(5);

    ASSERT_GT(SlowReader::reads.load(), 0);

    const auto before = juce::Time::getMillisecondCounter();
    t.reset();
    const auto waited = juce::Time::getMillisecondCounter() - before;

    EXPECT_LT(waited, 1000u);
    EXPECT_LT(SlowReader::reads.load(), 40);
    EXPECT_TRUE(SlowReader::deleted.load()); // the thread ended normally and released the reader
}

TEST(MivoAudioThumbnail, PaintsTheWaveformInTheFillColour)
{
    juce::Component window;
    MivoAudioThumbnail t;
    window.setSize(200, 100);
    window.addAndMakeVisible(t);
    t.setBounds(window.getLocalBounds());
    t.setColour(MivoAudioThumbnail::bgColour, juce::Colours::black);
    t.setColour(MivoAudioThumbnail::fillColour, juce::Colours::red);
    t.setColour(MivoAudioThumbnail::outlineColour, juce::Colours::transparentBlack);
    t.setBuffer(makeBuffer(2000, [](int i) { return i % 2 == 0 ? 0.9f : -0.9f; }), {});
    window.addToDesktop(0);
    window.setVisible(true);
    mivo::test::pumpMessages(50);

    const auto image = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(image.getPixelAt(100, 50).getRed(), 255);
    EXPECT_EQ(image.getPixelAt(100, 50).getGreen(), 0);

    // Disabled margins are drawn at a lower alpha.
    t.setDisabledMargins(50, 50);
    mivo::test::pumpMessages(30);
    const auto margins = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    EXPECT_LT(margins.getPixelAt(10, 50).getRed(), 255);
    EXPECT_EQ(margins.getPixelAt(100, 50).getRed(), 255);

    juce::AudioSampleBuffer silence(2, 100);
    silence.clear();
    auto preview = MivoAudioThumbnail::createPreviewImage(silence, 300);
    EXPECT_EQ(preview.getWidth(), 300);
    EXPECT_EQ(preview.getHeight(), 150);
}
