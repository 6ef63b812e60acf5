/*
 * Gives the sampler tests a controller with pools over a temporary folder, a host that owns one
 * sample map, and helpers that write the audio files and the map trees to load. A test writes its
 * files into the samples folder first, then loads a tree or a map file that names them, and reads
 * the resulting zones from the host. Further hosts can be built on the same controller and then
 * use its pools too.
 */
#pragma once

#include "common/TestHelpers.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "controller/samples/SampleManager.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "pools/PoolCollection.h"
#include "sampler/maps/SampleMap.h"
#include "sampler/maps/SampleMapOwner.h"
#include "sampler/sound/ModulatorSamplerSound.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace mivo::test
{
/** Product folders below a temporary root. */
struct MapTestFileHandler : public FileHandlerBase
{
    MapTestFileHandler (MainController* mc, juce::File r) : FileHandlerBase (mc), root (std::move (r))
    {
        // Made up front because the file streams and text writes of the tests do not create
        // missing parent folders.
        getSubDirectory ((int) SubDirectoryType::Samples).createDirectory();
        getSubDirectory ((int) SubDirectoryType::SampleMaps).createDirectory();
    }

    juce::File getRootFolder() const override { return root; }
    juce::File getSubDirectory (int type) const override { return root.getChildFile (getSubDirectoryName (type)); }

    juce::File root;
};

/** The least of a streaming sampler a sample map needs: a root chain that owns one map and keeps
    its zones in a list, with the round-robin count and the microphone positions it was told. */
struct MapTestHost : public ModulatorSynthChain, public SampleMapOwner
{
    explicit MapTestHost (MainController* mc) : ModulatorSynthChain (mc, "Sampler Host") {}

    ~MapTestHost() override
    {
        // The map goes first, while the zones and the lock it reaches through this owner still
        // exist. Left to the member order, it would be destroyed after both.
        map.reset();
        zones.clear();
    }

    void renderNextBlock (juce::AudioBuffer<float>&, const MivoEventBuffer&) override {}
    bool areVoicesActive() const override { return voicesActive.load(); }
    // Nothing renders here, so a kill takes effect at once; the count lets a test see that one was
    // asked for.
    void killAllVoices() override { voicesActive = false; ++numKills; }
    void resetAllVoices() override { voicesActive = false; }
    void prepareToPlay (double, int) override {}

    MainController* getOwnerController() const override { return const_cast<MapTestHost*> (this)->getMainController(); }
    SampleMap* getSampleMap() const override { return map.get(); }
    Processor* getOwnerProcessor() override { return this; }
    ReadWriteSpinLock& getSoundLock() override { return soundLock; }

    int getNumZones() const override { return zones.size(); }
    // An index out of range gives null. The pointer is not counted, so it is good only while the
    // list or another holder keeps the zone.
    ModulatorSamplerSound* getZone (int index) const override { return zones[index].get(); }
    void addZone (ModulatorSamplerSound* s) override { zones.add (s); }
    void deleteZone (ModulatorSamplerSound* s) override { zones.removeObject (s); }

    void deleteAllZones() override
    {
        // Marked before the list lets go, so that whoever still holds a reference finds the zone
        // flagged, and no zone is touched after its last reference is gone.
        for (auto* z : zones)
            z->setDeletePending();

        zones.clear();
    }

    int getRRGroupAmount() const override { return rrGroups; }
    void setRRGroupAmount (int n) override { rrGroups = n; }
    int getPreloadSize() const override { return preloadSize; }
    void setNumMicPositions (int n, const juce::StringArray& suffixes) override
    {
        numMics = n;
        micSuffixes = suffixes;
    }

    // Declared before the zones and the lock, so the map's constructor gets an owner whose list
    // and lock are not built yet.
    std::unique_ptr<SampleMap> map { std::make_unique<SampleMap> (*this) };
    juce::ReferenceCountedArray<ModulatorSamplerSound> zones;
    ReadWriteSpinLock soundLock;
    int rrGroups = 1, preloadSize = 4096, numMics = 1;
    juce::StringArray micSuffixes;
    std::atomic<bool> voicesActive { false };
    std::atomic<int> numKills { 0 };
};

/** A controller with the product's pools (the sampler's sound pool included) over temporary folders. */
struct MapTestController : public MainController
{
    // The members are declared in the order they need each other: folder, file handler, pools,
    // host. Destruction runs backwards, so the folder outlasts everything that works in it.
    MapTestController() : handler (this, temp.folder), pools (this, &handler), host (this)
    {
        pools.setSamplePool (std::make_unique<ModulatorSamplerSoundPool> (this, &handler));
    }

    ~MapTestController() override
    {
        // Shutdown is declared and the jobs are cancelled before the map and zones they might work
        // on are released.
        getKillStateHandler().setState (KillStateHandler::ShutDown);
        getSampleManager().cancelAllJobs();
        host.map.reset();
        host.zones.clear();
    }

    ModulatorSynthChain* getMainSynthChain() override { return &host; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &host; }
    PoolCollection* getProductPoolCollection() override { return &pools; }

    // The cast holds because the constructor installed a pool of this type; a test that swaps in
    // another kind must not call this.
    ModulatorSamplerSoundPool& soundPool() { return *static_cast<ModulatorSamplerSoundPool*> (pools.getSamplePool()); }
    SampleMap& map() { return *host.map; }
    juce::File samples() const { return handler.getSubDirectory ((int) SubDirectoryType::Samples); }

    ScopedTempFolder temp;
    MapTestFileHandler handler;
    PoolCollection pools;
    MapTestHost host;
};

/** A 16-bit WAV of a known ramp (sample i = ((i * step) % 2000 - 1000) / 32768), in the sample folder. */
inline juce::File writeWav (const juce::File& file, int numFrames, int numChannels = 1, int step = 1)
{
    // A file output stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream and finishes the file when it is destroyed on return, so the
    // caller gets a complete file.
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0,
                                                                     (unsigned int) numChannels, 16, {}, 0));
    juce::AudioBuffer<float> b (numChannels, numFrames);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            b.setSample (c, i, (float) (((i * step) % 2000) - 1000) / 32768.0f);

    w->writeFromAudioSampleBuffer (b, 0, numFrames);
    return file;
}

