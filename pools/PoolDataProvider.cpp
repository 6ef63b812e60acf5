/*
 * Stores a pool as one stream and serves its items from it. The layout is an eight-byte header
 * size, a compressed metadata tree and a data area holding the items' chunks; writePool produces
 * it and restorePool takes it apart. Looking up an item goes from the reference text through a
 * sorted hash index to a metadata child, whose chunk range openItem turns into a stream. The
 * metadata and its index must change together, which setMetadata and appendItem take care of. The
 * input stream and its offsets are shared by readers and guarded by inputLock.
 */
#include "pools/PoolDataProvider.h"

#include "pools/PoolFrames.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace mivo
{
namespace
{
const juce::Identifier poolDataId = IdentifierTable::get("PoolData");
const juce::Identifier itemId = IdentifierTable::get("Item");
const juce::Identifier idProperty = IdentifierTable::get("ID");
const juce::Identifier hashCodeProperty = IdentifierTable::get("HashCode");
const juce::Identifier chunkStartProperty = IdentifierTable::get("ChunkStart");
const juce::Identifier chunkEndProperty = IdentifierTable::get("ChunkEnd");

constexpr int headerSizeFieldBytes = 8;

/** Equal texts by their UTF-8 bytes, which are equal exactly when the characters are: a
    reference's text is long, and the String's comparison decodes every character. */
bool sameText(const juce::String& a, const juce::String& b) noexcept
{
    const auto* x = a.toRawUTF8();
    const auto* y = b.toRawUTF8();
    // Strings that share their storage have the same pointer and need no byte comparison.
    return x == y || std::strcmp(x, y) == 0;
}

bool hashBefore(const std::pair<juce::int64, int>& entry, juce::int64 hash)
{
    // Compares the hash alone, so std::lower_bound can search the index without a child number to
    // look for.
    return entry.first < hash;
}

/** Pool headers expanded in this process, by their compressed bytes: every instance of the product
    restores the same embedded pools as it is made, and expanding a header costs several times what
    copying its tree does. An entry serves only the same bytes; each restore gets a copy of its own. */
class ExpandedHeaders
{
public:
    static ExpandedHeaders& get()
    {
        // Made on first use, and the language makes that initialisation thread-safe, so providers
        // on several threads can restore at once.
        static ExpandedHeaders headers;
        return headers;
    }

    juce::ValueTree find(const juce::MemoryBlock& bytes)
    {
        const std::lock_guard<std::mutex> sl(lock);

        for (const auto& e : entries)
            if (e.bytes == bytes)
                return e.tree.createCopy();

        return {};
    }

    void store(const juce::MemoryBlock& bytes, const juce::ValueTree& tree)
    {
        // Headers above 4 MiB are not kept and get expanded again on each restore, which bounds
        // the cache to 16 such entries.
        if (bytes.getSize() > maxBytesPerEntry)
            return;

        const std::lock_guard<std::mutex> sl(lock);

        // More pools than a product and its expansions restore: the oldest goes.
        if (entries.size() >= maxEntries)
            entries.erase(entries.begin());

        // A ValueTree is a handle to shared data, so the cache copies it here and again in find;
        // otherwise a change to a provider's metadata would show up in later restores. Two threads
        // that both miss may store the same bytes twice, which costs a slot but gives the same
        // result.
        entries.push_back({ bytes, tree.createCopy() });
    }

private:
    ExpandedHeaders()
    {
        // The leak counters of what the entries hold must outlive this static, which is ended first
        // when it was made after them.
        const juce::MemoryBlock block(1);
        const juce::ValueTree tree("ExpandedPoolHeaders");
    }

    struct Entry
    {
        juce::MemoryBlock bytes;
        juce::ValueTree tree;
    };

    static constexpr size_t maxBytesPerEntry = 4 * 1024 * 1024;
    static constexpr size_t maxEntries = 16;

    std::mutex lock;
    std::vector<Entry> entries;
};

} // namespace

// A chunk read where it lies in the restored memory holds the restored stream, so the bytes outlive the provider.
PoolBase::DataProvider::ChunkStream::ChunkStream(std::shared_ptr<juce::InputStream> owner, const void* data, size_t numBytes)
    : juce::MemoryInputStream(data, numBytes, false), keepAlive(std::move(owner))
{
}

PoolBase::DataProvider::ChunkStream::ChunkStream(juce::MemoryBlock&& ownBytes) : juce::MemoryInputStream(std::move(ownBytes))
{
}

PoolBase::DataProvider::DataProvider(PoolBase* p) : pool(p), compressor(std::make_unique<Compressor>())
{
}

PoolBase::DataProvider::~DataProvider() = default;

void PoolBase::DataProvider::setCompressor(Compressor* newCompressor)
{
    // Takes ownership of the new compressor. Setting the current one again must do nothing,
    // because reset would delete the very object it is asked to keep.
    if (newCompressor != compressor.get())
        compressor.reset(newCompressor);
}

void PoolBase::DataProvider::reset()
{
    // Metadata, offset and stream are dropped under one lock, so openItem sees either the old
    // stream with its offset or none. A ChunkStream already handed out over memory holds the old
    // stream itself and stays readable.
    std::lock_guard<std::mutex> sl(inputLock);
    setMetadata({});
    metadataOffset = -1;
    input.reset();
    totalSize = 0;
}

juce::Result PoolBase::DataProvider::restorePool(std::unique_ptr<juce::InputStream> newInput)
{
    // Pool contents and provider state are cleared before the new stream is checked, so a failed
    // restore leaves the provider without a stream and not with the previous one.
    if (pool != nullptr)
        pool->clearData();

    // Items of a previous stream must never be read from the new one.
    reset();

    if (newInput == nullptr)
        return juce::Result::fail("No pool data");

    auto streamLength = newInput->getTotalLength();
    auto start = newInput->getPosition();

    if (streamLength < 0 || start < 0 || start > streamLength)
        return juce::Result::fail("The pool data has no known length");

    // Counted from the current position, so pool data may begin in the middle of a larger stream.
    auto available = streamLength - start;

    if (available < headerSizeFieldBytes)
        return juce::Result::fail("The pool data is too short for its header size");

    auto headerSize = newInput->readInt64();

    // A size of zero means there is no metadata tree. The restore succeeds and the stream is kept,
    // but findItem has no items to find.
    if (headerSize == 0)
    {
        std::lock_guard<std::mutex> sl(inputLock);
        input = std::move(newInput);
        metadataOffset = start + headerSizeFieldBytes;
        totalSize = streamLength;
        return juce::Result::ok();
    }

    // The size field is subtracted from the available bytes, not added to the stored size, so a
    // huge value cannot overflow. With 1000 bytes available, the header may take up to 992.
    if (headerSize < 0 || headerSize > available - headerSizeFieldBytes)
        return juce::Result::fail("The pool data header size " + juce::String(headerSize) + " does not fit the stream");

    juce::MemoryBlock header;

    if (auto* memoryInput = dynamic_cast<juce::MemoryInputStream*>(newInput.get()))
    {
        auto* headerStart = static_cast<const char*>(memoryInput->getData()) + start + headerSizeFieldBytes;
        header.replaceAll(headerStart, (size_t) headerSize);
        // The header was copied straight from memory, which does not move the stream. The position
        // has to be set by hand because metadataOffset is taken from it below.
        memoryInput->setPosition(start + headerSizeFieldBytes + headerSize);
    }
    else
    {
        header.setSize((size_t) headerSize);

        // A single read takes an int, so a header beyond that range comes back short and fails
        // this comparison.
        if (newInput->read(header.getData(), (int) juce::jmin<juce::int64>(headerSize, std::numeric_limits<int>::max()))
            != headerSize)
            return juce::Result::fail("The pool data header could not be read");
    }

    // A tree found here was checked for its type before it was stored, so a hit skips both
    // expansion and check.
    auto tree = ExpandedHeaders::get().find(header);

    if (!tree.isValid())
    {
        auto expanded = PoolFrames::expandValueTree(header.getData(), header.getSize(), tree);

        if (!expanded.wasOk())
            return juce::Result::fail("The pool data header does not expand: " + expanded.getErrorMessage());

        if (!tree.hasType(poolDataId))
            return juce::Result::fail("The pool data header is no \"PoolData\" tree");

        ExpandedHeaders::get().store(header, tree);
    }

    // These stored hashes let isEmbeddedReference recognise a reference without searching the
    // metadata; an item without the property counts as 0.
    for (auto item : tree)
        hashCodes.add((juce::int64) item.getProperty(hashCodeProperty, 0));

    std::lock_guard<std::mutex> sl(inputLock);
    setMetadata(tree);
    // The data area starts right after the header, and chunk ranges count from there. For a stream
    // starting at 0 with a 500-byte header this is 508, so a chunk start of 100 means byte 608. It
    // must be read before newInput is moved away.
    metadataOffset = newInput->getPosition();
    totalSize = streamLength;
    input = std::move(newInput);
    return juce::Result::ok();
}

void PoolBase::DataProvider::setMetadata(const juce::ValueTree& newMetadata)
{
    metadata = newMetadata;
    itemIndex.clear();
    itemIndex.reserve((size_t) metadata.getNumChildren());

    // Each entry pairs the hash of an item's ID text with its child number, so children must not
    // be reordered or removed without building the index again.
    for (int i = 0; i < metadata.getNumChildren(); ++i)
        itemIndex.emplace_back(metadata.getChild(i).getProperty(idProperty).toString().hashCode64(), i);

    // Equal hashes stay in item order, so the first item with the text is found first.
    std::sort(itemIndex.begin(), itemIndex.end());
}

void PoolBase::DataProvider::appendItem(const juce::ValueTree& item)
{
    // The child count is taken before the append, which makes it the number the new child will
    // get.
    const std::pair<juce::int64, int> entry(item.getProperty(idProperty).toString().hashCode64(), metadata.getNumChildren());
    metadata.appendChild(item, nullptr);
    // Inserting at the upper bound keeps the index sorted without sorting it again. Among equal
    // hashes the new item has the highest child number and so lands last.
    itemIndex.insert(std::upper_bound(itemIndex.begin(), itemIndex.end(), entry), entry);
}

juce::ValueTree PoolBase::DataProvider::findItem(const juce::String& referenceText) const
{
    return findItem(referenceText, referenceText.hashCode64());
}

juce::ValueTree PoolBase::DataProvider::findItem(const juce::String& referenceText, juce::int64 textHash) const
{
    if (!metadata.isValid())
        return {};

    // The caller's textHash must be the hashCode64 of the text, as in the index. Different texts
    // may share a hash: if children 2 and 7 do, both are tried in that order and the text decides.
    for (auto it = std::lower_bound(itemIndex.begin(), itemIndex.end(), textHash, hashBefore);
         it != itemIndex.end() && it->first == textHash; ++it)
    {
        auto item = metadata.getChild(it->second);

        if (sameText(item.getProperty(idProperty).toString(), referenceText))
            return item;
    }

    return {};
}

juce::ValueTree PoolBase::DataProvider::findItem(const PoolReference& reference) const
{
    const auto& text = reference.getReferenceString();

    // A reference made from its text carries the text's hash; one read from a script object
    // may carry another.
    if (reference.isHashOfText())
        return findItem(text, reference.getHashCode());

    return findItem(text);
}

std::unique_ptr<juce::InputStream> PoolBase::DataProvider::createInputStream(const juce::String& referenceText)
{
    return openItem(findItem(referenceText));
}

std::unique_ptr<juce::InputStream> PoolBase::DataProvider::createInputStream(const PoolReference& reference)
{
    return openItem(findItem(reference));
}

std::unique_ptr<juce::InputStream> PoolBase::DataProvider::openItem(const juce::ValueTree& item)
{
    if (!item.isValid())
        return {};

    // A missing property would convert to 0 and text to some number, either of which could pass as
    // a valid offset. Only stored integers are accepted.
    auto isNumber = [](const juce::var& v) { return v.isInt() || v.isInt64(); };
    auto startValue = item.getProperty(chunkStartProperty);
    auto endValue = item.getProperty(chunkEndProperty);

    if (!isNumber(startValue) || !isNumber(endValue))
        return {};

    auto chunkStart = (juce::int64) startValue;
    auto chunkEnd = (juce::int64) endValue;

    // Held to the end, because on a stream that is not in memory the seek and the read must not be
    // split by another thread's.
    std::lock_guard<std::mutex> sl(inputLock);

    if (input == nullptr || metadataOffset < 0)
        return {};

    // The chunk end is exclusive. With a data area of 1000 bytes, 900 to 1000 is accepted, while
    // 900 to 1001 and any start at 1000 are refused.
    auto dataAreaSize = totalSize - metadataOffset;

    // Compare against the data area's size, so no sum of stored values can overflow.
    if (chunkStart < 0 || chunkEnd < chunkStart || chunkStart >= dataAreaSize || chunkEnd > dataAreaSize)
        return {};

    auto position = metadataOffset + chunkStart;
    auto numBytes = (size_t) (chunkEnd - chunkStart);

    // Data in memory is served in place, without a copy. The shared stream's own position is not
    // used, so several chunks can be open and read independently.
    if (auto* memoryInput = dynamic_cast<juce::MemoryInputStream*>(input.get()))
    {
        auto* chunk = static_cast<const char*>(memoryInput->getData()) + position;
        return std::make_unique<ChunkStream>(input, chunk, numBytes);
    }

    // The read below takes its length as an int, so a larger chunk is refused before the cast
    // could cut it.
    if (numBytes > (size_t) std::numeric_limits<int>::max() || !input->setPosition(position))
        return {};

    if (numBytes == 0)
        return std::make_unique<juce::MemoryInputStream>(nullptr, 0, false);

    juce::MemoryBlock chunk;

    // The size comes from stored data; when that much memory is not available, the item counts as
    // one that cannot be opened.
    try
    {
        chunk.setSize(numBytes);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }

    // A partial chunk is never handed out: a short read gives no stream at all.
    if (input->read(chunk.getData(), (int) numBytes) != (int) numBytes)
        return {};

    // Takes the block over instead of copying it.
    return std::make_unique<ChunkStream>(std::move(chunk));
}

juce::Result PoolBase::DataProvider::writePool(std::unique_ptr<juce::OutputStream> output, double* progress)
{
    if (pool == nullptr)
        return juce::Result::fail("No pool");

    juce::MemoryOutputStream dataStream;
    // Starts with an empty tree and index, which appendItem then fills in the order of the pool's
    // loaded files.
    setMetadata(juce::ValueTree(poolDataId));

    auto aborted = false;

    for (int i = 0; i < pool->getNumLoadedFiles(); ++i)
    {
        // Set before the item is written, so four files report 0, 0.25, 0.5 and 0.75, and 1 is not
        // reached here. An empty pool skips the loop and with it the division.
        if (progress != nullptr)
            *progress = (double) i / (double) pool->getNumLoadedFiles();

        if (juce::Thread::currentThreadShouldExit())
        {
            aborted = true;
            break;
        }

        auto reference = pool->getReference(i);
        juce::ValueTree item(itemId);

        // The metadata may be made for this call: the object lives only as long as this var.
        const auto metadata = pool->getAdditionalData(reference);

        // Only plain values go into the item; nested objects and methods are left out. The local
        // metadata hides the member of the same name inside this loop, while appendItem works on
        // the member.
        if (auto* obj = metadata.getDynamicObject())
            for (auto& nv : obj->getProperties())
                if (!nv.value.isObject() && !nv.value.isMethod())
                    item.setProperty(nv.name, nv.value, nullptr);

        if (auto* logger = juce::Logger::getCurrentLogger())
            logger->writeToLog("Writing " + reference.getReferenceString() + " ... "
                               + juce::String((juce::int64) dataStream.getDataSize() / 1024) + " kB");

        // Set after the copied properties, so the provider's own values win if the metadata uses
        // one of the same names.
        item.setProperty(idProperty, reference.getReferenceString(), nullptr);
        item.setProperty(hashCodeProperty, reference.getReferenceString().hashCode64(), nullptr);

        // The item is encoded on its own first, then appended whole to the data area.
        juce::MemoryOutputStream chunk;
        pool->writeItemToOutput(chunk, reference);

        // The size before and after the append gives the chunk's range. A first item of 300 bytes
        // gets 0 to 300, a second of 50 bytes gets 300 to 350. These offsets do not depend on the
        // header, whose length is still unknown.
        item.setProperty(chunkStartProperty, (juce::int64) dataStream.getDataSize(), nullptr);
        dataStream.write(chunk.getData(), chunk.getDataSize());
        item.setProperty(chunkEndProperty, (juce::int64) dataStream.getDataSize(), nullptr);

        // Comes after the ID is set, since the index entry is computed from it.
        appendItem(item);
    }

    // Checked once more after the loop; up to here the output has not been touched, so an aborted
    // export writes nothing to it.
    if (aborted || juce::Thread::currentThreadShouldExit())
        return juce::Result::fail("Aborted");

    juce::MemoryBlock header;
    auto compressed = PoolFrames::compressValueTree(metadata, header);

    if (!compressed.wasOk())
        return compressed;

    if (output == nullptr)
        return juce::Result::fail("No output stream");

    // This order is the one restorePool reads. Each write runs only if the one before it
    // succeeded.
    auto ok = output->writeInt64((juce::int64) header.getSize()) && output->write(header.getData(), header.getSize())
              && output->write(dataStream.getData(), dataStream.getDataSize());
    output->flush();

    if (!ok)
        return juce::Result::fail("Writing the pool data failed");

    return juce::Result::ok();
}

juce::Array<PoolReference> PoolBase::DataProvider::getEmbeddedReferences() const
{
    juce::Array<PoolReference> references;
    // Without a pool the references still come out, with no sub-directory as their type.
    auto type = pool != nullptr ? pool->getFileType() : SubDirectoryType::NoSubDirectory;

    for (auto item : metadata)
        references.add(PoolReference(pool, item.getProperty(idProperty).toString(), type));

    return references;
}

juce::var PoolBase::DataProvider::getItemMetadata(const PoolReference& reference) const
{
    auto item = findItem(reference);

    if (!item.isValid())
        return {};

    // An item without children converts to its properties alone: those are copied as they are,
    // less the two the provider keeps for itself.
    if (item.getNumChildren() == 0)
    {
        auto* object = new juce::DynamicObject();
        // The var takes over the new object at once, so its reference count frees it on whatever
        // way the method is left.
        juce::var result(object);

        for (int i = 0; i < item.getNumProperties(); ++i)
        {
            const auto name = item.getPropertyName(i);

            if (name != idProperty && name != hashCodeProperty)
                object->setProperty(name, item.getProperty(name));
        }

        return result;
    }

    auto value = ValueTreeConverters::valueTreeToVar(item);

    if (auto* obj = value.getDynamicObject())
    {
        // The full conversion also brings in the two private properties, so they are removed to
        // match the shorter path above.
        obj->removeProperty(idProperty);
        obj->removeProperty(hashCodeProperty);
    }

    return value;
}

bool PoolBase::DataProvider::isEmbeddedReference(const PoolReference& reference) const
{
    // Either sign is enough: the reference already has the embedded mode, or its hash is among
    // those collected from restored headers.
    return reference.getMode() == PoolReference::Embedded || hashCodes.contains(reference.getHashCode());
}

PoolReference PoolBase::DataProvider::createEmbeddedReference(const PoolReference& reference) const
{
    // Gives a new reference bound to this provider's pool; the one passed in is const and stays as
    // it is.
    return reference.asEmbedded(pool);
}
} // namespace mivo
