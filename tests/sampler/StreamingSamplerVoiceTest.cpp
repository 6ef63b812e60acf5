#include "HeldReads.h"
#include "StreamingTestHelpers.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
constexpr int numFrames = 100000;

/** Compares rendered output with the model where the model reads only inside the sample. */
void expectSameOutput (const std::vector<float>& rendered, const std::vector<float>& expected, int numComparable, const char* what)
{
    ASSERT_GE ((int) rendered.size(), numComparable) << what;
    int mismatches = 0;

    for (int i = 0; i < numComparable; ++i)
    {
        if (rendered[(size_t) i] != expected[(size_t) i] && mismatches++ < 5)
            ADD_FAILURE() << what << ": sample " << i << " is " << rendered[(size_t) i] << ", expected " << expected[(size_t) i];
    }

    EXPECT_EQ (mismatches, 0) << what;
}

StreamingSamplerSound::Ptr makeFileSound (StreamingSamplerSoundPool& pool, const juce::File& file, int preload = 8192)
{
    StreamingSamplerSound::Ptr sound = new StreamingSamplerSound (file.getFullPathName(), &pool);
    sound->checkFileReference();
    sound->setPreloadSize (preload, true);
    return sound;
}
} // namespace

struct StreamedFileCase
{
    const char* extension;
    int note;
};

class StreamingSamplerVoiceFiles : public ::testing::TestWithParam<StreamedFileCase>
{
};

