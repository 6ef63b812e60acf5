// Streaming voices: how many voices one core renders from a monolith whose pages are not in memory, in half
// the real-time budget of a 512-sample block at 48 kHz without an underrun, for raw (plain 16-bit words) and
// compressed monoliths, beside FluidSynth playing as many voices of a SoundFont from memory. Each side reports
// the whole process's processor time per voice and block (for the sampler that includes the loading thread's
// reads and decoding), split into the audio thread's and the other threads' shares; the verdict runs both
// sides interleaved and gives the ratio. Also: the time from note start to the first rendered block; the
// time-stretch engine's real-time factor. And the same chord when the disk stalls: this program's own pread
// holds 1 in N reads of the monolith files for a while, as a busy disk does, and the voices lost are counted.

#include "bench/BenchMain.h"
#include "codec/MlacAudioFormat.h"
#include "codec/MonolithIds.h"
#include "sampler/streaming/StreamingSamplerSoundPool.h"
#include "sampler/streaming/StreamingSamplerVoice.h"
#include "toolkit/dsp/TimestretchEngine.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>

// A slow disk, made here: the engine reads sample files with pread, which this program defines over the C
// library's. While a stall is set, every N-th read of a marked file sleeps before it reads; other reads (and
// every read while no stall is set) go straight through.
namespace stalling
{
using PreadFn = ssize_t (*) (int, void*, size_t, off_t);

std::atomic<int> oneIn { 0 };
std::atomic<int> stallMs { 0 };
std::atomic<long> numReads { 0 }, numStalls { 0 };
constexpr int maxFiles = 4;
std::atomic<int> numFiles { 0 };
dev_t devices[maxFiles] {};
ino_t inodes[maxFiles] {};

PreadFn realPread (const char* name)
{
    static const PreadFn plain = (PreadFn) ::dlsym (RTLD_NEXT, "pread");
    static const PreadFn large = (PreadFn) ::dlsym (RTLD_NEXT, "pread64");
    return name[5] == '6' ? large : plain;
}

bool isMarked (int fd)
{
    struct stat info {};

    if (::fstat (fd, &info) != 0)
        return false;

    for (int i = 0; i < numFiles.load(); ++i)
        if (devices[i] == info.st_dev && inodes[i] == info.st_ino)
            return true;

    return false;
}

void maybeStall (int fd)
{
    const int n = oneIn.load (std::memory_order_relaxed);

    if (n <= 0 || ! isMarked (fd))
        return;

    if (numReads.fetch_add (1) % n == n - 1)
    {
        numStalls.fetch_add (1);
        const timespec t { stallMs.load() / 1000, (long) (stallMs.load() % 1000) * 1000000L };
        ::nanosleep (&t, nullptr);
    }
}

/** Marks the files whose reads may stall (set before any stall is switched on). */
void markFiles (const juce::Array<juce::File>& files)
{
    numFiles.store (0);

    for (const auto& f : files)
    {
        struct stat info {};
        const int i = numFiles.load();

        if (i < maxFiles && ::stat (f.getFullPathName().toRawUTF8(), &info) == 0)
        {
            devices[i] = info.st_dev;
            inodes[i] = info.st_ino;
            numFiles.store (i + 1);
        }
    }
}

struct ScopedStall
{
    ScopedStall (int every, int ms)
    {
        numReads.store (0);
        numStalls.store (0);
        stallMs.store (ms);
        oneIn.store (every);
    }

    ~ScopedStall() { oneIn.store (0); }
};
} // namespace stalling

extern "C" ssize_t pread (int fd, void* buf, size_t count, off_t offset)
{
    stalling::maybeStall (fd);
    return stalling::realPread ("pread") (fd, buf, count, offset);
}

extern "C" ssize_t pread64 (int fd, void* buf, size_t count, off_t offset)
{
    stalling::maybeStall (fd);
    return stalling::realPread ("pread64") (fd, buf, count, offset);
}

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

/** Milliseconds that every task of the machine waited for the disk at once, so far ("full" of the kernel's
    pressure stall information); 0 where the kernel does not report it. */
double diskStallMs()
{
    const auto text = juce::File ("/proc/pressure/io").loadFileAsString();
    const auto full = text.fromFirstOccurrenceOf ("full", false, false).fromFirstOccurrenceOf ("total=", false, false);
    return full.isEmpty() ? 0.0 : (double) full.getLargeIntValue() * 0.001;
}

