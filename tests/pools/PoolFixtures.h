#pragma once

#include "controller/files/FileHandlerBase.h"
#include "pools/PoolBase.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>
#include <vector>

namespace mivo::test
{
/** A file handler whose root is a test folder, with every sub-folder created. */
struct TestFileHandler : public FileHandlerBase
{
    explicit TestFileHandler(const juce::File& rootFolder) : FileHandlerBase(nullptr), root(rootFolder)
    {
        for (int i = 0; i < numSubDirectories; ++i)
            root.getChildFile(getSubDirectoryName(i)).createDirectory();

        checkSubDirectories();
    }

    juce::File getRootFolder() const override { return root; }
    juce::File folder(SubDirectories type) const { return getSubDirectory(type); }

    juce::File root;
};

/** Records what a pool tells its listeners. */
struct RecordingListener : public PoolBase::Listener
{
    struct Event
    {
        PoolBase::EventType type;
        juce::String reference;
        bool onMessageThread;
    };

    void record(PoolBase::EventType t, const PoolReference& r = {})
    {
        const juce::ScopedLock sl(lock);
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        events.push_back({ t, r.getReferenceString(), mm != nullptr && mm->isThisTheMessageThread() });
    }

    void onEntryAdded() override { record(PoolBase::EntryAdded); }
    void onEntryRemoved() override { record(PoolBase::EntryRemoved); }
    void onEntryChanged(PoolReference r) override { record(PoolBase::EntryChanged, r); }
    void onEntryReloaded(PoolReference r) override { record(PoolBase::EntryReloaded, r); }

    std::vector<Event> take()
    {
        const juce::ScopedLock sl(lock);
        auto result = events;
        events.clear();
        return result;
    }

    juce::CriticalSection lock;
    std::vector<Event> events;
};

inline juce::Image makeImage(int w, int h, juce::uint8 seed = 0)
{
    juce::Image image(juce::Image::ARGB, w, h, true);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt(x, y, juce::Colour((juce::uint8) (x * 3 + seed), (juce::uint8) (y * 5), seed, (juce::uint8) 255));

    return image;
}

inline juce::File writePng(const juce::File& f, int w, int h, juce::uint8 seed = 0)
{
    f.deleteFile();
    juce::FileOutputStream out(f);
    juce::PNGImageFormat().writeImageToStream(makeImage(w, h, seed), out);
    return f;
}

/** A WAV file of a ramp; loopStart/loopEnd < 0 write no loop. */
inline juce::File writeWav(const juce::File& f, int channels, int samples, double rate = 44100.0, int loopStart = -1,
                           int loopEnd = -1, float offset = 0.0f)
{
    f.deleteFile();
    juce::StringPairArray meta;

    if (loopStart >= 0)
    {
        meta.set("NumSampleLoops", "1");
        meta.set("Loop0Identifier", "0");
        meta.set("Loop0Type", "0");
        meta.set("Loop0Start", juce::String(loopStart));
        meta.set("Loop0End", juce::String(loopEnd));
        meta.set("Loop0Fraction", "0");
        meta.set("Loop0PlayCount", "0");
    }

    juce::AudioBuffer<float> buffer(channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, offset + (float) ((i % 200) - 100) / 256.0f);

    std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(
        new juce::FileOutputStream(f), rate, (unsigned int) channels, 24, meta, 0));
    writer->writeFromAudioSampleBuffer(buffer, 0, samples);
    return f;
}

//==============================================================================
// Rewrite the length a file's header declares, leaving its data as it is: a file that claims more
// audio than it holds. Each returns false when the field is not where the format puts it.

inline void putLittleEndian32(void* at, juce::uint32 value)
{
    auto* b = static_cast<juce::uint8*>(at);
    for (int i = 0; i < 4; ++i)
        b[i] = (juce::uint8) (value >> (8 * i));
}

inline void putBigEndian32(void* at, juce::uint32 value)
{
    auto* b = static_cast<juce::uint8*>(at);
    for (int i = 0; i < 4; ++i)
        b[i] = (juce::uint8) (value >> (24 - 8 * i));
}

