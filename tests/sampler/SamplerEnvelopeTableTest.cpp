#include "sampler/sound/SamplerEnvelopeTable.h"

#include "common/TestHelpers.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mivo;
using namespace mivo::test;
using Env = SamplerEnvelopeTable;

namespace
{
struct FakeHost : public Env::Host
{
    int getEnvelopeFileLength() const override { return fileLength; }
    juce::Range<int> getEnvelopeSampleRange() const override { return range; }
    juce::Range<int> getEnvelopeLoopRange() const override { return loop; }
    void storeEnvelopeText (Env::Type, const juce::String& text) override { stored = text; }

    int fileLength = 32000;
    juce::Range<int> range { 0, 32000 };
    juce::Range<int> loop;
    juce::String stored;
};

/** A curve from (0, 0) to (1, 1): entry k of a lookup over n entries holds k / (n - 2) before mapping. */
juce::String rampText()
{
    SampleLookupTable t;
    t.resetToDefaultPoints();
    t.addTablePoint (0.5f, 0.5f);
    return t.exportAsText();
}

juce::String flatText (float y)
{
    SampleLookupTable t;
    t.replaceCurvePoints (juce::Array<Table::CurvePoint> { Table::CurvePoint { 0.0f, y, 0.5f }, Table::CurvePoint { 1.0f, y, 0.5f } });
    return t.exportAsText();
}
} // namespace

TEST (SamplerEnvelopeTable, MappingAndTexts)
{
    EXPECT_FLOAT_EQ (Env::mapValue (Env::Gain, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ (Env::mapValue (Env::Gain, 1.0f), 2.0f);
    EXPECT_FLOAT_EQ (Env::mapValue (Env::Pitch, 0.5f), 1.0f);
    EXPECT_NEAR (Env::mapValue (Env::Pitch, 1.0f), std::pow (2.0f, 1.0f / 12.0f), 1e-6);
    EXPECT_FLOAT_EQ (Env::mapValue (Env::LowPass, 1.0f), 20000.0f);

    EXPECT_EQ (Env::getValueText (Env::Gain, 1.0f), "6.0dB");
    EXPECT_EQ (Env::getValueText (Env::Gain, 0.0f), "-100.0dB");
    EXPECT_EQ (Env::getValueText (Env::Pitch, 0.75f), "50 ct");
    EXPECT_EQ (Env::getValueText (Env::LowPass, 1.0f), "20.0 kHz");
    EXPECT_EQ (Env::getValueText (Env::LowPass, 0.0f), "0 Hz");
}

TEST (SamplerEnvelopeTable, LookupFollowsTheSampleStartAndTheLoop)
{
    FakeHost host;
    host.fileLength = 32 * 200;
    host.range = { 3200, 6400 };
    Env env (host, Env::Gain, rampText());

    ASSERT_EQ (env.getNumLookupValues(), 201);

    // Entry k holds 2 * k / 199 (the curve spans the first 200 entries; the last repeats).
    auto entry = [] (int k) { return 2.0f * (float) k / 199.0f; };
    EXPECT_NEAR (env.getValue (0.0), entry (100), 1e-3);

    host.range = { 0, 6400 };
    env.rebuildLookupTable();
    host.loop = { 1000, 2000 };
    EXPECT_NEAR (env.getValue (2500.0), entry (47), 1e-3); // frame 1500
    EXPECT_NEAR (env.getValue (1e9), env.getValue (1e9), 0.0f);
}

TEST (SamplerEnvelopeTable, ShortMissingFilesAndEmptyLoopsAreSafe)
{
    // Files of 0, 31, 32 and 63 frames give one or two entries; each holds the curve's start.
    for (int length : { 0, 31, 32, 63 })
    {
        FakeHost host;
        host.fileLength = length;
        host.range = { 0, length };
        Env env (host, Env::Gain, flatText (0.25f));

        EXPECT_GE (env.getNumLookupValues(), 1);
        EXPECT_NEAR (env.getValue (0.0), 0.5f, 1e-4) << length;
        EXPECT_NEAR (env.getValue (1000.0), 0.5f, 1e-4) << length;
    }

    // A loop of zero length does not wrap (no division by zero on the audio thread).
    FakeHost host;
    host.loop = { 5000, 5000 };
    Env env (host, Env::Gain, flatText (0.75f));
    EXPECT_NEAR (env.getValue (7000.0), 1.5f, 1e-4);
}

TEST (SamplerEnvelopeTable, GainProcessesChunksOf32Frames)
{
    FakeHost host;
    host.fileLength = 70;
    host.range = { 0, 70 };
    Env env (host, Env::Gain, flatText (0.25f));

    juce::AudioSampleBuffer buffer (1, 70);

    for (int i = 0; i < 70; ++i)
        buffer.setSample (0, i, 1.0f);

    env.processBuffer (buffer, 0);

    // Three entries: two chunks of 32 frames get the value 0.5; the rest of 6 frames is left.
    for (int i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), 0.5f) << i;

    for (int i = 64; i < 70; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), 1.0f) << i;
}