/** Ramp WAVs prefix0.wav .. prefix<n-1>.wav in the folder; returns their names. */
inline juce::StringArray writeWavs (const juce::File& folder, const juce::String& prefix, int numFiles, int numFrames)
{
    juce::StringArray names;

    for (int i = 0; i < numFiles; ++i)
    {
        names.add (prefix + juce::String (i) + ".wav");
        writeWav (folder.getChildFile (names[i]), numFrames);
    }

    return names;
}

/** A "samplemap" of single files: zone i plays "{PROJECT_FOLDER}" + names[i] on key 36 + i. */
inline juce::ValueTree makeSingleFileMap (const juce::StringArray& names, const juce::String& id = "Test/Map")
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", id, nullptr);
    map.setProperty ("SaveMode", 0, nullptr);

    for (int i = 0; i < names.size(); ++i)
    {
        juce::ValueTree s ("sample");
        // The same name may appear twice: { "a.wav", "a.wav" } gives two zones of one file, on
        // keys 36 and 37. Root, low and high key are equal, so no two zones share a key.
        s.setProperty (SamplePropertyIds::FileName, "{PROJECT_FOLDER}" + names[i], nullptr);
        s.setProperty (SamplePropertyIds::Root, 36 + i, nullptr);
        s.setProperty (SamplePropertyIds::LoKey, 36 + i, nullptr);
        s.setProperty (SamplePropertyIds::HiKey, 36 + i, nullptr);
        map.appendChild (s, nullptr);
    }

    return map;
}
} // namespace mivo::test
