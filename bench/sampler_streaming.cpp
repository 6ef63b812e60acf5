// Streaming voices: how many voices one core renders from a monolith whose pages are not in memory, in half
// the real-time budget of a 512-sample block at 48 kHz without an underrun, for raw and compressed monoliths,
// beside FluidSynth playing as many voices of a SoundFont from memory. Beside the audio thread's block cost,
// each side reports the whole process's processor time per voice and block (for the sampler that includes the
// loading thread's reads and decoding); the time from note start to the first
// rendered block; the time-stretch engine's real-time factor.

#include "bench/BenchMain.h"
#include "codec/MlacAudioFormat.h"
#include "codec/MonolithIds.h"
#include "sampler/streaming/StreamingSamplerSoundPool.h"
#include "sampler/streaming/StreamingSamplerVoice.h"
#include "toolkit/dsp/TimestretchEngine.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace
{
using namespace mivo;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numSamplesInMonolith = 64;
constexpr int sampleLength = 48000 * 3; // three seconds, longer than the measured run
constexpr int numBlocksPlayed = 200;    // about 2.1 s of real-time playback

/** Stereo noise samples laid back to back into one monolith; the files live below the temporary HOME. */
struct Monolith
{
    explicit Monolith (bool raw)
    {
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (raw ? "raw" : "compressed");
        folder.createDirectory();

        map = juce::ValueTree ("samplemap");
        map.setProperty ("ID", "Bench/Stream", nullptr);
        map.setProperty ("SaveMode", 2, nullptr);

        juce::AudioBuffer<float> audio (2, sampleLength);
        juce::Random r (1);
        mlac::MivoLosslessAudioFormat format;
        const auto file = folder.getChildFile ("Bench_Stream.ch1");
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 16, {}, 0));

        if (raw)
        {
            mlac::MlacEncoder::Options o;
            o.useCompression = false;
            static_cast<mlac::MivoLosslessAudioFormatWriter*> (w.get())->setOptions (o);
        }

        for (int s = 0; s < numSamplesInMonolith; ++s)
        {
            // Decaying noise with a tone: material that compresses like recordings do.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < sampleLength; ++i)
                    audio.setSample (c, i, (float) (0.3 * std::sin (0.01 * (s + 1) * i) * std::exp (-i / 60000.0)
                                                    + 0.05 * (r.nextFloat() - 0.5f)));

            w->writeFromAudioSampleBuffer (audio, 0, sampleLength);

            juce::ValueTree sample ("sample");
            sample.setProperty ("FileName", "s" + juce::String (s) + ".wav", nullptr);
            sample.setProperty (mlac::MonolithIds::MonolithOffset, (juce::int64) s * sampleLength, nullptr);
            sample.setProperty (mlac::MonolithIds::MonolithLength, sampleLength, nullptr);
            sample.setProperty ("SampleRate", sampleRate, nullptr);
            map.appendChild (sample, nullptr);
        }

        w->flush();
        w.reset();

        MonolithFileReference ref (map);
        ref.sampleRoots.add (folder);
        files = ref.getAllFiles();
        info = new MlacMonolithInfo (files);
        info->fillMetadataInfo (map);

        for (int s = 0; s < numSamplesInMonolith; ++s)
        {
            StreamingSamplerSound::Ptr sound = new StreamingSamplerSound (info, 0, s);
            sound->setPreloadSize (8192, true);
            sounds.add (sound);
        }
    }

    /** Drops the files' pages from the page cache, so streaming reads come from the disk. */
    void evictPages() const
    {
        for (const auto& f : files)
        {
            const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY);

            if (fd >= 0)
            {
                ::fdatasync (fd);
                ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close (fd);
            }
        }
    }

    juce::File folder;
    juce::ValueTree map;
    juce::Array<juce::File> files;
    MlacMonolithInfo::Ptr info;
    juce::ReferenceCountedArray<StreamingSamplerSound> sounds;
};

Monolith& getMonolith (bool raw)
{
    static std::map<bool, std::unique_ptr<Monolith>> monoliths;
    auto& m = monoliths[raw];

    if (m == nullptr)
        m = std::make_unique<Monolith> (raw);

    return *m;
}

/** Processor time of the calling thread: what the block cost, whatever else the machine runs meanwhile. */
double threadMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

/** Processor time of all threads of the process. */
double processMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

void setProcessCounter (benchmark::State& state, double processCpuMs, int voices)
{
    state.counters["process_us_per_voice_block"] = voices > 0 ? 1000.0 * processCpuMs / ((double) voices * numBlocksPlayed) : 0.0;
}

