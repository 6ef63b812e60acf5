#pragma once

#include "codec/SampleBuffer.h"
#include "sampler/streaming/MonolithInfo.h"
#include "sampler/streaming/SampleFileStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace mivo
{
class StreamingSamplerSound;
class StreamingSamplerSoundPool;

/** Where a streaming sound's data lives (a plain file, or one channel of one monolith sample), its
    readers, and every disk read of the sound, including the mirroring for reversed playback.

    Reads share the access lock and take the read lock (a reader keeps one stream position); opening and
    closing take the access lock exclusively. A file that changed on disk since it was opened is not read
    again: the sound is marked missing and its streams end.
*/
class StreamingSoundFileReader
{
public:
    StreamingSoundFileReader (StreamingSamplerSound& owner, StreamingSamplerSoundPool* pool);
    ~StreamingSoundFileReader();

    /** An absolute path selects a plain file; anything else is only kept as a reference name. */
    void setFile (const juce::String& fileNameOrReference);

    void setMonolithicInfo (MlacMonolithInfo::Ptr info, int channelIndex, int sampleIndex);

    void openFileHandles();
    void closeFileHandles (bool notifyPool = true);
    bool areFileHandlesOpen() const noexcept { return fileHandlesOpen.load(); }

    /** Reads numSamples at startSample (read coordinates) into the target from offsetInTarget on.
        Samples it cannot read are left silent; false (and silence) when the file changed on disk. A stream
        passes the frame it keeps, which compressed monolith reads decode through. */
    bool readFromDisk (SampleBuffer& target, int offsetInTarget, int numSamples, int startSample,
                       mlac::MlacDecodedFrame* kept = nullptr);

    /** Asks for a range (read coordinates, as readFromDisk takes them) to be read from the disk in the
        background, so a read of it soon after finds it in memory. Loading thread. */
    void hintReadAhead (int startSample, int numSamples);

    /** The reader of the open file (opens the handles). */
    juce::AudioFormatReader* getReader();

    /** True once the file was found changed on disk while it was open. */
    bool hasChangedOnDisk() const noexcept { return changedOnDisk.load(); }

    void checkFileReference();
    juce::String getFileName (bool getFullPath) const;
    juce::File getLoadedFile() const { return loadedFile; }
    juce::int64 getHashCode() const noexcept { return hashCode; }
    bool isStereo() const noexcept { return stereo.load(); }
    bool isMonolithic() const noexcept { return monolithInfo != nullptr; }
    bool isMissing() const noexcept { return missing.load(); }
    juce::int64 getSampleLength() const noexcept { return sampleLength.load(); }
    MlacMonolithInfo* getMonolithInfo() const noexcept { return monolithInfo.get(); }
    int getMonolithChannelIndex() const noexcept { return monolithChannelIndex; }
    int getMonolithSampleIndex() const noexcept { return monolithIndex; }
    StreamingSamplerSoundPool* getPool() const noexcept { return pool; }

    /** A new reader the caller owns, for previews and peak levels (floating point). */
    juce::AudioFormatReader* createReaderForPreview();

    float calculatePeakValue();

    /** A writer of the file's format over the stream (which it owns); null for monolith samples. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* stream);

    /** Writes the buffer over the plain file through a temporary file; false when refused or failed. */
    bool replaceAudioFile (const juce::AudioBuffer<float>& buffer);

    int increaseVoiceCount() noexcept { return ++voiceCount; }
    int decreaseVoiceCount() noexcept;
    int getVoiceCount() const noexcept { return voiceCount.load(); }

    bool reversed = false;

private:
    /** Checks the open file (or monolith) and marks the sound missing when it changed. */
    bool checkForChangeOnDisk();

    StreamingSamplerSoundPool* pool = nullptr;
    MlacMonolithInfo::Ptr monolithInfo;
    int monolithIndex = -1;
    int monolithChannelIndex = -1;
    juce::String monolithName;
    juce::ReadWriteLock fileAccessLock;
    juce::CriticalSection readLock;

    // Written when the handles open (loading thread), read by voices on the audio thread.
    std::atomic<bool> stereo { true };
    std::atomic<juce::int64> sampleLength { 0 };
    juce::File loadedFile;
    juce::String referenceString;
    juce::int64 hashCode = 0;
    StreamingSamplerSound& sound;
    std::unique_ptr<juce::AudioFormatReader> normalReader;
    // The normal reader as the monolith section it is (null for plain files), so reads need not ask.
    mlac::MlacSubSectionReader* section = nullptr;
    // Owned by the plain file's reader.
    SampleFileStream* fileStream = nullptr;
    std::atomic<bool> fileHandlesOpen { false };
    std::atomic<int> voiceCount { 0 };
    std::atomic<bool> missing { true };
    std::atomic<bool> changedOnDisk { false };

    JUCE_DECLARE_NON_COPYABLE (StreamingSoundFileReader)
};
} // namespace mivo
