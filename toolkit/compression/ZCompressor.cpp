/*
 * Turns trees, strings, files and memory blocks into zstd frames and back, and keeps the
 * dictionaries that such frames may use. In ZCompressorBase an adapter supplies the source bytes,
 * one step compresses or expands them, and a second adapter builds the target from the result.
 * Expansion settles the content size from the frame's headers first, allocates second and lets the
 * library write last, so checkFrame has to precede decompressTo. Inner steps fail by throwing a
 * juce::String or std::bad_alloc, which the methods answering a juce::Result turn into failure
 * texts. Dictionaries sit in one process-wide list behind a mutex; contexts and work buffers have
 * no lock and serve one thread at a time.
 */
#define ZSTD_STATIC_LINKING_ONLY // frame-header parsing and bounds
#include "toolkit/compression/ZCompressor.h"
#include "toolkit/compression/ZstdStreams.h"
#include "toolkit/complex_data/SafeBase64.h"
#include "toolkit/text/CheckedText.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace zstd
{
namespace
{
// Held as juce::String objects because the handlers catch that type; a thrown character pointer
// would pass them by.
const juce::String cantResolveContentSize("Can't resolve content size");
const juce::String contentSizeTooLarge("Content size too large");

// For failures found by the checks in this code, so that they carry the library's wording and the
// same exception type as the others.
[[noreturn]] void throwErrorCode(ZSTD_ErrorCode code)
{
    throw juce::String(ZSTD_getErrorString(code));
}

/** The most a frame's blocks can expand to, read from the block headers alone.

    The library's own bound trusts the content size in the header; this one does not, so a
    header that claims more than its blocks can carry is refused before anything is allocated.
*/
uint64_t getBoundFromBlocks(const uint8_t* data, size_t numBytes, const ZSTD_frameHeader& header)
{
    // Matches the 0 that getFrameContentSize answers for such a frame, so the comparison in
    // getCheckedContentSize passes.
    if (header.frameType == ZSTD_skippableFrame)
        return 0;

    // The header's length depends on which optional fields it carries, and the first block starts
    // right behind it.
    const auto headerSize = ZSTD_frameHeaderSize(data, numBytes);

    if (ZSTD_isError(headerSize))
        throwLibraryError(headerSize);

    const uint64_t blockSizeMax = header.blockSizeMax;
    size_t position = headerSize;
    uint64_t bound = 0;

    for (;;)
    {
        // The header must already have been parsed completely from these bytes. Then position
        // starts within numBytes, and each advance is checked beforehand, so this unsigned
        // subtraction cannot wrap.
        if (numBytes - position < 3)
            throwErrorCode(ZSTD_error_srcSize_wrong);

        // Three little-endian bytes hold the last-block flag in bit 0, the type in bits 1 and 2
        // and the size above them. The bytes 43 1F 00 (hex) give 0x1F43 = 8003: last block, type 1
        // (RLE), size 8003 >> 3 = 1000. Such a block advances the position by one byte and adds
        // 1000 to the bound.
        const uint32_t blockHeader = uint32_t(data[position]) | (uint32_t(data[position + 1]) << 8)
                                   | (uint32_t(data[position + 2]) << 16);
        position += 3;

        const bool isLast = (blockHeader & 1u) != 0;
        const uint32_t blockType = (blockHeader >> 1) & 3u;
        const uint64_t blockSize = blockHeader >> 3;

        // Type 3 is reserved by the format. The size limit also covers RLE blocks, whose size is
        // the repeat count and would otherwise let one byte claim more than a block may expand to.
        if (blockSize > blockSizeMax || blockType == 3)
            throwErrorCode(ZSTD_error_corruption_detected);

        // Raw and compressed blocks carry their bytes; an RLE block carries one byte and repeats it.
        const uint64_t carried = blockType == 1 ? 1 : blockSize;

        if (numBytes - position < carried)
            throwErrorCode(ZSTD_error_srcSize_wrong);

        position += size_t(carried);
        // A compressed block's header gives only its compressed size, so the block counts with the
        // largest size the frame allows. Raw and RLE blocks state their expanded size exactly.
        bound += blockType == 2 ? blockSizeMax : blockSize;

        // The walk ends with the first frame, the one whose recorded size it is compared with;
        // bytes behind it add nothing.
        if (isLast)
            return bound;
    }
}


/** Writes a file through a hidden sibling and renames it over the target, so a failed write
    never loses what was there and an empty result leaves an empty file, not a missing one. */
bool replaceFileContent(const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    // The result is not looked at here: if the directory is still missing, opening the stream
    // below fails.
    target.getParentDirectory().createDirectory();

    // Deletes its file when it goes out of scope, so the early returns below leave no partial
    // sibling behind.
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);

    {
        // The inner scope closes the stream before the rename, so the file is complete and no
        // longer open when it takes the target's name.
        juce::FileOutputStream out(temporary.getFile());

        if (! out.openedOk())
            return false;

        if (numBytes > 0 && ! out.write(data, numBytes))
            return false;

        // The stream buffers its writes, so an error such as a full disk may show only after the
        // flush; the status is therefore read after it.
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // The sibling lies in the target's own directory, so the rename stays within one volume.
    return std::rename(temporary.getFile().getFullPathName().toRawUTF8(),
                       target.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

//==============================================================================
namespace
{
/** The dictionaries made so far. Kept for the process's life (a new instance finds them ready), but at most
    a few that no compressor uses are kept: tests and tools may make many. */
struct SharedDictionaryList
{
    static constexpr size_t maxUnused = 8;

    // Guards entries. It is held for a whole lookup including the making of a new entry, so two
    // threads asking for the same bytes get the same object.
    std::mutex lock;
    // In the order of making. The list holds one reference to each entry, so a reference count of
    // 1 means that nobody else uses it.
    std::vector<ZDictionary<juce::MemoryBlock>::Ptr> entries;
};

SharedDictionaryList& getSharedDictionaryList()
{
    // Made on first call, which C++ guarantees to happen once even with several threads, and
    // independent of the order in which other statics are set up.
    static SharedDictionaryList list;
    return list;
}
} // namespace

namespace
{
/** The dictionary of the list for these bytes and level, or one made by make() and added. */
template <typename Make>
ZDictionary<juce::MemoryBlock>::Ptr findOrAddShared(const void* bytes, size_t numBytes, int level, Make&& make)
{
    using Ptr = ZDictionary<juce::MemoryBlock>::Ptr;

    // The library answers 0 for bytes without the standard dictionary header, so raw-content
    // dictionaries are refused too.
    if (bytes == nullptr || ZSTD_getDictID_fromDict(bytes, numBytes) == 0)
        throw juce::String("Invalid dictionary");

    auto& list = getSharedDictionaryList();
    const std::lock_guard<std::mutex> sl(list.lock);

    // The cheap comparisons come first: the bytes are compared only when level and size agree, and
    // not even then when the address is the same, as with repeated requests for data in place.
    for (auto& d : list.entries)
        if (d->compressionLevel == level && d->getSize() == numBytes
            && (d->getData() == bytes || std::memcmp(d->getData(), bytes, numBytes) == 0))
            return d;

    size_t unused = 0;

    for (auto& d : list.entries)
        unused += d->getReferenceCount() == 1 ? 1 : 0;

    // Room is made before adding: with 8 unused entries the earliest made of them goes, and
    // entries in use do not count towards the limit.
    if (unused >= SharedDictionaryList::maxUnused)
    {
        // This always finds an entry. New references come from this list under the lock or from
        // someone who already holds one, so a count of 1 cannot rise meanwhile.
        const auto oldest = std::find_if(list.entries.begin(), list.entries.end(),
                                         [](const Ptr& d) { return d->getReferenceCount() == 1; });
        list.entries.erase(oldest);
    }

    Ptr d(make());
    list.entries.push_back(d);
    return d;
}
} // namespace

ZDictionary<juce::MemoryBlock>::Ptr ZDictionary<juce::MemoryBlock>::getShared(const juce::MemoryBlock& bytes, int level)
{
    // The lambda runs inside the call, so capturing by reference is fine, and being written in a
    // member it may use the private constructor.
    return findOrAddShared(bytes.getData(), bytes.getSize(), level, [&] { return new ZDictionary(bytes, level); });
}

ZDictionary<juce::MemoryBlock>::Ptr ZDictionary<juce::MemoryBlock>::getShared(juce::MemoryBlock&& bytes, int level)
{
    // The move happens only inside make(), after the search has finished reading the bytes. When
    // an equal dictionary exists, the caller's block is left as it was.
    return findOrAddShared(bytes.getData(), bytes.getSize(), level, [&] { return new ZDictionary(std::move(bytes), level); });
}

ZDictionary<juce::MemoryBlock>::Ptr ZDictionary<juce::MemoryBlock>::getSharedInPlace(const void* bytes, size_t numBytes, int level)
{
    return findOrAddShared(bytes, numBytes, level, [&] { return new ZDictionary(bytes, numBytes, level); });
}

// data and size are taken from ownBytes, not from the argument, so ownBytes must stay declared
// before them in the class: members are initialised in declaration order.
ZDictionary<juce::MemoryBlock>::ZDictionary(const juce::MemoryBlock& bytes, int level)
    : compressionLevel(level), ownBytes(bytes), data(ownBytes.getData()), size(ownBytes.getSize())
{
}

ZDictionary<juce::MemoryBlock>::ZDictionary(juce::MemoryBlock&& bytes, int level)
    : compressionLevel(level), ownBytes(std::move(bytes)), data(ownBytes.getData()), size(ownBytes.getSize())
{
}

// ownBytes stays empty here; the caller's memory has to outlive this object and its prepared
// forms.
ZDictionary<juce::MemoryBlock>::ZDictionary(const void* bytes, size_t numBytes, int level)
    : compressionLevel(level), data(bytes), size(numBytes)
{
}

ZDictionary<juce::MemoryBlock>::~ZDictionary()
{
    // Runs before the members are destroyed, so the prepared forms go while the bytes they refer
    // to still exist. The library accepts null for a form that was never made.
    ZSTD_freeCDict(preparedCompressionDictionary.load());
    ZSTD_freeDDict(preparedDecompressionDictionary.load());
}

const ZSTD_CDict_s* ZDictionary<juce::MemoryBlock>::getCompressionDictionary()
{
    // The path without a lock once the form exists. The acquire pairs with the release store
    // below, so a thread that sees the pointer also sees the finished dictionary.
    if (auto* d = preparedCompressionDictionary.load(std::memory_order_acquire))
        return d;

    const std::lock_guard<std::mutex> sl(prepareLock);

    // Checked again under the lock, because another thread may have made the form while this one
    // waited; a second one would leak.
    if (preparedCompressionDictionary.load() == nullptr)
    {
        // By reference: the bytes are this object's own or stay for the process's life, and outlive the prepared form.
        auto* d = ZSTD_createCDict_byReference(data, size, compressionLevel);

        // Nothing has been stored yet, so a later call tries again.
        if (d == nullptr)
            throw std::bad_alloc();

        preparedCompressionDictionary.store(d, std::memory_order_release);
    }

    return preparedCompressionDictionary.load();
}

const ZSTD_DDict_s* ZDictionary<juce::MemoryBlock>::getDecompressionDictionary()
{
    if (auto* d = preparedDecompressionDictionary.load(std::memory_order_acquire))
        return d;

    const std::lock_guard<std::mutex> sl(prepareLock);

    if (preparedDecompressionDictionary.load() == nullptr)
    {
        // Takes no level: expansion does not depend on it. The bytes are referred to, not copied,
        // as in the compression form.
        auto* d = ZSTD_createDDict_byReference(data, size);

        if (d == nullptr)
            throw std::bad_alloc();

        preparedDecompressionDictionary.store(d, std::memory_order_release);
    }

    return preparedDecompressionDictionary.load();
}

//==============================================================================
uint64_t getFrameContentSize(const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        throw cantResolveContentSize;

    ZSTD_frameHeader header;

    // Zero means a complete header. A positive count means that more bytes are needed and an error
    // code is non-zero as well, so one test refuses both.
    if (ZSTD_getFrameHeader(&header, data, numBytes) != 0)
        throw cantResolveContentSize;

    // For a skippable frame the library puts the length of the skipped payload into
    // frameContentSize, which must not be taken for content.
    if (header.frameType == ZSTD_skippableFrame)
        return 0;

    // Frames may leave the size out, as streaming writers often do. Without it no buffer can be
    // sized in advance, so they are refused.
    if (header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN)
        throw cantResolveContentSize;

    return header.frameContentSize;
}

uint64_t getFrameContentSize(const juce::MemoryBlock& block)
{
    return getFrameContentSize(block.getData(), block.getSize());
}

//==============================================================================
namespace
{
// The outermost scope living on this thread, or null. It is not owned here; the scope itself
// registers and removes it.
thread_local SharedExpansionContext* sharedExpansionContextOfThread = nullptr;
}

// An inner scope does not register, so its own context stays null and requests keep going to the
// outer one.
SharedExpansionContext::SharedExpansionContext() noexcept : isOutermost(sharedExpansionContextOfThread == nullptr)
{
    if (isOutermost)
        sharedExpansionContextOfThread = this;
}

// Has to run on the thread that made the scope, since it clears that thread's pointer. In an inner
// scope the context is null, which the library's free function accepts.
SharedExpansionContext::~SharedExpansionContext()
{
    if (isOutermost)
        sharedExpansionContextOfThread = nullptr;

    ZSTD_freeDCtx(context);
}

ZSTD_DCtx_s* SharedExpansionContext::getForThisThread()
{
    auto* scope = sharedExpansionContextOfThread;

    // Tells the caller to fall back on a context of its own.
    if (scope == nullptr)
        return nullptr;

    if (scope->context == nullptr)
        scope->context = ZSTD_createDCtx();

    if (scope->context == nullptr)
        throw std::bad_alloc();

    return scope->context;
}

//==============================================================================
OneTimeExpansion::OneTimeExpansion() = default;

OneTimeExpansion::~OneTimeExpansion()
{
    ZSTD_freeDCtx(context);
}

void OneTimeExpansion::reserve(uint64_t numBytes)
{
    // Capped before the cast, so the value fits size_t even where that has 32 bits: a request for
    // 5 GiB reserves 1 GiB.
    getBuffer(size_t(std::min(numBytes, ZCompressorBase::maxContentSize)));
}

ZSTD_DCtx_s* OneTimeExpansion::getContext()
{
    // A scope on the thread takes precedence, and its context is not stored here, so the
    // destructor frees only what this object made.
    if (auto* shared = SharedExpansionContext::getForThisThread())
        return shared;

    if (context == nullptr)
        context = ZSTD_createDCtx();

    if (context == nullptr)
        throw std::bad_alloc();

    return context;
}

// Only ever grows. Growing discards the contents, so a pointer from an earlier call is valid only
// until a larger size is asked for.
void* OneTimeExpansion::getBuffer(size_t numBytes)
{
    if (capacity < numBytes)
    {
        // Freed first, so the old and the new buffer never exist together. The capacity is set to
        // 0 before the attempt, so a failed allocation leaves a consistent empty state.
        buffer.free();
        capacity = 0;
        buffer.malloc(numBytes);

        if (buffer == nullptr)
            throw std::bad_alloc();

        capacity = numBytes;
    }

    // Never null, also for an empty frame.
    if (buffer == nullptr)
    {
        // The capacity stays 0 for this placeholder byte, so the next request for a real size
        // allocates properly.
        buffer.malloc(1);

        if (buffer == nullptr)
            throw std::bad_alloc();
    }

    return buffer.get();
}

//==============================================================================
const char* const ZCompressorBase::outOfMemoryMessage = "Out of memory";

juce::Result ZCompressorBase::compressValueTreeToString(const juce::ValueTree& tree, juce::String& target)
{
    juce::MemoryBlock frame;
    const auto r = run(tree, frame, Step::compress);

    // Written only on success; a failure leaves the caller's string untouched.
    if (r.wasOk())
        target = frame.toBase64Encoding();

    return r;
}

juce::Result ZCompressorBase::expandStringToValueTree(const juce::String& compressed, juce::ValueTree& target)
{
    juce::MemoryBlock frame;

    // The byte count of the text is checked before anything is allocated for it.
    if (! mivo::SafeBase64::decode(compressed, (size_t) maxStringContentSize, frame) || frame.isEmpty())
        return juce::Result::fail("Writing to memory failed");

    // This check runs outside run(), so it needs its own handler. It applies the tighter limit for
    // text: a frame declaring 100 MiB would pass the general 1 GiB limit but is refused here at 64
    // MiB.
    try
    {
        if (getFrameContentSize(frame) > maxStringContentSize)
            return juce::Result::fail(contentSizeTooLarge);
    }
    catch (const juce::String& message)
    {
        return juce::Result::fail(message);
    }

    // Expanded into a local tree, so the target changes only after every check has passed.
    juce::ValueTree tree;
    const auto r = run(frame, tree, Step::expand);

    if (r.failed())
        return r;

    if (! tree.isValid())
        return juce::Result::fail("Creation from memory failed");

    target = tree;
    return r;
}

ZCompressorBase::ZCompressorBase(DictionarySource dictionarySource)
{
    try
    {
        DictionaryBytes bytes;

        if (dictionarySource != nullptr)
            bytes = dictionarySource();

        // Bytes in place win over a copy. With neither, the dictionary stays null and frames are
        // written without one.
        if (bytes.inPlace != nullptr && bytes.inPlaceSize > 0)
            dictionary = ZDictionary<juce::MemoryBlock>::getSharedInPlace(bytes.inPlace, bytes.inPlaceSize, compressionLevel);
        else if (! bytes.copy.isEmpty())
            dictionary = ZDictionary<juce::MemoryBlock>::getShared(std::move(bytes.copy), compressionLevel);
    }
    catch (const juce::String& message)
    {
        // The dictionary is null now, as in a compressor built without one. The kept text tells
        // the two apart, and throwIfBroken stops the work before frames are written without the
        // intended dictionary.
        constructionError = message;
    }
    catch (const std::bad_alloc&)
    {
        constructionError = outOfMemoryMessage;
    }
}

ZCompressorBase::~ZCompressorBase()
{
    // Only the contexts made by this object are kept in these members; those lent by a
    // OneTimeExpansion or a thread's scope are never stored here.
    ZSTD_freeCCtx(compressionContext);
    ZSTD_freeDCtx(decompressionContext);
}

ZSTD_CCtx_s* ZCompressorBase::getCompressionContext()
{
    if (compressionContext == nullptr)
        compressionContext = ZSTD_createCCtx();

    if (compressionContext == nullptr)
        throw std::bad_alloc();

    return compressionContext;
}

ZSTD_DCtx_s* ZCompressorBase::getDecompressionContext()
{
    // A lent OneTimeExpansion is asked first, but it looks for the thread's scope itself, so a
    // living scope supplies the context in either case. The compressor's own is the last resort.
    if (oneTime != nullptr)
        return oneTime->getContext();

    if (auto* shared = SharedExpansionContext::getForThisThread())
        return shared;

    if (decompressionContext == nullptr)
        decompressionContext = ZSTD_createDCtx();

    if (decompressionContext == nullptr)
        throw std::bad_alloc();

    return decompressionContext;
}

void ZCompressorBase::throwIfBroken() const
{
    if (constructionError.isNotEmpty())
        throw constructionError;
}

size_t ZCompressorBase::compressInto(const void* data, size_t numBytes)
{
    // The same limit as for expansion, so no frame is written that expandInto would refuse for its
    // size.
    if (numBytes > maxContentSize)
        throw contentSizeTooLarge;

    // Room for data that does not shrink: a frame is a few bytes longer than stored content.
    const auto capacity = std::max<size_t>(256, ZSTD_compressBound(numBytes));

    if (workBuffer.getSize() < capacity)
    {
        // Releasing first avoids copying old contents that are about to be overwritten. The input
        // must therefore not lie in workBuffer.
        workBuffer.reset();
        workBuffer.setSize(capacity, false);
    }

    auto* context = getCompressionContext();
    // With a dictionary the level is the one its prepared form was made with; it was requested
    // with this compressor's level, so both branches compress alike.
    const auto result = dictionary != nullptr
        ? ZSTD_compress_usingCDict(context, workBuffer.getData(), workBuffer.getSize(), data, numBytes,
                                   dictionary->getCompressionDictionary())
        : ZSTD_compressCCtx(context, workBuffer.getData(), workBuffer.getSize(), data, numBytes,
                            compressionLevel);

    if (ZSTD_isError(result))
        throwLibraryError(result);

    return result;
}

size_t ZCompressorBase::checkFrame(const void* data, size_t numBytes)
{
    // The cast cannot lose anything, as the checked size is at most 1 GiB.
    return size_t(getCheckedContentSize(data, numBytes));
}

uint64_t ZCompressorBase::getCheckedContentSize(const void* data, size_t numBytes)
{
    const auto contentSize = getFrameContentSize(data, numBytes);

    if (contentSize > maxContentSize)
        throw contentSizeTooLarge;

    // Everything in the input must be whole frames; this also rejects truncated ones.
    if (ZSTD_decompressBound(data, numBytes) == ZSTD_CONTENTSIZE_ERROR)
        throwErrorCode(ZSTD_error_srcSize_wrong);

    ZSTD_frameHeader header;
    // The result needs no test: getFrameContentSize has already parsed the same bytes
    // successfully.
    ZSTD_getFrameHeader(&header, data, numBytes);

    // A header claiming 1,000,000 bytes above a single raw block of 10 gives a bound of 10 and is
    // refused, although the claim lies below maxContentSize.
    if (contentSize > getBoundFromBlocks(static_cast<const uint8_t*>(data), numBytes, header))
        throw contentSizeTooLarge;

    return contentSize;
}

void ZCompressorBase::decompressTo(void* destination, size_t contentSize, const void* data, size_t numBytes)
{
    auto* context = getDecompressionContext();
    size_t result = 0;

    // isFirstExpansion sets its flag when asked, so it comes last in the condition below: an
    // existing prepared form or a lent OneTimeExpansion leaves the flag alone. For ordinary
    // compressors the first expansion with a dictionary reads the raw bytes, the second prepares
    // the form and later ones reuse it.
    if (dictionary == nullptr)
        result = ZSTD_decompressDCtx(context, destination, contentSize, data, numBytes);
    else if (dictionary->getPreparedDecompressionDictionary() == nullptr && (oneTime != nullptr || dictionary->isFirstExpansion()))
        // Used once (so far): the library reads the bytes where they lie instead of preparing a form to keep.
        result = ZSTD_decompress_usingDict(context, destination, contentSize, data, numBytes,
                                           dictionary->getData(), dictionary->getSize());
    else
        result = ZSTD_decompress_usingDDict(context, destination, contentSize, data, numBytes,
                                            dictionary->getDecompressionDictionary());

    if (ZSTD_isError(result))
        throwLibraryError(result);

    // Less output than declared is an error too; otherwise the uninitialised end of the buffer
    // would be handed out as content.
    if (result != contentSize)
        throwErrorCode(ZSTD_error_corruption_detected);
}

// The answer points into a buffer that the next operation may overwrite or free, so the caller has
// to use it up before that.
std::pair<const void*, size_t> ZCompressorBase::expandInto(const void* data, size_t numBytes)
{
    const auto contentSize = checkFrame(data, numBytes);
    void* destination = nullptr;

    if (oneTime != nullptr)
    {
        destination = oneTime->getBuffer(contentSize);
    }
    else
    {
        if (workBuffer.getSize() < contentSize)
        {
            workBuffer.reset();
            workBuffer.setSize(contentSize, false);
        }

        destination = workBuffer.getData();
    }

    decompressTo(destination, contentSize, data, numBytes);
    return { destination, contentSize };
}

juce::MemoryBlock ZCompressorBase::expandToNewBlock(const void* data, size_t numBytes)
{
    // The result is handed out as a block of its own anyway: expand straight into it.
    const auto contentSize = checkFrame(data, numBytes);
    // Left uninitialised, because decompressTo either fills all of it or throws.
    juce::MemoryBlock result(contentSize, false);
    decompressTo(result.getData(), contentSize, data, numBytes);
    return result;
}

std::pair<const void*, size_t> ZCompressorBase::process(const void* data, size_t numBytes, Step step)
{
    // Convert hands the input straight to the target adapter, so neither the size limit nor a
    // frame check applies.
    if (step == Step::convert)
        return { data, numBytes };

    if (step == Step::expand)
        return expandInto(data, numBytes);

    // The step may move the working buffer, so ask for its address afterwards.
    const auto size = compressInto(data, numBytes);
    return { workBuffer.getData(), size };
}

juce::MemoryBlock ZCompressorBase::compressBlock(const juce::MemoryBlock& input)
{
    throwIfBroken();

    try
    {
        const auto size = compressInto(input.getData(), input.getSize());
        // Copies just the frame; the larger workBuffer stays for the next call.
        return juce::MemoryBlock(workBuffer.getData(), size);
    }
    catch (const std::bad_alloc&)
    {
        // Callers of the block methods thus have one exception type to handle for a failed
        // compression, whatever its cause.
        throw juce::String(outOfMemoryMessage);
    }
}

juce::MemoryBlock ZCompressorBase::expandBlock(const juce::MemoryBlock& input)
{
    throwIfBroken();

    try
    {
        return expandToNewBlock(input.getData(), input.getSize());
    }
    catch (const std::bad_alloc&)
    {
        throw juce::String(outOfMemoryMessage);
    }
}

juce::Result ZCompressorBase::compressInplace(juce::MemoryBlock& block)
{
    try
    {
        auto result = compressBlock(block);
        // Reached only when compression succeeded, so a failure leaves the caller's block as it
        // was.
        block.swapWith(result);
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

juce::Result ZCompressorBase::expandInplace(juce::MemoryBlock& block)
{
    try
    {
        auto result = expandBlock(block);
        block.swapWith(result);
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

//==============================================================================
bool ZCompressorBase::writeToMemory(const juce::ValueTree& source, juce::MemoryOutputStream& stream)
{
    source.writeToStream(stream);
    return true;
}

bool ZCompressorBase::writeToMemory(const juce::String& source, juce::MemoryOutputStream& stream)
{
    // JUCE writes the text as UTF-8 with a terminating zero, which the string adapter below cuts
    // off again.
    return stream.writeString(source);
}

bool ZCompressorBase::writeToMemory(const juce::File& source, juce::MemoryOutputStream& stream)
{
    // A missing file is an error, not empty content: compressing it must not pass for a save.
    if (! source.existsAsFile())
        return false;

    const auto length = source.getSize();

    if (length < 0 || uint64_t(length) > maxContentSize)
        return false;

    juce::FileInputStream in(source);

    if (! in.openedOk())
        return false;

    // Counts what the stream already holds, since preallocate takes the total size.
    stream.preallocate(stream.getDataSize() + size_t(length));
    // A file that shrank since its size was read gives fewer bytes and fails here; one that grew
    // contributes only the first length bytes.
    return stream.writeFromInputStream(in, length) == length;
}

bool ZCompressorBase::writeToMemory(const juce::MemoryBlock& source, juce::MemoryOutputStream& stream)
{
    return stream.write(source.getData(), source.getSize());
}

bool ZCompressorBase::createFromMemory(const void* data, size_t numBytes, juce::ValueTree& target)
{
    // Checked while it is built: refused bytes leave the target invalid.
    return mivo::ValueTreeConverters::readBinaryValueTreeIfSafe(data, numBytes, target) && target.isValid();
}

bool ZCompressorBase::createFromMemory(const void* data, size_t numBytes, TreeWithout& target)
{
    // Both the reading and the validity of the tree have to succeed, as for a whole tree; the node
    // type to leave out is an input set by the caller.
    return mivo::ValueTreeConverters::readBinaryValueTreeLeavingOut(data, numBytes, target.tree, target.leftOutType)
           && target.tree.isValid();
}

bool ZCompressorBase::createFromMemory(const void* data, size_t numBytes, juce::String& target)
{
    const auto* text = static_cast<const char*>(data);
    // The search is skipped for empty input, where the pointer may be null, which memchr does not
    // allow.
    const auto* zero = numBytes > 0 ? static_cast<const char*>(std::memchr(text, 0, numBytes)) : nullptr;
    // Text ends at the first zero: the four bytes "abc" plus zero give length 3. Without a zero
    // all bytes are text, as when the frame came from a plain file.
    const auto length = zero != nullptr ? size_t(zero - text) : numBytes;

    // fromUTF8 takes its length as an int, so a longer text would wrap in the cast.
    if (length > size_t(std::numeric_limits<int>::max()))
        return false;

    // JUCE's decoder overruns both ends on broken UTF-8 (an overlong sequence is shorter once
    // decoded than its bytes, which are copied as they are).
    if (length == 0 || mivo::CheckedText::isValidUTF8(text, length))
        target = juce::String::fromUTF8(text, int(length));
    else
        target = mivo::CheckedText::decodeUTF8Leniently(text, length);

    // Empty text counts as not made, so run() answers "Creation from memory failed" for it.
    return target.isNotEmpty();
}

bool ZCompressorBase::createFromMemory(const void* data, size_t numBytes, juce::File& target)
{
    return replaceFileContent(target, data, numBytes);
}

bool ZCompressorBase::createFromMemory(const void* data, size_t numBytes, juce::MemoryBlock& target)
{
    // A fresh block of exactly the result: a reused target must not keep an old tail.
    juce::MemoryBlock result(data, numBytes);
    // The old contents leave with the local block, and if making that block throws, the target has
    // not been touched.
    target.swapWith(result);
    return true;
}

bool ZCompressorBase::isSafeValueTreeData(const void* data, size_t numBytes)
{
    return mivo::ValueTreeConverters::isSafeBinaryValueTree(data, numBytes);
}
} // namespace zstd