double percentile (std::vector<double> v, double p)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[(size_t) juce::jlimit (0, (int) v.size() - 1, (int) std::ceil (p * (double) v.size()) - 1)];
}

void setBlockCounters (benchmark::State& state, const std::vector<double>& blockMs, int voices, int underruns,
                       int startUnderruns = 0)
{
    const double budgetMs = 1000.0 * blockSize / sampleRate;
    double sum = 0.0;

    for (auto t : blockMs)
        sum += t;

    state.counters["voices"] = voices;
    state.counters["block_mean_ms"] = blockMs.empty() ? 0.0 : sum / (double) blockMs.size();
    state.counters["block_p99_ms"] = percentile (blockMs, 0.99);
    state.counters["block_max_ms"] = percentile (blockMs, 1.0);
    state.counters["half_budget_ms"] = budgetMs * 0.5;
    state.counters["underruns"] = underruns;
    state.counters["underruns_first_refills"] = startUnderruns;
    state.counters["fits"] = (underruns == 0 && percentile (blockMs, 0.99) <= budgetMs * 0.5) ? 1 : 0;
}

/** N streaming voices of 16-bit monolith samples with their loading thread and shared buffers. */
struct VoiceSet
{
    explicit VoiceSet (int numVoices)
    {
        StreamingSamplerVoice::ensureTemporaryBufferSize (temp, blockSize, 8.0 * 1.5 + 1.0);

        for (int i = 0; i < numVoices; ++i)
        {
            auto v = std::make_unique<StreamingSamplerVoice> (&pool);
            v->getLoader().setStreamingBufferDataType (false);
            v->getLoader().allocateStreamBuffers();
            v->prepareToPlay (sampleRate, blockSize);
            v->setTemporaryVoiceBuffer (&temp, &stretch);
            voices.push_back (std::move (v));
        }
    }

    SampleThreadPool pool;
    SampleBuffer temp { false, 2, 0 };
    juce::AudioBuffer<float> stretch { 2, blockSize * 8 };
    std::vector<std::unique_ptr<StreamingSamplerVoice>> voices;
};

/** N voices on different samples start over the first blocks (all in the first, or spread over 16 blocks,
    170 ms) and play in real time: the audio thread renders each block and sleeps until the next one is due, the loading thread refills
    meanwhile. Block cost is the audio thread's processor time. */
void BM_StreamingVoices (benchmark::State& state)
{
    const bool raw = state.range (0) != 0;
    const int numVoices = (int) state.range (1);
    const int staggerBlocks = (int) state.range (2); // 1: every note in the first block
    auto& monolith = getMonolith (raw);

    VoiceSet set (numVoices);
    auto& pool = set.pool;
    auto& voices = set.voices;

    juce::AudioBuffer<float> voiceBlock (2, blockSize), mix (2, blockSize);
    std::vector<double> blockMs;
    int underruns = 0, startUnderruns = 0;
    double processCpuMs = 0.0;

    // A voice plays its preload, then the first two stream buffers: until then it waits for its first refills,
    // which notes that start together ask for in one burst.
    const int firstRefillBlocks = (8192 + 2 * SampleLoader::defaultBufferSize) / blockSize;

    for (auto _ : state)
    {
        monolith.evictPages();
        blockMs.clear();
        underruns = 0;
        startUnderruns = 0;

        auto due = juce::Time::getMillisecondCounterHiRes();
        const double period = 1000.0 * blockSize / sampleRate;
        std::vector<bool> started ((size_t) numVoices, false);
        const auto process0 = processMs();

        for (int b = 0; b < numBlocksPlayed; ++b)
        {
            const auto t0 = threadMs();
            mix.clear();

            for (int i = 0; i < numVoices; ++i)
            {
                auto& v = voices[(size_t) i];

                if (! started[(size_t) i] && i % staggerBlocks == b)
                {
                    auto* sound = monolith.sounds[i % numSamplesInMonolith].get();
                    v->setPitchFactor (60, 60, sound, 1.0);
                    v->startNote (60, 1.0f, sound, 8192);
                    started[(size_t) i] = true;
                }

                if (! v->isPlaying())
                    continue;

                v->renderNextBlock (voiceBlock, 0, blockSize);

                // A voice that stops before its sample ends ran out of data.
                if (! v->isPlaying())
                {
                    ++underruns;

                    if (b < (i % staggerBlocks) + firstRefillBlocks)
                        ++startUnderruns;
                }

                mix.addFrom (0, 0, voiceBlock, 0, 0, blockSize);
                mix.addFrom (1, 0, voiceBlock, 1, 0, blockSize);
            }

            blockMs.push_back (threadMs() - t0);
            benchmark::DoNotOptimize (mix.getReadPointer (0));

            due += period;
            const auto wait = due - juce::Time::getMillisecondCounterHiRes();

            if (wait > 0.0)
                juce::Thread::sleep ((int) wait);
        }

        // The refills the played blocks asked for belong to their cost.
        while (pool.getNumWaitingJobs() > 0 || pool.getCurrentJob() != nullptr)
            juce::Thread::sleep (1);

        processCpuMs = processMs() - process0;

        for (auto& v : voices)
            v->resetVoice();

        // Let the unmappers finish before the next run.
        while (pool.getNumWaitingJobs() > 0 || pool.getCurrentJob() != nullptr)
            juce::Thread::sleep (1);
    }

    setBlockCounters (state, blockMs, numVoices, underruns, startUnderruns);
    setProcessCounter (state, processCpuMs, numVoices);
}

