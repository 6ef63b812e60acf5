// Loading a sample map of 500 zones of single WAV files: the map builds one zone per element,
// looks each file up in the sample pool, creates its streaming sound and preloads 8192 frames.
// Peer: the same 500 heads read straight through JUCE's audio format manager into float buffers,
// the least work any loader must do for the same preload. Before timing, every zone's preload is
// compared with the peer's head of its file. Files live in a temporary folder that is removed at exit.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include "controller/files/FileHandlerBase.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/maps/SampleMap.h"
#include "sampler/sound/ModulatorSamplerSound.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr int numZones = 500;
// More than preloadSize, so a head is always filled with frames from the file and never padded
// with silence.
constexpr int framesPerFile = 20000;
constexpr int preloadSize = 8192;

// Roots the pool's file lookups in the benchmark's temporary folder; each directory type is a
// child of that root, and the WAV files are written to its "Samples" child.
struct Handler : mivo::FileHandlerBase
{
    explicit Handler (const juce::File& r) : FileHandlerBase (nullptr), root (r) {}
    juce::File getRootFolder() const override { return root; }
    juce::File getSubDirectory (int type) const override { return root.getChildFile (getSubDirectoryName (type)); }
    juce::File root;
};

/** A sampler that keeps its zones in a list; with no controller every load runs on the calling thread. */
struct Owner : public mivo::SampleMapOwner
{
    mivo::MainController* getOwnerController() const override { return nullptr; }
    mivo::SampleMap* getSampleMap() const override { return map.get(); }
    mivo::Processor* getOwnerProcessor() override { return nullptr; }
    mivo::ReadWriteSpinLock& getSoundLock() override { return lock; }
    int getNumZones() const override { return zones.size(); }
    // The returned pointer is borrowed: the list keeps the reference, so it stays valid only until
    // the zone is deleted or the list is cleared.
    mivo::ModulatorSamplerSound* getZone (int i) const override { return zones[i].get(); }
    // The list is reference counted: adding a zone shares its ownership, and deleting or clearing
    // gives up only the list's share.
    void addZone (mivo::ModulatorSamplerSound* s) override { zones.add (s); }
    void deleteZone (mivo::ModulatorSamplerSound* s) override { zones.removeObject (s); }
    void deleteAllZones() override { zones.clear(); }
    int getRRGroupAmount() const override { return groups; }
    void setRRGroupAmount (int n) override { groups = n; }
    int getPreloadSize() const override { return preloadSize; }

    mivo::ReadWriteSpinLock lock;
    juce::ReferenceCountedArray<mivo::ModulatorSamplerSound> zones;
    // Built after the owner, since the map's constructor takes the owner by reference. Declared
    // after the lock and the zones, so it is also destroyed before them.
    std::unique_ptr<mivo::SampleMap> map;
    int groups = 1;
};

// The input both benchmarks share: the WAV files on disk, their paths in zone order, and the map
// that refers to them by name. The index in files is the zone number, which the check of the
// preloads relies on.
struct Material
{
    Material()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("mivo-bench-samplemap", "");
        auto samples = folder.getChildFile ("Samples");
        samples.createDirectory();

        juce::WavAudioFormat wav;
        juce::AudioBuffer<float> audio (1, framesPerFile);
        tree = juce::ValueTree ("samplemap");
        tree.setProperty ("ID", "Bench/Large", nullptr);

        for (int z = 0; z < numZones; ++z)
        {
            // The factor runs from 1 to 50, so neighbouring files differ, while files 50 apart
            // (zone 0 and zone 50) hold the same samples.
            for (int i = 0; i < framesPerFile; ++i)
                audio.setSample (0, i, std::sin ((float) i * 0.001f * (float) (z % 50 + 1)) * 0.5f);

            const auto name = "zone" + juce::String (z) + ".wav";
            auto file = samples.getChildFile (name);
            std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
            w->writeFromAudioSampleBuffer (audio, 0, framesPerFile);
            // Destroying the writer completes the WAV header and closes the stream it owns; the
            // file can be read back only after that.
            w.reset();
            files.add (file);

            juce::ValueTree s ("sample");
            s.setProperty (SamplePropertyIds::FileName, "{PROJECT_FOLDER}" + name, nullptr);
            // Zones fill the 128 keys, then start again one velocity layer higher, so no two share
            // both key and velocity. Zone 300 gets key 300 % 128 = 44, layer 300 / 128 = 2 with
            // velocities 64 to 95, and group 1. The last layer, 96 to 127, ends at zone 499 on key
            // 115.
            s.setProperty (SamplePropertyIds::Root, z % 128, nullptr);
            s.setProperty (SamplePropertyIds::LoKey, z % 128, nullptr);
            s.setProperty (SamplePropertyIds::HiKey, z % 128, nullptr);
            s.setProperty (SamplePropertyIds::LoVel, (z / 128) * 32, nullptr);
            s.setProperty (SamplePropertyIds::HiVel, (z / 128) * 32 + 31, nullptr);
            s.setProperty (SamplePropertyIds::RRGroup, z % 2 + 1, nullptr);
            tree.appendChild (s, nullptr);
        }
    }

    ~Material() { folder.deleteRecursively(); }

    juce::File folder;
    juce::ValueTree tree;
    juce::Array<juce::File> files;
};

