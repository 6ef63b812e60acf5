#pragma once

#include "pools/PoolBase.h"
#include "pools/PoolEntry.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <vector>

namespace mivo
{
class DebugLogger;

/** Where a pool reports what it could not load; by default nowhere. */
class InternalLogger
{
public:
    using LogFunction = std::function<void(const juce::String&)>;

    virtual ~InternalLogger() = default;

    void setLogFunction(LogFunction f);

    /** Routes messages to the engine's debug log, which must outlive this object. */
    void setDebugLogger(DebugLogger* logger);

    void logMessage(const juce::String& text) const;

private:
    mutable juce::SpinLock logLock;
    LogFunction logFunction;
};

/** How loadFromReference looks for an entry and who keeps a new one alive. */
enum PoolLoadMode
{
    CacheWeak = 0,
    CacheStrong,
    ReloadWeak,
    ReloadStrong,
    AlwaysNewWeak,
    AlwaysNewStrong,
    ExistingOnly,
    Uncached,
    CacheWeakAlt,
    CacheStrongAlt
};

/** The process-wide cache of one data type, shared by every pool of that type in the process
    (one per plug-in instance). Lookup and insertion happen under its lock, because instances
    load on their own threads. */
template <typename T>
struct SharedPoolCache
{
    juce::CriticalSection lock;
    juce::ReferenceCountedArray<PoolEntry<T>> entries;
};

/** A pool of one resource type for one file handler. Entries are found by the hash code of
    their reference; callers hold them through entry handles.

    All list work happens under the pool's lock, so one pool may be used from several threads;
    notifications are sent after the lock is released.
*/
template <typename T>
class SharedPoolBase : public PoolBase, public InternalLogger
{
public:
    using DataType = T;
    using Entry = PoolEntry<T>;

    /** A strong or weak handle to an entry that remembers its pool weakly. Handles carry no
        lock: one handle is used from one thread at a time. */
    class EntryPtr
    {
    public:
        /** The empty handle. */
        EntryPtr() = default;
        EntryPtr(SharedPoolBase* pool, Entry* entry, bool strong);
        EntryPtr(const EntryPtr& other);
        EntryPtr(EntryPtr&& other) noexcept;
        EntryPtr& operator=(const EntryPtr& other);
        EntryPtr& operator=(EntryPtr&& other);
        ~EntryPtr();

        Entry* get() const;
        T* getData() const;
        PoolReference getRef() const;
        juce::var getAdditionalData() const;
        bool hasSameReference(const EntryPtr& other) const;

        bool isStrongHandle() const noexcept { return isStrong; }
        explicit operator bool() const { return get() != nullptr; }

        /** Runs the release step (for a strong handle) and leaves the empty handle. */
        void clear();

    private:
        friend class SharedPoolBase;

        void release();

        bool isStrong = true;
        juce::WeakReference<SharedPoolBase> poolLink;
        typename Entry::Ptr strongEntry;
        juce::WeakReference<Entry> weakEntry;
    };

    SharedPoolBase(MainController* mc, FileHandlerBase* handler);
    ~SharedPoolBase() override;

    /** A strong handle to the entry, or the empty handle when nothing could be loaded. */
    EntryPtr loadFromReference(PoolReference reference, int loadMode);

    /** loadFromReference(createReference(text, directoryType), loadMode); referenceHash, when
        given, takes the hash code of that reference. A "{PROJECT_FOLDER}" text (of any type but
        samples) names an embedded item whatever the folders are, and the process-wide cache keeps
        an entry for good: while the pool shares that cache, the entry found for such a text is
        remembered, and the same text again skips its resolution and the search. */
    EntryPtr loadFromText(const juce::String& text, SubDirectoryType directoryType, int loadMode,
                          juce::int64* referenceHash = nullptr);

    /** Called by a strong handle's release step: drops the pool's entry once nobody uses it. */
    void releaseIfUnused(EntryPtr& handle);

    int getNumLoadedFiles() const override;
    PoolReference getReference(int index) const override;
    void clearData() override;
    juce::var getAdditionalData(PoolReference reference) const override;
    juce::StringArray getTextDataForId(int index) const override;
    void writeItemToOutput(juce::OutputStream& output, PoolReference reference) override;
    juce::Identifier getFileTypeName() const override;

    /** Every file of the pool's folder, strongly cached, with one notification at the end. */
    void loadAllFilesInFolder();

    /** Every embedded item, strongly cached. */
    void loadAllEmbeddedItems();

    EntryPtr getWeakHandle(const PoolReference& reference) const;
    int indexOfReference(const PoolReference& reference) const;
    juce::String getSizeDescription() const;
    juce::StringArray getLoadedReferenceStrings() const;

    /** Entries of this type in the process-wide cache. */
    int getNumSharedCacheEntries() const;

    SubDirectoryType getType() const noexcept { return type; }
    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }

    /** "AudioFilePool", "ImagePool", "SampleMapPool", "MidiFilePool"; null for the text pool. */
    static juce::Identifier getPoolName();

private:
    using SharedCache = SharedPoolCache<T>;

    Entry* findLoaded(juce::int64 hashCode, int* index = nullptr) const;
    typename Entry::Ptr findOrAddShared(typename Entry::Ptr newEntry);
    typename Entry::Ptr findShared(juce::int64 hashCode) const;
    /** Decodes the stream into the entry; fails with the reason when the data is refused. */
    juce::Result loadFile(std::unique_ptr<juce::InputStream> input, Entry& entry, juce::var& metadata);

    juce::SharedResourcePointer<SharedCache> sharedCache;

    // loadFromText()'s texts and their entries in the shared cache, made at the first one it
    // remembers; clearData() empties it.
    struct TextMemo;
    std::unique_ptr<TextMemo> textMemo;
    juce::SpinLock textMemoLock;

    juce::CriticalSection poolLock;
    // Vectors, not juce::Array: elements are only moved by construction, never assigned over.
    std::vector<EntryPtr> weakList;
    std::vector<EntryPtr> strongList;

    const SubDirectoryType type;
    juce::AudioFormatManager formatManager;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SharedPoolBase)
    JUCE_DECLARE_NON_COPYABLE(SharedPoolBase)
};

using AudioSampleBufferPool = SharedPoolBase<juce::AudioBuffer<float>>;
using ImagePool = SharedPoolBase<juce::Image>;
using SampleMapPool = SharedPoolBase<juce::ValueTree>;
using MidiFilePool = SharedPoolBase<SharedFileReference<juce::MidiFile>>;
using AdditionalDataPool = SharedPoolBase<SharedFileReference<juce::String>>;

extern template class SharedPoolBase<juce::AudioBuffer<float>>;
extern template class SharedPoolBase<juce::Image>;
extern template class SharedPoolBase<juce::ValueTree>;
extern template class SharedPoolBase<SharedFileReference<juce::MidiFile>>;
extern template class SharedPoolBase<SharedFileReference<juce::String>>;
} // namespace mivo
