// The streaming sampler inside the product: the plug-in built from its embedded module tree (the
// sampler, nine effect slots, dynamics, limiter and master gain) plays a sample map of an
// expansion installed the way the demo installs one, built from generated drum sounds into the
// benchmark's temporary HOME (removed at exit). Per 512-sample block at 48 kHz: the share of one
// core and the blocks over their time budget (underruns), for a 64-note chord and a dense
// sixteenth-note drum pattern; FluidSynth plays the same notes from a General MIDI sound font as
// the peer. Also: plug-in load to the first sounding note, and memory with and without purge.
#include "bench/BenchMain.h"

#include "controller/files/FrontendHandler.h"
#include "frontend/FrontendProcessor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "sampler/module/ModulatorSampler.h"
#include "tools/expansion/KitExpansion.h"
#include "tools/expansion/MessagePump.h"
#include "tools/expansion/SyntheticKit.h"

#include <fluidsynth.h>

#include <chrono>
#include <functional>
#include <thread>

namespace
{
using namespace mivo;
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double blockSeconds = blockSize / sampleRate;
constexpr int numKitInstruments = 64;
const juce::String mapReference = "{EXP::Bench Drums}Bench Kit";

/** The pack, built once below the temporary HOME where the plug-in looks for expansions. */
bool installPack()
{
    static const bool installed = [] {
        const auto expansions = FrontendHandler::getAppDataDirectory().getChildFile("Expansions");
        const auto kit = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("kits/Bench");
        expansion::SyntheticKit::Options o;
        o.numInstruments = numKitInstruments;
        o.lengthFactor = 8.0; // seconds-long sounds: the voices stream from disk

        if (! expansion::SyntheticKit::write(kit, "Bench Kit", o))
            return false;

        expansion::KitExpansion::Report report;
        return expansion::KitExpansion::build({ kit }, expansions.getChildFile("Bench"), "Bench Drums", report).wasOk();
    }();

    return installed;
}

ModulatorSampler* findSampler(FrontendProcessor& p)
{
    return dynamic_cast<ModulatorSampler*>(Processor::findProcessorWithId(p.getMainSynthChain(), "Sampler"));
}

/** Delivers the messages posted so far, as the host's message thread would. */
void pumpMessages(int milliseconds)
{
    expansion::pumpMessagesUntil([] { return false; }, milliseconds);
}

/** Waits (pumping messages) until the sampler holds the map's zones and no load is pending. */
bool waitForMap(ModulatorSampler& s, int expectedZones, int timeoutMs = 20000)
{
    return expansion::pumpMessagesUntil(
        [&] { return s.getNumZones() >= expectedZones && ! s.hasPendingLoadJob() && ! s.isPreloading(); }, timeoutMs);
}

/** The plug-in with the bench map loaded and prepared. */
struct LoadedPlugin
{
    LoadedPlugin()
    {
        if (! installPack())
            return;

        processor.reset(createFrontendProcessorFromEmbeddedData());
        processor->prepareToPlay(sampleRate, blockSize);
        sampler = findSampler(*processor);

        if (sampler == nullptr)
            return;

        sampler->loadSampleMapById(mapReference);
        ready = waitForMap(*sampler, numKitInstruments * expansion::SyntheticKit::numLayers);
    }

