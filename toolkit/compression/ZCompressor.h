#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>

// The library's context types, so this header does not drag in zstd.h.
struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;
struct ZSTD_CDict_s;
struct ZSTD_DDict_s;

namespace zstd
{
/** One dictionary's bytes and its prepared forms (compression and expansion), shared by every
    compressor of the process that uses the same bytes and level. */
template <typename DataType>
class ZDictionary;

template <>
class ZDictionary<juce::MemoryBlock> : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZDictionary>;

    /** The one dictionary of the process for these bytes and level: preparing a dictionary costs far more
        than a compressor's own work on small data, so it is made once and never changes after; any number
        of threads may use it at once. Throws a juce::String for bytes that are no zstd dictionary. */
    static Ptr getShared(const juce::MemoryBlock& bytes, int compressionLevel);

    /** The same; bytes no dictionary of the process holds yet are moved into the new one, not copied. */
    static Ptr getShared(juce::MemoryBlock&& bytes, int compressionLevel);

    /** The same for bytes that stay valid and unchanged for the process's life (data linked into the
        module): a new dictionary works on them where they lie. */
    static Ptr getSharedInPlace(const void* bytes, size_t numBytes, int compressionLevel);

    ~ZDictionary() override;

    /** The prepared forms, each made on its first use (expansion-only users never pay for the other);
        throw std::bad_alloc when the library cannot make them. */
    const ZSTD_CDict_s* getCompressionDictionary();
    const ZSTD_DDict_s* getDecompressionDictionary();

    /** The expansion form when it was made already, else nullptr (nothing is made). */
    const ZSTD_DDict_s* getPreparedDecompressionDictionary() const noexcept { return preparedDecompressionDictionary.load(std::memory_order_acquire); }

    /** True for the first expansion that asks: preparing the form costs as much as one expansion
        from the bytes, so it is made only once a dictionary is used a second time. */
    bool isFirstExpansion() noexcept { return ! expandedOnce.exchange(true, std::memory_order_relaxed); }

    /** The bytes: the dictionary's own copy, or the caller's where they lie. */
    const void* getData() const noexcept { return data; }
    size_t getSize() const noexcept { return size; }

    const int compressionLevel;

private:
    ZDictionary(const juce::MemoryBlock& bytes, int level);
    ZDictionary(juce::MemoryBlock&& bytes, int level);
    ZDictionary(const void* bytes, size_t numBytes, int level);

    const juce::MemoryBlock ownBytes;
    const void* const data;
    const size_t size;

    std::mutex prepareLock;
    std::atomic<ZSTD_CDict_s*> preparedCompressionDictionary { nullptr };
    std::atomic<ZSTD_DDict_s*> preparedDecompressionDictionary { nullptr };
    std::atomic<bool> expandedOnce { false };

    JUCE_DECLARE_NON_COPYABLE(ZDictionary)
};

/** Hands out the dictionary bytes a compressor is built with. */
template <typename Unused = void>
class DictionaryProviderBase
{
public:
    virtual ~DictionaryProviderBase() = default;

    /** A copy of the dictionary bytes; an empty block means "no dictionary". */
    virtual juce::MemoryBlock createDictionaryData() = 0;

    /** The dictionary bytes where they lie, when they stay valid and unchanged for the process's
        life; {nullptr, 0} has the compressor ask for a copy instead. */
    virtual std::pair<const void*, size_t> getDictionaryInPlace() { return { nullptr, 0 }; }
};

/** Tag for a compressor without dictionary. */
template <typename Unused = void>
struct NoDictionaryProvider
{
};

/** Reads the content size recorded in a frame header; throws "Can't resolve content size" when there is none.
    A skippable frame has no content and answers 0. */
uint64_t getFrameContentSize(const juce::MemoryBlock& block);
uint64_t getFrameContentSize(const void* data, size_t numBytes);

