/*
 * Checks that expanding a zstd frame piece by piece agrees with expanding it in one call. The
 * tests build material, compress it, feed the frame to an expander in chunks of various sizes, and
 * then look at its completion state and bytes. Intact frames must complete. Altered or cut ones
 * must stay incomplete, or match what the one-shot path returns.
 */
#define ZSTD_STATIC_LINKING_ONLY // frame-header size
#include <gtest/gtest.h>
#include <zstd.h>

#include "tests/toolkit/compression/CompressionTestMaterial.h"
#include "toolkit/compression/ZCompressor.h"
#include "toolkit/compression/ZstdFrameExpander.h"
#include "toolkit/compression/ZstdStreams.h"

#include <cstring>

namespace
{
// The fixed seed makes each call with the same size add the same noise. The 50000 noise bytes come
// on top of the requested tree, so even makeMaterial(3000) returns more than 50000 bytes, and they
// hardly compress, which keeps the frames long.
juce::MemoryBlock makeMaterial(int size)
{
    auto bytes = mivo::test::toStreamForm(mivo::test::makeModuleTreeOfSize(size));
    juce::Random random(4);
    juce::MemoryBlock noise(50000);
    random.fillBitsRandomly(noise.getData(), noise.getSize());
    bytes.append(noise.getData(), noise.getSize());
    return bytes;
}

juce::MemoryBlock compressWithSize(const juce::MemoryBlock& material)
{
    zstd::ZCompressor<> compressor;
    juce::MemoryBlock frame;
    EXPECT_TRUE(compressor.compress(material, frame).wasOk());
    return frame;
}

/** Feeds the data in chunks of the given size (0: one chunk). */
void feed(zstd::ZstdFrameExpander& expander, const juce::MemoryBlock& data, size_t chunk)
{
    const auto* bytes = static_cast<const char*>(data.getData());
    // With 12 bytes and a chunk of 5 the writes are 5, 5 and 2 bytes long. Empty data makes the
    // chunk 0 as well, but then the loop never starts. Writing goes on after the expander has
    // given up, so the tests also cover data that arrives later.
    chunk = chunk == 0 ? data.getSize() : chunk;

    for (size_t pos = 0; pos < data.getSize(); pos += chunk)
        expander.write(bytes + pos, std::min(chunk, data.getSize() - pos));
}

bool sameBytes(const zstd::ZstdFrameExpander& expander, const juce::MemoryBlock& expected)
{
    // Sizes are compared first so that memcmp stays inside both buffers, and empty data skips it
    // because its pointer may be null.
    return expander.getSize() == expected.getSize()
        && (expected.isEmpty() || std::memcmp(expander.getData(), expected.getData(), expected.getSize()) == 0);
}

/** What the one-shot expansion answers for the data: ok with these bytes, or not. */
bool oneShot(const juce::MemoryBlock& data, juce::MemoryBlock& expanded)
{
    zstd::ZCompressor<> compressor;
    return compressor.expand(data, expanded).wasOk();
}
} // namespace

TEST(ZstdFrameExpander, ExpandsAWholeFrameWhateverTheChunks)
{
    const auto small = makeMaterial(40000);
    const auto large = makeMaterial(1500000); // grows past the first block when no size is hinted
    const auto smallFrame = compressWithSize(small);
    const auto largeFrame = compressWithSize(large);

    struct Case { const juce::MemoryBlock* material; const juce::MemoryBlock* frame; size_t chunk; uint64_t hint; };
    // The hints go from none, through 100, which is far below the real size, to the exact frame
    // size. A poor hint must not change the outcome.
    const Case cases[] = { { &small, &smallFrame, 0, 0 },      { &small, &smallFrame, 1, 0 },
                           { &small, &smallFrame, 5, 100 },    { &large, &largeFrame, 0, 0 },
                           { &large, &largeFrame, 65536, 0 },  { &large, &largeFrame, 1 << 20, largeFrame.getSize() } };

    for (const auto& c : cases)
    {
        zstd::ZstdFrameExpander expander(zstd::ZCompressorBase::maxContentSize, c.hint);
        feed(expander, *c.frame, c.chunk);
        EXPECT_TRUE(expander.isComplete()) << c.chunk;
        EXPECT_FALSE(expander.hasGivenUp());
        EXPECT_TRUE(sameBytes(expander, *c.material)) << c.chunk;
    }
}

