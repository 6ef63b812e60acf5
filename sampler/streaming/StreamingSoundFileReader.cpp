#include "sampler/streaming/StreamingSoundFileReader.h"

#include "pools/PoolItemLoaders.h"
#include "codec/AudioFileChunkCheck.h"
#include "sampler/streaming/StreamingSamplerSound.h"
#include "sampler/streaming/StreamingSamplerSoundPool.h"

namespace mivo
{
namespace
{
/** Longest file a sound streams (over six hours at 44.1 kHz): its positions and a block read
    past them stay within an int. */
constexpr juce::int64 maxStreamedFileLength = juce::int64 (1) << 30;

juce::String textAfterLastSeparator (const juce::String& path, const char* separator)
{
    return path.contains (separator) ? path.fromLastOccurrenceOf (separator, false, false) : path;
}

/** Reads a range of a reader into a floating-point sample buffer; channels the reader lacks repeat its first. */
void readFloat (juce::AudioFormatReader& reader, SampleBuffer& target, int offset, juce::int64 start, int numSamples)
{
    auto& audio = target.getFloatBuffer();
    reader.read (&audio, offset, numSamples, start, true, true);

    // Floating-point files may hold NaN or infinities: nothing that is not finite reaches a voice.
    if (reader.usesFloatingPointData)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            auto* d = audio.getWritePointer (c, offset);

            for (int i = 0; i < numSamples; ++i)
                d[i] = std::abs (d[i]) <= std::numeric_limits<float>::max() ? d[i] : 0.0f;
        }
    }
}
} // namespace

StreamingSoundFileReader::StreamingSoundFileReader (StreamingSamplerSound& owner, StreamingSamplerSoundPool* p)
    : pool (p), sound (owner)
{
}

StreamingSoundFileReader::~StreamingSoundFileReader()
{
    const juce::ScopedWriteLock sl (fileAccessLock);
    fileStream = nullptr;
    section = nullptr;
    normalReader.reset();
}

void StreamingSoundFileReader::setFile (const juce::String& fileNameOrReference)
{
    monolithInfo = nullptr;
    monolithIndex = -1;
    monolithChannelIndex = -1;

    if (juce::File::isAbsolutePath (fileNameOrReference))
    {
        loadedFile = juce::File (fileNameOrReference);
        referenceString = {};
        hashCode = loadedFile.getFullPathName().hashCode64();
    }
    else
    {
        referenceString = fileNameOrReference;
        loadedFile = juce::File();
        hashCode = fileNameOrReference.hashCode64();
    }
}

void StreamingSoundFileReader::setMonolithicInfo (MlacMonolithInfo::Ptr info, int channelIndex, int sampleIndex)
{
    monolithInfo = std::move (info);
    monolithIndex = sampleIndex;
    monolithChannelIndex = channelIndex;
    missing = sampleIndex == -1 || monolithInfo == nullptr;
    monolithName = monolithInfo != nullptr ? monolithInfo->getFileName (channelIndex, sampleIndex) : juce::String();
    hashCode = monolithName.hashCode64();
}

void StreamingSoundFileReader::openFileHandles()
{
    if (fileHandlesOpen.load())
        return;

    const juce::ScopedWriteLock sl (fileAccessLock);

    if (fileHandlesOpen.exchange (true))
        return;

    fileStream = nullptr;
    section = nullptr;
    normalReader.reset();

    if (monolithInfo != nullptr)
    {
        section = monolithInfo->createMonolithicReader (monolithIndex, monolithChannelIndex);
        normalReader.reset (section);
        stereo = normalReader != nullptr && normalReader->numChannels > 1;
        sampleLength = juce::jmax ((juce::int64) 0, monolithInfo->getMonolithLength (monolithIndex));
        return;
    }

    if (pool == nullptr || loadedFile == juce::File())
    {
        sampleLength = 0;
        stereo = false;
        return;
    }

    auto stream = std::make_unique<SampleFileStream> (loadedFile);

    if (! stream->openedOk())
    {
        sampleLength = 0;
        stereo = false;
        return;
    }

    // JUCE's WAV and AIFF readers trust the chunks they meet: the file is checked as the pools check theirs.
    if (const auto chunks = AudioFileChunkCheck::check (*stream); chunks.failed() || ! stream->setPosition (0))
    {
        sampleLength = 0;
        stereo = false;
        return;
    }

    pool->increaseNumOpenFileHandles();
    auto* opened = stream.get();

    // The format the extension names reads the file at once; the others only get their turn when it refuses.
    if (auto* format = pool->afm.findFormatForFileExtension (loadedFile.getFileExtension()))
        normalReader.reset (format->createReaderFor (stream.release(), true));

    if (normalReader == nullptr)
    {
        stream = std::make_unique<SampleFileStream> (loadedFile);
        opened = stream.get();
        normalReader.reset (pool->afm.createReaderFor (std::move (stream)));
    }

    // A sample width the reader cannot copy would keep the loading thread reading forever.
    if (normalReader != nullptr && ! PoolHelpers::hasReadableSampleWidth (*normalReader))
        normalReader.reset();

    // A length past what a sound addresses (a header's claim, as often as not) would wrap its positions.
    if (normalReader != nullptr && normalReader->lengthInSamples > maxStreamedFileLength)
        normalReader.reset();

    if (normalReader != nullptr)
    {
        fileStream = opened;
        sampleLength = normalReader->lengthInSamples;
        stereo = normalReader->numChannels > 1;
    }
    else
    {
        sampleLength = 0;
        stereo = false;
    }
}