/** Offset of the first occurrence of a four-character id at or after a position, or -1. */
inline int findChunkId(const juce::MemoryBlock& data, const char* id, int from = 0)
{
    auto* bytes = static_cast<const char*>(data.getData());

    for (int i = juce::jmax(0, from); i + 4 <= (int) data.getSize(); ++i)
        if (std::memcmp(bytes + i, id, 4) == 0)
            return i;

    return -1;
}

/** The size field of a WAV file's "data" chunk (little-endian bytes). */
inline bool setWavDataSize(juce::MemoryBlock& wav, juce::uint32 numBytes)
{
    const auto at = findChunkId(wav, "data", 12);

    if (at < 0 || at + 8 > (int) wav.getSize())
        return false;

    putLittleEndian32(static_cast<char*>(wav.getData()) + at + 4, numBytes);
    return true;
}

/** Makes a WAV file on disk claim that many bytes of data. */
inline bool setWavDataSize(const juce::File& wav, juce::uint32 numBytes)
{
    juce::MemoryBlock data;
    return wav.loadFileAsData(data) && setWavDataSize(data, numBytes) && wav.replaceWithData(data.getData(), data.getSize());
}

/** The frame count of an AIFF file's "COMM" chunk and the size of its "SSND" chunk to match. */
inline bool setAiffFrames(juce::MemoryBlock& aiff, juce::uint32 numFrames, int bytesPerFrame)
{
    const auto comm = findChunkId(aiff, "COMM", 12);
    const auto ssnd = findChunkId(aiff, "SSND", 12);

    if (comm < 0 || ssnd < 0 || comm + 14 > (int) aiff.getSize() || ssnd + 8 > (int) aiff.getSize())
        return false;

    auto* bytes = static_cast<char*>(aiff.getData());
    putBigEndian32(bytes + comm + 10, numFrames);
    putBigEndian32(bytes + ssnd + 4, (juce::uint32) (8 + (juce::uint64) numFrames * (juce::uint64) bytesPerFrame));
    return true;
}

/** The 36-bit total sample count of a FLAC stream's STREAMINFO block (the first at "fLaC"). */
inline bool setFlacTotalSamples(juce::MemoryBlock& flac, juce::uint64 numSamples, int from = 0)
{
    const auto at = findChunkId(flac, "fLaC", from);

    if (at < 0 || at + 8 + 18 > (int) flac.getSize())
        return false;

    auto* info = static_cast<juce::uint8*>(flac.getData()) + at + 8;
    info[13] = (juce::uint8) ((info[13] & 0xf0) | ((numSamples >> 32) & 0x0f));
    putBigEndian32(info + 14, (juce::uint32) numSamples);
    return true;
}

/** The granule position of an Ogg stream's last page (its length in samples), with the page's
    checksum made valid again so the reader keeps the page. */
inline bool setOggLastGranule(juce::MemoryBlock& ogg, juce::int64 granule)
{
    int last = -1;

    for (int at = findChunkId(ogg, "OggS"); at >= 0; at = findChunkId(ogg, "OggS", at + 1))
        last = at;

    auto* page = static_cast<juce::uint8*>(ogg.getData()) + juce::jmax(0, last);

    if (last < 0 || last + 27 > (int) ogg.getSize() || last + 27 + page[26] > (int) ogg.getSize())
        return false;

    auto pageSize = 27 + (int) page[26];

    for (int i = 0; i < page[26]; ++i)
        pageSize += page[27 + i];

    if (last + pageSize > (int) ogg.getSize())
        return false;

    putLittleEndian32(page + 6, (juce::uint32) granule);
    putLittleEndian32(page + 10, (juce::uint32) (granule >> 32));
    putLittleEndian32(page + 22, 0);

    juce::uint32 crc = 0;

    for (int i = 0; i < pageSize; ++i)
    {
        crc ^= (juce::uint32) page[i] << 24;

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }

    putLittleEndian32(page + 22, crc);
    return true;
}
} // namespace mivo::test