// Every format streams through its file reader: FLAC and single codec files play as exactly as WAV and AIFF.
TEST_P (StreamingSamplerVoiceFiles, PlaysA100000FrameFileBitExactlyThroughPreloadAndStreaming)
{
    const auto param = GetParam();
    ScopedTempFolder temp;
    StreamingSamplerSoundPool soundPool;
    const auto file = temp.folder.getChildFile (juce::String ("sample") + param.extension);

    // The reference is the file as its format decodes it (the codec scales words by 1 / 32767).
    const auto decoded = writeAudioFile (soundPool, file, makeSignal (2, numFrames, 7));

    auto sound = makeFileSound (soundPool, file);
    ASSERT_FALSE (sound->isMissing());
    // A single codec file is as long as its whole frames.
    ASSERT_EQ (sound->getSampleLength(), (int) decoded[0].size());
    ASSERT_GE ((int) decoded[0].size(), numFrames);
    ASSERT_FALSE (sound->isEntireSampleLoaded());

    VoiceRig rig;
    rig.start (sound.get(), param.note, 60);
    ASSERT_TRUE (rig.voice.isPlaying());

    const double delta = std::pow (2.0, (param.note - 60) / 12.0);
    RealtimeReport report;
    const auto out = rig.render (numFrames * 3, true, &report);
    EXPECT_EQ (report, RealtimeReport {});
    EXPECT_FALSE (rig.voice.isPlaying()) << "the voice ends with the sample";

    const int comparable = (int) ((numFrames - 2) / delta);

    for (int c = 0; c < 2; ++c)
    {
        const auto& s = decoded[(size_t) c];
        const auto expected = VoiceRig::expectedOutput ([&] (juce::int64 p) { return p < numFrames ? s[(size_t) p] : 0.0f; },
                                                        delta, comparable + VoiceRig::blockSize);
        expectSameOutput (out[(size_t) c], expected, comparable, param.extension);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, StreamingSamplerVoiceFiles,
                          ::testing::Values (StreamedFileCase { ".wav", 60 }, StreamedFileCase { ".wav", 67 },
                                             StreamedFileCase { ".aiff", 60 }, StreamedFileCase { ".flac", 60 },
                                             StreamedFileCase { ".flac", 55 }, StreamedFileCase { ".mlac", 60 }));

// Back at the root pitch after a bent block the voice stands between samples: every sample it renders from
// then on weighs the same two neighbours as the step-by-step model does.
TEST (StreamingSamplerVoice, ReturnsToTheRootPitchBetweenSamplesAndStaysExact)
{
    ScopedTempFolder temp;
    StreamingSamplerSoundPool soundPool;
    const auto file = temp.folder.getChildFile ("sample.wav");
    const auto decoded = writeAudioFile (soundPool, file, makeSignal (2, numFrames, 11));
    auto sound = makeFileSound (soundPool, file);
    ASSERT_FALSE (sound->isMissing());

    VoiceRig rig;
    rig.start (sound.get(), 61, 60);
    ASSERT_TRUE (rig.voice.isPlaying());
    rig.render (VoiceRig::blockSize);
    ASSERT_TRUE (rig.voice.isPlaying());

    rig.voice.setPitchFactor (60, 60, sound.get(), 1.0);
    RealtimeReport report;
    const auto out = rig.render (VoiceRig::blockSize * 40, true, &report);
    EXPECT_EQ (report, RealtimeReport {});
    ASSERT_EQ ((int) out[0].size(), VoiceRig::blockSize * 40);

    const double uptime = std::pow (2.0, 1.0 / 12.0) * (double) VoiceRig::blockSize;
    ASSERT_NE (uptime, std::floor (uptime));

    for (int c = 0; c < 2; ++c)
    {
        const auto& src = decoded[(size_t) c];
        std::vector<float> expected;

        for (int b = 0; b < 40; ++b)
        {
            const double position = uptime + (double) (b * VoiceRig::blockSize);
            const double base = std::floor (position);
            double x = position - base;

            for (int i = 0; i < VoiceRig::blockSize; ++i, x += 1.0)
            {
                const int k = (int) x;
                const float a = (float) (x - (double) k);
                const auto p = (size_t) base + (size_t) k;
                expected.push_back ((1.0f - a) * src[p] + a * src[p + 1]);
            }
        }

        expectSameOutput (out[(size_t) c], expected, (int) expected.size(), "after the bend");
    }
}

// The same between the words of a monolith, raw and compressed: the root-pitch run between two words gives each
// sample the kernel's products and sums, scaled like the codec scales words.
TEST (StreamingSamplerVoice, ReturnsToTheRootPitchBetweenMonolithWordsAndStaysExact)
{
    ScopedTempFolder temp;
    juce::Random r (5);
    std::vector<std::vector<juce::int16>> channels (2, std::vector<juce::int16> ((size_t) numFrames));

    for (auto& ch : channels)
        for (auto& w : ch)
            w = (juce::int16) (r.nextInt (65536) - 32768);

    for (bool raw : { false, true })
    {
        SCOPED_TRACE (raw ? "raw" : "compressed");
        TestMonolith mono (temp.folder, { channels }, 44100.0, raw);
        StreamingSamplerSound::Ptr sound = new StreamingSamplerSound (mono.info, 0, 0);
        sound->setPreloadSize (8192, true);
        ASSERT_FALSE (sound->getPreloadBuffer().isFloatingPoint());

        VoiceRig rig (false);
        rig.start (sound.get(), 61, 60);
        rig.render (VoiceRig::blockSize);
        ASSERT_TRUE (rig.voice.isPlaying());

        rig.voice.setPitchFactor (60, 60, sound.get(), 1.0);
        RealtimeReport report;
        const auto out = rig.render (VoiceRig::blockSize * 40, true, &report);
        EXPECT_EQ (report, RealtimeReport {});
        ASSERT_EQ ((int) out[0].size(), VoiceRig::blockSize * 40);

        const double uptime = std::pow (2.0, 1.0 / 12.0) * (double) VoiceRig::blockSize;
        const float high = std::ldexp (1.0f, -15);
        const float low = (float) (1.0 / 32767.0 - 1.0 / 32768.0);

        for (int c = 0; c < 2; ++c)
        {
            const auto& words = channels[(size_t) c];
            std::vector<float> expected;

            for (int b = 0; b < 40; ++b)
            {
                const double position = uptime + (double) (b * VoiceRig::blockSize);
                const double base = std::floor (position);
                double x = position - base;

                for (int i = 0; i < VoiceRig::blockSize; ++i, x += 1.0)
                {
                    const int k = (int) x;
                    const float a = (float) (x - (double) k);
                    const auto p = (size_t) base + (size_t) k;
                    const float w = (1.0f - a) * (float) words[p] + a * (float) words[p + 1];
                    expected.push_back (w * high + w * low);
                }
            }

            expectSameOutput (out[(size_t) c], expected, (int) expected.size(), "after the bend");
        }
    }
}

// Raw and compressed monoliths, at rates the compressed header can name (44.1, 48 kHz) and one it cannot
// (22.05 kHz): the voice plays at the rate of the sample's record, so at its own rate the root note is pitch one.
TEST (StreamingSamplerVoice, PlaysAMonolithSampleBitExactlyAtPitchOneAndResampled)
{
    ScopedTempFolder temp;
    juce::Random r (3);
    std::vector<std::vector<std::vector<juce::int16>>> samples;

    for (int n : { 30000, numFrames })
    {
        std::vector<std::vector<juce::int16>> channels (2, std::vector<juce::int16> ((size_t) n));
        for (auto& ch : channels)
            for (auto& w : ch)
                w = (juce::int16) (r.nextInt (50001) - 25000);
        samples.push_back (channels);
    }

    for (double rate : { 44100.0, 48000.0, 22050.0 })
    for (bool raw : { false, true })
    {
        TestMonolith mono (temp.folder, samples, rate, raw);

        for (int note : { 60, 64 })
        {
            SCOPED_TRACE ("rate " + juce::String (rate) + " raw " + juce::String ((int) raw) + " note " + juce::String (note));
            StreamingSamplerSound::Ptr sound = new StreamingSamplerSound (mono.info, 0, 1);
            sound->setPreloadSize (8192, true);
            ASSERT_EQ (sound->getSampleLength(), numFrames);
            ASSERT_FALSE (sound->getPreloadBuffer().isFloatingPoint());
            EXPECT_EQ (sound->getSampleRate(), rate);

            VoiceRig rig (false, rate);
            rig.start (sound.get(), note, 60);
            ASSERT_TRUE (rig.voice.isPlaying());

            RealtimeReport report;
            const auto out = rig.render (numFrames * 2, true, &report);
            EXPECT_EQ (report, RealtimeReport {});

            const double delta = std::pow (2.0, (note - 60) / 12.0);
            const int comparable = (int) ((numFrames - 2) / delta);

            for (int c = 0; c < 2; ++c)
            {
                // The voice interpolates words and scales the result like the codec scales words.
                const auto& words = samples[1][(size_t) c];
                auto expected = VoiceRig::expectedOutput ([&] (juce::int64 p)
                {
                    return p < numFrames ? (float) words[(size_t) p] : 0.0f;
                }, delta, comparable + VoiceRig::blockSize);

                const float high = std::ldexp (1.0f, -15);
                const float low = (float) (1.0 / 32767.0 - 1.0 / 32768.0);

                for (auto& v : expected)
                    v = v * high + v * low;

                expectSameOutput (out[(size_t) c], expected, comparable, "monolith");

                // At pitch 1 that is exactly the codec's own decoding of the words.
                if (note == 60)
                    EXPECT_EQ (expected[1234], wordsAsFloats ({ words[1234] })[0]);
            }
        }
    }
}

TEST (StreamingSamplerVoice, PlaysAReversedSampleBackToFront)
{
    ScopedTempFolder temp;
    StreamingSamplerSoundPool soundPool;
    const auto file = temp.folder.getChildFile ("reverse.wav");
    const auto signal = writeAudioFile (soundPool, file, makeSignal (2, numFrames, 11));

    auto sound = makeFileSound (soundPool, file);
    sound->setReversed (true);
    ASSERT_TRUE (sound->isReversed());

    VoiceRig rig;
    rig.start (sound.get());
    const auto out = rig.render (numFrames * 2);

    for (int c = 0; c < 2; ++c)
    {
        const auto& s = signal[(size_t) c];
        std::vector<float> expected (s.rbegin(), s.rend());
        expectSameOutput (out[(size_t) c], expected, numFrames - 1, "reversed");
    }
}

struct LoopCase
{
    const char* name;
    int loopStart, loopEnd, crossfade;
    bool expectSmallLoopBuffer;
};

class StreamingSamplerVoiceLoops : public ::testing::TestWithParam<LoopCase>
{
};

// The loop plays from copies in the preload, from the small loop buffer or streamed, every pass carrying
// the crossfade at its end.
TEST_P (StreamingSamplerVoiceLoops, PlaysTheLoopWithItsCrossfade)
{
    const auto param = GetParam();
    ScopedTempFolder temp;
    StreamingSamplerSoundPool soundPool;
    const auto file = temp.folder.getChildFile ("loop.wav");
    const auto signal = writeAudioFile (soundPool, file, makeSignal (2, numFrames, 21));

    auto sound = makeFileSound (soundPool, file);
    sound->setLoopEnabled (true);
    sound->setLoopEnd (param.loopEnd);
    sound->setLoopStart (param.loopStart);
    sound->setLoopCrossfade (param.crossfade);

    ASSERT_EQ (sound->getLoopStart(), param.loopStart);
    ASSERT_EQ (sound->getLoopEnd(), param.loopEnd);
    EXPECT_EQ (sound->getSmallLoopBuffer() != nullptr, param.expectSmallLoopBuffer);
    EXPECT_EQ (sound->getCrossfadeBuffer() != nullptr, param.crossfade > 0);

    const int S = param.loopStart, E = param.loopEnd, L = E - S;
    const auto* xf = sound->getCrossfadeBuffer();
    const int X = xf != nullptr ? xf->getNumSamples() : 0;

    VoiceRig rig;
    rig.start (sound.get());
    const int length = E + 5 * L + 3000;
    const auto out = rig.render (length);
    EXPECT_TRUE (rig.voice.isPlaying()) << "a looped voice never ends by itself";

    // The refills were measured; reading the statistic resets it.
    EXPECT_GT (rig.voice.getDiskUsage(), 0.0);
    EXPECT_EQ (rig.voice.getDiskUsage(), 0.0);

    for (int c = 0; c < 2; ++c)
    {
        const auto& s = signal[(size_t) c];
        auto value = [&] (juce::int64 p) -> float
        {
            const auto q = p < E ? p : S + (p - S) % L;

            if (X > 0 && q >= E - X)
                return xf->getFloatBuffer().getSample (c, (int) (q - (E - X)));

            return s[(size_t) q];
        };

        std::vector<float> expected;

        for (int i = 0; i < length; ++i)
            expected.push_back (value (i));

        expectSameOutput (out[(size_t) c], expected, length, param.name);

        // The crossfade mixes the loop end into the material before the loop start.
        for (int j = 0; j < X; ++j)
        {
            const float g = (float) j / (float) (X - 1);
            ASSERT_NEAR (xf->getFloatBuffer().getSample (c, j), s[(size_t) (S - X + j)] * g + s[(size_t) (E - X + j)] * (1.0f - g), 1.0e-6f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Kinds, StreamingSamplerVoiceLoops,
                          ::testing::Values (LoopCase { "in the preload", 1000, 3000, 0, false },
                                             LoopCase { "in the preload with crossfade", 1500, 4000, 700, false },
                                             LoopCase { "small loop buffer", 20000, 23000, 0, true },
                                             LoopCase { "small loop buffer with crossfade", 20000, 23000, 1000, true },
                                             LoopCase { "streamed", 20000, 30000, 0, false },
                                             LoopCase { "streamed with crossfade", 20000, 30000, 2500, false }),
                          [] (const auto& info)
                          {
                              return juce::String (info.param.name).replaceCharacter (' ', '_').toStdString();
                          });

namespace
{
/** Reads WAV data and sleeps before every read: a disk far slower than playback. */
struct SlowFormat : public juce::AudioFormat
{
    struct Reader : public juce::AudioFormatReader
    {
        Reader (juce::AudioFormatReader* r, std::atomic<int>& ms) : juce::AudioFormatReader (nullptr, "Slow"), inner (r), delayMs (ms)
        {
            sampleRate = r->sampleRate;
            bitsPerSample = r->bitsPerSample;
            lengthInSamples = r->lengthInSamples;
            numChannels = r->numChannels;
            usesFloatingPointData = r->usesFloatingPointData;
        }

        bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int num) override
        {
            juce::Thread::sleep (delayMs.load());
            return inner->readSamples (dest, numDest, offset, start, num);
        }

        std::unique_ptr<juce::AudioFormatReader> inner;
        std::atomic<int>& delayMs;
    };

    explicit SlowFormat (std::atomic<int>& ms) : juce::AudioFormat ("Slow", ".slow"), delayMs (ms) {}

    juce::Array<int> getPossibleSampleRates() override { return { 44100 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails) override
    {
        juce::WavAudioFormat wav;

        if (auto* r = wav.createReaderFor (in, deleteStreamIfOpeningFails))
            return new Reader (r, delayMs);

        return nullptr;
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* out, double rate, unsigned int channels, int bits,
                                              const juce::StringPairArray& meta, int quality) override
    {
        return juce::WavAudioFormat().createWriterFor (out, rate, channels, bits, meta, quality);
    }

    std::atomic<int>& delayMs;
};
} // namespace

TEST (StreamingSamplerVoice, StopsCleanlyWhenTheDiskCannotKeepUp)
{
    ScopedTempFolder temp;
    StreamingSamplerSoundPool soundPool;
    std::atomic<int> delayMs { 0 };
    soundPool.afm.registerFormat (new SlowFormat (delayMs), false);

    const auto file = temp.folder.getChildFile ("slow.slow");
    const auto signal = writeAudioFile (soundPool, file, makeSignal (2, numFrames, 5));

    auto sound = makeFileSound (soundPool, file);
    ASSERT_EQ (sound->getSampleLength(), numFrames);

    delayMs = 300;
    VoiceRig rig;
    rig.start (sound.get());

    // Rendered faster than the disk reads: the first swap finds its refill still waiting.
    RealtimeReport report;
    const auto out = rig.render (numFrames, false, &report);
    EXPECT_EQ (report, RealtimeReport {});
    EXPECT_FALSE (rig.voice.isPlaying());

    // The block that reaches the end of the preload swaps to a stream buffer whose refill is still waiting:
    // that block is silenced and the voice ends.
    const int preload = sound->getPreloadBuffer().getNumSamples();
    const int lastBlock = preload - VoiceRig::blockSize;
    ASSERT_EQ ((int) out[0].size(), preload);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < lastBlock; ++i)
            ASSERT_EQ (out[(size_t) c][(size_t) i], signal[(size_t) c][(size_t) i]) << i;

        for (int i = lastBlock; i < (int) out[(size_t) c].size(); ++i)
            ASSERT_EQ (out[(size_t) c][(size_t) i], 0.0f) << "nothing stale or uninitialised is heard";
    }

    // Once the loading thread is done, the sound's voice count and file handles are released.
    delayMs = 0;
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while ((sound->getFileReader().getVoiceCount() != 0 || rig.pool.getCurrentJob() != nullptr || rig.pool.getNumWaitingJobs() > 0)
           && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);

    EXPECT_EQ (sound->getFileReader().getVoiceCount(), 0);

    // The voice starts again and plays correctly once the disk is fast.
    rig.start (sound.get());
    const auto again = rig.render (20000);

    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ (again[0][(size_t) i], signal[0][(size_t) i]) << i;
}

enum class AddedSource
{
    wavFile,
    rawMonolith,
    compressedMonolith,
    slowFile
};

struct AddedCase
{
    const char* name;
    AddedSource source;
    int note;
    // After the first block the voice returns to the root pitch, standing between two samples.
    bool backToRoot;
    // Per-sample increments from the owner instead of the voice's constant one.
    bool increments;
    bool stretching;
    int outputChannels;
};

class StreamingSamplerVoiceAdded : public ::testing::TestWithParam<AddedCase>
{
};

// A voice that adds itself into the output gives, block by block, what is there plus what the same voice
// renders on its own: the same floats on every kernel (float and word sources, at the root with and without a
// fraction, resampled, per-sample increments, stretched, mono output), and a block after which the voice stops
// because its disk did not keep up adds nothing, where the rendered one is silence. Neither way allocates or
// locks.
TEST_P (StreamingSamplerVoiceAdded, AddsTheRenderedBlockToTheOutputBitExactly)
{
    const auto param = GetParam();
    ScopedTempFolder temp;
    StreamingSamplerSoundPool soundPool;
    std::atomic<int> delayMs { 0 };
    soundPool.afm.registerFormat (new SlowFormat (delayMs), false);
    std::unique_ptr<TestMonolith> monolith;
    StreamingSamplerSound::Ptr sound;
    const bool words = param.source == AddedSource::rawMonolith || param.source == AddedSource::compressedMonolith;

    if (words)
    {
        juce::Random r (11);
        std::vector<std::vector<juce::int16>> channels (2, std::vector<juce::int16> ((size_t) 60000));

        for (auto& ch : channels)
            for (auto& w : ch)
                w = (juce::int16) (r.nextInt (65536) - 32768);

        monolith = std::make_unique<TestMonolith> (temp.folder, std::vector<std::vector<std::vector<juce::int16>>> { channels },
                                                   44100.0, param.source == AddedSource::rawMonolith);
        sound = new StreamingSamplerSound (monolith->info, 0, 0);
        sound->setPreloadSize (8192, true);
    }
    else
    {
        const auto file = temp.folder.getChildFile (param.source == AddedSource::slowFile ? "added.slow" : "added.wav");
        writeAudioFile (soundPool, file, makeSignal (2, 60000, 13));
        sound = makeFileSound (soundPool, file);
    }

    ASSERT_FALSE (sound->isEntireSampleLoaded());

    if (param.source == AddedSource::slowFile)
        delayMs = 300;

    VoiceRig rendered (! words), added (! words);

    for (auto* rig : { &rendered, &added })
    {
        if (param.stretching)
        {
            rig->voice.setTimestretch (true);
            rig->voice.setStretchRatio (1.25);
            const int latency = (int) std::ceil (rig->voice.getTimestretcher().getLatency (2.0)) + 8;
            StreamingSamplerVoice::ensureTemporaryBufferSize (rig->temp, latency + 8 * VoiceRig::blockSize);
            rig->stretch.setSize (2, juce::jmax (rig->stretch.getNumSamples(), latency + 8 * VoiceRig::blockSize));
            rig->voice.setTemporaryVoiceBuffer (&rig->temp, &rig->stretch);
        }

        rig->start (sound.get(), param.note, 60);
        ASSERT_TRUE (rig->voice.isPlaying());
    }

    std::vector<float> steps ((size_t) VoiceRig::blockSize);

    for (int i = 0; i < VoiceRig::blockSize; ++i)
        steps[(size_t) i] = 1.0f + 0.25f * (float) std::sin (0.01 * i);

    double stepsSum = 0.0;

    for (auto v : steps)
        stepsSum += (double) v;

    const int n = VoiceRig::blockSize;
    juce::AudioBuffer<float> own (param.outputChannels, n), mix (param.outputChannels, n), before (param.outputChannels, n);
    juce::Random r (17);
    int blocks = 0, mismatches = 0;
    RealtimeReport report;

    {
        RealtimeGuard guard;

        for (; blocks < 200 && rendered.voice.isPlaying(); ++blocks)
        {
            {
                RealtimeGuard::Pause pause;
                own.clear();

                // The mix so far: whatever earlier voices left there.
                for (int c = 0; c < param.outputChannels; ++c)
                    for (int i = 0; i < n; ++i)
                        before.setSample (c, i, r.nextFloat() - 0.5f);

                mix.makeCopyOf (before, true);

                if (param.backToRoot && blocks == 1)
                    for (auto* rig : { &rendered, &added })
                        rig->voice.setPitchFactor (60, 60, sound.get(), 1.0);
            }

            for (auto* rig : { &rendered, &added })
            {
                rig->voice.setPitchValues (param.increments ? steps.data() : nullptr);

                if (param.increments)
                    rig->voice.setBlockUptimeDelta (stepsSum);
            }

            rendered.voice.renderNextBlock (own, 0, n);
            added.voice.addNextBlock (mix, 0, n);

            RealtimeGuard::Pause pause;
            ASSERT_EQ (added.voice.isPlaying(), rendered.voice.isPlaying()) << "block " << blocks;

            for (int c = 0; c < param.outputChannels; ++c)
                for (int i = 0; i < n; ++i)
                    if (mix.getSample (c, i) != before.getSample (c, i) + own.getSample (c, i) && mismatches++ < 5)
                        ADD_FAILURE() << "block " << blocks << " channel " << c << " sample " << i << ": "
                                      << mix.getSample (c, i) << " is not " << before.getSample (c, i) << " + "
                                      << own.getSample (c, i);

            if (param.source != AddedSource::slowFile)
            {
                EXPECT_TRUE (rendered.waitForLoader());
                EXPECT_TRUE (added.waitForLoader());
            }
        }

        report = guard.report();
    }

    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (report, RealtimeReport {});

    if (param.source == AddedSource::slowFile)
    {
        // Both stop in the block that swaps to the refill the disk still holds, at the end of the preload.
        EXPECT_EQ (blocks, sound->getPreloadBuffer().getNumSamples() / n);
        delayMs = 0;
    }
    else
        EXPECT_GT (blocks, 50) << "the voices streamed past their preload";
}

INSTANTIATE_TEST_SUITE_P (
    Kinds, StreamingSamplerVoiceAdded,
    ::testing::Values (AddedCase { "FloatsAtTheRoot", AddedSource::wavFile, 60, false, false, false, 2 },
                       AddedCase { "FloatsResampled", AddedSource::wavFile, 67, false, false, false, 2 },
                       AddedCase { "FloatsBetweenSamples", AddedSource::wavFile, 61, true, false, false, 2 },
                       AddedCase { "FloatIncrements", AddedSource::wavFile, 60, false, true, false, 2 },
                       AddedCase { "FloatsMonoOutput", AddedSource::wavFile, 62, false, false, false, 1 },
                       AddedCase { "FloatsStretched", AddedSource::wavFile, 60, false, false, true, 2 },
                       AddedCase { "StretchedMonoOutput", AddedSource::wavFile, 60, false, false, true, 1 },
                       AddedCase { "WordsAtTheRoot", AddedSource::compressedMonolith, 60, false, false, false, 2 },
                       AddedCase { "RawWordsAtTheRoot", AddedSource::rawMonolith, 60, false, false, false, 2 },
                       AddedCase { "WordsResampled", AddedSource::rawMonolith, 64, false, false, false, 2 },
                       AddedCase { "WordsBetweenSamples", AddedSource::compressedMonolith, 61, true, false, false, 2 },
                       AddedCase { "WordIncrements", AddedSource::rawMonolith, 60, false, true, false, 2 },
                       AddedCase { "DiskTooSlow", AddedSource::slowFile, 60, false, false, false, 2 }),
    [] (const auto& info) { return std::string (info.param.name); });

// The first refill of a stream waits on the disk for 150 ms (its read is held), and the voice is rendered as
// fast as it goes. Real time: the first swap finds the refill owed and the voice stops (an underrun) without a
// lock or allocation. Offline (switched after the refill was queued): the block waits for the refill and the
// voice plays the whole sample bit-exactly, as an unhurried render does.
TEST (StreamingSamplerVoice, OfflineAVoiceWaitsForTheRefillTheDiskHoldsUp)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "needs the real-time guard's read hook";

    ScopedTempFolder temp;
    StreamingSamplerSoundPool soundPool;
    const auto file = temp.folder.getChildFile ("long.wav");
    const auto signal = writeAudioFile (soundPool, file, makeSignal (2, numFrames, 11));
    auto sound = makeFileSound (soundPool, file);
    ASSERT_FALSE (sound->isEntireSampleLoaded());

    int underruns = 0;

    for (const bool offline : { false, true })
    {
        VoiceRig rig;
        HeldRead held (file);
        rig.start (sound.get());
        rig.voice.setNonRealtime (offline);
        ASSERT_TRUE (rig.voice.getLoader().isQueued());
        ASSERT_TRUE (held.waitUntilHeld());

        std::thread release ([&held] {
            juce::Thread::sleep (150);
            held.letGo();
        });

        RealtimeReport report;
        const auto out = rig.render (numFrames * 2, false, offline ? nullptr : &report);
        release.join();

        const bool stoppedEarly = (int) out[0].size() < numFrames;
        underruns += stoppedEarly ? 1 : 0;

        if (offline)
        {
            EXPECT_FALSE (stoppedEarly);

            for (int c = 0; c < 2; ++c)
                expectSameOutput (out[(size_t) c], signal[(size_t) c], numFrames, "offline");
        }
        else
        {
            EXPECT_TRUE (stoppedEarly);
            EXPECT_EQ (report, RealtimeReport {});
            const int preload = sound->getPreloadBuffer().getNumSamples();
            EXPECT_EQ ((int) out[0].size(), preload);
            const auto range = juce::FloatVectorOperations::findMinAndMax (out[0].data() + preload - VoiceRig::blockSize, VoiceRig::blockSize);
            EXPECT_EQ (range, juce::Range<float>()) << "the block of the swap is silent";
        }

        rig.voice.resetVoice();
        EXPECT_TRUE (rig.waitForLoader());
    }

    EXPECT_EQ (underruns, 1) << "only the real-time render underran";
}

struct HeldStreamCase
{
    const char* kind; // "wav", "raw mono" or "mono" (compressed)
    bool sameSample;  // the second voice plays the held voice's sample
};

class StreamingSamplerVoiceHeldStream : public ::testing::TestWithParam<HeldStreamCase>
{
};

// One voice's refill waits on the disk (its read is held) while a second voice on the same loading threads
// streams another sample of the same file or folder, or the same sample: the second plays its whole sample
// bit-exactly, each block under the real-time guard, and the first plays on once its read comes back.
TEST_P (StreamingSamplerVoiceHeldStream, AHeldReadHoldsUpOnlyItsOwnVoice)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "needs the real-time guard's read hook";

    const auto param = GetParam();
    const juce::String kind (param.kind);
    const bool monolith = kind.contains ("mono");
    ScopedTempFolder temp;
    StreamingSamplerSoundPool soundPool;
    std::unique_ptr<TestMonolith> mono;
    std::vector<float> reference[2];
    StreamingSamplerSound::Ptr sounds[2];
    juce::File heldFile;

    if (monolith)
    {
        std::vector<std::vector<std::vector<juce::int16>>> samples;
        juce::Random r (21);

        for (int s = 0; s < 2; ++s)
        {
            std::vector<juce::int16> words ((size_t) numFrames);

            for (auto& w : words)
                w = (juce::int16) (r.nextInt (50001) - 25000);

            reference[s] = wordsAsFloats (words);
            samples.push_back ({ words });
        }

        mono = std::make_unique<TestMonolith> (temp.folder, samples, 44100.0, kind.startsWith ("raw"));
        heldFile = mono->file;

        for (int s = 0; s < 2; ++s)
        {
            sounds[s] = new StreamingSamplerSound (mono->info, 0, s);
            sounds[s]->setPreloadSize (8192, true);
        }
    }
    else
    {
        for (int s = 0; s < 2; ++s)
        {
            const auto file = temp.folder.getChildFile ("sample" + juce::String (s) + ".wav");
            reference[s] = writeAudioFile (soundPool, file, makeSignal (1, numFrames, 30 + s))[0];
            sounds[s] = makeFileSound (soundPool, file);
        }

        heldFile = sounds[0]->getFileReader().getLoadedFile();
    }

    VoiceRig rig (! monolith);
    StreamingSamplerVoice second (&rig.pool);
    SampleBuffer secondTemp (! monolith, 2, 0);
    juce::AudioBuffer<float> secondStretch (2, VoiceRig::blockSize * 8);
    StreamingSamplerVoice::ensureTemporaryBufferSize (secondTemp, VoiceRig::blockSize, 8.0 * 1.5 + 1.0);
    second.getLoader().setStreamingBufferDataType (! monolith);
    second.getLoader().allocateStreamBuffers();
    second.prepareToPlay (44100.0, VoiceRig::blockSize);
    second.setTemporaryVoiceBuffer (&secondTemp, &secondStretch);

    auto* secondSound = sounds[param.sameSample ? 0 : 1].get();
    const auto& secondReference = reference[param.sameSample ? 0 : 1];

    {
        HeldRead held (heldFile);
        rig.start (sounds[0].get());
        ASSERT_TRUE (held.waitUntilHeld()) << "the first voice's refill waits on the disk";

        second.setPitchFactor (60, 60, secondSound, 1.0);
        second.startNote (60, 1.0f, secondSound, 8192);

        std::vector<float> out;
        juce::AudioBuffer<float> block (2, VoiceRig::blockSize);
        RealtimeGuard guard;

        while (second.isPlaying() && (int) out.size() < numFrames * 2)
        {
            {
                RealtimeGuard::Pause pause;
                block.clear();
            }

            second.renderNextBlock (block, 0, VoiceRig::blockSize);

            RealtimeGuard::Pause pause;
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + VoiceRig::blockSize);

            // Keeps pace with the second voice's own refills only.
            const auto end = juce::Time::getMillisecondCounter() + 5000;
            auto& loader = second.getLoader();

            while ((loader.isQueued() || loader.isRunning()) && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (1);

            ASSERT_FALSE (loader.isQueued() || loader.isRunning()) << "the second voice's refill waited behind the held read";
        }

        EXPECT_EQ (guard.report(), RealtimeReport {});
        EXPECT_TRUE (held.isHolding()) << "the first voice's read was held all along";
        expectSameOutput (out, secondReference, numFrames, "second voice");
    }

    // The held read came back before the first voice needed it: it plays its whole sample too.
    ASSERT_TRUE (rig.waitForLoader());
    RealtimeReport report;
    const auto first = rig.render (numFrames * 2, true, &report);
    EXPECT_EQ (report, RealtimeReport {});
    expectSameOutput (first[0], reference[0], numFrames, "first voice");
}

