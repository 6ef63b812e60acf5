// Input: mode byte, then the XML text of a "samplemap" as a sample-map file, an expansion or a
// preset holds it. The tree is installed into a sample map whose sample folder holds two WAV files
// and a monolith "Fuzz" (its ".ch1"), and every zone's properties are read, shown and written
// back through the clamping rules. Mode bit 0: the reference check runs on the tree as well;
// bit 1: every zone's preview reader of each microphone reads the start and the end of its sample.

#include "FuzzSupport.h"

#include "codec/MlacAudioFormat.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/maps/SampleMap.h"
#include "sampler/maps/SampleReferenceCheck.h"
#include "sampler/sound/ModulatorSamplerSound.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "toolkit/text/CheckedText.h"

namespace
{
using namespace mivo;

/** A sampler that keeps its zones in a list and runs everything on the calling thread. */
struct FuzzOwner : public SampleMapOwner
{
    MainController* getOwnerController() const override { return nullptr; }
    SampleMap* getSampleMap() const override { return map.get(); }
    Processor* getOwnerProcessor() override { return nullptr; }
    ReadWriteSpinLock& getSoundLock() override { return lock; }
    int getNumZones() const override { return zones.size(); }
    ModulatorSamplerSound* getZone (int index) const override { return zones[index].get(); }
    void addZone (ModulatorSamplerSound* s) override { zones.add (s); }
    void deleteZone (ModulatorSamplerSound* s) override { zones.removeObject (s); }
    void deleteAllZones() override { zones.clear(); }
    int getRRGroupAmount() const override { return groups; }
    void setRRGroupAmount (int n) override { groups = n; }
    int getPreloadSize() const override { return 2048; }

    ReadWriteSpinLock lock;
    juce::ReferenceCountedArray<ModulatorSamplerSound> zones;
    std::unique_ptr<SampleMap> map;
    int groups = 1;
};

/** Product folders below the fuzz sample root. */
struct FuzzFileHandler : public FileHandlerBase
{
    explicit FuzzFileHandler (juce::File r) : FileHandlerBase (nullptr), root (std::move (r)) {}
    juce::File getRootFolder() const override { return root; }
    juce::File getSubDirectory (int type) const override { return root.getChildFile (getSubDirectoryName (type)); }
    juce::File root;
};

/** The sample folder, written once per process. */
const juce::File& getSampleFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("FuzzSamples/Samples");
        f.createDirectory();

        juce::AudioBuffer<float> audio (2, 3000);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, std::sin ((float) i * 0.01f * (float) (c + 1)) * 0.5f);

        auto write = [&audio] (juce::AudioFormat& format, const juce::File& file, int numChannels)
        {
            file.deleteFile();
            std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (file), 44100.0,
                                                                                (unsigned int) numChannels, 16, {}, 0));
            if (w != nullptr)
                w->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        };

        juce::WavAudioFormat wav;
        mlac::MivoLosslessAudioFormat mlacFormat;
        write (wav, f.getChildFile ("a.wav"), 1);
        write (wav, f.getChildFile ("b.wav"), 2);
        write (mlacFormat, f.getChildFile ("Fuzz.ch1"), 1);
        return f;
    }();

    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode (data, size);
    const auto& samples = getSampleFolder();

    std::unique_ptr<juce::XmlElement> xml;

    if (CheckedText::parseXml (toText (input.data, input.size), xml).failed() || xml == nullptr)
        return 0;

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return 0;

    FuzzFileHandler handler (samples.getParentDirectory());

    if ((input.mode & 1) != 0)
    {
        juce::Array<juce::File> existing { samples.getChildFile ("a.wav"), samples.getChildFile ("b.wav") };
        juce::ignoreUnused (SampleMap::checkReferences (nullptr, tree, samples, existing));
    }

    {
        ModulatorSamplerSoundPool pool (nullptr, &handler);
        FuzzOwner owner;
        owner.map = std::make_unique<SampleMap> (owner);
        owner.map->setSoundPoolOverride (&pool);
        owner.map->loadFromValueTree (tree);

        for (int i = 0; i < owner.getNumZones(); ++i)
        {
            auto* zone = owner.getZone (i);

            for (const auto& id : SamplePropertyIds::getAll())
            {
                const auto value = zone->getSampleProperty (id);
                juce::ignoreUnused (zone->getPropertyRange (id), zone->getPropertyAsString (id));
                zone->setSampleProperty (id, value, false);
            }

            juce::ignoreUnused (zone->getVelocityXFadeGain (64), zone->getMaxPitchRatio(), zone->appliesToNote (60));

            if ((input.mode & 2) != 0)
            {
                for (int mic = 0; mic < zone->getNumMultiMicSamples(); ++mic)
                {
                    std::unique_ptr<juce::AudioFormatReader> reader (zone->createAudioReader (mic));

                    if (reader == nullptr)
                        continue;

                    juce::AudioBuffer<float> buffer (2, 256);
                    const auto length = reader->lengthInSamples;
                    reader->read (&buffer, 0, 256, 0, true, true);
                    reader->read (&buffer, 0, 256, juce::jmax ((juce::int64) 0, length - 100), true, true);
                }
            }

            for (int t = 0; t < SamplerEnvelopeTable::numTypes; ++t)
                if (auto* env = zone->getEnvelope ((SamplerEnvelopeTable::Type) t))
                    juce::ignoreUnused (env->getValue (1000.0));
        }

        owner.map->clear (juce::dontSendNotification);
        owner.map.reset();
    }

    dispatchPendingMessages();
    return 0;
}
