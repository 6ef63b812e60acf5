#pragma once

#include "controller/files/FileHandlerBase.h"
#include "pools/PoolBase.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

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
} // namespace mivo::test
