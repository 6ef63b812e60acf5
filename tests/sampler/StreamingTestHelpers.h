/*
 * Makes 16-bit test audio, plays it through a streaming voice and works out the samples to expect,
 * so that results can be compared value by value. Channels go either into a file of their own or
 * into a monolith shared by several samples, and what the format or codec makes of them serves as
 * the reference. The rig then starts a sound handed in by the caller, renders it block by block
 * under a real-time guard and can let the loading thread catch up between blocks.
 */
#pragma once

#include "codec/MlacAudioFormat.h"
#include "codec/MonolithIds.h"
#include "common/RealtimeGuard.h"
#include "sampler/streaming/StreamingSamplerSoundPool.h"
#include "sampler/streaming/StreamingSamplerVoice.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace mivo::test
{
/** Channels of 16-bit values as floats (k / 32768), which every 16-bit format stores and reads back exactly. */
inline std::vector<std::vector<float>> makeSignal (int numChannels, int numSamples, juce::int64 seed)
{
    // The seed fixes the whole signal, so a failing comparison repeats with the same data. nextInt
    // (60001) gives 0 to 60000, hence k runs from -30000 to 30000 and stays inside the 16-bit
    // range.
    juce::Random r (seed);
    std::vector<std::vector<float>> s ((size_t) numChannels, std::vector<float> ((size_t) numSamples));

    for (auto& channel : s)
        for (auto& v : channel)
            v = (float) (r.nextInt (60001) - 30000) / 32768.0f;

    return s;
}

inline juce::AudioBuffer<float> toBuffer (const std::vector<std::vector<float>>& s)
{
    juce::AudioBuffer<float> b ((int) s.size(), (int) s[0].size());

    for (int c = 0; c < b.getNumChannels(); ++c)
        juce::FloatVectorOperations::copy (b.getWritePointer (c), s[(size_t) c].data(), b.getNumSamples());

    return b;
}

/** Writes 16-bit audio with the format the extension selects in the pool's manager (WAV, AIFF, FLAC, mlac...)
    and returns the file's content as that format decodes it: the reference a bit-exact player must match. */
inline std::vector<std::vector<float>> writeAudioFile (StreamingSamplerSoundPool& pool, const juce::File& file,
                                                       const std::vector<std::vector<float>>& s, double rate = 44100.0)
{
    // FileOutputStream appends to a file that exists, so an old one has to go first or the new
    // audio would land behind it.
    file.deleteFile();
    auto* format = pool.afm.findFormatForFileExtension (file.getFileExtension());

    if (format == nullptr)
    {
        ADD_FAILURE() << "no format for " << file.getFileExtension();
        return s;
    }

    {
        // The inner block ends the writer's life before the file is opened again: its destructor
        // completes the file and closes the stream, which the writer owns.
        std::unique_ptr<juce::AudioFormatWriter> w (format->createWriterFor (new juce::FileOutputStream (file), rate,
                                                                             (unsigned int) s.size(), 16, {}, 0));
        EXPECT_NE (w, nullptr);

        if (w == nullptr)
            return s;

        const auto b = toBuffer (s);
        EXPECT_TRUE (w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
    }

    std::unique_ptr<juce::AudioFormatReader> reader (pool.afm.createReaderFor (file));
    EXPECT_NE (reader, nullptr);

    if (reader == nullptr)
        return s;

    juce::AudioBuffer<float> decoded ((int) s.size(), (int) reader->lengthInSamples);
    reader->read (&decoded, 0, decoded.getNumSamples(), 0, true, true);

    std::vector<std::vector<float>> result (s.size());

    for (size_t c = 0; c < s.size(); ++c)
        result[c].assign (decoded.getReadPointer ((int) c), decoded.getReadPointer ((int) c) + decoded.getNumSamples());

    return result;
}

/** A monolith of one channel file holding the given samples back to back (16-bit words), and its map. */
struct TestMonolith
{
    // The nesting is sample, channel, word. The first sample sets the channel count for all, and
    // the first channel of each sample sets that sample's length.
    TestMonolith (const juce::File& folder, const std::vector<std::vector<std::vector<juce::int16>>>& samples,
                  double rate = 44100.0, bool raw = false)
    {
        const int numChannels = (int) samples[0].size();
        map = juce::ValueTree ("samplemap");
        map.setProperty ("ID", "Test/Mono", nullptr);
        map.setProperty ("SaveMode", 2, nullptr);

        int total = 0;

        for (auto& s : samples)
            total += (int) s[0].size();

        juce::AudioBuffer<float> all (numChannels, total);
        juce::int64 offset = 0;

        // Offsets count sample frames, not bytes: two samples of 1000 and 500 words get offsets 0
        // and 1000 in a file of 1500.
        for (auto& s : samples)
        {
            for (int c = 0; c < numChannels; ++c)
                for (size_t i = 0; i < s[0].size(); ++i)
                    all.setSample (c, (int) offset + (int) i, (float) s[(size_t) c][i] / 32767.0f);

            juce::ValueTree sample ("sample");
            // The child count is read before this node is appended, so the names run s0.wav,
            // s1.wav and so on.
            sample.setProperty ("FileName", "{PROJECT_FOLDER}s" + juce::String (map.getNumChildren()) + ".wav", nullptr);
            sample.setProperty (mlac::MonolithIds::MonolithOffset, offset, nullptr);
            sample.setProperty (mlac::MonolithIds::MonolithLength, (juce::int64) s[0].size(), nullptr);
            sample.setProperty ("SampleRate", rate, nullptr);
            map.appendChild (sample, nullptr);
            offset += (juce::int64) s[0].size();
        }

        file = folder.getChildFile ("Test_Mono.ch1");
        file.deleteFile();
        mlac::MivoLosslessAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (file), rate,
                                                                            (unsigned int) numChannels, 16, {}, 0));
        EXPECT_NE (w, nullptr);

        if (raw)
        {
            // Set before the first write, while nothing is encoded yet. The cast relies on the
            // writer coming from the format created above.
            mlac::MlacEncoder::Options o;
            o.useCompression = false;
            static_cast<mlac::MivoLosslessAudioFormatWriter*> (w.get())->setOptions (o);
        }

        EXPECT_TRUE (w->writeFromAudioSampleBuffer (all, 0, total));
        EXPECT_TRUE (w->flush());
        // The file has to be complete and closed before the monolith info below is built from it.
        w.reset();

        MonolithFileReference ref (map);
        ref.sampleRoots.add (folder);
        info = new MlacMonolithInfo (ref.getAllFiles());
        info->fillMetadataInfo (map);
    }

    juce::ValueTree map;
    juce::File file;
    MlacMonolithInfo::Ptr info;
};