    std::unique_ptr<FrontendProcessor> processor;
    ModulatorSampler* sampler = nullptr;
    bool ready = false;
};

/** Which notes start in the block that begins at a sample position. */
using NoteSource = std::function<void(juce::int64 position, juce::MidiBuffer& midi)>;

/** All 64 keys of the map at once, struck again every two seconds. */
void chordNotes(juce::int64 position, juce::MidiBuffer& midi)
{
    const auto period = (juce::int64) (2.0 * sampleRate);
    const auto offset = position % period;

    if (offset < blockSize)
        for (int n = 0; n < numKitInstruments; ++n)
            midi.addEvent(juce::MidiMessage::noteOn(1, 36 + n, (juce::uint8) (60 + n % 60)), (int) offset);
}

/** Sixteenths at 120 bpm (6000 samples apart at 48 kHz): every step three to five drums of the
    map's range, velocities moving through the layers. */
void drumNotes(juce::int64 position, juce::MidiBuffer& midi)
{
    constexpr juce::int64 step = 6000;
    const auto first = (position + step - 1) / step;

    for (auto s = first; s * step < position + blockSize; ++s)
    {
        const int numHits = 3 + (int) (s % 3);

        for (int h = 0; h < numHits; ++h)
        {
            const int note = 36 + (int) ((s * 7 + h * 13) % numKitInstruments);
            const int velocity = 30 + (int) ((s * 37 + h * 11) % 97);
            midi.addEvent(juce::MidiMessage::noteOn(10, note, (juce::uint8) velocity), (int) (s * step - position));
        }
    }
}

/** Times every block and then waits for the block's real-time deadline, as an audio callback is
    paced (the streams refill meanwhile); reports the mean share of the block's time, the worst
    block and the blocks over their time (underruns). */
struct BlockTimer
{
    /** The block's processing time in seconds. */
    template <class F>
    double time(F&& f)
    {
        const auto start = Clock::now();
        f();
        const auto end = Clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        total += seconds;
        worst = juce::jmax(worst, seconds);
        underruns += seconds > blockSeconds ? 1 : 0;
        ++blocks;
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(blockSeconds)));
        return seconds;
    }

    void addVoices(int n) noexcept
    {
        voiceSum += n;
        maxVoices = juce::jmax(maxVoices, n);
    }

    void report(benchmark::State& state) const
    {
        state.counters["cpu_share_%"] = blocks > 0 ? 100.0 * total / (blocks * blockSeconds) : 0.0;
        state.counters["worst_block_%"] = 100.0 * worst / blockSeconds;
        state.counters["underruns"] = underruns;
        state.counters["blocks"] = blocks;
        state.counters["voices_mean"] = blocks > 0 ? (double) voiceSum / blocks : 0.0;
        state.counters["voices_max"] = maxVoices;
    }

    double total = 0.0, worst = 0.0;
    int underruns = 0, blocks = 0, maxVoices = 0;
    juce::int64 voiceSum = 0;
};

void runPlugin(benchmark::State& state, const NoteSource& notes)
{
    LoadedPlugin plugin;

    if (! plugin.ready)
    {
        state.SkipWithError("the sampler did not load the bench map");
        return;
    }

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    BlockTimer timer;

    for (auto _ : state)
    {
        midi.clear();
        notes(position, midi);
        buffer.clear();
        state.SetIterationTime(timer.time([&] { plugin.processor->processBlock(buffer, midi); }));
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[blockSize - 1]);
        timer.addVoices(plugin.sampler->getNumActiveVoices());
        position += blockSize;
    }

    timer.report(state);
}

void runFluidSynth(benchmark::State& state, const NoteSource& notes)
{
    auto* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", sampleRate);
    fluid_settings_setint(settings, "synth.polyphony", 256);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    auto* synth = new_fluid_synth(settings);

    if (fluid_synth_sfload(synth, "/usr/share/sounds/sf2/TimGM6mb.sf2", 1) == FLUID_FAILED)
    {
        state.SkipWithError("no TimGM6mb.sf2 (package timgm6mb-soundfont)");
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        return;
    }

    std::vector<float> left(blockSize), right(blockSize);
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    BlockTimer timer;

    for (auto _ : state)
    {
        midi.clear();
        notes(position, midi);

        state.SetIterationTime(timer.time([&] {
            int done = 0;

            // Note-ons at their sample positions: render up to each, then start it.
            for (const auto m : midi)
            {
                const int n = m.samplePosition - done;

                if (n > 0)
                    fluid_synth_write_float(synth, n, left.data(), done, 1, right.data(), done, 1);

                done += juce::jmax(0, n);
                const auto msg = m.getMessage();
                fluid_synth_noteon(synth, msg.getChannel() - 1, msg.getNoteNumber(), msg.getVelocity());
            }

            if (done < blockSize)
                fluid_synth_write_float(synth, blockSize - done, left.data(), done, 1, right.data(), done, 1);
        }));

        benchmark::DoNotOptimize(left[blockSize - 1]);
        timer.addVoices(fluid_synth_get_active_voice_count(synth));
        position += blockSize;
    }

    timer.report(state);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}

