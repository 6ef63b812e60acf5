#pragma once

#include "../MapTestHost.h"
#include "codec/MlacAudioFormat.h"
#include "codec/MonolithIds.h"
#include "common/RealtimeGuard.h"
#include "modules/synths/TestSynthFixtures.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/module/ModulatorSamplerVoice.h"

#include <gtest/gtest.h>

namespace mivo::test
{
/** A controller with the product's pools over temporary folders and a real root chain. */
struct SamplerTestController : public MainController
{
    SamplerTestController() : handler (this, temp.folder), pools (this, &handler), root (this, "Root")
    {
        pools.setSamplePool (std::make_unique<ModulatorSamplerSoundPool> (this, &handler));
        root.setReadyToProcess (true);

        // As a plug-in's root chain: what joins it is on air.
        root.setIsOnAir (true);
    }

    ~SamplerTestController() override
    {
        setIsBeingDeleted();
        getKillStateHandler().setState (KillStateHandler::ShutDown);
        getSampleManager().cancelAllJobs();
        root.getHandler()->clear();
    }

    ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &root; }
    PoolCollection* getProductPoolCollection() override { return &pools; }

    juce::File samples() const { return handler.getSubDirectory ((int) SubDirectoryType::Samples); }

    ScopedTempFolder temp;
    MapTestFileHandler handler;
    PoolCollection pools;
    ModulatorSynthChain root;
};

/** The sampler's zone and voice counts read under its lock, for polling while the loading thread changes them. */
inline int lockedNumZones (ModulatorSampler& s)
{
    const juce::ScopedLock sl (s.getSynthLock());
    return s.getNumZones();
}

inline int lockedNumVoices (ModulatorSampler& s)
{
    const juce::ScopedLock sl (s.getSynthLock());
    return s.getNumVoices();
}

/** Adds a generator to the root chain of a running engine as the engine does: on the loading thread with the
    voices faded out, so that the audio thread's kill state never walks the chain while it changes. */
inline bool addToRunningRoot (SamplerTestController& mc, ModulatorSynth* synth)
{
    auto added = std::make_shared<std::atomic<bool>> (false);
    auto* root = &mc.root;

    mc.getKillStateHandler().killVoicesAndCall (root, [root, synth, added] (Processor*) {
        root->getHandler()->add (synth, nullptr);
        added->store (true);
        return SafeFunctionCall::OK;
    }, MainController::KillStateHandler::SampleLoadingThread);

    return pumpUntil ([added] { return added->load(); }, 5000);
}

/** A constant (DC) 16-bit WAV: the level names the zone in the output. */
inline juce::File writeLevelWav (const juce::File& file, int numFrames, float level, int numChannels = 1)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0,
                                                                     (unsigned int) numChannels, 16, {}, 0));
    juce::AudioBuffer<float> b (numChannels, numFrames);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), level, numFrames);

    w->writeFromAudioSampleBuffer (b, 0, numFrames);
    return file;
}

/** A 16-bit mono ramp: frame i holds (i % 20000 - 10000) / 32768, so a value names its frame. */
inline juce::File writeRampWav (const juce::File& file, int numFrames)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> b (1, numFrames);

    for (int i = 0; i < numFrames; ++i)
        b.setSample (0, i, (float) (i % 20000 - 10000) / 32768.0f);

    w->writeFromAudioSampleBuffer (b, 0, numFrames);
    return file;
}

inline float rampValue (int frame)
{
    return (float) (frame % 20000 - 10000) / 32768.0f;
}

/** One zone of a map built by a test. */
struct ZoneSpec
{
    juce::String file;
    int loKey = 60, hiKey = 60, loVel = 0, hiVel = 127, group = 1, root = 60;
};

