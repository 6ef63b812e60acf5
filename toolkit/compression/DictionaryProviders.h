#pragma once

#include "toolkit/compression/ZCompressor.h"

namespace mivo
{
/** The kinds of stored data that are compressed with a dictionary of their own. */
enum class CompressionDictionaryKind
{
    preset,
    javascript,
    userPreset,
    sampleMap,
    numKinds
};

/** Process-wide store of the dictionary bytes the providers hand out.

    The dictionaries are product data: the product fills this at start-up, before the first
    compressor of a kind is made. A kind without bytes gives compressors without dictionary,
    whose frames any compressor can still expand.
*/
struct CompressionDictionaries
{
    /** Stores a copy of the bytes; fails and keeps the old ones unless they are a standard zstd dictionary. */
    static juce::Result set(CompressionDictionaryKind kind, const juce::MemoryBlock& dictionaryBytes);

    /** The same from bytes in place; bytes equal to the stored ones are not copied again. */
    static juce::Result set(CompressionDictionaryKind kind, const void* dictionaryBytes, size_t numBytes);

    /** Keeps the bytes where they are, without a copy: for bytes that stay valid and unchanged for
        the process's life (data linked into the module). Bytes equal to the stored ones change nothing. */
    static juce::Result setInPlace(CompressionDictionaryKind kind, const void* dictionaryBytes, size_t numBytes);

    /** A copy of the stored bytes, empty when none are set. */
    static juce::MemoryBlock get(CompressionDictionaryKind kind);

    /** The stored bytes where they lie when they were set in place; {nullptr, 0} otherwise. */
    static std::pair<const void*, size_t> getInPlace(CompressionDictionaryKind kind);

    static bool has(CompressionDictionaryKind kind);

    static void clear(CompressionDictionaryKind kind);

    /** The ID recorded in frames written with this kind's dictionary, 0 when none is set. */
    static uint32_t getDictionaryId(CompressionDictionaryKind kind);
};

/** Serves the dictionary of the product's embedded module tree. */
struct PresetDictionaryProvider : public zstd::DictionaryProviderBase<void>
{
    juce::MemoryBlock createDictionaryData() override;
    std::pair<const void*, size_t> getDictionaryInPlace() override;
};

/** Serves the dictionary of the embedded external script files. */
struct JavascriptDictionaryProvider : public zstd::DictionaryProviderBase<void>
{
    juce::MemoryBlock createDictionaryData() override;
    std::pair<const void*, size_t> getDictionaryInPlace() override;
};

/** Serves the dictionary of the embedded user presets. */
struct UserPresetDictionaryProvider : public zstd::DictionaryProviderBase<void>
{
    juce::MemoryBlock createDictionaryData() override;
    std::pair<const void*, size_t> getDictionaryInPlace() override;
};

/** Serves the dictionary of sample maps inside the sample-map pool data. */
struct SampleMapDictionaryProvider : public zstd::DictionaryProviderBase<void>
{
    juce::MemoryBlock createDictionaryData() override;
    std::pair<const void*, size_t> getDictionaryInPlace() override;
};
} // namespace mivo