TEST(ZstdFrameExpander, LeavesAllButThePlainCaseUndecided)
{
    const auto material = makeMaterial(40000);
    const auto frame = compressWithSize(material);

    juce::MemoryBlock withoutSize;
    {
        // The stream can't know the total length when it writes the frame header, so this frame
        // records no content size. flush() ends the frame, and leaving the scope destroys the
        // memory stream, which trims the block to the bytes written.
        zstd::ZstdOutputStream out(std::make_unique<juce::MemoryOutputStream>(withoutSize, false));
        out.write(material.getData(), material.getSize());
        out.flush();
    }

    auto withTrailer = frame;
    withTrailer.append("x", 1);
    auto twoFrames = frame;
    twoFrames.append(frame.getData(), frame.getSize());
    const juce::MemoryBlock cutShort(frame.getData(), frame.getSize() - 5);
    // Three bytes are fewer than the four of the zstd magic number, so the data can't even be
    // recognised as a frame yet.
    const juce::MemoryBlock headerOnly(frame.getData(), 3);
    juce::MemoryBlock noise(5000);
    juce::Random(2).fillBitsRandomly(noise.getData(), noise.getSize());

    struct Case { const char* name; const juce::MemoryBlock* data; uint64_t limit; bool givenUp; };
    // Giving up is meant for data that no further bytes can turn into the plain case. The last two
    // entries are only unfinished, so they must be neither complete nor given up. The limit case
    // is one byte below the material's size, which tests the exact boundary.
    const Case cases[] = {
        { "no content size", &withoutSize, zstd::ZCompressorBase::maxContentSize, true },
        { "a byte after the frame", &withTrailer, zstd::ZCompressorBase::maxContentSize, true },
        { "a second frame", &twoFrames, zstd::ZCompressorBase::maxContentSize, true },
        { "more than the limit", &frame, material.getSize() - 1, true },
        { "no zstd frame", &noise, zstd::ZCompressorBase::maxContentSize, true },
        { "cut short", &cutShort, zstd::ZCompressorBase::maxContentSize, false },
        { "only part of the header", &headerOnly, zstd::ZCompressorBase::maxContentSize, false },
    };

    for (const auto& c : cases)
    {
        for (const size_t chunk : { (size_t) 0, (size_t) 7 })
        {
            zstd::ZstdFrameExpander expander(c.limit);
            feed(expander, *c.data, chunk);
            EXPECT_FALSE(expander.isComplete()) << c.name;
            EXPECT_EQ(expander.hasGivenUp(), c.givenUp) << c.name;
        }
    }
}

