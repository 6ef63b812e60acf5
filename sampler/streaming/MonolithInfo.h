#pragma once

#include "codec/MlacMemoryMapped.h"
#include "sampler/streaming/SampleFileStream.h"

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** The error record that sample and monolith loading throw (the streaming sound names it LoadingError). */
struct SampleLoadingError
{
    juce::String fileName;
    juce::String errorDescription;
};

/** Names and finds the files of a monolith: one per channel, optionally split into parts. Failures are thrown as a failed juce::Result. */
struct MonolithFileReference
{
    /** Split monoliths with several channels name their parts by one letter, so no more than this many parts. */
    static constexpr int maxPartsPerChannel = 26;

    MonolithFileReference() = default;
    explicit MonolithFileReference (const juce::ValueTree& sampleMap);

    juce::File getFile() const;
    bool next();
    juce::Array<juce::File> getAllFiles();

    juce::String referenceString;
    int channelIndex = 0;
    int partIndex = 0;
    bool allowMissing = false;
    juce::Array<juce::File> sampleRoots;
    int numSplitFiles = 0;
    int numChannels = 1;
    bool isMonolith = false;
};

/** Metadata and open files of the monoliths of one sample map. The files are read, not memory-mapped, so a
    monolith replaced on disk while it plays is noticed instead of faulting. */
class MlacMonolithInfo : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MlacMonolithInfo>;

    struct SampleInfo
    {
        double sampleRate = 0.0;
        juce::int64 length = 0;
        juce::int64 offset = 0;
        int splitIndex = 0;
        juce::StringArray fileNames;
    };

    struct SampleMapping
    {
        juce::int8 loKey = -1, hiKey = -1, loVel = -1, hiVel = -1, root = -1;
    };

    explicit MlacMonolithInfo (const juce::Array<juce::File>& monolithFiles);
    ~MlacMonolithInfo() override;

    /** Reads the sample records and opens every monolith file; throws SampleLoadingError. */
    void fillMetadataInfo (const juce::ValueTree& sampleMap);

    bool matchesReference (const juce::String& reference) const;

    /** A reader over the sample's range of its monolith (caller owns it), or null. */
    mlac::MlacSubSectionReader* createMonolithicReader (int sampleIndex, int channelIndex);

    /** True when the monolith file that holds the sample changed on disk since it was opened (as a refill asks:
        see SampleFileStream::hasChangedLately); hasAnyFileChanged asks the system each time. */
    bool hasFileChanged (int channelIndex, int sampleIndex) const;
    bool hasAnyFileChanged() const;

    /** Asks for the bytes of a range of the sample (in the sample's frames) to be read in the background. */
    void hintReadAhead (int channelIndex, int sampleIndex, juce::int64 startSample, int numSamples) const;

    /** A floating-point reader of its own over the sample (caller owns it), or null. */
    juce::AudioFormatReader* createPreviewReader (int sampleIndex, int channelIndex);

    juce::File getMonolithFile (int channelIndex, int sampleIndex) const;
    juce::String getFileName (int channelIndex, int sampleIndex) const;
    juce::int64 getMonolithLength (int sampleIndex) const;
    double getMonolithSampleRate (int sampleIndex) const;
    int getNumSamples() const noexcept { return (int) sampleInfo.size(); }
    const juce::String& getId() const noexcept { return id; }

    static SampleMapping readSampleMapping (const juce::ValueTree& sampleElement);

private:
    int getFileIndex (int channelIndex, int sampleIndex) const;

    juce::String id;
    mlac::MivoLosslessAudioFormat format;
    std::vector<SampleInfo> sampleInfo;
    juce::Array<juce::File> monolithFiles;
    int numChannels = 1;
    int numSplitFiles = 0;
    juce::OwnedArray<mlac::MivoLosslessAudioFormatReader> readers;
    // Owned by the readers.
    juce::Array<SampleFileStream*> streams;
};
} // namespace mivo
