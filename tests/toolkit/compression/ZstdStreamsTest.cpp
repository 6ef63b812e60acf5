/*
 * Tests the zstd output and input streams against each other, with memory streams underneath. Data
 * written in chunks is read back in chunks of other sizes and must match exactly. Further cases
 * cover positions and refused seeks, a frame that was never ended, and damaged data, which must
 * surface as a thrown juce::String.
 */
#include <gtest/gtest.h>

#include "tests/toolkit/compression/CompressionTestMaterial.h"
#include "toolkit/compression/ZCompressor.h"
#include "toolkit/compression/ZstdStreams.h"

namespace
{
juce::MemoryBlock makeMaterial()
{
    // Compressible but long enough to span several library buffers in both directions.
    auto bytes = mivo::test::toStreamForm(mivo::test::makeModuleTreeOfSize(150000));
    juce::Random random(8);
    juce::MemoryBlock noise(70000);
    random.fillBitsRandomly(noise.getData(), noise.getSize());
    bytes.append(noise.getData(), noise.getSize());
    return bytes;
}

juce::MemoryBlock writeInChunks(const juce::MemoryBlock& material, size_t chunk, bool flushHalfway)
{
    juce::MemoryBlock compressed;
    zstd::ZstdOutputStream out(std::make_unique<juce::MemoryOutputStream>(compressed, false));
    const auto* data = static_cast<const char*>(material.getData());

    for (size_t pos = 0; pos < material.getSize(); pos += chunk)
    {
        EXPECT_TRUE(out.write(data + pos, std::min(chunk, material.getSize() - pos)));

        // True for exactly one chunk, the one that reaches the midpoint. With 10 bytes and a chunk
        // of 4, the writes start at 0, 4 and 8, and the flush follows the one at 4. It ends the
        // current frame, so later writes go into a second one.
        if (flushHalfway && pos < material.getSize() / 2 && pos + chunk >= material.getSize() / 2)
            out.flush();
    }

    out.flush();
    return compressed;
}
} // namespace

TEST(ZstdStreams, ReadsBackExactlyWhatWasWrittenWhateverTheChunkSizes)
{
    const auto allMaterial = makeMaterial();

    // Every write flushes, so tiny writes get a shorter piece of material.
    struct Case { size_t writeChunk; int readChunk; bool twoFrames; size_t materialSize; };
    const Case cases[] = { { 1000000, 1, false, allMaterial.getSize() }, { 7, 4096, false, 20000 },
                           { 300000, 7, true, allMaterial.getSize() }, { 4096, 1 << 20, true, allMaterial.getSize() } };

    for (const auto& c : cases)
    {
        const juce::MemoryBlock material(allMaterial.getData(), c.materialSize);
        const auto compressed = writeInChunks(material, c.writeChunk, c.twoFrames);

        // Flushing after each 7-byte write adds overhead to every piece, so a smaller result is
        // expected only from the larger writes.
        if (c.writeChunk >= 4096)
            EXPECT_LT(compressed.getSize(), material.getSize());

        zstd::ZstdInputStream in(std::make_unique<juce::MemoryInputStream>(compressed, true));
        // Length and position count compressed bytes, not expanded ones.
        EXPECT_EQ(in.getTotalLength(), juce::int64(compressed.getSize()));

        juce::MemoryOutputStream back;
        std::vector<char> buffer(size_t(c.readChunk));

        // Loop on isExhausted alone: it must not stop while bytes are still buffered.
        while (! in.isExhausted())
        {
            const auto n = in.read(buffer.data(), c.readChunk);
            ASSERT_GE(n, 0);
            back.write(buffer.data(), size_t(n));
            // Ends the test as soon as more comes out than went in, so a reader that repeats data
            // can't keep filling the buffer.
            ASSERT_LE(back.getDataSize(), material.getSize());
        }

        EXPECT_EQ(back.getMemoryBlock(), material) << c.writeChunk << " / " << c.readChunk;
        EXPECT_EQ(in.getPosition(), juce::int64(compressed.getSize()));
        EXPECT_TRUE(in.isFrameComplete());
        EXPECT_EQ(in.read(buffer.data(), c.readChunk), 0);
    }
}

TEST(ZstdStreams, PositionsAreTheWrappedStreamsAndNeitherSeeks)
{
    juce::MemoryBlock compressed;
    auto sink = std::make_unique<juce::MemoryOutputStream>(compressed, false);
    // The output stream takes ownership of the sink, so this pointer is valid only while out
    // lives.
    auto* sinkView = sink.get();
    zstd::ZstdOutputStream out(std::move(sink));
    EXPECT_FALSE(out.setPosition(0));
    EXPECT_TRUE(out.writeString("hello hello hello"));
    EXPECT_EQ(out.getPosition(), sinkView->getPosition());
    EXPECT_GT(out.getPosition(), 0);
    out.flush();
    // Copied using the sink's own size, because the block behind a live memory stream can be
    // larger than what was written.
    const auto written = juce::MemoryBlock(sinkView->getData(), sinkView->getDataSize());

    zstd::ZstdInputStream in(std::make_unique<juce::MemoryInputStream>(written, true));
    char first[5] = {};
    EXPECT_EQ(in.read(first, 5), 5);
    EXPECT_EQ(juce::String(first, 5), "hello");
    EXPECT_FALSE(in.setPosition(0));
    // Continues right after the first five bytes, which shows that the refused seek moved nothing.
    // The read ends at the terminator that writeString() stored.
    EXPECT_EQ(in.readString(), " hello hello");
    EXPECT_TRUE(in.isExhausted());
}

TEST(ZstdStreams, UnendedFramesDeliverWhatWasWrittenAndStayIncomplete)
{
    juce::MemoryBlock compressed;
    {
        zstd::ZstdOutputStream out(std::make_unique<juce::MemoryOutputStream>(compressed, false));
        // No flush() follows, so the frame is left without an end. The scope destroys the writer
        // before the block is read.
        out.writeText("nobody ended this frame", false, false, nullptr);
    }

    zstd::ZstdInputStream in(std::make_unique<juce::MemoryInputStream>(compressed, true));
    EXPECT_EQ(in.readEntireStreamAsString(), "nobody ended this frame");
    EXPECT_TRUE(in.isExhausted());
    EXPECT_FALSE(in.isFrameComplete());

    // The one-shot expansion needs a recorded content size.
    zstd::ZCompressor<> compressor;
    juce::MemoryBlock target;
    EXPECT_EQ(compressor.expand(compressed, target).getErrorMessage(), "Can't resolve content size");
}

TEST(ZstdStreams, DamagedInputThrowsTheLibraryErrorName)
{
    const auto material = makeMaterial();
    auto compressed = writeInChunks(material, 50000, false);

    // Starts at 20 to leave the frame header intact, so the damage is met in the blocks. XOR with
    // a nonzero value changes every byte it touches.
    for (size_t i = 20; i < compressed.getSize(); i += 13)
        compressed[i] = char(compressed[i] ^ 0x5A);

    zstd::ZstdInputStream in(std::make_unique<juce::MemoryInputStream>(compressed, true));
    std::vector<char> buffer(4096);

    try
    {
        // Both calls stay inside the try block, so the error may come from either one. Reaching
        // the end of the loop means the damage went unnoticed.
        while (! in.isExhausted())
            in.read(buffer.data(), int(buffer.size()));

        FAIL() << "damaged data was read without an error";
    }
    catch (const juce::String& message)
    {
        EXPECT_TRUE(message.isNotEmpty());
    }
}