INSTANTIATE_TEST_SUITE_P (Kinds, StreamingSamplerVoiceHeldStream,
                          ::testing::Values (HeldStreamCase { "wav", false }, HeldStreamCase { "raw mono", false },
                                             HeldStreamCase { "raw mono", true }, HeldStreamCase { "mono", false },
                                             HeldStreamCase { "mono", true }),
                          [] (const auto& info)
                          {
                              return juce::String (info.param.kind).replaceCharacter (' ', '_').toStdString()
                                     + (info.param.sameSample ? "_same_sample" : "_other_sample");
                          });

enum class FileChange
{
    truncate,
    truncateToNothing,
    remove,
    replace
};

namespace
{
void changeFileOnDisk (const juce::File& file, FileChange change)
{
    switch (change)
    {
        case FileChange::truncate: ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 4096), 0); break;
        case FileChange::truncateToNothing: ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 0), 0); break;
        case FileChange::remove: ASSERT_TRUE (file.deleteFile()); break;
        case FileChange::replace: ASSERT_TRUE (file.replaceWithText ("not audio any more")); break;
    }
}

} // namespace

struct ChangedFileCase
{
    const char* kind; // ".wav", ".aiff" or a monolith ("mono", "raw mono")
    FileChange change;
};

class StreamingSamplerVoiceChangedFiles : public ::testing::TestWithParam<ChangedFileCase>
{
};