/** The floats the codec's words stand for. */
inline std::vector<float> wordsAsFloats (const std::vector<juce::int16>& words)
{
    std::vector<float> f (words.size());
    convertWordsToFloat (words.data(), f.data(), (int) words.size());
    return f;
}

/** A voice with its thread pool, shared buffers and a render loop that keeps pace with the loading thread. */
struct VoiceRig
{
    static constexpr int blockSize = 512;

    explicit VoiceRig (bool floatingPoint = true, double rate = 44100.0)
        : temp (floatingPoint, 2, 0)
    {
        StreamingSamplerVoice::ensureTemporaryBufferSize (temp, blockSize, 8.0 * 1.5 + 1.0);
        stretch.setSize (2, blockSize * 8);
        voice.getLoader().setStreamingBufferDataType (floatingPoint);
        voice.getLoader().allocateStreamBuffers();
        voice.prepareToPlay (rate, blockSize);
        voice.setTemporaryVoiceBuffer (&temp, &stretch);
    }

    void start (StreamingSamplerSound* sound, int note = 60, int root = 60)
    {
        voice.setPitchFactor (note, root, sound, 1.0);
        voice.startNote (note, 1.0f, sound, 8192);
    }

    bool waitForLoader (int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        // A job is pending both while it waits in the queue and while it runs; checking only one
        // of the two could return too early.
        while (voice.getLoader().isQueued() || voice.getLoader().isRunning())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (1);
        }

        return true;
    }

    /** Renders blocks until the voice stops or maxSamples are done; each block inside a real-time guard,
        the waits for the loading thread outside it. Returns the rendered channels. */
    std::vector<std::vector<float>> render (int maxSamples, bool keepPace = true, RealtimeReport* report = nullptr)
    {
        std::vector<std::vector<float>> out (2);
        juce::AudioBuffer<float> block (2, blockSize);
        RealtimeGuard guard;

        // Whole blocks are rendered, so maxSamples rounds up: 600 gives two blocks, 1024 samples
        // per channel. The block in which the voice stops is kept in full.
        for (int done = 0; done < maxSamples && voice.isPlaying(); done += blockSize)
        {
            {
                RealtimeGuard::Pause pause;
                block.clear();
            }

            voice.renderNextBlock (block, 0, blockSize);

            // This pause lasts to the end of the iteration and covers the growing vectors and the
            // wait, which allocate and sleep and would otherwise show in the report.
            RealtimeGuard::Pause pause;

            for (int c = 0; c < 2; ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), block.getReadPointer (c), block.getReadPointer (c) + blockSize);

            if (keepPace)
                EXPECT_TRUE (waitForLoader());
        }

        if (report != nullptr)
            *report = guard.report();

        return out;
    }

    /** What the voice's linear interpolation gives for a source function at a constant increment, with the
        voice's own arithmetic, block by block. */
    static std::vector<float> expectedOutput (const std::function<float (juce::int64)>& source, double delta, int numSamples)
    {
        std::vector<float> out;
        double uptime = 0.0;

        for (int done = 0; done < numSamples; done += blockSize)
        {
            // A block starts from a whole position plus a fraction: at delta 1.1 the second one
            // begins at 563.2, so base is 563 and x starts at 0.2.
            const double base = std::floor (uptime);
            double x = uptime - base;

            for (int i = 0; i < blockSize; ++i)
            {
                const int k = (int) x;
                const float a = (float) (x - (double) k);
                const auto p = (juce::int64) base + k;
                // Position 2.25 mixes 0.75 of source (2) with 0.25 of source (3), so source must
                // also answer for the position after the last one played.
                out.push_back ((1.0f - a) * source (p) + a * source (p + 1));
                // x grows by repeated addition, while uptime advances by one product per block.
                // The two round differently, so an exact comparison depends on keeping both forms.
                x += delta;
            }

            uptime += delta * (double) blockSize;
        }

        return out;
    }

    // Declared before the voice, which receives its address: members are destroyed in reverse
    // order, so the voice goes while the pool still exists.
    SampleThreadPool pool;
    StreamingSamplerVoice voice { &pool };
    SampleBuffer temp;
    juce::AudioBuffer<float> stretch;
};
} // namespace mivo::test
