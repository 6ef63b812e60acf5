#pragma once

#include "toolkit/complex_data/MultiChannelAudioBuffer.h"

#include <vector>

namespace scriptnode::test
{
/** Hands out the buffer it was given for any reference, as a pool would hand out a file. */
struct MemoryFileProvider : public mivo::MultiChannelAudioBuffer::DataProvider
{
    MemoryFileProvider(juce::AudioBuffer<float> b, double rate) : buffer(std::move(b)), sampleRate(rate) {}

    mivo::MultiChannelAudioBuffer::SampleReference::Ptr loadReference(const juce::String& text) override
    {
        auto r = new mivo::MultiChannelAudioBuffer::SampleReference(true, text);
        r->buffer.makeCopyOf(buffer);
        r->sampleRate = sampleRate;
        return r;
    }

    juce::AudioBuffer<float> buffer;
    double sampleRate;
};

/** An audio file object holding the given channels (all of one length) at the given rate; no
    channels or no samples give an empty object. */
inline mivo::MultiChannelAudioBuffer::Ptr makeAudioFile(const std::vector<std::vector<float>>& channels, double rate,
                                                        const juce::String& name = "file.wav")
{
    const int length = channels.empty() ? 0 : (int) channels[0].size();
    juce::AudioBuffer<float> b((int) channels.size(), length);

    for (int c = 0; c < b.getNumChannels() && length > 0; ++c)
        b.copyFrom(c, 0, channels[(size_t) c].data(), length);

    mivo::MultiChannelAudioBuffer::Ptr file = new mivo::MultiChannelAudioBuffer();
    file->setProvider(new MemoryFileProvider(std::move(b), rate));
    file->fromBase64String(name);
    return file;
}
} // namespace scriptnode::test