/** Processor time of all threads of the process. */
double processMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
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

/** What one real-time run of N voices cost: the audio thread's block times, the processor time of the audio
    thread and of the whole process (every thread: the loading thread's reads and decoding too), and how
    many voices ran out of data. */
struct StreamRun
{
    std::vector<double> blockMs;
    int underruns = 0, startUnderruns = 0;
    // Blocks the audio thread began a whole period or more after they were due: the machine did not run it in
    // time (other programs on its core), so the blocks that follow come back to back and outrun the refills.
    int lateBlocks = 0;
    // How long during the play the whole machine waited for the disk: refills that come late with much of it
    // waited behind other programs' reads and writes.
    double diskStalledMs = 0.0;
    double processCpuMs = 0.0, audioCpuMs = 0.0;
    int voicesPlaying = 0;
    bool ok = true;

    double processUsPerVoiceBlock (int voices) const
    {
        return voices > 0 ? 1000.0 * processCpuMs / ((double) voices * numBlocksPlayed) : 0.0;
    }
};

void setProcessCounters (benchmark::State& state, const StreamRun& run, int voices)
{
    const double perVoiceBlock = voices > 0 ? 1000.0 / ((double) voices * numBlocksPlayed) : 0.0;
    state.counters["process_us_per_voice_block"] = run.processUsPerVoiceBlock (voices);
    state.counters["audio_us_per_voice_block"] = run.audioCpuMs * perVoiceBlock;
    state.counters["other_threads_us_per_voice_block"] = (run.processCpuMs - run.audioCpuMs) * perVoiceBlock;
}

/** N voices on different samples start over the first blocks (all in the first, or spread over staggerBlocks
    blocks) and play in real time: the audio thread renders each block (every voice adds itself into the mix) and
    sleeps until the next one is due,
    the loading thread refills meanwhile. The process time counts from the first block until the loading
    thread has done every refill the played blocks asked for. */
StreamRun playStreamingVoices (VoiceSet& set, Monolith& monolith, int staggerBlocks, bool lockstep = false)
{
    auto& pool = set.pool;
    auto& voices = set.voices;
    const int numVoices = (int) voices.size();
    juce::AudioBuffer<float> mix (2, blockSize);
    StreamRun run;

    // A voice plays its preload, then the first two stream buffers: until then it waits for its first refills,
    // which notes that start together ask for in one burst.
    const int firstRefillBlocks = (8192 + 2 * SampleLoader::defaultBufferSize) / blockSize;

    monolith.evictPages();

    auto due = juce::Time::getMillisecondCounterHiRes();
    const double period = 1000.0 * blockSize / sampleRate;
    std::vector<bool> started ((size_t) numVoices, false);
    const auto disk0 = diskStallMs();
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

            v->addNextBlock (mix, 0, blockSize);

            // A voice that stops before its sample ends ran out of data.
            if (! v->isPlaying())
            {
                ++run.underruns;

                if (b < (i % staggerBlocks) + firstRefillBlocks)
                    ++run.startUnderruns;
            }
        }

        const auto blockCost = threadMs() - t0;
        run.blockMs.push_back (blockCost);
        run.audioCpuMs += blockCost;
        benchmark::DoNotOptimize (mix.getReadPointer (0));

        // In lockstep every refill a block asked for is done before the next block, however slowly the program
        // runs (under an instruction counter): the same work each time, and no voice lost to the slowness.
        if (lockstep)
        {
            while (pool.getNumWaitingJobs() > 0 || pool.getCurrentJob() != nullptr)
                juce::Thread::sleep (1);

            continue;
        }

        due += period;
        const auto wait = due - juce::Time::getMillisecondCounterHiRes();

        if (wait > 0.0)
            juce::Thread::sleep ((int) wait);
        else if (wait <= -period)
            ++run.lateBlocks;
    }

    // The refills the played blocks asked for belong to their cost.
    while (pool.getNumWaitingJobs() > 0 || pool.getCurrentJob() != nullptr)
        juce::Thread::sleep (1);

    run.processCpuMs = processMs() - process0;
    run.diskStalledMs = diskStallMs() - disk0;
    run.voicesPlaying = (int) std::count_if (voices.begin(), voices.end(), [] (const auto& v) { return v->isPlaying(); });

    for (auto& v : voices)
        v->resetVoice();

    // Let the unmappers finish before the next run.
    while (pool.getNumWaitingJobs() > 0 || pool.getCurrentJob() != nullptr)
        juce::Thread::sleep (1);

    return run;
}