TEST(ZstdFrameExpander, CompleteOnlyWhereTheOneShotExpansionGivesTheSameBytes)
{
    // Damaged copies of a frame: whatever the expander completes, the one-shot path must accept
    // with the same bytes, so a download judged while it arrives is judged as the whole file is.
    const auto material = makeMaterial(20000);
    const auto frame = compressWithSize(material);
    juce::Random random(11);
    int completed = 0, refusedByBoth = 0;

    for (int i = 0; i < 300; ++i)
    {
        auto damaged = frame;
        const int flips = 1 + random.nextInt(3);

        // The XOR value lies between 1 and 255, so each hit changes its byte. Two hits on the same
        // byte can still cancel out, which leaves an intact frame that both paths accept.
        for (int f = 0; f < flips; ++f)
            static_cast<uint8_t*>(damaged.getData())[random.nextInt((int) damaged.getSize())] ^= (uint8_t) (1 + random.nextInt(255));

        zstd::ZstdFrameExpander expander(zstd::ZCompressorBase::maxContentSize);
        // The chunk runs from 1 to 4000 and never reaches 0, which feed() would take as
        // "everything at once".
        feed(expander, damaged, (size_t) (1 + random.nextInt(4000)));
        juce::MemoryBlock expanded;
        const bool accepted = oneShot(damaged, expanded);

        // The check goes one way only. An expander that stays undecided where the one-shot path
        // accepts is no failure and enters neither counter.
        if (expander.isComplete())
        {
            ++completed;
            EXPECT_TRUE(accepted) << i;
            EXPECT_TRUE(sameBytes(expander, expanded)) << i;
        }
        else if (! accepted)
            ++refusedByBoth;
    }

    // Damage to literals passes both (the frames carry no checksum); damage to headers fails
    // both: the loop must have seen each kind.
    EXPECT_GT(completed, 0);
    EXPECT_GT(refusedByBoth, 0);
}

TEST(ZstdFrameExpander, AnEmptyBlockBeforeTheDataIsJudgedAsTheOneShotPathJudgesIt)
{
    // The streaming decoder steps over an empty compressed block in small chunks but the whole
    // data is refused for it; an empty raw block passes both ways.
    const auto material = makeMaterial(3000);
    const auto frame = compressWithSize(material);
    const auto headerSize = ZSTD_frameHeaderSize(frame.getData(), frame.getSize());
    ASSERT_FALSE(ZSTD_isError(headerSize));

    struct Case { const char* name; uint8_t blockHeader; bool valid; };
    // A zstd block header is three little-endian bytes: bit 0 marks the last block, bits 1 and 2
    // hold the type, and the rest is the size. So 2 << 1 gives type 2 (compressed), size 0, not
    // last, while 0 gives a raw block of size 0, not last.
    const Case cases[] = { { "empty compressed block", 2 << 1, false }, { "empty raw block", 0, true } };

    for (const auto& c : cases)
    {
        juce::MemoryBlock withBlock(frame.getData(), headerSize);
        const uint8_t block[] = { c.blockHeader, 0, 0 };

        for (int i = 0; i < 3; ++i)
            withBlock.append(block, sizeof(block));

        // The original blocks follow unchanged, including the one marked as last. The inserted
        // blocks add no content, so the size recorded in the header still fits.
        withBlock.append(static_cast<const char*>(frame.getData()) + headerSize, frame.getSize() - headerSize);

        juce::MemoryBlock expanded;
        EXPECT_EQ(oneShot(withBlock, expanded), c.valid) << c.name;

        // Chunks of 1 and 2 bytes split the three-byte block headers across writes, while 64 bytes
        // take in the frame header and all nine inserted bytes at once.
        for (const size_t chunk : { (size_t) 1, (size_t) 2, (size_t) 64, (size_t) 0 })
        {
            zstd::ZstdFrameExpander expander(zstd::ZCompressorBase::maxContentSize);
            feed(expander, withBlock, chunk);
            EXPECT_EQ(expander.isComplete(), c.valid) << c.name << " " << chunk;

            if (c.valid)
                EXPECT_TRUE(sameBytes(expander, material)) << c.name << " " << chunk;
        }
    }
}

TEST(ZstdFrameExpander, ReleaseLetsGoOfTheBytes)
{
    const auto material = makeMaterial(10000);
    zstd::ZstdFrameExpander expander(zstd::ZCompressorBase::maxContentSize);
    feed(expander, compressWithSize(material), 0);
    ASSERT_TRUE(expander.isComplete());
    // Completion ends with the release, so a caller has to use the bytes before this call. The
    // assertion above makes sure there was something to let go of.
    expander.release();
    EXPECT_EQ(expander.getData(), nullptr);
    EXPECT_EQ(expander.getSize(), 0u);
    EXPECT_FALSE(expander.isComplete());
}