/** A chord on a cold disk: N voices on different samples start in one block and the loading thread reads their
    first stream buffers. Each voice plays its 8192-sample preload meanwhile, so a first refill that is done later
    than the preload lasts is an underrun. Reports when the last first refill was done and how many were late. */
void BM_ChordFirstRefills (benchmark::State& state)
{
    const bool raw = state.range (0) != 0;
    const int numVoices = (int) state.range (1);
    auto& monolith = getMonolith (raw);

    VoiceSet set (numVoices);
    auto& pool = set.pool;
    auto& voices = set.voices;

    const double preloadMs = 1000.0 * 8192 / sampleRate;
    double lastMs = 0.0;
    int late = 0;

    for (auto _ : state)
    {
        monolith.evictPages();
        const auto t0 = juce::Time::getMillisecondCounterHiRes();

        for (int i = 0; i < numVoices; ++i)
        {
            auto* sound = monolith.sounds[i % numSamplesInMonolith].get();
            voices[(size_t) i]->setPitchFactor (60, 60, sound, 1.0);
            voices[(size_t) i]->startNote (60, 1.0f, sound, 8192);
        }

        std::vector<double> doneMs ((size_t) numVoices, -1.0);
        int remaining = numVoices;

        while (remaining > 0 && juce::Time::getMillisecondCounterHiRes() - t0 < 10000.0)
        {
            for (int i = 0; i < numVoices; ++i)
            {
                auto& loader = voices[(size_t) i]->getLoader();

                if (doneMs[(size_t) i] < 0.0 && ! loader.isQueued() && ! loader.isRunning())
                {
                    doneMs[(size_t) i] = juce::Time::getMillisecondCounterHiRes() - t0;
                    --remaining;
                }
            }

            juce::Thread::sleep (1);
        }

        lastMs = *std::max_element (doneMs.begin(), doneMs.end());
        late = (int) std::count_if (doneMs.begin(), doneMs.end(), [preloadMs] (double t) { return t < 0.0 || t > preloadMs; });
        state.SetIterationTime (lastMs * 0.001);

        for (auto& v : voices)
            v->resetVoice();

        while (pool.getNumWaitingJobs() > 0 || pool.getCurrentJob() != nullptr)
            juce::Thread::sleep (1);
    }

    state.counters["voices"] = numVoices;
    state.counters["last_first_refill_ms"] = lastMs;
    state.counters["preload_ms"] = preloadMs;
    state.counters["late_first_refills"] = late;
}

/** FluidSynth with linear interpolation, reverb and chorus off, one core, playing N voices of Debian's
    TimGM6mb SoundFont from memory. */