void BM_StreamingVoices (benchmark::State& state)
{
    const bool raw = state.range (0) != 0;
    const int numVoices = (int) state.range (1);
    const int staggerBlocks = (int) state.range (2); // 1: every note in the first block
    auto& monolith = getMonolith (raw);
    VoiceSet set (numVoices);
    StreamRun run;

    for (auto _ : state)
        run = playStreamingVoices (set, monolith, staggerBlocks);

    setBlockCounters (state, run.blockMs, numVoices, run.underruns, run.startUnderruns);
    setProcessCounters (state, run, numVoices);
    state.counters["late_blocks"] = run.lateBlocks;
    state.counters["disk_stalled_ms"] = run.diskStalledMs;
}

/** The chord of BM_StreamingVoices played in lockstep (each block waits until its refills are done, not for
    its time): the same work in every run, for counting instructions (callgrind with --toggle-collect on
    playStreamingVoices and the streaming threads' loops), per voice and block. */
void BM_StreamingVoicesLockstep (benchmark::State& state)
{
    const bool raw = state.range (0) != 0;
    const int numVoices = (int) state.range (1);
    auto& monolith = getMonolith (raw);
    VoiceSet set (numVoices);
    StreamRun run;

    for (auto _ : state)
        run = playStreamingVoices (set, monolith, 1, true);

    setBlockCounters (state, run.blockMs, numVoices, run.underruns, run.startUnderruns);
    setProcessCounters (state, run, numVoices);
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
struct FluidSynthPlayer
{
    explicit FluidSynthPlayer (int voices) : numVoices (voices)
    {
        settings = new_fluid_settings();
        fluid_settings_setnum (settings, "synth.sample-rate", sampleRate);
        fluid_settings_setint (settings, "synth.polyphony", juce::jmax (16, numVoices));
        fluid_settings_setint (settings, "synth.cpu-cores", 1);
        fluid_settings_setint (settings, "synth.reverb.active", 0);
        fluid_settings_setint (settings, "synth.chorus.active", 0);
        synth = new_fluid_synth (settings);
        loaded = fluid_synth_sfload (synth, "/usr/share/sounds/sf2/TimGM6mb.sf2", 1) != FLUID_FAILED;

        if (loaded)
            fluid_synth_set_interp_method (synth, -1, FLUID_INTERP_LINEAR);
    }

    ~FluidSynthPlayer()
    {
        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
    }

    /** Sustained organ notes over the channels until the synth plays the wanted number of voices, then
        the blocks: one after the other, or paced in real time as the sampler's are (each block, then a sleep
        until the next one is due). */
    StreamRun play (bool paced = false)
    {
        StreamRun run;
        std::vector<float> left (blockSize), right (blockSize);

        // The voices of an earlier run end first: voices still sounding would take the new notes' places.
        fluid_synth_system_reset (synth);
        fluid_synth_all_sounds_off (synth, -1);

        for (int b = 0; b < 100 && fluid_synth_get_active_voice_count (synth) > 0; ++b)
            fluid_synth_write_float (synth, blockSize, left.data(), 0, 1, right.data(), 0, 1);

        for (int ch = 0; ch < 16; ++ch)
            if (ch != 9)
                fluid_synth_program_change (synth, ch, 19);

        for (int n = 0; fluid_synth_get_active_voice_count (synth) < numVoices && n < 15 * 61; ++n)
            fluid_synth_noteon (synth, (n / 61) < 9 ? n / 61 : n / 61 + 1, 36 + n % 61, 100);

        const auto process0 = processMs();
        auto due = juce::Time::getMillisecondCounterHiRes();
        const double period = 1000.0 * blockSize / sampleRate;

        for (int b = 0; b < numBlocksPlayed; ++b)
        {
            const auto t0 = threadMs();
            fluid_synth_write_float (synth, blockSize, left.data(), 0, 1, right.data(), 0, 1);
            const auto blockCost = threadMs() - t0;
            run.blockMs.push_back (blockCost);
            run.audioCpuMs += blockCost;
            benchmark::DoNotOptimize (left.data());

            if (paced)
            {
                due += period;
                const auto wait = due - juce::Time::getMillisecondCounterHiRes();

                if (wait > 0.0)
                    juce::Thread::sleep ((int) wait);
                else if (wait <= -period)
                    ++run.lateBlocks;
            }
        }

        run.processCpuMs = processMs() - process0;
        run.voicesPlaying = fluid_synth_get_active_voice_count (synth);
        return run;
    }

    int numVoices;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    bool loaded = false;
};

void BM_FluidSynthVoices (benchmark::State& state)
{
    const int numVoices = (int) state.range (0);
    FluidSynthPlayer player (numVoices);

    if (! player.loaded)
    {
        state.SkipWithError ("TimGM6mb.sf2 not found (timgm6mb-soundfont)");
        return;
    }

    StreamRun run;

    for (auto _ : state)
        run = player.play();

    state.counters["active_voices"] = run.voicesPlaying;
    setBlockCounters (state, run.blockMs, numVoices, 0);
    setProcessCounters (state, run, numVoices);
}

double medianOf (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : (v.size() % 2 == 1 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]));
}