TEST (SamplerEnvelopeTable, PitchResamplesToTheExpectedLength)
{
    FakeHost host;
    host.fileLength = 32 * 64;
    Env env (host, Env::Pitch, flatText (1.0f));

    juce::AudioSampleBuffer buffer (2, 2048);
    buffer.clear();
    env.processBuffer (buffer, 0);

    const double factor = std::pow (2.0, 1.0 / 12.0);
    EXPECT_EQ (buffer.getNumSamples(), juce::roundToInt (2048.0 / factor));
}

TEST (SamplerEnvelopeTable, ReadersSeeOneOrAWholeLookupDuringRebuilds)
{
    FakeHost host;
    host.fileLength = 32 * 4096;
    Env env (host, Env::Gain, flatText (0.75f));

    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };

    std::thread reader ([&]
    {
        while (! stop.load())
        {
            const float v = env.getValue (12345.0);

            if (v != 1.0f && std::abs (v - 1.5f) > 1e-4f)
                ++bad;
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        host.fileLength = 32 * (4096 + (i % 7) * 100);
        env.rebuildLookupTable();
    }

    stop = true;
    reader.join();
    EXPECT_EQ (bad.load(), 0);
}

TEST (SamplerEnvelopeTable, AnEmptyTextOrAResetGivesTheNeutralCurveOfTheType)
{
    struct Case { Env::Type type; float neutral; };

    for (auto c : { Case { Env::Gain, 1.0f }, Case { Env::Pitch, 1.0f }, Case { Env::LowPass, 20000.0f } })
    {
        SCOPED_TRACE (Env::getPropertyId (c.type).toString());
        FakeHost host;
        Env env (host, c.type, {});

        const auto points = env.getTable().copyCurvePoints();
        ASSERT_EQ (points.size(), 2);
        EXPECT_FLOAT_EQ (points[0].y, Env::getDefaultCurveValue (c.type));
        EXPECT_FLOAT_EQ (points[1].y, Env::getDefaultCurveValue (c.type));

        for (double uptime : { 0.0, 10000.0, 31999.0 })
            EXPECT_NEAR (env.getValue (uptime), c.neutral, c.neutral * 1e-5f);

        // An editor draws a ramp, then resets: the curve goes back to flat, not to the plain table's 0..1 ramp.
        env.getTable().restorePointsFromText (rampText());
        env.getTable().resetToDefaultPoints();
        env.rebuildLookupTable();

        for (double uptime : { 0.0, 16000.0, 31999.0 })
            EXPECT_NEAR (env.getValue (uptime), c.neutral, c.neutral * 1e-5f);
    }

    // A plain table keeps its own default.
    SampleLookupTable plain;
    plain.resetToDefaultPoints();
    EXPECT_FLOAT_EQ (plain.copyCurvePoints()[0].y, 0.0f);
    EXPECT_FLOAT_EQ (plain.copyCurvePoints()[1].y, 1.0f);
}

namespace
{
/** A silent reader of a given length, so the display can tell which file it was handed. */
struct LengthReader : public juce::AudioFormatReader
{
    explicit LengthReader (juce::int64 length) : juce::AudioFormatReader (nullptr, "test")
    {
        lengthInSamples = length;
        numChannels = 1;
        sampleRate = 44100.0;
        bitsPerSample = 16;
    }

    bool readSamples (int* const* dest, int numDest, int startOffset, juce::int64, int numSamples) override
    {
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                juce::zeromem (dest[c] + startOffset, sizeof (int) * (size_t) numSamples);

        return true;
    }
};

struct ReaderHost : public FakeHost
{
    std::unique_ptr<juce::AudioFormatReader> createEnvelopeDisplayReader() override
    {
        ++numReadersMade;
        return std::make_unique<LengthReader> (fileLength);
    }

    std::atomic<int> numReadersMade { 0 };
};

struct RecordingDisplay : public Env::WaveformDisplay
{
    void setEnvelopeReader (std::unique_ptr<juce::AudioFormatReader> r) override
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        lengths.add (r != nullptr ? (int) r->lengthInSamples : -1);
    }

    juce::Array<int> lengths;
};
} // namespace

