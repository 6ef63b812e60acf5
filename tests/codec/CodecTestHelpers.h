/*
 * Builds test signals, encodes them into a complete file in memory and decodes such a file back
 * into words, so that input and output can be compared without a disk. Signals start as 16-bit
 * words and become floats by a division by 32767. Encoding collects data and block offsets first,
 * because the header written in front of them depends on both. Decoding reads the header, tells
 * the decoder its version, seeks and then decodes.
 */
#pragma once

#include "codec/MlacCodec.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace mivo::test
{
/** Words to floats the way the encoder turns them back into the same words. */
inline juce::AudioBuffer<float> wordsToFloat (const std::vector<std::vector<juce::int16>>& channels)
{
    // Needs at least one channel, and the others at least as long as the first, whose length sizes
    // the buffer.
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (float) channels[(size_t) c][(size_t) i] / 32767.0f);

    return buffer;
}

inline std::vector<juce::int16> makeNoise (int n, int amplitude, juce::int64 seed)
{
    // A given seed repeats its noise. nextInt leaves out its upper limit, hence the + 1: an
    // amplitude of 100 draws 0 to 200 and gives -100 to 100.
    juce::Random r (seed);
    std::vector<juce::int16> v ((size_t) n);

    for (auto& s : v)
        s = (juce::int16) (r.nextInt (2 * amplitude + 1) - amplitude);

    return v;
}

inline std::vector<juce::int16> makeSine (int n, double amplitude, double frequency, double sampleRate = 44100.0)
{
    std::vector<juce::int16> v ((size_t) n);

    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (juce::int16) juce::roundToInt (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    return v;
}

/** A complete compressed file built directly with the encoder. */
inline juce::MemoryBlock encodeToFile (const juce::AudioBuffer<float>& audio, mlac::MlacEncoder::Options options = {},
                                       int samplesPerCall = 0, double sampleRate = 44100.0)
{
    mlac::MlacEncoder encoder (options);
    juce::MemoryOutputStream data;
    std::vector<juce::uint32> offsets;
    const int total = audio.getNumSamples();
    const int step = samplesPerCall > 0 ? samplesPerCall : juce::jmax (1, total);

    for (int start = 0; start < total; start += step)
    {
        // Mono puts its one channel in both places, so the second pointer is valid too.
        const float* channels[2] = { audio.getReadPointer (0, start),
                                     audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0, start) };
        encoder.encode (channels, audio.getNumChannels(), juce::jmin (step, total - start), data, offsets);
    }

    // Made after the loop, as the block count is final only once the last samples are encoded.
    mlac::MlacHeader header (false, 0, sampleRate, audio.getNumChannels(), 16, true, encoder.getBlockAmount());

    for (size_t i = 0; i < offsets.size(); ++i)
        header.blockOffsets[i] = offsets[i];

    juce::MemoryOutputStream file;
    header.write (file);
    file.write (data.getData(), data.getDataSize());
    return file.getMemoryBlock();
}

/** Decodes count samples from start of an in-memory file into 16-bit words per channel. */
inline std::vector<std::vector<juce::int16>> decodeWords (const juce::MemoryBlock& file, juce::int64 start, int count)
{
    juce::MemoryInputStream in (file, false);
    mlac::MlacHeader header (in);
    mlac::MlacDecoder decoder;
    decoder.setVersion (header.version);
    const int numChannels = header.getNumChannels();
    mivo::SampleBuffer target (false, numChannels, count);

    if (decoder.setupForRead (in, header, header.headerSize, start))
        decoder.decode (target, numChannels == 2, in, start, count);

    std::vector<std::vector<juce::int16>> result;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* d = target.getInt16Channel (c).getData();
        // Copies the words, since target ends with this function.
        result.emplace_back (d, d + count);
    }

    return result;
}
} // namespace mivo::test