/** The verdict: N streamed voices that all start in one block on a cold disk against FluidSynth playing as many
    voices from memory, in interleaved runs (the arg's count), each side's whole-process processor time per
    voice and block. Both sides play their blocks on the same real-time schedule, as a host asks for them: a
    block that follows a sleep finds colder caches than one played straight after the last. FluidSynth's cost
    playing the blocks back to back is reported beside (x_fluidsynth_flat_out). Both must play every voice to the end of every run: FluidSynth its N active voices, the
    sampler N voices without an underrun; a run where either falls short fails the benchmark. */
void BM_StreamingAgainstFluidSynth (benchmark::State& state)
{
    const bool raw = state.range (0) != 0;
    const int numVoices = (int) state.range (1);
    const int numRuns = (int) state.range (2);
    auto& monolith = getMonolith (raw);
    VoiceSet set (numVoices);
    FluidSynthPlayer peer (numVoices);

    if (! peer.loaded)
    {
        state.SkipWithError ("TimGM6mb.sf2 not found (timgm6mb-soundfont)");
        return;
    }

    std::vector<double> ours, theirs, theirsPaced, oursAudio, oursOther;

    for (auto _ : state)
    {
        for (int r = 0; r < numRuns; ++r)
        {
            const auto a = playStreamingVoices (set, monolith, 1);
            const auto b = peer.play();
            const auto c = peer.play (true);

            if (b.voicesPlaying != numVoices || c.voicesPlaying != numVoices)
            {
                state.SkipWithError (("FluidSynth played " + std::to_string (juce::jmin (b.voicesPlaying, c.voicesPlaying)) + " voices, not "
                                      + std::to_string (numVoices)).c_str());
                return;
            }

            // A voice that neither underran nor plays any more ended early: a wrong result, not a cost.
            if (a.voicesPlaying + a.underruns != numVoices)
            {
                state.SkipWithError ("streamed voices ended before their samples did");
                return;
            }

            // A voice that underruns stops costing anything for the rest of the run, while every FluidSynth voice
            // plays on: such a run compares less work with more, so it fails the comparison.
            if (a.underruns > 0)
            {
                state.SkipWithError ((std::to_string (a.underruns) + " of " + std::to_string (numVoices)
                                      + " streamed voices underran in run " + std::to_string (r + 1)
                                      + ": the machine could not stream them in time (" + std::to_string (a.lateBlocks)
                                      + " blocks began a period late, the disk held every task for "
                                      + std::to_string (juce::roundToInt (a.diskStalledMs)) + " ms)").c_str());
                return;
            }

            ours.push_back (a.processUsPerVoiceBlock (numVoices));
            oursAudio.push_back (1000.0 * a.audioCpuMs / ((double) numVoices * numBlocksPlayed));
            oursOther.push_back (1000.0 * (a.processCpuMs - a.audioCpuMs) / ((double) numVoices * numBlocksPlayed));
            theirs.push_back (b.processUsPerVoiceBlock (numVoices));
            theirsPaced.push_back (c.processUsPerVoiceBlock (numVoices));
        }
    }

    state.counters["voices"] = numVoices;
    state.counters["process_us_per_voice_block"] = medianOf (ours);
    state.counters["audio_us_per_voice_block"] = medianOf (oursAudio);
    state.counters["other_threads_us_per_voice_block"] = medianOf (oursOther);
    state.counters["fluidsynth_us_per_voice_block"] = medianOf (theirsPaced);
    state.counters["x_fluidsynth"] = medianOf (ours) / juce::jmax (1.0e-9, medianOf (theirsPaced));
    state.counters["fluidsynth_flat_out_us_per_voice_block"] = medianOf (theirs);
    state.counters["x_fluidsynth_flat_out"] = medianOf (ours) / juce::jmax (1.0e-9, medianOf (theirs));
}

