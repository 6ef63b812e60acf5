// The Sampler script object on a streaming sampler with a map of 500 zones of single WAV files.
//
// Selection: a script takes createSelection(".*") and sets "SampleStart" on every returned sound;
// the peer is a C++ loop that calls the same property setter (with undo, as the sound object
// does) on every zone. Both write the same values, checked before timing.
//
// Loading: a script asks loadSampleMap for one of two 500-zone maps, from the request until the
// zones are built; the peer is the sampler's own load of the same reference. The engine is not
// running, so both load at once on the calling thread and no voice fade is part of the time.
// Files live in a temporary folder that is removed at exit.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "controller/files/FileHandlerBase.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "pools/PoolCollection.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "scripting/api/ScriptingApiSampler.h"
#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "scripting/interpreter/RootObject.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>

namespace
{
constexpr int numZones = 500;
constexpr int framesPerFile = 10000;

struct Handler : mivo::FileHandlerBase
{
    Handler(mivo::MainController* mc, const juce::File& r) : FileHandlerBase(mc), root(r)
    {
        getSubDirectory((int) mivo::SubDirectoryType::Samples).createDirectory();
        getSubDirectory((int) mivo::SubDirectoryType::SampleMaps).createDirectory();
    }

    juce::File getRootFolder() const override { return root; }
    juce::File getSubDirectory(int type) const override { return root.getChildFile(getSubDirectoryName(type)); }
    juce::File root;
};

/** A controller with the product's pools over a temporary folder and a sampler in its root. */
struct Rig : public mivo::MainController
{
    Rig()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("mivo-bench-scriptsampler", "")),
          handler(this, folder), pools(this, &handler), root(this, "Root")
    {
        pools.setSamplePool(std::make_unique<mivo::ModulatorSamplerSoundPool>(this, &handler));
        root.setReadyToProcess(true);
        sampler = new mivo::ModulatorSampler(this, "Sampler", 8);
        root.getHandler()->add(sampler, nullptr);
        root.prepareToPlay(44100.0, 512);

        writeMaterial();
        object = new mivo::ScriptingApi::Sampler(&owner, sampler);
        engine.registerApiClass(object.get());
    }

    ~Rig() override
    {
        object = nullptr;
        setIsBeingDeleted();
        getKillStateHandler().setState(mivo::MainController::KillStateHandler::ShutDown);
        getSampleManager().cancelAllJobs();
        root.getHandler()->clear();
        folder.deleteRecursively();
    }

    mivo::ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const mivo::ModulatorSynthChain* getMainSynthChain() const override { return &root; }
    mivo::PoolCollection* getProductPoolCollection() override { return &pools; }