// Users replace sample folders while a session is open: a file that changes under a streaming voice ends the
// voice with silence and leaves the sample missing, and nothing read after the change is heard.
TEST_P (StreamingSamplerVoiceChangedFiles, AFileChangedWhileItStreamsEndsTheVoiceAndMarksTheSampleMissing)
{
    const auto param = GetParam();
    ScopedTempFolder temp;
    StreamingSamplerSoundPool soundPool;
    const juce::String kind (param.kind);
    const bool monolith = kind.contains ("mono");
    std::vector<std::vector<float>> reference;
    std::unique_ptr<TestMonolith> mono;
    StreamingSamplerSound::Ptr sound;
    juce::File file;

    if (monolith)
    {
        juce::Random r (11);
        std::vector<std::vector<juce::int16>> channels (1, std::vector<juce::int16> ((size_t) numFrames));

        for (auto& w : channels[0])
            w = (juce::int16) (r.nextInt (50001) - 25000);

        mono = std::make_unique<TestMonolith> (temp.folder, std::vector<std::vector<std::vector<juce::int16>>> { channels },
                                               44100.0, kind.startsWith ("raw"));
        file = mono->file;
        reference = { wordsAsFloats (channels[0]) };
        sound = new StreamingSamplerSound (mono->info, 0, 0);
        sound->setPreloadSize (8192, true);
    }
    else
    {
        file = temp.folder.getChildFile ("sample" + kind);
        reference = writeAudioFile (soundPool, file, makeSignal (1, numFrames, 13));
        sound = makeFileSound (soundPool, file);
    }

    ASSERT_FALSE (sound->isMissing());
    ASSERT_EQ (sound->getSampleLength(), numFrames);

    VoiceRig rig (! monolith);
    rig.start (sound.get());
    const int before = 16384;
    const auto first = rig.render (before);
    ASSERT_TRUE (rig.voice.isPlaying());

    for (int i = 0; i < before; ++i)
        ASSERT_EQ (first[0][(size_t) i], reference[0][(size_t) i]) << i;

    changeFileOnDisk (file, param.change);

    // Refills look for a change once per interval for all the voices of a file; a voice playing in real time
    // refills far less often than this render loop does.
    juce::Thread::sleep (juce::roundToInt (SampleFileStream::changeCheckIntervalMs) + 1);

    RealtimeReport report;
    const auto after = rig.render (numFrames, true, &report);
    EXPECT_EQ (report, RealtimeReport {});
    EXPECT_FALSE (rig.voice.isPlaying()) << "the voice ends";
    EXPECT_TRUE (sound->isMissing());
    EXPECT_TRUE (sound->hasChangedOnDisk());

    // What was read before the change plays on to the end of its buffer, then there is silence: at most the
    // two stream buffers that were filled before the change are heard.
    const int streamed = rig.voice.getLoader().getNumSamplesForStreamingBuffers();
    int lastSound = -1;

    for (int i = 0; i < (int) after[0].size() && before + i < numFrames; ++i)
    {
        const auto v = after[0][(size_t) i];
        ASSERT_TRUE (std::isfinite (v)) << i;

        if (v != 0.0f)
        {
            ASSERT_EQ (v, reference[0][(size_t) (before + i)]) << "only samples read before the change, at " << i;
            lastSound = i;
        }
    }

    EXPECT_LT (lastSound, 2 * streamed + VoiceRig::blockSize);
    EXPECT_LT ((int) after[0].size(), numFrames - before) << "the voice ended before the sample did";

    // The missing sample reads as silence from now on, without touching the changed file again.
    SampleBuffer target (! monolith, 1, 256);
    EXPECT_FALSE (sound->getFileReader().readFromDisk (target, 0, 256, 0));
}

