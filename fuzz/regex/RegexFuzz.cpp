// Input: a regular expression and a text to search, split at the first zero byte (all pattern
// when there is none), as scripts pass both. Every helper runs the pair.

#include "FuzzSupport.h"

#include "toolkit/text/RegexHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    size_t split = 0;

    while (split < size && data[split] != 0)
        ++split;

    const auto pattern = toText(data, split);
    const auto text = split < size ? toText(data + split + 1, size - split - 1) : juce::String();

    matchesRegex(pattern, text);
    findFirstMatchGroups(pattern, text);
    findAllMatchesOfGroup(pattern, text, 0);
    findAllMatchesOfGroup(pattern, text, 1);
    findMatchRanges(pattern, text);
    juce::Array<juce::Range<int>> ranges;
    findAllMatchRanges(pattern, text, ranges);
    std::vector<std::pair<size_t, size_t>> byteRanges;
    findAllMatchByteRanges(pattern, {text.toRawUTF8(), text.getNumBytesAsUTF8()}, byteRanges);
    return 0;
}