    void writeMaterial()
    {
        auto samples = handler.getSubDirectory((int) mivo::SubDirectoryType::Samples);
        juce::WavAudioFormat wav;
        juce::AudioBuffer<float> audio(1, framesPerFile);

        for (int i = 0; i < framesPerFile; ++i)
            audio.setSample(0, i, std::sin((float) i * 0.01f) * 0.5f);

        for (int z = 0; z < numZones; ++z)
        {
            auto file = samples.getChildFile("zone" + juce::String(z) + ".wav");
            std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 16, {}, 0));
            w->writeFromAudioSampleBuffer(audio, 0, framesPerFile);
        }

        for (const auto* id : { "A", "B" })
        {
            juce::ValueTree map("samplemap");
            map.setProperty("ID", id, nullptr);
            map.setProperty("SaveMode", 0, nullptr);

            for (int z = 0; z < numZones; ++z)
            {
                juce::ValueTree s("sample");
                s.setProperty(SamplePropertyIds::FileName, "{PROJECT_FOLDER}zone" + juce::String(z) + ".wav", nullptr);
                s.setProperty(SamplePropertyIds::Root, 36 + z % 60, nullptr);
                s.setProperty(SamplePropertyIds::LoKey, 36 + z % 60, nullptr);
                s.setProperty(SamplePropertyIds::HiKey, 36 + z % 60, nullptr);
                s.setProperty(SamplePropertyIds::LoVel, 0, nullptr);
                s.setProperty(SamplePropertyIds::HiVel, 127, nullptr);
                map.appendChild(s, nullptr);
            }

            auto file = handler.getSubDirectory((int) mivo::SubDirectoryType::SampleMaps).getChildFile(juce::String(id) + ".xml");
            file.replaceWithText(map.toXmlString());
            mapPaths.add(file.getFullPathName());
        }
    }

    int numZonesLoaded()
    {
        const mivo::ReadWriteSpinLock::ScopedReadLock sl(sampler->getSoundLock());
        return sampler->getNumZones();
    }

    bool allStartsAre(int value)
    {
        const mivo::ReadWriteSpinLock::ScopedReadLock sl(sampler->getSoundLock());

        for (int i = 0; i < sampler->getNumZones(); ++i)
            if ((int) sampler->getZone(i)->getSampleProperty(SamplePropertyIds::SampleStart) != value)
                return false;

        return sampler->getNumZones() == numZones;
    }

    /** Both sides set with undo: the history they build is dropped outside the timing, so every
        iteration starts from the same, empty one. */
    void dropUndoHistory(benchmark::State& state)
    {
        state.PauseTiming();
        getControlUndoManager()->clearUndoHistory();
        state.ResumeTiming();
    }

    /** Runs a script function with one argument. */
    bool call(const juce::var& function, const juce::var& argument)
    {
        auto r = juce::Result::ok();
        juce::var args[] = { argument };
        engine.callFunction(function, juce::var::NativeFunctionArgs(juce::var(), args, 1), &r);
        return r.wasOk();
    }

    juce::File folder;
    Handler handler;
    mivo::PoolCollection pools;
    mivo::ModulatorSynthChain root;
    mivo::ModulatorSampler* sampler = nullptr;
    mivo::ScriptEngineOwner owner;
    mivo::MivoJavascriptEngine engine;
    juce::ReferenceCountedObjectPtr<mivo::ScriptingApi::Sampler> object;
    juce::StringArray mapPaths;
};

const char* const script = R"(
function setStarts(v)
{
    var sounds = Sampler.createSelection(".*");

    for (i = 0; i < sounds.length; i++)
        sounds[i].set(Sampler.SampleStart, v);
}

function selectOnly(v)
{
    var sounds = Sampler.createSelection(".*");
}

function load(path)
{
    Sampler.loadSampleMap(path);
}
)";

juce::var scriptFunction(Rig& rig, const char* name)
{
    return rig.engine.getRootObject()->getProperty(name);
}

void setStartsFromCpp(Rig& rig, int value)
{
    const mivo::ReadWriteSpinLock::ScopedReadLock sl(rig.sampler->getSoundLock());

    for (int i = 0; i < rig.sampler->getNumZones(); ++i)
        rig.sampler->getZone(i)->setSampleProperty(SamplePropertyIds::SampleStart, value, true);
}

// The timed bodies, apart so that an instruction count can take them alone (callgrind's
// --toggle-collect='*timedSetStarts*'), without the set-up runs.
[[gnu::noinline]] bool timedSetStartsFromScript(Rig& rig, const juce::var& f, int value)
{
    return rig.call(f, value);
}

[[gnu::noinline]] void timedSetStartsFromCpp(Rig& rig, int value)
{
    setStartsFromCpp(rig, value);
}

/** Loads the map and the script and checks that the script writes what the C++ loop writes;
    the script's setStarts function, or a void var after skipping the benchmark with the reason. */
juce::var prepareSetStarts(Rig& rig, benchmark::State& state)
{
    rig.sampler->loadSampleMap(rig.pools.getSampleMapPool()->createReference(rig.mapPaths[0], mivo::SubDirectoryType::SampleMaps));

    if (const auto r = rig.engine.execute(script, true); r.failed() || rig.numZonesLoaded() != numZones)
        return state.SkipWithError(("setup failed: " + r.getErrorMessage()).toRawUTF8()), juce::var();

    const auto f = scriptFunction(rig, "setStarts");
    setStartsFromCpp(rig, 7);

    if (! rig.call(f, 100) || ! rig.allStartsAre(100))
        return state.SkipWithError("the script did not set every start"), juce::var();

    return f;
}