INSTANTIATE_TEST_SUITE_P (
    Changes, StreamingSamplerVoiceChangedFiles,
    ::testing::Values (ChangedFileCase { ".wav", FileChange::truncate }, ChangedFileCase { ".wav", FileChange::truncateToNothing },
                       ChangedFileCase { ".wav", FileChange::remove }, ChangedFileCase { ".wav", FileChange::replace },
                       ChangedFileCase { ".aiff", FileChange::truncate }, ChangedFileCase { "mono", FileChange::truncate },
                       ChangedFileCase { "mono", FileChange::remove }, ChangedFileCase { "raw mono", FileChange::truncate },
                       ChangedFileCase { "raw mono", FileChange::replace }));

// The refills of many voices share one look at their file per interval; a read that comes back short of the
// size the file opened with (a file cut meanwhile) is a change at once, before the next look.
TEST (SampleFileStream, ACutFileIsAChangeAtItsFirstShortReadAndAReplacedOneAtTheNextLook)
{
    ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("data.bin");
    juce::MemoryBlock bytes (65536, true);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    char buffer[4096];

    {
        SampleFileStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_FALSE (stream.hasChangedLately());
        EXPECT_EQ (stream.readAt (8192, buffer, 4096), 4096);
        EXPECT_FALSE (stream.hasChangedLately());

        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 4096), 0);
        EXPECT_EQ (stream.readAt (8192, buffer, 4096), 0);
        EXPECT_TRUE (stream.hasChangedLately()) << "no look at the system needed";

        // Past the opened end a read is short anyway: no change by itself.
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        SampleFileStream other (file);
        EXPECT_EQ (other.readAt (65536 - 100, buffer, 4096), 100);
        EXPECT_FALSE (other.hasChanged());
        EXPECT_FALSE (other.hasChangedLately());
    }

    SampleFileStream stream (file);
    EXPECT_FALSE (stream.hasChangedLately());
    ASSERT_TRUE (file.replaceWithText ("not audio any more"));
    EXPECT_TRUE (stream.hasChanged()) << "asked each time";
    EXPECT_TRUE (stream.hasChangedLately()) << "a change once seen stays";

    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    SampleFileStream removed (file);
    EXPECT_FALSE (removed.hasChangedLately());
    ASSERT_TRUE (file.deleteFile());
    juce::Thread::sleep (juce::roundToInt (SampleFileStream::changeCheckIntervalMs) + 1);
    EXPECT_TRUE (removed.hasChangedLately());
    EXPECT_EQ (removed.readAt (0, buffer, 4096), 4096) << "the open file keeps its data";
}