void BM_FluidSynthVoices (benchmark::State& state)
{
    const int numVoices = (int) state.range (0);
    auto* settings = new_fluid_settings();
    fluid_settings_setnum (settings, "synth.sample-rate", sampleRate);
    fluid_settings_setint (settings, "synth.polyphony", juce::jmax (16, numVoices));
    fluid_settings_setint (settings, "synth.cpu-cores", 1);
    fluid_settings_setint (settings, "synth.reverb.active", 0);
    fluid_settings_setint (settings, "synth.chorus.active", 0);
    auto* synth = new_fluid_synth (settings);

    if (fluid_synth_sfload (synth, "/usr/share/sounds/sf2/TimGM6mb.sf2", 1) == FLUID_FAILED)
    {
        state.SkipWithError ("TimGM6mb.sf2 not found (timgm6mb-soundfont)");
        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
        return;
    }

    fluid_synth_set_interp_method (synth, -1, FLUID_INTERP_LINEAR);

    std::vector<float> left (blockSize), right (blockSize);
    std::vector<double> blockMs;
    double processCpuMs = 0.0;

    for (auto _ : state)
    {
        blockMs.clear();
        fluid_synth_system_reset (synth);

        // Sustained organ notes over the channels until the synth plays the wanted number of voices.
        for (int ch = 0; ch < 16; ++ch)
            if (ch != 9)
                fluid_synth_program_change (synth, ch, 19);

        for (int n = 0; fluid_synth_get_active_voice_count (synth) < numVoices && n < 15 * 61; ++n)
            fluid_synth_noteon (synth, (n / 61) < 9 ? n / 61 : n / 61 + 1, 36 + n % 61, 100);

        const auto process0 = processMs();

        for (int b = 0; b < numBlocksPlayed; ++b)
        {
            const auto t0 = threadMs();
            fluid_synth_write_float (synth, blockSize, left.data(), 0, 1, right.data(), 0, 1);
            blockMs.push_back (threadMs() - t0);
            benchmark::DoNotOptimize (left.data());
        }

        processCpuMs = processMs() - process0;

        state.counters["active_voices"] = fluid_synth_get_active_voice_count (synth);
    }

    setBlockCounters (state, blockMs, numVoices, 0);
    setProcessCounter (state, processCpuMs, numVoices);
    delete_fluid_synth (synth);
    delete_fluid_settings (settings);
}

/** From the note start to the first rendered block of a monolith voice (the head comes from the preload). */
void BM_StartNoteToFirstBlock (benchmark::State& state)
{
    auto& monolith = getMonolith (false);
    SampleThreadPool pool;
    SampleBuffer temp (false, 2, 0);
    StreamingSamplerVoice::ensureTemporaryBufferSize (temp, blockSize, 8.0 * 1.5 + 1.0);
    juce::AudioBuffer<float> stretch (2, blockSize * 8), block (2, blockSize);
    StreamingSamplerVoice voice (&pool);
    voice.getLoader().setStreamingBufferDataType (false);
    voice.getLoader().allocateStreamBuffers();
    voice.prepareToPlay (sampleRate, blockSize);
    voice.setTemporaryVoiceBuffer (&temp, &stretch);
    int i = 0;

    for (auto _ : state)
    {
        auto* sound = monolith.sounds[i++ % numSamplesInMonolith].get();
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        voice.setPitchFactor (60, 60, sound, 1.0);
        voice.startNote (60, 1.0f, sound, 8192);
        voice.renderNextBlock (block, 0, blockSize);
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - t0) * 0.001);
        benchmark::DoNotOptimize (block.getReadPointer (0));

        voice.resetVoice();

        while (voice.getLoader().isQueued())
            juce::Thread::yield();
    }
}

/** The stretch engine on stereo blocks of 512 output samples; ratio = source samples per output sample.
    The real-time factor is processing time over the output's duration. */
void BM_TimestretchRealtimeFactor (benchmark::State& state)
{
    const double ratio = (double) state.range (0) / 100.0;
    const int numIn = juce::roundToInt (blockSize * ratio);
    rubberband_stretcher engine;
    engine.configure (2, sampleRate);

    juce::AudioBuffer<float> input (2, numIn), output (2, blockSize);
    juce::Random r (2);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numIn; ++i)
            input.setSample (c, i, 0.3f * std::sin (0.03f * (float) i) + 0.05f * (r.nextFloat() - 0.5f));

    double seconds = 0.0;
    juce::int64 blocks = 0;

    for (auto _ : state)
    {
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        engine.process (input.getArrayOfReadPointers(), numIn, output.getArrayOfWritePointers(), blockSize);
        seconds += (juce::Time::getMillisecondCounterHiRes() - t0) * 0.001;
        ++blocks;
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }

    state.counters["ratio"] = ratio;
    state.counters["realtime_factor"] = seconds / ((double) blocks * blockSize / sampleRate);
}
} // namespace

BENCHMARK (BM_StreamingVoices)
    ->ArgNames ({ "raw", "voices", "start_blocks" })
    ->ArgsProduct ({ { 1, 0 }, { 128, 256, 512, 768, 1024 }, { 16, 1 } })
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_ChordFirstRefills)
    ->ArgNames ({ "raw", "voices" })
    ->ArgsProduct ({ { 1, 0 }, { 256, 512 } })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_FluidSynthVoices)->ArgName ("voices")->Arg (128)->Arg (256)->Arg (512)->Arg (768)->Arg (1024)
    ->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);

BENCHMARK (BM_StartNoteToFirstBlock)->UseManualTime()->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_TimestretchRealtimeFactor)->ArgName ("ratio_x100")->Arg (50)->Arg (150)->Arg (200)->Unit (benchmark::kMicrosecond);

