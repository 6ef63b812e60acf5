#pragma once

#include "pools/PoolBase.h"
#include "pools/SharedFileReference.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <mutex>
#include <vector>

namespace mivo
{
/** Reads and writes a pool's resources packed into one stream:

    8 bytes little-endian header size N, a zstd frame of N bytes holding the "PoolData" tree
    (one "Item" per resource with its metadata, "ID", "HashCode", "ChunkStart", "ChunkEnd"),
    then the items' chunks one after another.

    A restored stream stays open and items are extracted on demand. When the stream is a
    juce::MemoryInputStream (embedded data), an item's stream reads the chunk where it lies
    instead of copying it; such a stream keeps the data alive on its own.
*/
class PoolBase::DataProvider
{
public:
    /** The per-type codec of the chunks. */
    class Compressor
    {
    public:
        virtual ~Compressor() = default;

        virtual void writeText(juce::OutputStream& output, const SharedFileReference<juce::String>& text,
                               const juce::File& source) const;
        virtual void writeMidiFile(juce::OutputStream& output, const SharedFileReference<juce::MidiFile>& midiFile,
                                   const juce::File& source) const;
        virtual void writeAudio(juce::OutputStream& output, const juce::AudioBuffer<float>& buffer,
                                const juce::File& source) const;
        virtual void writeImage(juce::OutputStream& output, const juce::Image& image, const juce::File& source) const;
        virtual void writeValueTree(juce::OutputStream& output, const juce::ValueTree& tree,
                                    const juce::File& source) const;

        virtual void readText(std::unique_ptr<juce::InputStream> input, SharedFileReference<juce::String>& text) const;
        virtual void readMidiFile(std::unique_ptr<juce::InputStream> input,
                                  SharedFileReference<juce::MidiFile>& midiFile) const;
        /** Fails, with the reason, when the chunk is no FLAC stream or its length is refused. */
        virtual juce::Result readAudio(std::unique_ptr<juce::InputStream> input, juce::AudioBuffer<float>& buffer) const;
        virtual void readImage(std::unique_ptr<juce::InputStream> input, juce::Image& image) const;
        virtual void readValueTree(std::unique_ptr<juce::InputStream> input, juce::ValueTree& tree) const;
    };

    /** The stream of an item's chunk: its bytes live as long as the stream does, where they lie
        in the restored (embedded) data or in a block of its own. */
    class ChunkStream : public juce::MemoryInputStream
    {
    public:
        ChunkStream(std::shared_ptr<juce::InputStream> owner, const void* data, size_t numBytes);
        explicit ChunkStream(juce::MemoryBlock&& ownBytes);

    private:
        std::shared_ptr<juce::InputStream> keepAlive;
    };

    explicit DataProvider(PoolBase* pool);
    virtual ~DataProvider();

    /** Reads the header and keeps the stream for later item reads. Sizes are checked against the
        stream before anything is allocated; on failure the provider is left empty. */
    virtual juce::Result restorePool(std::unique_ptr<juce::InputStream> input);

    /** A stream over the chunk of the item with that "ID"; nothing when there is no such item or
        its range does not lie inside the stream. */
    virtual std::unique_ptr<juce::InputStream> createInputStream(const juce::String& referenceText);

    /** The same for the reference's text; its hash code finds the item without a scan. */
    std::unique_ptr<juce::InputStream> createInputStream(const PoolReference& reference);

    /** Writes the pool's loaded entries as a pool data stream. Fails with "Aborted" (and writes
        nothing) when the current thread is asked to stop. */
    virtual juce::Result writePool(std::unique_ptr<juce::OutputStream> output, double* progress = nullptr);

    juce::Array<PoolReference> getEmbeddedReferences() const;

    /** The item's properties without "ID" and "HashCode"; void when there is no such item. */
    juce::var getItemMetadata(const PoolReference& reference) const;

    bool isEmbeddedReference(const PoolReference& reference) const;
    PoolReference createEmbeddedReference(const PoolReference& reference) const;

    PoolBase* getPool() const noexcept { return pool; }
    Compressor* getCompressor() const noexcept { return compressor.get(); }

    /** Takes ownership; the previous compressor goes unless it is the same object. */
    void setCompressor(Compressor* newCompressor);

    const juce::ValueTree& getMetadata() const noexcept { return metadata; }
    juce::int64 getMetadataOffset() const noexcept { return metadataOffset; }
    const juce::Array<juce::int64>& getHashCodes() const noexcept { return hashCodes; }

private:
    void reset();
    void setMetadata(const juce::ValueTree& newMetadata);
    void appendItem(const juce::ValueTree& item);
    juce::ValueTree findItem(const juce::String& referenceText) const;
    juce::ValueTree findItem(const juce::String& referenceText, juce::int64 textHash) const;
    juce::ValueTree findItem(const PoolReference& reference) const;
    std::unique_ptr<juce::InputStream> openItem(const juce::ValueTree& item);

    juce::ValueTree metadata;
    // The items' positions sorted by the hash code of their "ID" text, following every
    // replacement of the metadata and every item added (nothing else changes the items).
    std::vector<std::pair<juce::int64, int>> itemIndex;
    juce::int64 metadataOffset = -1;
    PoolBase* const pool;
    std::shared_ptr<juce::InputStream> input;
    juce::Array<juce::int64> hashCodes;
    juce::int64 totalSize = 0;
    std::unique_ptr<Compressor> compressor;

    // Chunk reads from a non-memory stream move its position.
    std::mutex inputLock;

    JUCE_DECLARE_NON_COPYABLE(DataProvider)
};
} // namespace mivo