/** An expansion target for a reader that never looks at the nodes of one type: the tree without
    them below its root (their bytes are checked as the rest). */
struct TreeWithout
{
    juce::Identifier leftOutType;
    juce::ValueTree tree;
};

/** One library expansion context and one output buffer for frames that are each expanded once
    (the product's embedded trees at start-up): every compressor lent it expands through them
    instead of making its own, and a dictionary without a prepared expansion form is used as
    its bytes rather than prepared for reuse. One thread at a time. */
class OneTimeExpansion
{
public:
    OneTimeExpansion();
    ~OneTimeExpansion();

    /** Makes the buffer hold at least this many bytes at once (capped at the compressors' limit),
        so that frames of different sizes share its pages. */
    void reserve(uint64_t numBytes);

private:
    friend class ZCompressorBase;

    ZSTD_DCtx_s* getContext();
    void* getBuffer(size_t numBytes);

    ZSTD_DCtx_s* context = nullptr;
    juce::HeapBlock<char> buffer;
    size_t capacity = 0;

    JUCE_DECLARE_NON_COPYABLE(OneTimeExpansion)
};

/** While one lives on a thread, the single-call expansions of every compressor on that thread
    (and of a OneTimeExpansion) go through one library context, made on the first and freed with
    the scope, instead of each compressor making and freeing its own: a context is large, and the
    plug-in's creation expands several small frames through different compressors. A scope inside
    another on the same thread leaves the outer one's context in use. */
class SharedExpansionContext
{
public:
    SharedExpansionContext() noexcept;
    ~SharedExpansionContext();

    /** The context of this thread's scope, made on first use; nullptr outside a scope. Throws
        std::bad_alloc when the library cannot make it. */
    static ZSTD_DCtx_s* getForThisThread();

private:
    ZSTD_DCtx_s* context = nullptr;
    bool isOutermost;

    JUCE_DECLARE_NON_COPYABLE(SharedExpansionContext)
};

/** The compressor's machinery, shared by every dictionary type.

    Only the construction differs between providers, so everything else lives here and the
    templates in ZCompressor merely pick the adapters for the source and target types.
*/
class ZCompressorBase
{
public:
    virtual ~ZCompressorBase();

    /** Expanded content above this is refused before anything is allocated for it. */
    static constexpr uint64_t maxContentSize = uint64_t(1) << 30;

    /** True when the compressor was built with a dictionary. */
    bool hasDictionary() const noexcept { return dictionary != nullptr; }

    /** Expansions into trees, strings and files go through the given context and buffer from now
        on (nullptr returns to the compressor's own); it must outlive the compressor's use of it. */
    void useOneTimeExpansion(OneTimeExpansion* e) noexcept { oneTime = e; }

    /** The content size a frame records, checked against what its blocks can hold, as an
        expansion checks it before it allocates; throws a juce::String when it is refused. */
    static uint64_t getCheckedContentSize(const void* data, size_t numBytes);

    //==============================================================================
    // Source adapters: write the source's bytes into the stream; false when not all of them could be.
    static bool writeToMemory(const juce::ValueTree& source, juce::MemoryOutputStream& stream);
    static bool writeToMemory(const juce::String& source, juce::MemoryOutputStream& stream);
    static bool writeToMemory(const juce::File& source, juce::MemoryOutputStream& stream);
    static bool writeToMemory(const juce::MemoryBlock& source, juce::MemoryOutputStream& stream);

    // Target adapters: make the target from the bytes; false when it could not be made.
    static bool createFromMemory(const void* data, size_t numBytes, juce::ValueTree& target);
    static bool createFromMemory(const void* data, size_t numBytes, TreeWithout& target);
    static bool createFromMemory(const void* data, size_t numBytes, juce::String& target);
    static bool createFromMemory(const void* data, size_t numBytes, juce::File& target);
    static bool createFromMemory(const void* data, size_t numBytes, juce::MemoryBlock& target);

    template <typename TargetType>
    static bool createFromMemory(const juce::MemoryBlock& block, TargetType& target)
    {
        return createFromMemory(block.getData(), block.getSize(), target);
    }

    /** True when the bytes can be handed to juce::ValueTree::readFromStream without it allocating
        counts the data cannot back or recursing without bound. */
    static bool isSafeValueTreeData(const void* data, size_t numBytes);

    //==============================================================================
    /** Compress or expand one block; both throw a juce::String with the failure text (also for lack of memory). */
    juce::MemoryBlock compressBlock(const juce::MemoryBlock& input);
    juce::MemoryBlock expandBlock(const juce::MemoryBlock& input);

    juce::Result compressInplace(juce::MemoryBlock& block);
    juce::Result expandInplace(juce::MemoryBlock& block);

    /** A tree as text: the compressed frame in JUCE's base-64 form ("<byte count>.<payload>"). */
    juce::Result compressValueTreeToString(const juce::ValueTree& tree, juce::String& target);

    /** Reads the text compressValueTreeToString writes. Texts that decode to no frame, frames that
        declare more than maxStringContentSize and data that is no tree fail; target keeps what it had. */
    juce::Result expandStringToValueTree(const juce::String& compressed, juce::ValueTree& target);

    /** Trees from text (presets, script data) are small: a frame declaring more is refused. */
    static constexpr uint64_t maxStringContentSize = uint64_t(64) << 20;

    // Names other parts of the engine use for the in-place operations.
    juce::Result compressMemoryBlock(juce::MemoryBlock& block) { return compressInplace(block); }
    juce::Result expandMemoryBlock(juce::MemoryBlock& block) { return expandInplace(block); }

protected:
    /** A provider's dictionary: bytes in place, or else a copy (both empty: no dictionary). */
    struct DictionaryBytes
    {
        const void* inPlace = nullptr;
        size_t inPlaceSize = 0;
        juce::MemoryBlock copy;
    };

    using DictionarySource = DictionaryBytes (*)();

    /** Builds the contexts and, when the source gives bytes, takes the process's shared dictionary for them.
        Never throws: a failure is kept and reported by every operation. */
    explicit ZCompressorBase(DictionarySource dictionarySource);

    enum class Step { compress, expand, convert };

    /** Runs one step over the bytes and answers where the result lies (the input itself for convert,
        else the working buffer). Throws a juce::String on failure. */
    std::pair<const void*, size_t> process(const void* data, size_t numBytes, Step step);

    /** Expands into a new block of exactly the content size; throws a juce::String on failure. */
    juce::MemoryBlock expandToNewBlock(const void* data, size_t numBytes);

    /** Bytes where they lie, as a source: nothing is copied. */
    struct BytesInPlace
    {
        const void* data;
        size_t size;
    };

    template <typename SourceType, typename TargetType>
    juce::Result run(const SourceType& source, TargetType& target, Step step)
    {
        try
        {
            throwIfBroken();

            juce::MemoryOutputStream stream;
            const void* data = nullptr;
            size_t numBytes = 0;

            // A memory block is already in memory: skip the copy into the stream.
            if constexpr (std::is_same_v<SourceType, juce::MemoryBlock>)
            {
                data = source.getData();
                numBytes = source.getSize();
            }
            else if constexpr (std::is_same_v<SourceType, BytesInPlace>)
            {
                data = source.data;
                numBytes = source.size;
            }
            else
            {
                if (! writeToMemory(source, stream))
                    return juce::Result::fail("Writing to memory failed");

                data = stream.getData();
                numBytes = stream.getDataSize();
            }

            if constexpr (std::is_same_v<TargetType, juce::MemoryBlock>)
            {
                if (step == Step::expand)
                {
                    auto expanded = expandToNewBlock(data, numBytes);
                    target.swapWith(expanded);
                    return juce::Result::ok();
                }
            }

            const auto result = process(data, numBytes, step);

            if (! createFromMemory(result.first, result.second, target))
                return juce::Result::fail("Creation from memory failed");

            return juce::Result::ok();
        }
        catch (const juce::String& message)
        {
            return juce::Result::fail(message);
        }
        catch (const std::bad_alloc&)
        {
            return juce::Result::fail(outOfMemoryMessage);
        }
    }