inline juce::ValueTree makeMap (const std::vector<ZoneSpec>& zones, const juce::String& id = "Test/Map")
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", id, nullptr);
    map.setProperty ("SaveMode", 0, nullptr);

    for (const auto& z : zones)
    {
        juce::ValueTree s ("sample");
        s.setProperty (SamplePropertyIds::FileName, "{PROJECT_FOLDER}" + z.file, nullptr);
        s.setProperty (SamplePropertyIds::Root, z.root, nullptr);
        s.setProperty (SamplePropertyIds::LoKey, z.loKey, nullptr);
        s.setProperty (SamplePropertyIds::HiKey, z.hiKey, nullptr);
        s.setProperty (SamplePropertyIds::LoVel, z.loVel, nullptr);
        s.setProperty (SamplePropertyIds::HiVel, z.hiVel, nullptr);
        s.setProperty (SamplePropertyIds::RRGroup, z.group, nullptr);
        map.appendChild (s, nullptr);
    }

    return map;
}

/** A stereo 16-bit codec monolith "<id>.ch1" holding one DC zone per (left, right) pair, and its map:
    zone i on key 36 with velocity layer i of two. */
inline juce::ValueTree writeStereoMonolithMap (const juce::File& samples, const juce::String& id,
                                               const std::vector<std::pair<float, float>>& levels, int length)
{
    juce::AudioBuffer<float> audio (2, length * (int) levels.size());

    for (size_t z = 0; z < levels.size(); ++z)
    {
        juce::FloatVectorOperations::fill (audio.getWritePointer (0, (int) z * length), levels[z].first, length);
        juce::FloatVectorOperations::fill (audio.getWritePointer (1, (int) z * length), levels[z].second, length);
    }

    mlac::MivoLosslessAudioFormat format;
    auto file = samples.getChildFile (id + ".ch1");
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
    w->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    w->flush();
    w.reset();

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", id, nullptr);
    map.setProperty ("SaveMode", 2, nullptr);

    for (size_t z = 0; z < levels.size(); ++z)
    {
        juce::ValueTree s ("sample");
        s.setProperty (mlac::MonolithIds::MonolithOffset, (juce::int64) z * length, nullptr);
        s.setProperty (mlac::MonolithIds::MonolithLength, length, nullptr);
        s.setProperty (mlac::MonolithIds::SampleRate, 44100.0, nullptr);
        s.setProperty (SamplePropertyIds::Root, 36, nullptr);
        s.setProperty (SamplePropertyIds::LoKey, 36, nullptr);
        s.setProperty (SamplePropertyIds::HiKey, 36, nullptr);
        s.setProperty (SamplePropertyIds::LoVel, z == 0 ? 0 : 64, nullptr);
        s.setProperty (SamplePropertyIds::HiVel, z == 0 ? 63 : 127, nullptr);
        s.setProperty (SamplePropertyIds::FileName, "{PROJECT_FOLDER}" + id + juce::String ((int) z) + ".wav", nullptr);
        map.appendChild (s, nullptr);
    }

    return map;
}

/** A sampler in the root chain, prepared at 44.1 kHz and 512 samples (at once, or later through
    prepare()), with blocks rendered inside a real-time guard while the sample-loading thread keeps
    pace between them. */
struct SamplerRig
{
    static constexpr int blockSize = 512;

    explicit SamplerRig (int numVoices = 8, bool prepareNow = true)
    {
        sampler = new ModulatorSampler (&mc, "Sampler", numVoices);
        mc.root.getHandler()->add (sampler, nullptr);

        if (prepareNow)
            prepare();
    }

    void prepare() { mc.root.prepareToPlay (44100.0, blockSize); }

    /** Writes one DC file per level ("zone<i>.wav") into the samples folder. */
    juce::StringArray writeLevels (const std::vector<float>& levels, int numFrames = 30000)
    {
        juce::StringArray names;

        for (size_t i = 0; i < levels.size(); ++i)
        {
            names.add ("zone" + juce::String ((int) i) + ".wav");
            writeLevelWav (mc.samples().getChildFile (names[(int) i]), numFrames, levels[i]);
        }

        return names;
    }