void BM_Chord64_Plugin(benchmark::State& state) { runPlugin(state, chordNotes); }
void BM_Chord64_FluidSynth(benchmark::State& state) { runFluidSynth(state, chordNotes); }
void BM_Drums16th_Plugin(benchmark::State& state) { runPlugin(state, drumNotes); }
void BM_Drums16th_FluidSynth(benchmark::State& state) { runFluidSynth(state, drumNotes); }

// About 10 s of audio each, in real time (the chord restrikes five times); the time shown is the
// processing time of a block.
BENCHMARK(BM_Chord64_Plugin)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_Chord64_FluidSynth)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_Drums16th_Plugin)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_Drums16th_FluidSynth)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseManualTime();

/** From creating the plug-in (expansion installed) to the first block that sounds a note sent in
    every block from the start: creation, preparation, the map's load and its first preload. The
    peer is the same plug-in created and prepared without a map. */
void BM_LoadToFirstNote(benchmark::State& state)
{
    const bool withMap = state.range(0) != 0;

    if (! installPack())
    {
        state.SkipWithError("the bench pack could not be built");
        return;
    }

    int blocksToSound = 0;

    for (auto _ : state)
    {
        std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
        p->prepareToPlay(sampleRate, blockSize);

        if (withMap)
        {
            if (auto* s = findSampler(*p))
                s->loadSampleMapById(mapReference);

            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            blocksToSound = 0;

            for (; blocksToSound < 20000; ++blocksToSound)
            {
                midi.clear();
                midi.addEvent(juce::MidiMessage::noteOn(1, 36, (juce::uint8) 120), 0);
                buffer.clear();
                p->processBlock(buffer, midi);

                if (buffer.getMagnitude(0, blockSize) > 1.0e-4f)
                    break;

                pumpMessages(1);
            }
        }

        benchmark::DoNotOptimize(p.get());
    }

    state.counters["blocks_to_sound"] = blocksToSound;
    state.SetLabel(withMap ? "to the first sounding note" : "created and prepared, no map");
}
BENCHMARK(BM_LoadToFirstNote)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

/** The sampler's memory with the map loaded, purged and loaded again; the iteration is the
    purge and reload. */
void BM_MemoryWithAndWithoutPurge(benchmark::State& state)
{
    LoadedPlugin plugin;

    if (! plugin.ready)
    {
        state.SkipWithError("the sampler did not load the bench map");
        return;
    }

    const auto loaded = plugin.sampler->getMemoryUsage();
    juce::int64 purged = 0;

    for (auto _ : state)
    {
        plugin.sampler->setAttribute(ModulatorSampler::Purged, 1.0f, juce::sendNotificationSync);
        expansion::pumpMessagesUntil([&] { return plugin.sampler->isPurged() && ! plugin.sampler->hasPendingLoadJob(); }, 5000);
        purged = plugin.sampler->getMemoryUsage();
        plugin.sampler->setAttribute(ModulatorSampler::Purged, 0.0f, juce::sendNotificationSync);
        expansion::pumpMessagesUntil([&] { return ! plugin.sampler->isPurged() && ! plugin.sampler->hasPendingLoadJob()
                                                      && plugin.sampler->getMemoryUsage() >= loaded; }, 5000);
        benchmark::DoNotOptimize(plugin.sampler->getMemoryUsage());
    }

    state.counters["memory_loaded_MB"] = (double) loaded / (1024.0 * 1024.0);
    state.counters["memory_purged_MB"] = (double) purged / (1024.0 * 1024.0);
    state.counters["memory_reloaded_MB"] = (double) plugin.sampler->getMemoryUsage() / (1024.0 * 1024.0);
    state.counters["zones"] = plugin.sampler->getNumZones();
}
BENCHMARK(BM_MemoryWithAndWithoutPurge)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace

