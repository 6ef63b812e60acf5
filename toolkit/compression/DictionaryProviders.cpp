#include "toolkit/compression/DictionaryProviders.h"

#include <zstd.h>

#include <array>
#include <mutex>

namespace mivo
{
namespace
{
struct Store
{
    std::mutex lock;
    std::array<juce::MemoryBlock, size_t(CompressionDictionaryKind::numKinds)> dictionaries;
};

// Built on first use, so providers work from any static initialiser.
Store& getStore()
{
    static Store store;
    return store;
}

size_t indexOf(CompressionDictionaryKind kind)
{
    const auto index = size_t(kind);
    jassert(index < size_t(CompressionDictionaryKind::numKinds));
    return std::min(index, size_t(CompressionDictionaryKind::numKinds) - 1);
}
} // namespace

juce::Result CompressionDictionaries::set(CompressionDictionaryKind kind, const juce::MemoryBlock& dictionaryBytes)
{
    return set(kind, dictionaryBytes.getData(), dictionaryBytes.getSize());
}

juce::Result CompressionDictionaries::set(CompressionDictionaryKind kind, const void* dictionaryBytes, size_t numBytes)
{
    if (size_t(kind) >= size_t(CompressionDictionaryKind::numKinds))
        return juce::Result::fail("Unknown dictionary kind");

    if (dictionaryBytes == nullptr || ZSTD_getDictID_fromDict(dictionaryBytes, numBytes) == 0)
        return juce::Result::fail("Not a zstd dictionary");

    auto& store = getStore();

    {
        // Every new instance of the product installs the same bytes again.
        const std::lock_guard<std::mutex> sl(store.lock);

        if (store.dictionaries[indexOf(kind)].matches(dictionaryBytes, numBytes))
            return juce::Result::ok();
    }

    juce::MemoryBlock copy(dictionaryBytes, numBytes);
    const std::lock_guard<std::mutex> sl(store.lock);
    store.dictionaries[indexOf(kind)].swapWith(copy);
    return juce::Result::ok();
}

juce::MemoryBlock CompressionDictionaries::get(CompressionDictionaryKind kind)
{
    auto& store = getStore();
    const std::lock_guard<std::mutex> sl(store.lock);
    return store.dictionaries[indexOf(kind)];
}

bool CompressionDictionaries::has(CompressionDictionaryKind kind)
{
    auto& store = getStore();
    const std::lock_guard<std::mutex> sl(store.lock);
    return ! store.dictionaries[indexOf(kind)].isEmpty();
}

void CompressionDictionaries::clear(CompressionDictionaryKind kind)
{
    juce::MemoryBlock old;
    auto& store = getStore();
    const std::lock_guard<std::mutex> sl(store.lock);
    store.dictionaries[indexOf(kind)].swapWith(old);
}

uint32_t CompressionDictionaries::getDictionaryId(CompressionDictionaryKind kind)
{
    auto& store = getStore();
    const std::lock_guard<std::mutex> sl(store.lock);
    const auto& bytes = store.dictionaries[indexOf(kind)];
    return ZSTD_getDictID_fromDict(bytes.getData(), bytes.getSize());
}

juce::MemoryBlock PresetDictionaryProvider::createDictionaryData()
{
    return CompressionDictionaries::get(CompressionDictionaryKind::preset);
}

juce::MemoryBlock JavascriptDictionaryProvider::createDictionaryData()
{
    return CompressionDictionaries::get(CompressionDictionaryKind::javascript);
}

juce::MemoryBlock UserPresetDictionaryProvider::createDictionaryData()
{
    return CompressionDictionaries::get(CompressionDictionaryKind::userPreset);
}

juce::MemoryBlock SampleMapDictionaryProvider::createDictionaryData()
{
    return CompressionDictionaries::get(CompressionDictionaryKind::sampleMap);
}
} // namespace mivo