void BM_ScriptSampler_SelectionSetStart_Script(benchmark::State& state)
{
    Rig rig;
    const auto f = prepareSetStarts(rig, state);

    if (f.isVoid())
        return;

    // Every timed run changes each start (101, 100, 101...): a run that writes what is there
    // already costs less and would skew the comparison. Both sides start on an empty history.
    int value = 1;
    rig.getControlUndoManager()->clearUndoHistory();

    for (auto _ : state)
    {
        timedSetStartsFromScript(rig, f, 100 + (value++ & 1));
        rig.dropUndoHistory(state);
    }

    state.counters["sounds/s"] = benchmark::Counter((double) numZones * (double) state.iterations(), benchmark::Counter::kIsRate);
}

// The selection alone, to tell its share of the script's time.
void BM_ScriptSampler_SelectionOnly_Script(benchmark::State& state)
{
    Rig rig;
    rig.sampler->loadSampleMap(rig.pools.getSampleMapPool()->createReference(rig.mapPaths[0], mivo::SubDirectoryType::SampleMaps));

    if (rig.engine.execute(script, true).failed() || rig.numZonesLoaded() != numZones || rig.object->createSelection(".*").size() != numZones)
        return state.SkipWithError("setup failed");

    const auto f = scriptFunction(rig, "selectOnly");

    for (auto _ : state)
        rig.call(f, 0);

    state.counters["sounds/s"] = benchmark::Counter((double) numZones * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ScriptSampler_SelectionSetStart_CppLoop(benchmark::State& state)
{
    Rig rig;
    rig.sampler->loadSampleMap(rig.pools.getSampleMapPool()->createReference(rig.mapPaths[0], mivo::SubDirectoryType::SampleMaps));
    setStartsFromCpp(rig, 100);

    if (! rig.allStartsAre(100))
        return state.SkipWithError("the loop did not set every start");

    int value = 1;
    rig.getControlUndoManager()->clearUndoHistory();

    for (auto _ : state)
    {
        timedSetStartsFromCpp(rig, 100 + (value++ & 1));
        rig.dropUndoHistory(state);
    }

    state.counters["sounds/s"] = benchmark::Counter((double) numZones * (double) state.iterations(), benchmark::Counter::kIsRate);
}

// Both sides on one map, timed in turn within each iteration (which goes first swaps every
// iteration): the machine's speed drifts over seconds here, and two separate runs compare
// moments as much as code. Each side writes the value the other did not, so every write
// changes every start, and each starts on an empty undo history (cleared outside the timing).
void BM_ScriptSampler_SelectionSetStartAgainstCppLoop(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;

    Rig rig;
    const auto f = prepareSetStarts(rig, state);

    if (f.isVoid())
        return;

    setStartsFromCpp(rig, 101);

    if (! rig.allStartsAre(101))
        return state.SkipWithError("the loop did not set every start");

    Clock::duration scripted {}, looped {};
    int n = 0;
    bool ok = true;

    for (auto _ : state)
    {
        const bool scriptFirst = n++ % 2 == 0;

        for (int side = 0; side < 2; ++side)
        {
            const bool isScript = (side == 0) == scriptFirst;
            const int value = side == 0 ? 100 : 101;

            state.PauseTiming();
            rig.getControlUndoManager()->clearUndoHistory();
            state.ResumeTiming();

            const auto t0 = Clock::now();

            if (isScript)
                ok = timedSetStartsFromScript(rig, f, value) && ok;
            else
                timedSetStartsFromCpp(rig, value);

            (isScript ? scripted : looped) += Clock::now() - t0;
        }
    }

    if (! ok || ! rig.allStartsAre(101))
        return state.SkipWithError("the two sides did not leave the same starts");

    const double perRun = 1e6 / (double) state.iterations();
    const double scriptUs = std::chrono::duration<double>(scripted).count() * perRun;
    const double loopUs = std::chrono::duration<double>(looped).count() * perRun;
    state.counters["script_us"] = scriptUs;
    state.counters["cpp_us"] = loopUs;
    state.counters["vs_cpp"] = scriptUs / loopUs;
}

void BM_ScriptSampler_LoadSampleMap_Script(benchmark::State& state)
{
    Rig rig;

    if (const auto r = rig.engine.execute(script, true); r.failed())
        return state.SkipWithError(("setup failed: " + r.getErrorMessage()).toRawUTF8());

    const auto f = scriptFunction(rig, "load");

    if (! rig.call(f, rig.mapPaths[0]) || rig.numZonesLoaded() != numZones || rig.object->getCurrentSampleMapId() != "A")
        return state.SkipWithError("the script did not load the map");

    int index = 1;

    for (auto _ : state)
    {
        rig.call(f, rig.mapPaths[index]);

        if (rig.numZonesLoaded() != numZones)
            return state.SkipWithError("the map did not load");

        index ^= 1;
    }

    state.counters["zones/s"] = benchmark::Counter((double) numZones * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ScriptSampler_LoadSampleMap_Cpp(benchmark::State& state)
{
    Rig rig;
    auto* pool = rig.pools.getSampleMapPool();
    const mivo::PoolReference refs[] = { pool->createReference(rig.mapPaths[0], mivo::SubDirectoryType::SampleMaps),
                                         pool->createReference(rig.mapPaths[1], mivo::SubDirectoryType::SampleMaps) };
    rig.sampler->loadSampleMap(refs[0]);

    if (rig.numZonesLoaded() != numZones || rig.object->getCurrentSampleMapId() != "A")
        return state.SkipWithError("the map did not load");

    int index = 1;

    for (auto _ : state)
    {
        rig.sampler->loadSampleMap(refs[index]);

        if (rig.numZonesLoaded() != numZones)
            return state.SkipWithError("the map did not load");

        index ^= 1;
    }

    state.counters["zones/s"] = benchmark::Counter((double) numZones * (double) state.iterations(), benchmark::Counter::kIsRate);
}
// Both loads on one sampler, timed in turn within each iteration (the first side swaps every
// iteration): each loads the map the other did not, so every load replaces a whole map.
void BM_ScriptSampler_LoadSampleMapAgainstCpp(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;

    Rig rig;

    if (const auto r = rig.engine.execute(script, true); r.failed())
        return state.SkipWithError(("setup failed: " + r.getErrorMessage()).toRawUTF8());

    const auto f = scriptFunction(rig, "load");
    auto* pool = rig.pools.getSampleMapPool();
    const mivo::PoolReference refs[] = { pool->createReference(rig.mapPaths[0], mivo::SubDirectoryType::SampleMaps),
                                         pool->createReference(rig.mapPaths[1], mivo::SubDirectoryType::SampleMaps) };

    if (! rig.call(f, rig.mapPaths[0]) || rig.numZonesLoaded() != numZones || rig.object->getCurrentSampleMapId() != "A")
        return state.SkipWithError("the script did not load the map");

    Clock::duration scripted {}, direct {};
    int n = 0;

    for (auto _ : state)
    {
        const bool scriptFirst = n++ % 2 == 0;

        for (int side = 0; side < 2; ++side)
        {
            const bool isScript = (side == 0) == scriptFirst;
            const int index = side == 0 ? 1 : 0;
            const auto t0 = Clock::now();

            if (isScript)
                rig.call(f, rig.mapPaths[index]);
            else
                rig.sampler->loadSampleMap(refs[index]);

            (isScript ? scripted : direct) += Clock::now() - t0;

            if (rig.numZonesLoaded() != numZones || rig.object->getCurrentSampleMapId() != (index == 0 ? "A" : "B"))
                return state.SkipWithError("a side did not load its map");
        }
    }

    const double perLoad = 1e3 / (double) state.iterations();
    const double scriptMs = std::chrono::duration<double>(scripted).count() * perLoad;
    const double cppMs = std::chrono::duration<double>(direct).count() * perLoad;
    state.counters["script_ms"] = scriptMs;
    state.counters["cpp_ms"] = cppMs;
    state.counters["vs_cpp"] = scriptMs / cppMs;
}
} // namespace

BENCHMARK(BM_ScriptSampler_SelectionSetStart_Script)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptSampler_SelectionOnly_Script)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptSampler_SelectionSetStart_CppLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptSampler_SelectionSetStartAgainstCppLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptSampler_LoadSampleMap_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSampler_LoadSampleMapAgainstCpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSampler_LoadSampleMap_Cpp)->Unit(benchmark::kMillisecond);