// A float file may hold NaN and infinities, in its head and in the streamed part: the voice plays them as
// silence and every other sample as it is.
TEST (StreamingSamplerVoice, NonFiniteSamplesOfAFloatFileAreSilence)
{
    ScopedTempFolder temp;
    StreamingSamplerSoundPool soundPool;
    const auto file = temp.folder.getChildFile ("float.wav");
    auto signal = makeSignal (2, numFrames, 17);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (int i : { 5, 6, 100, 5000, 20000, 20001, 70000 })
        for (auto& channel : signal)
            channel[(size_t) i] = bad[i % 3];

    // Written byte by byte, so the file holds exactly these floats.
    {
        juce::MemoryOutputStream out;
        const int dataBytes = numFrames * 2 * 4;
        out.write ("RIFF", 4);
        out.writeInt (36 + dataBytes);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (3); // IEEE float
        out.writeShort (2);
        out.writeInt (44100);
        out.writeInt (44100 * 8);
        out.writeShort (8);
        out.writeShort (32);
        out.write ("data", 4);
        out.writeInt (dataBytes);

        for (int i = 0; i < numFrames; ++i)
            for (const auto& channel : signal)
                out.writeFloat (channel[(size_t) i]);

        ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
    }

    {
        std::unique_ptr<juce::AudioFormatReader> check (soundPool.afm.createReaderFor (file));
        juce::AudioBuffer<float> head (2, 8);
        check->read (&head, 0, 8, 0, true, true);
        ASSERT_TRUE (std::isinf (head.getSample (0, 5)) && std::isnan (head.getSample (0, 6))) << "the file holds what the test wrote";
    }

    auto sound = makeFileSound (soundPool, file);
    ASSERT_FALSE (sound->isEntireSampleLoaded());
    VoiceRig rig;
    rig.start (sound.get());
    RealtimeReport report;
    const auto out = rig.render (numFrames, true, &report);
    EXPECT_EQ (report, RealtimeReport {});

    for (int c = 0; c < 2; ++c)
    {
        ASSERT_GE ((int) out[(size_t) c].size(), numFrames - VoiceRig::blockSize);

        for (int i = 0; i < numFrames - VoiceRig::blockSize; ++i)
        {
            const auto expected = std::isfinite (signal[(size_t) c][(size_t) i]) ? signal[(size_t) c][(size_t) i] : 0.0f;
            ASSERT_EQ (out[(size_t) c][(size_t) i], expected) << "channel " << c << " sample " << i;
        }
    }
}

