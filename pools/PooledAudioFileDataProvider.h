#pragma once

#include "pools/PoolCollection.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"

#include <functional>

namespace mivo
{
/** Loads the audio of a multi-channel audio buffer through the audio-file pools: the product's,
    or the pool of the expansion that a "{EXP::name}" text names. The record holds a copy of the
    pooled audio with its sample rate and loop range. */
class PooledAudioFileDataProvider : public MultiChannelAudioBuffer::DataProvider
{
public:
    /** The pools of the expansion a reference text names; nullptr when it names none. */
    using ExpansionPoolLookup = std::function<PoolCollection*(const juce::String& referenceText)>;

    /** The pools of the current expansion; nullptr when there is none. */
    using CurrentExpansionLookup = std::function<PoolCollection*()>;

    /** The product's pools must outlive the provider. */
    PooledAudioFileDataProvider(MainController* mc, PoolCollection& productPools);

    void setExpansionLookups(ExpansionPoolLookup forReference, CurrentExpansionLookup current);

    /** Null for an empty text or when nothing with audio could be loaded. */
    MultiChannelAudioBuffer::SampleReference::Ptr loadFile(const juce::String& referenceText);

    /** The stored root when it is an existing folder, else the audio-file folder of the pools used last. */
    juce::File getRootDirectory() const;
    void setRootDirectory(const juce::File& folder);

    MultiChannelAudioBuffer::SampleReference::Ptr loadReference(const juce::String& text) override { return loadFile(text); }
    juce::File getRootFolder() const override { return getRootDirectory(); }
    void setRootFolder(const juce::File& folder) override { setRootDirectory(folder); }

    MainController* getMainController() const noexcept { return mainController; }

private:
    PoolCollection* getLastPools() const;
    void setLastPools(PoolCollection* pools) const;

    MainController* const mainController;
    PoolCollection& productPools;
    ExpansionPoolLookup expansionForReference;
    CurrentExpansionLookup currentExpansion;

    // Written by whichever thread loads last; the lock only keeps the fields whole.
    mutable juce::SpinLock fieldLock;
    juce::File rootDirectory;
    mutable juce::WeakReference<PoolCollection> lastPools;
};
} // namespace mivo