/** The chord on a cold disk that stalls: N voices on different samples start in one block while 1 in stall_one_in
    reads of the monolith sleeps stall_ms first (0: no stall). Each play evicts the files' pages first; the
    counters give the voices lost (ran out of data) over all plays and in the worst, the blocks that began a period
    late and the time the whole machine waited for the disk (a loss with much of either is the machine's: other
    programs held the core or the disk), the reads and stalls, and the
    whole process's processor time per voice and block. */
void BM_StreamingUnderStalls (benchmark::State& state)
{
    const bool raw = state.range (0) != 0;
    const int numVoices = (int) state.range (1);
    const int oneIn = (int) state.range (2);
    const int ms = (int) state.range (3);
    const int numPlays = (int) state.range (4);
    auto& monolith = getMonolith (raw);
    stalling::markFiles (monolith.files);
    VoiceSet set (numVoices);

    int lost = 0, lostAtStart = 0, worst = 0, playsWithLoss = 0, lateBlocks = 0;
    double diskStalled = 0.0;
    long reads = 0, stalls = 0;
    std::vector<double> cost, p99;

    for (auto _ : state)
    {
        for (int p = 0; p < numPlays; ++p)
        {
            StreamRun run;

            {
                const stalling::ScopedStall stall (oneIn, ms);
                run = playStreamingVoices (set, monolith, 1);
                reads += stalling::numReads.load();
                stalls += stalling::numStalls.load();
            }

            if (run.voicesPlaying + run.underruns != numVoices)
            {
                state.SkipWithError ("streamed voices ended before their samples did");
                return;
            }

            lost += run.underruns;
            lostAtStart += run.startUnderruns;
            worst = juce::jmax (worst, run.underruns);
            playsWithLoss += run.underruns > 0 ? 1 : 0;
            lateBlocks += run.lateBlocks;
            diskStalled += run.diskStalledMs;
            cost.push_back (run.processUsPerVoiceBlock (numVoices));
            p99.push_back (percentile (run.blockMs, 0.99));
        }
    }

    state.counters["voices"] = numVoices;
    state.counters["voices_lost_total"] = lost;
    state.counters["voices_lost_worst_play"] = worst;
    state.counters["voices_lost_first_refills"] = lostAtStart;
    state.counters["plays_with_loss"] = playsWithLoss;
    state.counters["late_blocks"] = lateBlocks;
    state.counters["disk_stalled_ms"] = diskStalled;
    state.counters["reads"] = (double) reads;
    state.counters["stalled_reads"] = (double) stalls;
    state.counters["process_us_per_voice_block"] = medianOf (cost);
    state.counters["block_p99_ms"] = medianOf (p99);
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

BENCHMARK (BM_StreamingVoicesLockstep)
    ->ArgNames ({ "raw", "voices" })
    ->ArgsProduct ({ { 1, 0 }, { 512 } })
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_ChordFirstRefills)
    ->ArgNames ({ "raw", "voices" })
    ->ArgsProduct ({ { 1, 0 }, { 256, 512 } })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_StreamingAgainstFluidSynth)
    ->ArgNames ({ "raw", "voices", "runs" })
    ->ArgsProduct ({ { 1, 0 }, { 256, 512 }, { 5 } })
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_StreamingUnderStalls)
    ->ArgNames ({ "raw", "voices", "stall_one_in", "stall_ms", "plays" })
    ->Args ({ 1, 512, 50, 50, 3 })
    ->Args ({ 0, 512, 50, 50, 3 })
    ->Args ({ 1, 512, 10, 50, 3 })
    ->Args ({ 0, 512, 10, 50, 3 })
    ->Args ({ 1, 1024, 0, 0, 3 })
    ->Args ({ 0, 1024, 0, 0, 3 })
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_FluidSynthVoices)->ArgName ("voices")->Arg (128)->Arg (256)->Arg (512)->Arg (768)->Arg (1024)
    ->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);

BENCHMARK (BM_StartNoteToFirstBlock)->UseManualTime()->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_TimestretchRealtimeFactor)->ArgName ("ratio_x100")->Arg (50)->Arg (150)->Arg (200)->Unit (benchmark::kMicrosecond);

