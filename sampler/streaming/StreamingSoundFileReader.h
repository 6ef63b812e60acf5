#pragma once

#include "codec/SampleBuffer.h"
#include "sampler/streaming/MonolithInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace mivo
{
class StreamingSamplerSound;
class StreamingSamplerSoundPool;

/** Where a streaming sound's data lives (a plain file, or one channel of one monolith sample), its
    readers, and every disk read of the sound, including the mirroring for reversed playback.

    Reads share the access lock; opening and closing take it exclusively. Files that cannot be
    memory-mapped (anything but WAV and AIFF, single codec files) are read through the plain reader.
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
        Samples it cannot read are left silent. */
    void readFromDisk (SampleBuffer& target, int offsetInTarget, int numSamples, int startSample, bool useMemoryMappedReader);

    /** The memory-mapped reader if there is one, else the plain reader (opens the handles). */
    juce::AudioFormatReader* getReader();

    void checkFileReference();
    juce::String getFileName (bool getFullPath) const;
    juce::File getLoadedFile() const { return loadedFile; }
    juce::int64 getHashCode() const noexcept { return hashCode; }
    bool isStereo() const noexcept { return stereo.load(); }
    bool isMonolithic() const noexcept { return monolithInfo != nullptr; }
    bool isMissing() const noexcept { return missing; }
    bool isMemoryMappable() const noexcept { return memoryMappable; }
    juce::int64 getSampleLength() const noexcept { return sampleLength.load(); }
    MlacMonolithInfo* getMonolithInfo() const noexcept { return monolithInfo.get(); }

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
    StreamingSamplerSoundPool* pool = nullptr;
    MlacMonolithInfo::Ptr monolithInfo;
    int monolithIndex = -1;
    int monolithChannelIndex = -1;
    juce::String monolithName;
    juce::ReadWriteLock fileAccessLock;

    // Written when the handles open (loading thread), read by voices on the audio thread.
    std::atomic<bool> stereo { true };
    std::atomic<juce::int64> sampleLength { 0 };
    juce::File loadedFile;
    juce::String referenceString;
    juce::int64 hashCode = 0;
    StreamingSamplerSound& sound;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> memoryReader;
    std::unique_ptr<juce::AudioFormatReader> normalReader;
    std::atomic<bool> fileHandlesOpen { false };
    std::atomic<int> voiceCount { 0 };
    bool memoryMappable = true;
    bool missing = true;

    JUCE_DECLARE_NON_COPYABLE (StreamingSoundFileReader)
};
} // namespace mivo