// A real recording (Debian's alsa-utils sounds are mono WAV files), streamed: both outputs carry the one
// channel, at pitch 1 exactly as the file decodes.
TEST (StreamingSamplerVoice, AMonoRecordingGivesTheSameLeftAndRightOutput)
{
    const juce::File file ("/usr/share/sounds/alsa/Front_Center.wav");
    ASSERT_TRUE (file.existsAsFile()) << "alsa-utils is not installed";

    StreamingSamplerSoundPool soundPool;
    std::unique_ptr<juce::AudioFormatReader> reader (soundPool.afm.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->numChannels, 1u);
    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> decoded (1, length);
    reader->read (&decoded, 0, length, 0, true, false);

    for (int note : { 60, 63 })
    {
        StreamingSamplerSound::Ptr sound = new StreamingSamplerSound (file.getFullPathName(), &soundPool);
        sound->checkFileReference();
        sound->setPreloadSize (4096, true);
        ASSERT_FALSE (sound->isStereo());
        ASSERT_FALSE (sound->isEntireSampleLoaded());

        VoiceRig rig (true, reader->sampleRate);
        rig.start (sound.get(), note, 60);
        const auto out = rig.render (length * 2);

        ASSERT_GT ((int) out[0].size(), length / 2);
        EXPECT_EQ (out[0], out[1]);

        if (note == 60)
            expectSameOutput (out[0], std::vector<float> (decoded.getReadPointer (0), decoded.getReadPointer (0) + length),
                              length - 1, "recording");
    }
}

