#pragma once

#include "toolkit/complex_data/ComplexDataUIBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace juce
{
class Component;
}

namespace mivo
{
/** Audio data named by a reference text: one audio file, or a set of samples from a
    multi-sample provider. This is the toolkit's part: the fields, their lifetime and the
    process-wide registry of provider factories.
*/
class MultiChannelAudioBuffer : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MultiChannelAudioBuffer>;

    /** Loaded audio: the samples, their rate and the loaded range. */
    struct SampleReference : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<SampleReference>;

        SampleReference(bool ok, const juce::String& referenceText);

        bool isOk() const noexcept { return r.wasOk(); }

        juce::AudioSampleBuffer buffer;
        juce::Result r = juce::Result::ok();
        juce::String reference;
        juce::Range<int> loopRange;
        double sampleRate = 0.0;
    };

    /** Turns a reference text into loaded audio. */
    class DataProvider : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<DataProvider>;

        ~DataProvider() override { masterReference.clear(); }

        /** Null when nothing was loaded. */
        virtual SampleReference::Ptr loadReference(const juce::String& referenceText) = 0;
        virtual juce::File getRootFolder() const { return rootFolder; }
        virtual void setRootFolder(const juce::File& f) { rootFolder = f; }

    private:
        juce::File rootFolder;
        JUCE_DECLARE_WEAK_REFERENCEABLE(DataProvider)
    };

    /** One item of multi-sample data. */
    struct XYZItem
    {
        juce::Range<int> velocityRange, keyRange;
        /** Fractional: a zone's fine tuning moves the root by cents. */
        double root = 60.0;
        int rrGroup = -1;
        SampleReference::Ptr data;
    };

    using XYZItemList = std::vector<XYZItem>;

    /** The samples that the multi-sample providers of one controller have loaded, found
        again by their reference, so that items and buffers naming the same file share one copy.
        Entries are never changed once added: an item that needs its audio altered works on a
        copy of its own. Parses of different buffers may run on different threads; never used
        on the audio thread. */
    class XYZPool : public DataProvider
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<XYZPool>;

        /** The stored record of that reference, or a new failed one ("<reference> not found"). */
        SampleReference::Ptr loadReference(const juce::String& referenceText) override;

        /** The stored record of exactly this reference, or null. */
        SampleReference::Ptr find(const juce::String& referenceText) const;

        /** Adds the record, or replaces the one stored under the same reference. */
        void add(SampleReference::Ptr r);
        void remove(SampleReference* r);
        void clear();
        int size() const;
        int getNumEntries() const { return size(); }

    private:
        juce::CriticalSection lock;
        juce::ReferenceCountedArray<SampleReference> pool;
    };

    /** A multi-sample provider (sample maps, SFZ files). */
    class XYZProviderBase : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<XYZProviderBase>;

        /** Keeps the pool it shares with the other providers of its controller; a provider
            made without one gets a pool of its own. */
        explicit XYZProviderBase(XYZPool::Ptr samplePool = nullptr);
        ~XYZProviderBase() override = default;

        /** A new editor for this provider, owned by the caller (may be null). */
        virtual juce::Component* createProviderEditor() = 0;
        juce::Component* createEditor() { return createProviderEditor(); }
        virtual juce::Identifier getProviderId() const = 0;

        /** Fills the list from the reference; true when the reference was understood. */
        virtual bool parseReference(const juce::String& referenceText, XYZItemList& items) = 0;

        virtual DataProvider::Ptr getSampleLoader() = 0;

        /** Called once the buffer has made this provider: its own loader (and through it the
            controller) is known from here on. Factories are shared by every buffer of the
            process, so a provider learns its buffer here rather than at its creation. */
        virtual void attachToBuffer(MultiChannelAudioBuffer&) {}

        juce::String getWildcard() const { return "{XYZ::" + getProviderId().toString() + "}"; }
        juce::String getReferencePrefix() const { return getWildcard(); }

        /** The pooled record of the reference when it is ok; else the sample loader's, which
            joins the pool. Throws the error text when the loader fails (or there is none). */
        SampleReference::Ptr loadCachedSample(const juce::String& referenceText);

        /** Takes the record out of the pool and drops the caller's reference to it. */
        void removeFromPool(SampleReference::Ptr& record);

        XYZPool* getXYZPool() const noexcept { return samplePool.get(); }

    private:
        XYZPool::Ptr samplePool;
    };

    using ProviderFactory = std::function<XYZProviderBase*()>;

    MultiChannelAudioBuffer();
    ~MultiChannelAudioBuffer() override;

    /** Loads the reference (see fromBase64String). */
    bool restoreFromText(const juce::String& text) override { return fromBase64String(text); }
    juce::String exportAsText() const override { return referenceText; }

    /** A changed reference is stored and loaded: "{XYZ::<id>}..." through the multi-sample
        provider of that id, anything else through the data provider (the whole file becomes the
        range and the file's loop the loop). True when something was loaded; a reference that does
        not load leaves the buffer empty, answers false and keeps its reason in getLastError().
        An unchanged reference does nothing and answers false. */
    bool fromBase64String(const juce::String& reference);

    /** Why the last load failed (empty after a load that worked). */
    const juce::String& getLastError() const noexcept { return lastError; }

    /** The id of a "{XYZ::<id>}" reference (the text after the last ':' before the first '}'),
        empty for any other reference. */
    static juce::Identifier parseXYZProviderId(const juce::String& reference);

    /** The reference of audio taken with loadFromBuffer. */
    static constexpr const char* internalReference = "{INTERNAL}";

    void loadFromBuffer(const juce::AudioSampleBuffer& b, double newSampleRate)
    {
        loadBuffer(b, newSampleRate, internalReference);
    }
    juce::String toBase64String() const { return referenceText; }

    /** Takes audio made in memory (a recording) instead of loading a reference: the reference
        becomes the given text, the copy the whole buffer and its range, with the given rate; the
        users are told synchronously. Message thread; allocates. */
    void loadBuffer(const juce::AudioSampleBuffer& b, double newSampleRate, const juce::String& reference);

    /** Clamped to 0..length with the end not below the start; an unchanged range does nothing;
        the listeners are told. The loop stays as set: getLoopRange(bool) limits it to the range. */
    void setRange(juce::Range<int> r);

    double getSampleRate() const noexcept { return sampleRate; }
    juce::Range<int> getCurrentRange() const noexcept { return currentRange; }
    juce::Range<int> getLoopRange() const noexcept { return loopRange; }

    /** The loop limited to the range; the range itself when there is no loop inside it. */
    juce::Range<int> getLoopRange(bool relativeToRangeStart) const noexcept;

    juce::Range<int> getTotalRange() const noexcept { return { 0, juce::jmax(0, wholeBuffer.getNumSamples()) }; }
    bool isEmpty() const noexcept { return wholeBuffer.getNumChannels() == 0 || wholeBuffer.getNumSamples() == 0; }
    bool hasAnyData() const noexcept { return wholeBuffer.getNumChannels() > 0 || wholeBuffer.getNumSamples() > 0; }

    /** A copy of that range of the whole file, all channels (empty for an empty range). */
    juce::AudioSampleBuffer copyRange(juce::Range<int> r) const;

    /** That channel of the whole file or of the range as a script buffer, undefined for a
        channel that does not exist. The buffer owns a copy: a later load frees the file's
        memory while a script or a display thread may still hold the buffer. */
    juce::var getChannelData(int channelIndex, bool wholeFile) const;

    /** Clamped into the current range (a loop beyond it becomes empty at the range's end);
        sends nothing, the change of range or file that comes with it does. */
    void setLoopRange(juce::Range<int> r);

    const juce::AudioSampleBuffer& getWholeBuffer() const { return wholeBuffer; }
    const juce::AudioSampleBuffer& getRangeBuffer() const { return rangeBuffer; }

    void setProvider(DataProvider::Ptr p) { dataProvider = p; }
    DataProvider::Ptr getProvider() const { return dataProvider; }

    /** Registers a factory under a name in the process-wide registry; the first one for a name stays. */
    void addXYZProviderFactory(const juce::Identifier& id, ProviderFactory f);

    /** Every registered name in the order of registration, less the deactivated ones. */
    juce::Array<juce::Identifier> getAvailableXYZProviders() const;

    void deactivateXYZProvider(const juce::Identifier& id) { deactivatedProviders.addIfNotAlreadyThere(id); }
    juce::Array<juce::Identifier> getDisabledXYZProviders() const { return deactivatedProviders; }

    /** An empty, deactivated, "Single Sample" or unregistered name leaves the buffer without a provider. */
    void setXYZProvider(const juce::Identifier& id);
    XYZProviderBase::Ptr getXYZProvider() const { return xyzProvider; }
    void selectXYZProvider(const juce::Identifier& id) { setXYZProvider(id); }
    bool hasXYZProvider() const noexcept { return xyzProvider != nullptr; }
    juce::Identifier getXYZProviderId() const { return xyzProvider != nullptr ? xyzProvider->getProviderId() : juce::Identifier(); }

    const XYZItemList& getXYZItems() const { return xyzItems; }
    const XYZItemList& getXYZEntries() const { return xyzItems; }

    /** The sample data of the first item, null without items. */
    SampleReference::Ptr getFirstXYZSample() const { return xyzItems.empty() ? nullptr : xyzItems.front().data; }

    /** Number of buffers holding the shared registry (for diagnostics). */
    static int getNumRegistryHolds();

private:
    void updateRangeBuffer();

    struct FactoryRegistry
    {
        std::vector<std::pair<juce::Identifier, ProviderFactory>> entries;
    };

    static std::shared_ptr<FactoryRegistry> acquireRegistry();
    static void releaseRegistry(std::shared_ptr<FactoryRegistry>& hold);

    double sampleRate = 0.0;
    juce::Array<juce::Identifier> deactivatedProviders;
    std::shared_ptr<FactoryRegistry> registry;
    juce::Range<int> currentRange;
    juce::Range<int> loopRange;
    juce::String referenceText;
    juce::String lastError;
    juce::AudioSampleBuffer wholeBuffer;
    juce::AudioSampleBuffer rangeBuffer;
    DataProvider::Ptr dataProvider;
    XYZItemList xyzItems;
    XYZProviderBase::Ptr xyzProvider;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MultiChannelAudioBuffer)
};
} // namespace mivo