    static const char* const outOfMemoryMessage;

    int compressionLevel = 19;
    juce::MemoryBlock workBuffer;
    ZDictionary<juce::MemoryBlock>::Ptr dictionary;

private:
    // Made on first use: most compressors only ever expand, many only once.
    ZSTD_CCtx_s* getCompressionContext();
    ZSTD_DCtx_s* getDecompressionContext();

    ZSTD_CCtx_s* compressionContext = nullptr;
    ZSTD_DCtx_s* decompressionContext = nullptr;
    OneTimeExpansion* oneTime = nullptr;

    void throwIfBroken() const;
    size_t compressInto(const void* data, size_t numBytes);
    size_t checkFrame(const void* data, size_t numBytes);
    void decompressTo(void* destination, size_t contentSize, const void* data, size_t numBytes);
    std::pair<const void*, size_t> expandInto(const void* data, size_t numBytes);

    juce::String constructionError;

    JUCE_DECLARE_NON_COPYABLE(ZCompressorBase)
};

/** Compresses, expands and converts value trees, strings, files and memory blocks as bare zstd frames
    at level 19, optionally with the dictionary of a provider. One instance serves one thread at a time. */
template <typename DictionaryProvider = NoDictionaryProvider<void>>
class ZCompressor : public ZCompressorBase
{
public:
    ZCompressor() : ZCompressorBase(getDictionarySource()) {}
    ~ZCompressor() override = default;

    template <typename SourceType, typename TargetType>
    juce::Result compress(const SourceType& source, TargetType& target)
    {
        return run(source, target, Step::compress);
    }

    template <typename SourceType, typename TargetType>
    juce::Result expand(const SourceType& source, TargetType& target)
    {
        return run(source, target, Step::expand);
    }

    /** Expands a frame where it lies, without copying it first. */
    template <typename TargetType>
    juce::Result expandBytes(const void* data, size_t numBytes, TargetType& target)
    {
        return run(BytesInPlace { data, numBytes }, target, Step::expand);
    }

    template <typename SourceType, typename TargetType>
    juce::Result convert(const SourceType& source, TargetType& target)
    {
        if constexpr (std::is_same_v<SourceType, TargetType>)
        {
            // Copied by construction: JUCE's block assignment hands memcpy null pointers when
            // both blocks are empty.
            TargetType copy(source);
            target = std::move(copy);
            return juce::Result::ok();
        }
        else if constexpr (std::is_same_v<SourceType, juce::ValueTree> && std::is_same_v<TargetType, juce::String>)
        {
            return juce::Result::fail("Can't use String as target for Value");
        }
        else
        {
            return run(source, target, Step::convert);
        }
    }

    // Names other parts of the engine use.
    juce::Result compressValueTree(const juce::ValueTree& tree, juce::MemoryBlock& target) { return compress(tree, target); }
    juce::Result expandToString(const juce::MemoryBlock& compressed, juce::String& target) { return expand(compressed, target); }

private:
    static DictionarySource getDictionarySource()
    {
        if constexpr (std::is_base_of_v<DictionaryProviderBase<void>, DictionaryProvider>)
            return [] {
                DictionaryProvider provider;
                DictionaryBytes bytes;
                std::tie(bytes.inPlace, bytes.inPlaceSize) = provider.getDictionaryInPlace();

                if (bytes.inPlace == nullptr || bytes.inPlaceSize == 0)
                    bytes.copy = provider.createDictionaryData();

                return bytes;
            };
        else
            return nullptr;
    }
};
} // namespace zstd