void StreamingSoundFileReader::closeFileHandles (bool notifyPool)
{
    if (monolithIndex != -1 || voiceCount.load() > 0 || ! fileHandlesOpen.load())
        return;

    const juce::ScopedWriteLock sl (fileAccessLock);

    if (! fileHandlesOpen.exchange (false))
        return;

    fileStream = nullptr;
    section = nullptr;
    normalReader.reset();

    if (notifyPool && pool != nullptr)
        pool->decreaseNumOpenFileHandles();
}

int StreamingSoundFileReader::decreaseVoiceCount() noexcept
{
    const auto result = --voiceCount;

    if (result < 0)
    {
        voiceCount.store (0);
        return 0;
    }

    return result;
}

bool StreamingSoundFileReader::checkForChangeOnDisk()
{
    if (changedOnDisk.load())
        return true;

    const bool changed = monolithInfo != nullptr ? monolithInfo->hasFileChanged (monolithChannelIndex, monolithIndex)
                                                 : fileStream != nullptr && fileStream->hasChangedLately();

    if (changed)
    {
        changedOnDisk = true;
        missing = true;
    }

    return changed;
}

bool StreamingSoundFileReader::readFromDisk (SampleBuffer& target, int offsetInTarget, int numSamples, int startSample,
                                             mlac::MlacDecodedFrame* kept)
{
    numSamples = juce::jmin (numSamples, target.getNumSamples() - offsetInTarget);

    if (numSamples <= 0 || offsetInTarget < 0)
        return ! changedOnDisk.load();

    // A changed file stays untouched until its reference is checked again.
    if (changedOnDisk.load())
    {
        target.clear (offsetInTarget, numSamples);
        return false;
    }

    // A finished stream gives the handles back on the loading thread, and a preload may be read on
    // another one (a host restoring its state on its own thread): the handles are opened under the
    // write lock and the read lock is taken before it is let go, so no close comes in between.
    fileAccessLock.enterRead();

    if (! fileHandlesOpen.load())
    {
        fileAccessLock.exitRead();
        const juce::ScopedWriteLock wl (fileAccessLock);
        openFileHandles();
        fileAccessLock.enterRead();
    }

    const auto release = juce::ScopeGuard { [this] { fileAccessLock.exitRead(); } };

    if (reversed)
        startSample = sound.sampleEnd - numSamples - startSample;

    // A monolith section over a file read at positions needs no read lock: the voices of one sample stream
    // side by side, and a read the disk holds up delays only its own. A compressed one decodes through the
    // state of the thread when another thread reads the section now.
    if (auto* sub = section; sub != nullptr && monolithInfo != nullptr && ! target.isFloatingPoint() && sub->canReadOnAnyThread())
    {
        if (checkForChangeOnDisk())
        {
            target.clear (offsetInTarget, numSamples);
            return false;
        }

        if (sub->numChannels == 1 || target.getNumChannels() == 1)
            target.setUseOneMap (true);

        // A read that succeeds writes every sample it was asked for: only a failed one leaves silence to write.
        target.removeRangeRegion (offsetInTarget, offsetInTarget + numSamples);
        const bool locked = readLock.tryEnter();
        const bool read = sub->readIntoSampleBuffer (target, target.getNumChannels(), offsetInTarget, startSample, numSamples, ! locked, kept);

        if (locked)
            readLock.exit();

        if (! read)
            target.clear (offsetInTarget, numSamples);

        if (reversed)
            target.reverse (offsetInTarget, numSamples);

        // A read cut short by a file shortened meanwhile counts as the change at once.
        checkForChangeOnDisk();
        return true;
    }

    target.clear (offsetInTarget, numSamples);
    const juce::ScopedLock rl (readLock);

    // A file shortened after this check reads short (as silence) and is caught by the next read.
    if (checkForChangeOnDisk())
        return false;

    if (monolithInfo != nullptr)
    {
        if (auto* sub = section)
        {
            if (target.isFloatingPoint())
                readFloat (*sub, target, offsetInTarget, startSample, numSamples);
            else
            {
                if (sub->numChannels == 1 || target.getNumChannels() == 1)
                    target.setUseOneMap (true);

                sub->readIntoSampleBuffer (target, target.getNumChannels(), offsetInTarget, startSample, numSamples, false, kept);
            }
        }
    }
    else if (target.isFloatingPoint() && startSample >= 0 && normalReader != nullptr)
    {
        readFloat (*normalReader, target, offsetInTarget, startSample, numSamples);
    }

    if (reversed)
        target.reverse (offsetInTarget, numSamples);

    checkForChangeOnDisk();
    return true;
}

