#include "codec/UncachedStores.h"

#include <gtest/gtest.h>

#include <vector>

// Stream buffers are written past the cache: every word lands as a plain copy would put it, whatever the
// destination's alignment and the run's length, and nothing beside the run is touched.
TEST (UncachedStores, CopyingPastTheCacheGivesThePlainCopyAtEveryAlignmentAndLength)
{
    for (int offset = 0; offset < 8; ++offset)
    {
        for (int n : { 0, 1, 100, mlac::minWordsPastCache - 1, mlac::minWordsPastCache, mlac::minWordsPastCache + 7, 4096, 4101 })
        {
            std::vector<juce::int16> source ((size_t) n + 3), dest ((size_t) n + 24, (juce::int16) 0x5a5a);

            for (size_t i = 0; i < source.size(); ++i)
                source[i] = (juce::int16) (i * 7919 + 13);

            mlac::copyWordsPastCache (dest.data() + offset, source.data() + 3, n);

            for (int i = 0; i < (int) dest.size(); ++i)
            {
                const bool inRun = i >= offset && i < offset + n;
                ASSERT_EQ (dest[(size_t) i], inRun ? source[(size_t) (i - offset + 3)] : (juce::int16) 0x5a5a)
                    << "offset " << offset << ", length " << n << ", word " << i;
            }
        }
    }
}
