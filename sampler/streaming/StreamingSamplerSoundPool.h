#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

namespace mivo
{
/** The formats every streaming sound reads with, and the count of file handles they hold open.
    The sampler's sound pool derives from it. */
class StreamingSamplerSoundPool
{
public:
    StreamingSamplerSoundPool();
    virtual ~StreamingSamplerSoundPool() = default;

    virtual void increaseNumOpenFileHandles() { ++numOpenFileHandles; }

    virtual void decreaseNumOpenFileHandles()
    {
        auto current = numOpenFileHandles.load();

        while (current > 0 && ! numOpenFileHandles.compare_exchange_weak (current, current - 1))
        {
        }
    }

    int getNumOpenFileHandles() const noexcept { return numOpenFileHandles.load(); }

    /** The basic formats and the engine's lossless codec. */
    juce::AudioFormatManager afm;

private:
    std::atomic<int> numOpenFileHandles { 0 };

    JUCE_DECLARE_NON_COPYABLE (StreamingSamplerSoundPool)
};
} // namespace mivo
