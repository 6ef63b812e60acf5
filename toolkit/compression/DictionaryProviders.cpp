/*
 * Keeps one zstd dictionary per kind in a process-wide store behind a mutex, and lets the provider
 * classes read from it. Installing first checks the bytes, then either copies them or records the
 * caller's pointer. Readers get a fresh copy from get(), or through getInPlace() the pointer
 * itself, if the entry does not own its bytes. The providers hold no dictionary themselves, so a
 * kind must be installed before they return anything but empty data.
 */
#include "toolkit/compression/DictionaryProviders.h"

#include <zstd.h>

#include <array>
#include <cstring>
#include <mutex>

namespace mivo
{
namespace
{
/** A kind's bytes: a copy of its own, or bytes that stay where they are for the process's life. */
struct Entry
{
    juce::MemoryBlock copy;
    // Points into copy or at the caller's bytes; a size of 0 marks an empty entry.
    const void* data = nullptr;
    size_t size = 0;

    bool holds(const void* bytes, size_t numBytes) const noexcept
    {
        // The size test comes first so that memcmp never reads past the shorter block. An empty
        // entry does not match either, since checked dictionaries are never 0 bytes long.
        return size == numBytes && (data == bytes || std::memcmp(data, bytes, numBytes) == 0);
    }
};

struct Store
{
    std::mutex lock;
    std::array<Entry, size_t(CompressionDictionaryKind::numKinds)> dictionaries;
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
    // In release builds, where jassert does nothing, an unknown kind falls back to the last one
    // instead of indexing past the array.
    return std::min(index, size_t(CompressionDictionaryKind::numKinds) - 1);
}

juce::Result checkDictionary(CompressionDictionaryKind kind, const void* dictionaryBytes, size_t numBytes)
{
    // Has to be refused here: indexOf would map the unknown kind to the last one and overwrite its
    // dictionary.
    if (size_t(kind) >= size_t(CompressionDictionaryKind::numKinds))
        return juce::Result::fail("Unknown dictionary kind");

    // zstd answers 0 for bytes without its dictionary header, so raw content without an ID is
    // refused as well.
    if (dictionaryBytes == nullptr || ZSTD_getDictID_fromDict(dictionaryBytes, numBytes) == 0)
        return juce::Result::fail("Not a zstd dictionary");

    return juce::Result::ok();
}

/** Makes the entry hold the bytes (copied when inPlace is false); the old copy is freed after the lock. */
void store(CompressionDictionaryKind kind, const void* dictionaryBytes, size_t numBytes, bool inPlace)
{
    auto& s = getStore();

    {
        // Every new instance of the product installs the same bytes again.
        const std::lock_guard<std::mutex> sl(s.lock);
        auto& e = s.dictionaries[indexOf(kind)];

        // If the entry already points at these very bytes, a copying call still goes on, because
        // its caller may free them later.
        if (e.holds(dictionaryBytes, numBytes) && (inPlace || e.data != dictionaryBytes))
            return;
    }

    // Allocating and copying happen between the two locked sections, so readers do not wait for
    // them. If two threads store the same kind, the later one wins.
    juce::MemoryBlock copy;

    if (! inPlace)
        copy = juce::MemoryBlock(dictionaryBytes, numBytes);

    const std::lock_guard<std::mutex> sl(s.lock);
    auto& e = s.dictionaries[indexOf(kind)];
    e.copy.swapWith(copy);
    // Must follow the swap, which is what moves the new bytes into e.copy. For bytes in place the
    // swap leaves e.copy empty.
    e.data = inPlace ? dictionaryBytes : e.copy.getData();
    e.size = numBytes;
}
} // namespace

juce::Result CompressionDictionaries::set(CompressionDictionaryKind kind, const juce::MemoryBlock& dictionaryBytes)
{
    return set(kind, dictionaryBytes.getData(), dictionaryBytes.getSize());
}

juce::Result CompressionDictionaries::set(CompressionDictionaryKind kind, const void* dictionaryBytes, size_t numBytes)
{
    const auto r = checkDictionary(kind, dictionaryBytes, numBytes);

    if (r.wasOk())
        store(kind, dictionaryBytes, numBytes, false);

    return r;
}

// The caller must keep the bytes alive and unchanged for the rest of the process, as the store and
// readers use them directly.
juce::Result CompressionDictionaries::setInPlace(CompressionDictionaryKind kind, const void* dictionaryBytes, size_t numBytes)
{
    const auto r = checkDictionary(kind, dictionaryBytes, numBytes);

    if (r.wasOk())
        store(kind, dictionaryBytes, numBytes, true);

    return r;
}

juce::MemoryBlock CompressionDictionaries::get(CompressionDictionaryKind kind)
{
    auto& store = getStore();
    const std::lock_guard<std::mutex> sl(store.lock);
    const auto& e = store.dictionaries[indexOf(kind)];
    // The copy is made while the lock is held, so a later set() or clear() cannot affect it.
    return e.size > 0 ? juce::MemoryBlock(e.data, e.size) : juce::MemoryBlock();
}

std::pair<const void*, size_t> CompressionDictionaries::getInPlace(CompressionDictionaryKind kind)
{
    auto& store = getStore();
    const std::lock_guard<std::mutex> sl(store.lock);
    const auto& e = store.dictionaries[indexOf(kind)];

    // A copy of the store's own may be replaced by the next set(): only bytes in place are handed out.
    if (e.size == 0 || e.data == nullptr || e.data == e.copy.getData())
        return { nullptr, 0 };

    return { e.data, e.size };
}

bool CompressionDictionaries::has(CompressionDictionaryKind kind)
{
    auto& store = getStore();
    const std::lock_guard<std::mutex> sl(store.lock);
    return store.dictionaries[indexOf(kind)].size > 0;
}

void CompressionDictionaries::clear(CompressionDictionaryKind kind)
{
    // Declared before the lock guard and so destroyed after it, which frees the old bytes outside
    // the lock.
    juce::MemoryBlock old;
    auto& store = getStore();
    const std::lock_guard<std::mutex> sl(store.lock);
    auto& e = store.dictionaries[indexOf(kind)];
    e.copy.swapWith(old);
    e.data = nullptr;
    e.size = 0;
}

uint32_t CompressionDictionaries::getDictionaryId(CompressionDictionaryKind kind)
{
    auto& store = getStore();
    const std::lock_guard<std::mutex> sl(store.lock);
    const auto& e = store.dictionaries[indexOf(kind)];
    // 0 means that nothing is stored, as dictionaries with an ID of 0 are refused on the way in.
    return e.size > 0 ? ZSTD_getDictID_fromDict(e.data, e.size) : 0;
}

juce::MemoryBlock PresetDictionaryProvider::createDictionaryData()
{
    // Looks the bytes up at each call, so a dictionary installed after the provider was made is
    // found too.
    return CompressionDictionaries::get(CompressionDictionaryKind::preset);
}

std::pair<const void*, size_t> PresetDictionaryProvider::getDictionaryInPlace()
{
    return CompressionDictionaries::getInPlace(CompressionDictionaryKind::preset);
}

juce::MemoryBlock JavascriptDictionaryProvider::createDictionaryData()
{
    return CompressionDictionaries::get(CompressionDictionaryKind::javascript);
}

std::pair<const void*, size_t> JavascriptDictionaryProvider::getDictionaryInPlace()
{
    return CompressionDictionaries::getInPlace(CompressionDictionaryKind::javascript);
}

juce::MemoryBlock UserPresetDictionaryProvider::createDictionaryData()
{
    return CompressionDictionaries::get(CompressionDictionaryKind::userPreset);
}

std::pair<const void*, size_t> UserPresetDictionaryProvider::getDictionaryInPlace()
{
    return CompressionDictionaries::getInPlace(CompressionDictionaryKind::userPreset);
}

juce::MemoryBlock SampleMapDictionaryProvider::createDictionaryData()
{
    return CompressionDictionaries::get(CompressionDictionaryKind::sampleMap);
}

std::pair<const void*, size_t> SampleMapDictionaryProvider::getDictionaryInPlace()
{
    // Gives null and 0 while the bytes are a copy made by set(); createDictionaryData still
    // returns them in that case.
    return CompressionDictionaries::getInPlace(CompressionDictionaryKind::sampleMap);
}
} // namespace mivo
