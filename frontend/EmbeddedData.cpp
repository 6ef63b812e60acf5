/*
 * Gives access to data blocks and compression dictionaries that are linked into the module as
 * start and end symbols. Two switches map a number to a pair of pointer and size, and the public
 * functions build on them: a stream over a block, a copy of a dictionary, or the installation of
 * all four dictionaries. Except in that copy, the bytes are used in place, which works because
 * they stay loaded as long as the module does.
 */
#include "frontend/EmbeddedData.h"

#include "toolkit/compression/DictionaryProviders.h"

// Defined by the generated EmbeddedDataBlocks.cpp (mivo_productdata pack).
#define MIVO_DECLARE_BLOB(name) extern "C" const char name##_start[]; extern "C" const char name##_end[];
// The arrays are declared without a length, so the end symbol is needed to find the size. Indices
// 5 and 7 have no block. A new block needs a line here and a case in getBlock.
MIVO_DECLARE_BLOB(mivo_embedded_block0)
MIVO_DECLARE_BLOB(mivo_embedded_block1)
MIVO_DECLARE_BLOB(mivo_embedded_block2)
MIVO_DECLARE_BLOB(mivo_embedded_block3)
MIVO_DECLARE_BLOB(mivo_embedded_block4)
MIVO_DECLARE_BLOB(mivo_embedded_block6)
MIVO_DECLARE_BLOB(mivo_embedded_block8)
MIVO_DECLARE_BLOB(mivo_embedded_dictionary0)
MIVO_DECLARE_BLOB(mivo_embedded_dictionary1)
MIVO_DECLARE_BLOB(mivo_embedded_dictionary2)
MIVO_DECLARE_BLOB(mivo_embedded_dictionary3)
#undef MIVO_DECLARE_BLOB

namespace
{
// The end symbol lies one past the last byte, so the difference is the exact size.
std::pair<const void*, size_t> blob(const char* start, const char* end)
{
    return { start, (size_t) (end - start) };
}
} // namespace

std::pair<const void*, size_t> EmbeddedData::getBlock(int index)
{
    switch (index)
    {
        case 0: return blob(mivo_embedded_block0_start, mivo_embedded_block0_end);
        case 1: return blob(mivo_embedded_block1_start, mivo_embedded_block1_end);
        case 2: return blob(mivo_embedded_block2_start, mivo_embedded_block2_end);
        case 3: return blob(mivo_embedded_block3_start, mivo_embedded_block3_end);
        case 4: return blob(mivo_embedded_block4_start, mivo_embedded_block4_end);
        case 6: return blob(mivo_embedded_block6_start, mivo_embedded_block6_end);
        case 8: return blob(mivo_embedded_block8_start, mivo_embedded_block8_end);
        default: return { nullptr, 0 };
    }
}

juce::MemoryInputStream* EmbeddedData::createStream(int index)
{
    const auto [data, size] = getBlock(index);

    // Only an index without a block gives null; a block of zero length still has an address and
    // yields an empty stream.
    if (data == nullptr)
        return nullptr;

    // Reads the module's data where it lies.
    return new juce::MemoryInputStream(data, size, false);
}

namespace mivo
{
namespace
{
std::pair<const void*, size_t> dictionaryBlob(int kind)
{
    switch (kind)
    {
        case 0: return blob(mivo_embedded_dictionary0_start, mivo_embedded_dictionary0_end);
        case 1: return blob(mivo_embedded_dictionary1_start, mivo_embedded_dictionary1_end);
        case 2: return blob(mivo_embedded_dictionary2_start, mivo_embedded_dictionary2_end);
        case 3: return blob(mivo_embedded_dictionary3_start, mivo_embedded_dictionary3_end);
        default: return { nullptr, 0 };
    }
}
} // namespace

// The MemoryBlock copies the bytes, so the caller may change or keep the result. An unknown kind
// gives an empty block.
juce::MemoryBlock EmbeddedDictionaries::get(int kind)
{
    const auto b = dictionaryBlob(kind);
    return b.first != nullptr ? juce::MemoryBlock(b.first, b.second) : juce::MemoryBlock();
}

juce::Result EmbeddedDictionaries::install()
{
    // The position in this array is the dictionary's number in dictionaryBlob: entry 2, sampleMap,
    // gets dictionary 2. Reordering one without the other would install data under the wrong kind.
    const CompressionDictionaryKind kinds[] = { CompressionDictionaryKind::preset, CompressionDictionaryKind::javascript,
                                                CompressionDictionaryKind::sampleMap, CompressionDictionaryKind::userPreset };

    for (int k = 0; k < 4; ++k)
    {
        // The module's own data, kept where it lies: the store makes no copy.
        const auto [data, size] = dictionaryBlob(k);
        const auto r = CompressionDictionaries::setInPlace(kinds[k], data, size);

        // Stops at the first failure. Dictionaries set in earlier rounds are not taken back here.
        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}
} // namespace mivo