Material& material()
{
    // Built on the first call, which both benchmarks make before their timed loop: writing 500
    // files is never measured, and a run that filters both out writes none. The destructor removes
    // the folder when the process exits.
    static Material m;
    return m;
}

/** The peer's work for one file: a reader from the manager and the head read into a float buffer. */
void readHead (juce::AudioFormatManager& manager, const juce::File& file, juce::AudioBuffer<float>& head)
{
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));
    head.setSize ((int) reader->numChannels, preloadSize);
    reader->read (&head, 0, preloadSize, 0, true, true);
}

/** True when every zone's preload holds the head of its file, sample for sample. */
bool preloadsMatchTheHeads (const Owner& owner, const Material& m)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    juce::AudioBuffer<float> head;

    for (int z = 0; z < numZones; ++z)
    {
        readHead (manager, m.files[z], head);
        const auto& preload = owner.getZone (z)->getReferenceToSound()->getPreloadBuffer();

        // A longer preload is accepted, since only the first preloadSize frames are compared; one
        // stored as anything but floats fails, because the comparison below reads the float
        // buffer.
        if (preload.getNumSamples() < preloadSize || ! preload.isFloatingPoint())
            return false;

        const auto& audio = preload.getFloatBuffer();

        // Channel 0 is enough, as the files are mono. The comparison is exact, with no tolerance.
        for (int i = 0; i < preloadSize; ++i)
            if (audio.getSample (0, i) != head.getSample (0, i))
                return false;
    }

    return true;
}

void BM_SampleMapLoad500Zones (benchmark::State& state)
{
    auto& m = material();
    Handler handler (m.folder);
    mivo::ModulatorSamplerSoundPool pool (nullptr, &handler);
    Owner owner;
    owner.map = std::make_unique<mivo::SampleMap> (owner);
    owner.map->setSoundPoolOverride (&pool);

    // An untimed load for the check. The map gets a copy of the tree, so nothing it does to its
    // own can change the shared material.
    owner.map->loadFromValueTree (m.tree.createCopy());

    // The count is tested first because the comparison dereferences all 500 zones.
    if (owner.getNumZones() != numZones || ! preloadsMatchTheHeads (owner, m))
    {
        state.SkipWithError ("the preloads differ from the heads the peer reads");
        owner.map.reset();
        return;
    }

    // Order matters: clearing the map releases its zones, and only then are their sounds
    // unreferenced for the pool to drop. Sounds left in the pool could be found there by the next
    // load, which would then skip the file work being measured.
    owner.map->clear (juce::dontSendNotification);
    pool.cleanUnreferencedEntries();

    for (auto _ : state)
    {
        owner.map->loadFromValueTree (m.tree.createCopy());

        if (owner.getNumZones() != numZones || owner.map->getLastError().isNotEmpty())
            state.SkipWithError ("the map did not load");

        benchmark::DoNotOptimize (owner.getZone (numZones - 1)->getReferenceToSound()->getPreloadBuffer().getNumSamples());

        // Back to an empty map and pool outside the timing, so that each iteration loads from the
        // files again.
        state.PauseTiming();
        owner.map->clear (juce::dontSendNotification);
        pool.cleanUnreferencedEntries();
        state.ResumeTiming();
    }

    // kIsRate divides the total by the measured time: 10 iterations in 2 seconds give 5000 / 2 =
    // 2500 zones/s.
    state.counters["zones/s"] = benchmark::Counter ((double) numZones * (double) state.iterations(), benchmark::Counter::kIsRate);
    owner.map.reset();
}

void BM_PeerReadPreloadHeads (benchmark::State& state)
{
    auto& m = material();
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    // One buffer per zone, so that the peer also ends with all heads in memory at once, about 16
    // MB of floats (500 * 8192 * 4 bytes).
    std::vector<juce::AudioBuffer<float>> heads ((size_t) numZones);

    for (auto _ : state)
    {
        for (int z = 0; z < numZones; ++z)
            readHead (manager, m.files[z], heads[(size_t) z]);

        benchmark::DoNotOptimize (heads.back().getSample (0, preloadSize - 1));

        // Shrinking the buffers to nothing makes the next iteration allocate them again, so
        // allocation stays part of the peer's cost while the release is untimed.
        state.PauseTiming();
        for (auto& h : heads)
            h.setSize (0, 0);
        state.ResumeTiming();
    }

    state.counters["zones/s"] = benchmark::Counter ((double) numZones * (double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_SampleMapLoad500Zones)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PeerReadPreloadHeads)->Unit (benchmark::kMillisecond);