TEST (SamplerEnvelopeTable, EachRebuildHandsTheDisplayAFreshReaderOnTheMessageThread)
{
    ReaderHost host;
    host.fileLength = 6400;
    Env env (host, Env::Gain, rampText());
    EXPECT_EQ (host.numReadersMade.load(), 0); // nothing to show yet

    auto display = std::make_unique<RecordingDisplay>();
    env.setWaveformDisplay (display.get());

    env.rebuildLookupTable();
    EXPECT_EQ (display->lengths, juce::Array<int> ({ 6400 }));

    // A rebuild on another thread (a zone built by the loading thread) delivers on the message thread.
    host.fileLength = 9600;
    std::thread loader ([&] { env.rebuildLookupTable(); });
    loader.join();
    EXPECT_EQ (display->lengths.size(), 1);
    ASSERT_TRUE (pumpUntil ([&] { return display->lengths.size() == 2; }));
    EXPECT_EQ (display->lengths[1], 9600);

    // A display that went away before the message arrived is skipped.
    std::thread late ([&] { env.rebuildLookupTable(); });
    late.join();
    display.reset();
    pumpMessages (50);

    const int made = host.numReadersMade.load();
    env.rebuildLookupTable();
    EXPECT_EQ (host.numReadersMade.load(), made); // no display, no reader
}

TEST (SamplerEnvelopeTable, ScriptBuffersKeepTheirSize)
{
    auto filled = [] (int n, float v)
    {
        juce::VariantBuffer::Ptr b (new juce::VariantBuffer (n));
        for (int i = 0; i < n; ++i)
            b->getWritePointer()[i] = v;
        return b;
    };

    FakeHost host;

    // Gain at curve 0.25 halves both channels; the longer right buffer is processed up to the left's length.
    {
        Env env (host, Env::Gain, flatText (0.25f));
        auto l = filled (70, 1.0f), r = filled (80, -1.0f);
        env.processScriptBuffers (l.get(), r.get());

        for (int i = 0; i < 70; ++i)
        {
            ASSERT_FLOAT_EQ (l->getReadPointer()[i], 0.5f) << i;
            ASSERT_FLOAT_EQ (r->getReadPointer()[i], -0.5f) << i;
        }

        EXPECT_FLOAT_EQ (r->getReadPointer()[75], -1.0f);
    }

    // A semitone up shortens the audio to round (70 / 2^(1/12)) = 66 frames; the rest becomes silence.
    {
        Env env (host, Env::Pitch, flatText (1.0f));
        auto l = filled (70, 0.25f);
        env.processScriptBuffers (l.get(), nullptr);
        ASSERT_EQ (l->getSize(), 70);

        for (int i = 0; i < 66; ++i)
            ASSERT_NEAR (l->getReadPointer()[i], 0.25f, 1e-6f) << i;

        for (int i = 66; i < 70; ++i)
            EXPECT_EQ (l->getReadPointer()[i], 0.0f) << i;
    }

    // An empty sample range leaves the buffer alone.
    {
        host.range = { 500, 500 };
        Env env (host, Env::Gain, flatText (0.0f));
        auto l = filled (40, 1.0f);
        env.processScriptBuffers (l.get(), nullptr);
        EXPECT_FLOAT_EQ (l->getReadPointer()[10], 1.0f);
    }
}
