#pragma once

#include <juce_core/juce_core.h>

namespace mlac::BitCompressors
{
/** The ways the decoder's inner loops can run: portable code, and vector code for processors that have the
    instructions. Every way gives the same words and floats; the decoder takes the fastest the processor allows. */
enum class UnpackPath
{
    portable,
    ssse3,
    avx2
};

/** True when this processor can run the path. */
bool isUnpackPathAvailable (UnpackPath path) noexcept;

/** The path the packers and the decoder use on this processor. */
UnpackPath getBestUnpackPath() noexcept;

/** Unpacks n values packed with the packer of a nominal width (0, 1, 2, 4, 6, 8, 10, 12, 14 or 16) along the
    given path, reading no byte past the packer's payload; false for another width or an unavailable path. */
bool unpackWith (UnpackPath path, int bitWidth, juce::int16* dest, const juce::uint8* source, int n) noexcept;

/** Rebuilds a decimated run of n words (a power of two from 32 to 4096) from its n / 4 + 1 anchors and
    n - n / 4 - 1 residuals along the given path; false for another length or an unavailable path. */
bool rebuildDecimatedRun (UnpackPath path, const juce::int16* anchors, const juce::int16* residuals,
                          juce::int16* dest, int n) noexcept;

/** mivo::convertWordsToFloat along the given path, with the same result for every word and shift. */
void convertWordsToFloatWith (UnpackPath path, const juce::int16* source, float* dest, int numSamples, int shift = 0) noexcept;

/** Adds the floats mivo::convertWordsToFloat makes to dest along the given path: dest[i] + float (source[i]),
    the same sums as converting first and adding after, for every word and shift. */
void addWordsAsFloatWith (UnpackPath path, const juce::int16* source, float* dest, int numSamples, int shift = 0) noexcept;
} // namespace mlac::BitCompressors
