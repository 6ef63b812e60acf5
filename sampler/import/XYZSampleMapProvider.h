#pragma once

#include "pools/PooledAudioFileDataProvider.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"

namespace mivo
{
class MainController;
class MlacMonolithInfo;

/** The multi-sample provider "SampleMap": a reference "{XYZ::SampleMap}" + name fills an
    audio-file slot with one item per zone of a sample map from the project's or an expansion's
    sample-map pool.

    The zones' sample properties (gain, pan, tuning, range, loop, loop crossfade) are baked into
    each item's audio once, since items play their audio as it is. Loaded files are shared through
    the XYZ pool; an item whose audio the properties change gets a copy of its own, so the pooled
    data and every other item stay as they were.

    The map pools come from a Pools record, so the provider works with the controller's pools
    and with test folders alike. Its editor (a zone display over a selector of the pool's maps)
    lives in sampler/import/editor/.
*/
class XYZSampleMapProvider : public MultiChannelAudioBuffer::XYZProviderBase
{
public:
    using XYZItem = MultiChannelAudioBuffer::XYZItem;
    using XYZItemList = MultiChannelAudioBuffer::XYZItemList;
    using SampleReference = MultiChannelAudioBuffer::SampleReference;
    using DataProvider = MultiChannelAudioBuffer::DataProvider;
    using XYZPool = MultiChannelAudioBuffer::XYZPool;
    using Ptr = juce::ReferenceCountedObjectPtr<XYZSampleMapProvider>;

    /** Where sample maps and sample files are found. */
    struct Pools
    {
        /** The product's pools; must outlive the provider. */
        PoolCollection* product = nullptr;

        /** The pools of the expansion a "{EXP::name}" text names. */
        PooledAudioFileDataProvider::ExpansionPoolLookup forReference;

        /** The pools of the current expansion, if one is active. */
        PooledAudioFileDataProvider::CurrentExpansionLookup current;

        /** The controller's product pools and expansion handler. */
        static Pools fromController (MainController& mc);
    };

    /** Longest sample an item loads: its frames times its channels. */
    static constexpr juce::int64 maxSamplesPerItem = 64 * 1024 * 1024;

    XYZSampleMapProvider (Pools pools, XYZPool::Ptr pool);
    ~XYZSampleMapProvider() override;

    static juce::Identifier getStaticId() { return "SampleMap"; }

    /** A new XYZSampleMapProvider::Editor for this provider, or null while the interface
        library (which makes it) is not linked. */
    juce::Component* createProviderEditor() override;

    using EditorCreator = std::function<juce::Component*(XYZSampleMapProvider&)>;
    static void setEditorCreator(EditorCreator c);

    /** A provider made without pools (the shared factories make them so) takes the pools of
        the controller that the buffer's own loader serves. */
    void attachToBuffer (MultiChannelAudioBuffer& buffer) override;
    juce::Identifier getProviderId() const override { return getStaticId(); }

    /** The references of every map in the current expansion's map pool, or in the product's
        when no expansion is active. */
    juce::StringArray getSampleMapReferences() const;

    /** False (and no items) without the wildcard or when no pool holds the map. Throws the
        error text of a sample that cannot be loaded; the items before it stay in the list. */
    bool parseReference (const juce::String& referenceText, XYZItemList& items) override;

    DataProvider::Ptr getSampleLoader() override { return dataProvider; }

    /** One item per "sample" child; throws the error text of a sample that does not load. */
    void convertSampleMap (const juce::ValueTree& sampleMap, XYZItemList& items);

    /** Bakes the sample node's gain, pan, range, loop and loop crossfade into the item's audio and
        moves its root by the fine tuning. True when the audio changed. Shared data is copied
        before it is changed. One-channel audio takes the gain but no pan. */
    static bool applySampleProperties (const juce::ValueTree& sample, XYZItem& item);

    /** Reads a whole audio file into a record, after checking its chunks and declared length;
        failures are in the record's result. */
    static SampleReference::Ptr loadWholeFile (juce::AudioFormatManager& formats, const juce::File& file,
                                               const juce::String& referenceText);

    /** Resolves sample texts in the "Samples/" folder of the pools. */
    class FileBasedDataProvider;

    /** Finds samples in the monoliths of a map. */
    class MonolithDataProvider;

    /** The zone display with a selector of the pool's maps. */
    class Editor;

protected:
    Pools pools;
    DataProvider::Ptr dataProvider;

private:
    PoolCollection* getPoolsForReference (const juce::String& referenceText) const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (XYZSampleMapProvider)
};

class XYZSampleMapProvider::FileBasedDataProvider : public MultiChannelAudioBuffer::DataProvider
{
public:
    explicit FileBasedDataProvider (PoolCollection* pools);

    SampleReference::Ptr loadReference (const juce::String& referenceText) override;

private:
    juce::WeakReference<PoolCollection> pools;
    juce::AudioFormatManager formats;
};

class XYZSampleMapProvider::MonolithDataProvider : public MultiChannelAudioBuffer::DataProvider
{
public:
    /** Opens the map's monoliths in the "Samples/" folder of the pools' file handler. */
    MonolithDataProvider (PoolCollection* pools, const juce::ValueTree& sampleMap);
    ~MonolithDataProvider() override;

    /** The whole sample (its range is applied by the property step); an error when the
        monolith does not hold a sample of that file name. */
    SampleReference::Ptr loadReference (const juce::String& referenceText) override;

    /** Why the monoliths could not be opened, empty when they were. */
    const juce::String& getOpenError() const { return openError; }

private:
    juce::ValueTree sampleMap;
    juce::ReferenceCountedObjectPtr<MlacMonolithInfo> monolith;
    juce::String openError;
};
} // namespace mivo