    /** Waits until the loading thread has nothing left to do: the voices' refills and every other
        job (the release of a finished stream's file handles, a preload reload, a deferred call).
        A test that reloads a preload on its own thread next would otherwise race such a job. */
    bool waitForLoaders (int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        auto* pool = mc.getSampleManager().getGlobalSampleThreadPool();

        auto busy = [this, pool] {
            // Counted under the pool's job lock: zero means no job waits and none runs.
            if (pool != nullptr && pool->getNumWaitingJobs() > 0)
                return true;

            for (int i = 0; i < sampler->getNumVoices(); ++i)
            {
                auto* v = sampler->getSamplerVoice (i);
                auto& loader = v->getStreamingVoice().getLoader();

                if (loader.isQueued() || loader.isRunning() || v->isLoadingFromPurge())
                    return true;

                if (auto* multi = dynamic_cast<MultiMicModulatorSamplerVoice*> (v))
                    for (int m = 0; m < multi->getNumMicPositions(); ++m)
                        if (multi->getStreamingVoice (m)->getLoader().isQueued() || multi->getStreamingVoice (m)->getLoader().isRunning())
                            return true;
            }

            return false;
        };

        while (busy())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (1);
        }

        return true;
    }

    /** Renders numBlocks blocks of the root chain with the events in the first one; returns the
        output (channels as the root renders them) and adds what the guard saw to the report. */
    juce::AudioBuffer<float> render (std::initializer_list<MivoEvent> events, int numBlocks, int numChannels = 2)
    {
        juce::AudioBuffer<float> all (numChannels, numBlocks * blockSize);
        all.clear();
        juce::AudioBuffer<float> block (numChannels, blockSize);
        MivoEventBuffer first, none;

        for (const auto& e : events)
            first.addEvent (e);

        for (int b = 0; b < numBlocks; ++b)
        {
            block.clear();

            {
                RealtimeGuard guard;
                mc.root.renderNextBlock (block, b == 0 ? first : none);
                report.allocations += guard.report().allocations;
                report.deallocations += guard.report().deallocations;
                report.blockingLocks += guard.report().blockingLocks;
                report.fileAccesses += guard.report().fileAccesses;

                if (! guard.report().isClean() && report.firstHits.empty())
                    report.firstHits = guard.report().firstHits;
            }

            for (int c = 0; c < numChannels; ++c)
                all.copyFrom (c, b * blockSize, block, c, 0, blockSize);

            EXPECT_TRUE (waitForLoaders());
        }

        return all;
    }

    /** One block with the events, inside the guard, without waiting for the loading thread. */
    juce::AudioBuffer<float> renderWithoutWaiting (std::initializer_list<MivoEvent> events)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        MivoEventBuffer b;

        for (const auto& e : events)
            b.addEvent (e);

        RealtimeGuard guard;
        mc.root.renderNextBlock (block, b);
        EXPECT_EQ (guard.report(), RealtimeReport {});
        return block;
    }

    /** The level of channel c over [start, start + num). */
    static float levelAt (const juce::AudioBuffer<float>& b, int c, int start, int num)
    {
        return b.getMagnitude (c, start, num);
    }

    SamplerTestController mc;
    ModulatorSampler* sampler = nullptr;
    RealtimeReport report;
};
/** A map of one zone on key 60 recorded from two microphone positions: "close.wav" at 0.25 and
    "room.wav" at 0.5, each numFrames long, written to the rig's samples folder. */
inline juce::ValueTree writeTwoMicMap (SamplerRig& rig, int numFrames)
{
    writeLevelWav (rig.mc.samples().getChildFile ("close.wav"), numFrames, 0.25f);
    writeLevelWav (rig.mc.samples().getChildFile ("room.wav"), numFrames, 0.5f);

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Mics", nullptr);
    map.setProperty ("MicPositions", "Close;Room;", nullptr);
    juce::ValueTree s ("sample");
    s.setProperty (SamplePropertyIds::Root, 60, nullptr);
    s.setProperty (SamplePropertyIds::LoKey, 60, nullptr);
    s.setProperty (SamplePropertyIds::HiKey, 60, nullptr);

    for (auto name : { "close.wav", "room.wav" })
    {
        juce::ValueTree f ("file");
        f.setProperty (SamplePropertyIds::FileName, juce::String ("{PROJECT_FOLDER}") + name, nullptr);
        s.appendChild (f, nullptr);
    }

    map.appendChild (s, nullptr);
    return map;
}
} // namespace mivo::test