void StreamingSoundFileReader::hintReadAhead (int startSample, int numSamples)
{
    if (numSamples <= 0 || changedOnDisk.load() || ! fileHandlesOpen.load())
        return;

    if (reversed)
        startSample = sound.sampleEnd - numSamples - startSample;

    const juce::ScopedReadLock sl (fileAccessLock);

    if (monolithInfo != nullptr)
    {
        monolithInfo->hintReadAhead (monolithChannelIndex, monolithIndex, startSample, numSamples);
        return;
    }

    if (fileStream == nullptr || normalReader == nullptr || normalReader->bitsPerSample < 8)
        return;

    // Uncompressed files only, whose data ends the file or nearly: the hint may miss by a trailing chunk.
    const auto format = normalReader->getFormatName();

    if (format != "WAV file" && format != "AIFF file")
        return;

    const auto bytesPerFrame = (juce::int64) normalReader->numChannels * (juce::int64) (normalReader->bitsPerSample / 8);
    const auto dataStart = juce::jmax ((juce::int64) 0, fileStream->getTotalLength() - normalReader->lengthInSamples * bytesPerFrame);
    fileStream->willNeed (dataStart + (juce::int64) juce::jmax (0, startSample) * bytesPerFrame, (juce::int64) numSamples * bytesPerFrame);
}

juce::AudioFormatReader* StreamingSoundFileReader::getReader()
{
    openFileHandles();
    return normalReader.get();
}

void StreamingSoundFileReader::checkFileReference()
{
    if (monolithInfo != nullptr || ! missing.load())
        return;

    missing = ! (loadedFile != juce::File() && loadedFile.existsAsFile());

    // A file that is back after a change is read from a fresh handle.
    if (! missing.load() && changedOnDisk.exchange (false))
        closeFileHandles (true);
}

juce::String StreamingSoundFileReader::getFileName (bool getFullPath) const
{
    if (monolithInfo != nullptr)
        return monolithName;

    if (referenceString.isEmpty())
        return getFullPath ? loadedFile.getFullPathName() : loadedFile.getFileName();

    return getFullPath ? referenceString : textAfterLastSeparator (referenceString, "/");
}

juce::AudioFormatReader* StreamingSoundFileReader::createReaderForPreview()
{
    if (monolithInfo != nullptr)
        return monolithInfo->createPreviewReader (monolithIndex, monolithChannelIndex);

    if (pool == nullptr || loadedFile == juce::File())
        return nullptr;

    return pool->afm.createReaderFor (loadedFile);
}

float StreamingSoundFileReader::calculatePeakValue()
{
    openFileHandles();
    std::unique_ptr<juce::AudioFormatReader> reader (createReaderForPreview());
    float peak = 0.0f;

    if (reader != nullptr)
    {
        if (sound.sampleLength == StreamingSamplerSound::unknownLength)
            sound.sampleLength = (int) juce::jmin ((juce::int64) StreamingSamplerSound::unknownLength, reader->lengthInSamples);

        float l1 = 0, l2 = 0, r1 = 0, r2 = 0;
        reader->readMaxLevels (sound.sampleStart, sound.sampleLength, l1, l2, r1, r2);
        peak = juce::jmax (std::abs (l1), std::abs (l2), std::abs (r1), std::abs (r2));
    }

    closeFileHandles (true);
    return peak;
}

juce::AudioFormatWriter* StreamingSoundFileReader::createWriterFor (juce::OutputStream* stream)
{
    std::unique_ptr<juce::OutputStream> owned (stream);

    if (monolithInfo != nullptr || pool == nullptr)
        return nullptr;

    const auto extension = loadedFile.getFileExtension();

    for (int i = 0; i < pool->afm.getNumKnownFormats(); ++i)
    {
        auto* format = pool->afm.getKnownFormat (i);

        if (! format->getFileExtensions().contains (extension))
            continue;

        std::unique_ptr<juce::AudioFormatReader> reader (createReaderForPreview());

        if (reader == nullptr)
            return nullptr;

        if (auto* w = format->createWriterFor (owned.get(), reader->sampleRate, reader->numChannels,
                                               (int) reader->bitsPerSample, reader->metadataValues, 9))
        {
            owned.release();
            return w;
        }

        return nullptr;
    }

    return nullptr;
}

bool StreamingSoundFileReader::replaceAudioFile (const juce::AudioBuffer<float>& buffer)
{
    if (monolithInfo != nullptr || buffer.getNumChannels() != (isStereo() ? 2 : 1))
        return false;

    juce::TemporaryFile temp (loadedFile);
    bool ok = false;

    {
        std::unique_ptr<juce::AudioFormatWriter> writer (createWriterFor (new juce::FileOutputStream (temp.getFile(), 16384)));

        if (writer != nullptr)
            ok = writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()) && writer->flush();
    }

    closeFileHandles (true);
    return ok && temp.overwriteTargetFileWithTemporary();
}
} // namespace mivo
