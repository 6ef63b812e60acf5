/*
 * Implements the typed resource pools: a load turns a text or reference into a counted entry,
 * found in a cache or decoded anew, and hands it out through a handle. A pool's weakList is its
 * index of entries and strongList holds those it keeps alive itself; the shared cache is searched
 * first while it is switched on, and its entries stay outside both lists. Dropping a strong handle
 * calls back into the pool, which removes the entry from its index once nobody holds it. Where
 * locks nest, poolLock is taken before the cache's lock.
 */
#include "pools/SharedPoolBase.h"

#include "codec/CheckedFlacAudioFormat.h"
#include "codec/MlacAudioFormat.h"
#include "controller/files/FileHandlerBase.h"
#include "controller/logging/DebugLogger.h"
#include "pools/PoolDataProvider.h"
#include "pools/PoolItemLoaders.h"
#include "toolkit/text/TextBytes.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace mivo
{
namespace
{
using Compressor = PoolBase::DataProvider::Compressor;

// These overloads let the pool template pick the compressor call by its data type. Only audio
// decoding reports a failure; the others answer ok whatever was read.
juce::Result readWith(const Compressor& c, std::unique_ptr<juce::InputStream> in, juce::AudioBuffer<float>& d) { return c.readAudio(std::move(in), d); }
juce::Result readWith(const Compressor& c, std::unique_ptr<juce::InputStream> in, juce::Image& d) { c.readImage(std::move(in), d); return juce::Result::ok(); }
juce::Result readWith(const Compressor& c, std::unique_ptr<juce::InputStream> in, juce::ValueTree& d) { c.readValueTree(std::move(in), d); return juce::Result::ok(); }
juce::Result readWith(const Compressor& c, std::unique_ptr<juce::InputStream> in, SharedFileReference<juce::MidiFile>& d) { c.readMidiFile(std::move(in), d); return juce::Result::ok(); }
juce::Result readWith(const Compressor& c, std::unique_ptr<juce::InputStream> in, SharedFileReference<juce::String>& d) { c.readText(std::move(in), d); return juce::Result::ok(); }

// The writing counterpart, also chosen by data type; the file tells the compressor where the data
// came from and is empty for embedded items.
void writeWith(const Compressor& c, juce::OutputStream& o, const juce::AudioBuffer<float>& d, const juce::File& f) { c.writeAudio(o, d, f); }
void writeWith(const Compressor& c, juce::OutputStream& o, const juce::Image& d, const juce::File& f) { c.writeImage(o, d, f); }
void writeWith(const Compressor& c, juce::OutputStream& o, const juce::ValueTree& d, const juce::File& f) { c.writeValueTree(o, d, f); }
void writeWith(const Compressor& c, juce::OutputStream& o, const SharedFileReference<juce::MidiFile>& d, const juce::File& f) { c.writeMidiFile(o, d, f); }
void writeWith(const Compressor& c, juce::OutputStream& o, const SharedFileReference<juce::String>& d, const juce::File& f) { c.writeText(o, d, f); }

template <typename T>
juce::uint64 dataSizeOf(const T& data)
{
    // A negative size counts as 0; cast directly, -1 would become the largest unsigned value and
    // ruin a sum.
    return (juce::uint64) juce::jmax<juce::int64>(0, (juce::int64) PoolHelpers::getDataSize(data));
}

/** A text that PoolReference resolves without asking its context: a "{PROJECT_FOLDER}" text is
    an embedded item named by the text itself for every type but samples (whose project folder
    is a real one), and no context answers anything but "{EXP::" texts with an expansion. */
bool resolvesWithoutFolders(const juce::String& text, SubDirectoryType type) noexcept
{
    const auto* wildcard = PoolReference::projectFolderWildcard;
    return type != SubDirectoryType::Samples && std::strncmp(text.toRawUTF8(), wildcard, std::strlen(wildcard)) == 0;
}
} // namespace

//==============================================================================
void InternalLogger::setLogFunction(LogFunction f)
{
    const juce::SpinLock::ScopedLockType sl(logLock);
    logFunction = std::move(f);
}

void InternalLogger::setDebugLogger(DebugLogger* logger)
{
    // An empty function switches logging off, since logMessage tests it before the call.
    if (logger == nullptr)
        return setLogFunction({});

    // The function can outlive the logger; through the weak reference it then does nothing.
    juce::WeakReference<DebugLogger> weakLogger(logger);

    setLogFunction([weakLogger](const juce::String& text) {
        if (auto* l = weakLogger.get())
            l->logMessage(text);
    });
}

void InternalLogger::logMessage(const juce::String& text) const
{
    // The function is copied under the lock and called outside it, so it may take its time or even
    // set a new log function without hanging on the SpinLock.
    LogFunction f;

    {
        const juce::SpinLock::ScopedLockType sl(logLock);
        f = logFunction;
    }

    if (f)
        f(text);
}

//==============================================================================
template <typename T>
SharedPoolBase<T>::EntryPtr::EntryPtr(SharedPoolBase* pool, Entry* entry, bool strong)
    : isStrong(strong), poolLink(pool)
{
    if (strong)
        strongEntry = entry;
    else
        weakEntry = entry;
}

template <typename T>
SharedPoolBase<T>::EntryPtr::EntryPtr(const EntryPtr& other)
    : isStrong(other.isStrong), poolLink(other.poolLink), strongEntry(other.strongEntry), weakEntry(other.weakEntry)
{
}

// Being noexcept lets a growing vector move its handles instead of copying them. The source ends
// as an empty strong handle without a pool link, so destroying it releases nothing.
template <typename T>
SharedPoolBase<T>::EntryPtr::EntryPtr(EntryPtr&& other) noexcept
    : isStrong(other.isStrong),
      poolLink(std::move(other.poolLink)),
      strongEntry(std::move(other.strongEntry)),
      weakEntry(std::move(other.weakEntry))
{
    other.isStrong = true;
    other.poolLink = nullptr;
    other.strongEntry = nullptr;
    other.weakEntry = nullptr;
}

template <typename T>
typename SharedPoolBase<T>::EntryPtr& SharedPoolBase<T>::EntryPtr::operator=(const EntryPtr& other)
{
    if (this == &other)
        return *this;

    // Has to run before the fields change, because release finds the pool and the entry through
    // them. Weak handles hold nothing, so they skip it.
    if (isStrong)
        release();

    poolLink = other.poolLink;
    weakEntry = other.weakEntry;
    strongEntry = other.strongEntry;
    isStrong = other.isStrong;
    return *this;
}

template <typename T>
typename SharedPoolBase<T>::EntryPtr& SharedPoolBase<T>::EntryPtr::operator=(EntryPtr&& other)
{
    if (this == &other)
        return *this;

    // The old entry is given back first, as in copy assignment, while this handle still points at
    // it.
    if (isStrong)
        release();

    poolLink = std::move(other.poolLink);
    weakEntry = std::move(other.weakEntry);
    strongEntry = std::move(other.strongEntry);
    isStrong = other.isStrong;

    other.isStrong = true;
    other.poolLink = nullptr;
    other.strongEntry = nullptr;
    other.weakEntry = nullptr;
    return *this;
}

template <typename T>
SharedPoolBase<T>::EntryPtr::~EntryPtr()
{
    // The pool must still count this handle's strong reference when it decides.
    weakEntry = nullptr;

    if (isStrong)
        release();

    strongEntry = nullptr;
    poolLink = nullptr;
}

// Ends in the same state as a moved-from handle: strong, without entry or pool, and harmless to
// release again.
template <typename T>
void SharedPoolBase<T>::EntryPtr::clear()
{
    if (isStrong)
        release();

    weakEntry = nullptr;
    strongEntry = nullptr;
    poolLink = nullptr;
    isStrong = true;
}

// Tells the pool that this strong handle is about to let go. It does not always drop the entry
// itself, so callers clear or overwrite the pointers afterwards.
template <typename T>
void SharedPoolBase<T>::EntryPtr::release()
{
    auto* pool = poolLink.get();

    // The pool's destructor cuts this link, so a handle may outlive its pool and then just drops
    // its count.
    if (pool == nullptr)
        return;

    auto* entry = get();

    if (entry == nullptr || !entry->reference.isValid())
        return;

    pool->releaseIfUnused(*this);
}

template <typename T>
typename SharedPoolBase<T>::Entry* SharedPoolBase<T>::EntryPtr::get() const
{
    return isStrong ? strongEntry.get() : weakEntry.get();
}

template <typename T>
T* SharedPoolBase<T>::EntryPtr::getData() const
{
    if (auto* e = get())
        return &e->data;

    return nullptr;
}

template <typename T>
PoolReference SharedPoolBase<T>::EntryPtr::getRef() const
{
    if (auto* e = get())
        return e->reference;

    return {};
}

// A metadata object is shared, not copied, so changes made through the returned value reach the
// entry.
template <typename T>
juce::var SharedPoolBase<T>::EntryPtr::getAdditionalData() const
{
    if (auto* e = get())
        return e->additionalData;

    return {};
}

template <typename T>
bool SharedPoolBase<T>::EntryPtr::hasSameReference(const EntryPtr& other) const
{
    // Compares hash codes only. Two empty handles are equal too, since both yield the default
    // reference with hash 0.
    return getRef().getHashCode() == other.getRef().getHashCode();
}

//==============================================================================
template <typename T>
SharedPoolBase<T>::SharedPoolBase(MainController* mc, FileHandlerBase* handler)
    : PoolBase(mc, handler), type(PoolHelpers::getSubDirectoryType<T>())
{
    // The base's type is what embedded references of this pool carry.
    fileType = type;

    // Only the audio pool decodes through the format manager, which takes ownership of the format
    // registered here.
    if constexpr (std::is_same_v<T, juce::AudioBuffer<float>>)
    {
        CheckedFlacAudioFormat::registerBasicFormats(formatManager);
        formatManager.registerFormat(new mlac::MivoLosslessAudioFormat(), false);
    }
}

template <typename T>
SharedPoolBase<T>::~SharedPoolBase()
{
    // Runs while handles can still reach the pool, so the strong ones it drops take their normal
    // release path.
    clearData();

    // From here on, outstanding handles no longer reach this pool.
    masterReference.clear();

    formatManager.clearFormats();

    const juce::ScopedLock sl(poolLock);
    strongList.clear();
    weakList.clear();
}

template <typename T>
juce::Identifier SharedPoolBase<T>::getPoolName()
{
    switch (PoolHelpers::getSubDirectoryType<T>())
    {
        case SubDirectoryType::AudioFiles: return "AudioFilePool";
        case SubDirectoryType::Images: return "ImagePool";
        case SubDirectoryType::SampleMaps: return "SampleMapPool";
        case SubDirectoryType::MidiFiles: return "MidiFilePool";
        default: return {};
    }
}

// Searches this pool's own list, not the shared cache, and skips handles whose entry has died. The
// caller must hold poolLock: the index is only good until the list changes, and the bare pointer
// does not keep the entry alive.
template <typename T>
typename SharedPoolBase<T>::Entry* SharedPoolBase<T>::findLoaded(juce::int64 hashCode, int* index) const
{
    for (size_t i = 0; i < weakList.size(); ++i)
    {
        if (auto* e = weakList[i].get(); e != nullptr && e->reference.getHashCode() == hashCode)
        {
            if (index != nullptr)
                *index = (int) i;

            return e;
        }
    }

    if (index != nullptr)
        *index = -1;

    return nullptr;
}

// Returns a counted pointer made under the cache's lock, so the entry stays alive after the lock
// is released.
template <typename T>
typename SharedPoolBase<T>::Entry::Ptr SharedPoolBase<T>::findShared(juce::int64 hashCode) const
{
    const juce::ScopedLock sl(sharedCache->lock);

    for (auto* e : sharedCache->entries)
        if (e->reference.getHashCode() == hashCode)
            return e;

    return nullptr;
}

// Search and insertion share one lock, so two pools finishing the same resource together cannot
// both add it. The caller must go on with the returned entry, which may not be its own.
template <typename T>
typename SharedPoolBase<T>::Entry::Ptr SharedPoolBase<T>::findOrAddShared(typename Entry::Ptr newEntry)
{
    const juce::ScopedLock sl(sharedCache->lock);

    // Another instance may have decoded the same resource meanwhile: everyone shares the first.
    for (auto* e : sharedCache->entries)
        if (e->reference.getHashCode() == newEntry->reference.getHashCode())
            return e;

    sharedCache->entries.add(newEntry);
    return newEntry;
}

template <typename T>
int SharedPoolBase<T>::getNumSharedCacheEntries() const
{
    const juce::ScopedLock sl(sharedCache->lock);
    return sharedCache->entries.size();
}

// Decodes into the entry's existing data object, which is how a reload reaches handles already
// given out. Only audio can report a failure.
template <typename T>
juce::Result SharedPoolBase<T>::loadFile(std::unique_ptr<juce::InputStream> input, Entry& entry, juce::var& metadata)
{
    if constexpr (std::is_same_v<T, juce::AudioBuffer<float>>)
        return PoolHelpers::loadAudio(formatManager, std::move(input), entry.data, metadata);
    else if constexpr (std::is_same_v<T, juce::Image>)
        PoolHelpers::loadImage(std::move(input), entry.reference.getHashCode(), entry.data, metadata);
    else if constexpr (std::is_same_v<T, juce::ValueTree>)
        PoolHelpers::loadSampleMap(std::move(input), entry.data, metadata);
    else if constexpr (std::is_same_v<T, SharedFileReference<juce::MidiFile>>)
        PoolHelpers::loadMidiFile(std::move(input), entry.data, metadata);
    else
        PoolHelpers::loadText(std::move(input), entry.data, metadata);

    return juce::Result::ok();
}

template <typename T>
typename SharedPoolBase<T>::EntryPtr SharedPoolBase<T>::loadFromReference(PoolReference reference, int loadMode)
{
    // Embedded data wins over a file. This comes before the hash is taken, because every search
    // below must use the code of the reference that is really loaded.
    if (auto* provider = getDataProvider(); provider != nullptr && provider->isEmbeddedReference(reference))
        reference = provider->createEmbeddedReference(reference);

    const auto hashCode = reference.getHashCode();

    EventType event = EntryAdded;
    PoolReference eventReference;
    auto notification = juce::sendNotificationAsync;
    EntryPtr result;

    {
        const juce::ScopedLock sl(poolLock);
        // Read once, so the search and the later insertion follow the same decision even if the
        // flag changes in between.
        const bool shared = useSharedCache.load();

        // A shared hit ends the load before the mode is looked at, and no notification goes out.
        if (shared)
            if (auto cached = findShared(hashCode))
                return EntryPtr(this, cached.get(), true);

        if (PoolHelpers::isPoolSearchMode(loadMode))
        {
            // The counted pointer keeps the entry alive through the reload, even if the last
            // outside handle is dropped meanwhile.
            if (typename Entry::Ptr existing = findLoaded(hashCode))
            {
                if (PoolHelpers::isReloadMode(loadMode))
                {
                    auto input = reference.createInputStream();

                    // The old data is still untouched here, so existing handles keep working
                    // although this call returns an empty one.
                    if (input == nullptr)
                    {
                        logMessage(reference.getReferenceString() + " wasn't found.");
                        return {};
                    }

                    // Shares the entry's metadata object, so the loader writes into it.
                    auto metadata = existing->additionalData;
                    if (auto loaded = loadFile(std::move(input), *existing, metadata); loaded.failed())
                        logMessage(reference.getReferenceString() + ": " + loaded.getErrorMessage());

                    // Set even when decoding failed: the data may have changed, and listeners hear
                    // of it synchronously, unlike the other events.
                    event = EntryReloaded;
                    notification = juce::sendNotificationSync;
                }
                else
                {
                    event = EntryChanged;
                }

                eventReference = reference;
                result = EntryPtr(this, existing.get(), true);
            }
            else if (loadMode == ExistingOnly)
            {
                return {};
            }
        }

        // Reached with an empty result when the search was skipped or found nothing; the resource
        // is then decoded into a new entry.
        if (result.get() == nullptr)
        {
            typename Entry::Ptr entry = new Entry(reference);

            if (reference.isEmbeddedReference())
            {
                auto* provider = getDataProvider();
                auto input = provider != nullptr ? provider->createInputStream(reference) : nullptr;

                if (input == nullptr)
                    return {};

                // There is an input only if there was a provider, so it needs no second test. A
                // failed read is logged and the entry is kept with whatever was decoded.
                if (auto read = readWith(*provider->getCompressor(), std::move(input), entry->data); read.failed())
                    logMessage(reference.getReferenceString() + ": " + read.getErrorMessage());

                entry->additionalData = provider->getItemMetadata(reference);

                // An uncached item is listed nowhere and lives only as long as the handles to it.
                if (loadMode != Uncached)
                {
                    if (shared)
                    {
                        // May swap in an entry another pool added first; the copy decoded here is
                        // then dropped.
                        entry = findOrAddShared(entry);
                    }
                    else
                    {
                        // The weak handle makes the entry findable and the strong one keeps it
                        // loaded. Both are needed, as releaseIfUnused ignores entries missing from
                        // the weak list.
                        weakList.emplace_back(this, entry.get(), false);
                        strongList.emplace_back(this, entry.get(), true);
                    }
                }
            }
            else
            {
                auto input = reference.createInputStream();

                if (input == nullptr)
                {
                    logMessage(reference.getReferenceString() + " wasn't found.");
                    return {};
                }

                if (auto loaded = loadFile(std::move(input), *entry, entry->additionalData); loaded.failed())
                    logMessage(reference.getReferenceString() + ": " + loaded.getErrorMessage());

                // CacheStrong entries go to this pool's own lists even while the cache is shared,
                // so the counts and index methods see them.
                if (shared && loadMode != CacheStrong)
                {
                    entry = findOrAddShared(entry);
                }
                else
                {
                    weakList.emplace_back(this, entry.get(), false);

                    // In the other modes the entry is listed only weakly and disappears with its
                    // last outside handle.
                    if (PoolHelpers::isStrongCachingMode(loadMode))
                        strongList.emplace_back(this, entry.get(), true);
                }
            }

            event = EntryAdded;
            eventReference = {};
            // Takes its count before the local pointer goes; for a weakly listed entry this handle
            // may be the only thing keeping it alive.
            result = EntryPtr(this, entry.get(), true);
        }
    }

    // Sent after the lock scope above has ended, so this call does not hold up other threads while
    // listeners run.
    sendPoolNotification(event, notification, eventReference);
    return result;
}

// Remembers which shared entry a text led to, so that repeated loads skip both building the
// reference and searching the cache.
template <typename T>
struct SharedPoolBase<T>::TextMemo
{
    struct Found
    {
        typename Entry::Ptr entry;
        // Kept beside the entry so a hit can still fill the caller's referenceHash without a
        // reference being made.
        juce::int64 referenceHash = 0;
    };

    // A script names its images by a few dozen texts; more than this and the memo starts again.
    static constexpr size_t maximumSize = 1024;
    std::unordered_map<juce::String, Found, TextBytesHash, SameTextBytes> texts;
};

template <typename T>
typename SharedPoolBase<T>::EntryPtr SharedPoolBase<T>::loadFromText(const juce::String& text, SubDirectoryType directoryType,
                                                                     int loadMode, juce::int64* referenceHash)
{
    // Other texts depend on the current folders or expansions, so a remembered answer could go
    // stale.
    const bool memorable = resolvesWithoutFolders(text, directoryType);

    // The cache never drops an entry while a pool of the type lives, so a remembered entry is
    // what the search would find for the text's hash code as long as the pool shares the cache
    // (which a pool reading its folder stops for a while).
    if (memorable && useSharedCache.load())
    {
        const juce::SpinLock::ScopedLockType sl(textMemoLock);

        if (textMemo != nullptr)
        {
            if (const auto it = textMemo->texts.find(text); it != textMemo->texts.end())
            {
                if (referenceHash != nullptr)
                    *referenceHash = it->second.referenceHash;

                // The handle is built while the lock is held; otherwise another thread could empty
                // the memo and invalidate the iterator. The load mode plays no part, just as in a
                // shared hit of loadFromReference.
                return EntryPtr(this, it->second.entry.get(), true);
            }
        }
    }

    auto reference = createReference(text, directoryType);
    const auto hash = reference.getHashCode();

    if (referenceHash != nullptr)
        *referenceHash = hash;

    auto result = loadFromReference(std::move(reference), loadMode);

    if (memorable && result.get() != nullptr && useSharedCache.load())
    {
        // Remembers the entry only if the cache holds this very object under the text's hash. That
        // leaves out uncached items, entries listed in the pool alone, and references that the
        // provider replaced by one with another hash.
        if (auto shared = findShared(hash); shared.get() == result.get())
        {
            const juce::SpinLock::ScopedLockType sl(textMemoLock);

            if (textMemo == nullptr)
                textMemo = std::make_unique<TextMemo>();
            else if (textMemo->texts.size() >= TextMemo::maximumSize)
                textMemo->texts.clear();

            textMemo->texts.insert_or_assign(text, typename TextMemo::Found { std::move(shared), hash });
        }
    }

    return result;
}

// Turns the given strong handle into a weak one and reports whether others still use the entry.
// With two strong handles, releasing the first sends EntryChanged; releasing the second removes
// the entry from the list and sends EntryRemoved.
template <typename T>
void SharedPoolBase<T>::releaseIfUnused(EntryPtr& handle)
{
    PoolReference reference;
    EventType event;

    {
        const juce::ScopedLock sl(poolLock);
        // Copied now, because the entry may be gone by the time the notification needs it.
        reference = handle.getRef();

        int index = -1;
        findLoaded(reference.getHashCode(), &index);

        // Shared and uncached entries are not in the list. The handle stays strong, its owner
        // drops it, and nothing is sent.
        if (index < 0)
            return;

        // The handle becomes weak; the entry may die right here.
        {
            // The inner scope makes the count fall at its closing brace, before the weak handle
            // below is asked whether the entry survived.
            auto dropped = std::move(handle.strongEntry);
            handle.strongEntry = nullptr;
            handle.isStrong = false;
        }

        if (weakList[(size_t) index].get() != nullptr)
        {
            event = EntryChanged;
        }
        else
        {
            // Shifts the following handles down, so every later index drops by one. They are weak,
            // so moving them releases nothing.
            weakList.erase(weakList.begin() + index);
            event = EntryRemoved;
        }
    }

    sendPoolNotification(event, juce::sendNotificationAsync, reference);
}

// Counts this pool's own list; entries that live only in the shared cache are not included.
template <typename T>
int SharedPoolBase<T>::getNumLoadedFiles() const
{
    const juce::ScopedLock sl(poolLock);
    return (int) weakList.size();
}

template <typename T>
PoolReference SharedPoolBase<T>::getReference(int index) const
{
    const juce::ScopedLock sl(poolLock);

    if (juce::isPositiveAndBelow(index, (int) weakList.size()))
        if (auto* e = weakList[(size_t) index].get())
            return e->reference;

    return {};
}

template <typename T>
void SharedPoolBase<T>::clearData()
{
    // Created before any handle is dropped, so that the removals below fall within it.
    ScopedNotificationHold hold(EntryRemoved, *this);

    std::unique_ptr<TextMemo> oldMemo;

    {
        const juce::SpinLock::ScopedLockType sl(textMemoLock);
        // Swapped out so that remembered entries are let go at the end of the method, not under
        // the SpinLock.
        oldMemo.swap(textMemo);
    }

    std::vector<EntryPtr> oldStrong;

    {
        const juce::ScopedLock sl(poolLock);
        // Emptying the list in place would release handles under the lock, and each release edits
        // weakList and sends a notification.
        oldStrong.swap(strongList);
    }

    // Their release steps take the pool lock themselves.
    oldStrong.clear();

    const juce::ScopedLock sl(poolLock);
    // Entries still held outside live on but are forgotten: their later release finds no index and
    // stays silent, and a new load decodes again.
    weakList.clear();
}

// Never loads anything: a resource missing from this pool's list gives a void value.
template <typename T>
juce::var SharedPoolBase<T>::getAdditionalData(PoolReference reference) const
{
    const juce::ScopedLock sl(poolLock);

    if (auto* e = findLoaded(reference.getHashCode()))
        return e->additionalData;

    return {};
}

template <typename T>
juce::StringArray SharedPoolBase<T>::getTextDataForId(int index) const
{
    const juce::ScopedLock sl(poolLock);

    if (!juce::isPositiveAndBelow(index, (int) weakList.size()))
        return {};

    auto* e = weakList[(size_t) index].get();

    if (e == nullptr)
        return {};

    // One decimal is shown, so 1536 bytes read as 1.5 kB. The last column counts strong users
    // only.
    auto kiloBytes = (float) dataSizeOf(e->data) / 1024.0f;

    return { e->reference.getReferenceString(), juce::String(kiloBytes, 1) + " kB",
             juce::String(e->getReferenceCount()) };
}

template <typename T>
void SharedPoolBase<T>::writeItemToOutput(juce::OutputStream& output, PoolReference reference)
{
    // Found under the lock but counted, so the entry stays alive during the possibly slow write,
    // which runs without the lock.
    typename Entry::Ptr entry;

    {
        const juce::ScopedLock sl(poolLock);
        entry = findLoaded(reference.getHashCode());
    }

    auto* provider = getDataProvider();

    if (entry == nullptr || provider == nullptr || provider->getCompressor() == nullptr)
        return;

    auto source = entry->reference.isEmbeddedReference() ? juce::File() : entry->reference.getFile();
    writeWith(*provider->getCompressor(), output, entry->data, source);
}

template <typename T>
juce::Identifier SharedPoolBase<T>::getFileTypeName() const
{
    auto name = getSubDirectoryName(type);
    // Identifier asserts on an empty name, so a type without a folder name gets the null
    // identifier.
    return name.isEmpty() ? juce::Identifier() : juce::Identifier(name);
}

template <typename T>
void SharedPoolBase<T>::loadAllFilesInFolder()
{
    std::vector<EntryPtr> oldStrong;

    {
        // Old entries leave first; otherwise every file would be added to the lists a second time.
        const juce::ScopedLock sl(poolLock);
        oldStrong.swap(strongList);
    }

    // Not held yet: their notifications go out, and the final one replaces them before delivery.
    oldStrong.clear();

    {
        const juce::ScopedLock sl(poolLock);
        weakList.clear();
    }

    ScopedNotificationHold hold(EntryAdded, *this);
    // Held for the whole scan. The lock is re-entrant, so each load below can take it again on
    // this thread.
    const juce::ScopedLock sl(poolLock);

    auto* handler = getFileHandler();

    if (handler == nullptr)
        return;

    auto files = handler->getFileList(type);
    // With sharing on, a cached file would be returned at once and never reach this pool's lists.
    // The old value is put back after the loop.
    const auto wasShared = useSharedCache.exchange(false);

    // The returned handles are dropped at once; CacheStrong has already stored one in strongList.
    for (auto& f : files)
        loadFromReference(createReference(f.getFullPathName(), type), CacheStrong);

    useSharedCache = wasShared;
}

// Adds to what is loaded, without clearing first. Here the cache stays as it is, so with sharing
// on the items land there and not in the pool's lists.
template <typename T>
void SharedPoolBase<T>::loadAllEmbeddedItems()
{
    ScopedNotificationHold hold(EntryAdded, *this);

    if (auto* provider = getDataProvider())
        for (auto& reference : provider->getEmbeddedReferences())
            loadFromReference(reference, CacheStrong);
}

// Lets a caller watch an entry without keeping it loaded. The cast only serves the handle's pool
// link.
template <typename T>
typename SharedPoolBase<T>::EntryPtr SharedPoolBase<T>::getWeakHandle(const PoolReference& reference) const
{
    const juce::ScopedLock sl(poolLock);

    if (auto* e = findLoaded(reference.getHashCode()))
        return EntryPtr(const_cast<SharedPoolBase*>(this), e, false);

    return {};
}

// Gives -1 when not loaded. A removal on another thread can shift the position as soon as the lock
// is released.
template <typename T>
int SharedPoolBase<T>::indexOfReference(const PoolReference& reference) const
{
    const juce::ScopedLock sl(poolLock);
    int index = -1;
    findLoaded(reference.getHashCode(), &index);
    return index;
}

template <typename T>
juce::String SharedPoolBase<T>::getSizeDescription() const
{
    const juce::ScopedLock sl(poolLock);
    juce::uint64 total = 0;

    for (auto& h : weakList)
        if (auto* e = h.get())
            total += dataSizeOf(e->data);

    // Bytes divided twice by 1024: two entries with 1572864 bytes together read as Size: 2 (1.50
    // MB). A dead entry still counts in the first number but adds no bytes.
    auto megaBytes = (float) total / 1024.0f / 1024.0f;
    return "Size: " + juce::String((int) weakList.size()) + " (" + juce::String(megaBytes, 2) + " MB)";
}

template <typename T>
juce::StringArray SharedPoolBase<T>::getLoadedReferenceStrings() const
{
    const juce::ScopedLock sl(poolLock);
    juce::StringArray texts;

    for (auto& h : weakList)
    {
        auto* e = h.get();
        // A dead entry leaves an empty text instead of a gap, so positions match those of
        // getReference.
        texts.add(e != nullptr ? e->reference.getReferenceString() : juce::String());
    }

    return texts;
}

// The method bodies live in this source file, so each data type needs its instantiation here; a
// pool of any other type would fail to link.
template class SharedPoolBase<juce::AudioBuffer<float>>;
template class SharedPoolBase<juce::Image>;
template class SharedPoolBase<juce::ValueTree>;
template class SharedPoolBase<SharedFileReference<juce::MidiFile>>;
template class SharedPoolBase<SharedFileReference<juce::String>>;
} // namespace mivo