TEST (StreamingSamplerVoice, PitchIncrementFollowsNotesAndIsLimitedForStreamedSounds)
{
    ScopedTempFolder temp;
    StreamingSamplerSoundPool soundPool;
    const auto file = temp.folder.getChildFile ("pitch.wav");
    writeAudioFile (soundPool, file, makeSignal (1, 50000, 1), 48000.0);

    auto streamed = makeFileSound (soundPool, file, 8192);
    auto whole = makeFileSound (soundPool, file, -1);
    ASSERT_TRUE (whole->isEntireSampleLoaded());

    VoiceRig rig;
    rig.voice.setPitchFactor (72, 60, streamed.get(), 1.0);
    EXPECT_DOUBLE_EQ (rig.voice.getUptimeDelta(), 2.0);
    rig.voice.setPitchFactor (108, 60, streamed.get(), 1.0);
    EXPECT_DOUBLE_EQ (rig.voice.getUptimeDelta(), 8.0);
    rig.voice.setPitchFactor (108, 60, whole.get(), 1.0);
    EXPECT_DOUBLE_EQ (rig.voice.getUptimeDelta(), 16.0);

    // A sample loaded whole never streams.
    rig.start (whole.get());
    EXPECT_TRUE (rig.voice.isPlaying());
    EXPECT_FALSE (rig.voice.getLoader().isQueued());
    rig.voice.resetVoice();

    // A 48 kHz file played at 44.1 kHz.
    rig.start (streamed.get());
    EXPECT_DOUBLE_EQ (rig.voice.getUptimeDelta(), 48000.0 / 44100.0);
    rig.voice.resetVoice();
}

// Voices are made without stream buffers: their owner allocates them before a sound they may play exists.
TEST (StreamingSamplerVoice, StartsWithoutStreamBuffersAndRefusesToStreamUntilTheyAreAllocated)
{
    ScopedTempFolder temp;
    StreamingSamplerSoundPool soundPool;
    const auto file = temp.folder.getChildFile ("late.wav");
    const auto signal = writeAudioFile (soundPool, file, makeSignal (2, 40000, 3));
    auto sound = makeFileSound (soundPool, file);
    ASSERT_FALSE (sound->isEntireSampleLoaded());

    SampleThreadPool pool;
    StreamingSamplerVoice voice (&pool);
    SampleBuffer tempBuffer (true, 2, 0);
    StreamingSamplerVoice::ensureTemporaryBufferSize (tempBuffer, VoiceRig::blockSize, 8.0 * 1.5 + 1.0);
    juce::AudioBuffer<float> stretch (2, VoiceRig::blockSize * 8);

    // Sizes set before the allocation are kept for it; nothing is allocated for them.
    voice.getLoader().setBufferSize (3000);
    voice.prepareToPlay (44100.0, 1024);
    voice.setTemporaryVoiceBuffer (&tempBuffer, &stretch);
    EXPECT_FALSE (voice.getLoader().hasStreamBuffers());
    EXPECT_EQ (voice.getLoader().getNumSamplesForStreamingBuffers(), 0);

    juce::AudioBuffer<float> block (2, VoiceRig::blockSize);
    block.clear();

    {
        RealtimeGuard guard;
        voice.setPitchFactor (60, 60, sound.get(), 1.0);
        voice.startNote (60, 1.0f, sound.get(), 0);
        voice.renderNextBlock (block, 0, VoiceRig::blockSize);
        EXPECT_EQ (guard.report(), RealtimeReport {});
    }

    EXPECT_FALSE (voice.isPlaying()) << "a voice without stream buffers must not start a streamed sound";
    EXPECT_FALSE (voice.getLoader().isQueued());
    EXPECT_EQ (block.getMagnitude (0, VoiceRig::blockSize), 0.0f);

    // Allocated: the larger of the buffer size and eight blocks.
    voice.getLoader().allocateStreamBuffers();
    EXPECT_TRUE (voice.getLoader().hasStreamBuffers());
    EXPECT_EQ (voice.getLoader().getNumSamplesForStreamingBuffers(), 8 * 1024);

    voice.getLoader().setBufferSize (16384);
    EXPECT_EQ (voice.getLoader().getNumSamplesForStreamingBuffers(), 16384) << "allocated buffers follow the size";
}

// The form (float or 16-bit) chosen before the buffers exist is the form they get; a later change follows.
TEST (StreamingSamplerVoice, StreamBuffersGetTheFormChosenBeforeTheirAllocation)
{
    ScopedTempFolder temp;
    StreamingSamplerSoundPool soundPool;
    const auto file = temp.folder.getChildFile ("form.wav");
    writeAudioFile (soundPool, file, makeSignal (2, 40000, 4));
    auto floatSound = makeFileSound (soundPool, file);
    ASSERT_TRUE (floatSound->getPreloadBuffer().isFloatingPoint());

    SampleThreadPool pool;
    SampleLoader loader (&pool);
    loader.setStreamingBufferDataType (false);
    EXPECT_FALSE (loader.canStream (*floatSound));

    loader.allocateStreamBuffers();
    EXPECT_TRUE (loader.hasStreamBuffers());
    EXPECT_FALSE (loader.canStream (*floatSound)) << "16-bit buffers were chosen";

    loader.setStreamingBufferDataType (true);
    EXPECT_TRUE (loader.hasStreamBuffers());
    EXPECT_TRUE (loader.canStream (*floatSound));
}
