/*
 * Checks a pipeline that gathers bytes into blocks and hands them to a callback on another thread.
 * Bytes go in through write(), which cuts them into blocks itself, or through nextBlock() and
 * submit(), where the caller fills a block and gives its size. Results are read after finish() or
 * the destructor, since until then the callback may still be running.
 */
#include <gtest/gtest.h>

#include "toolkit/buffers/BlockPipeline.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using mivo::BlockPipeline;

namespace
{
juce::MemoryBlock pattern(size_t numBytes)
{
    juce::MemoryBlock bytes(numBytes);

    // The product alone repeats every 256 bytes; the second term changes every 512, so swapped
    // blocks show. Byte 1 is 131 and byte 513 is 130 before the cast.
    for (size_t i = 0; i < numBytes; ++i)
        bytes[i] = (char) ((i * 131) ^ (i >> 9));

    return bytes;
}
} // namespace

TEST(BlockPipeline, WrittenBytesArriveWholeAndInOrderOnAnotherThread)
{
    // No multiple of the smaller block sizes: with 1000 bytes per block, 3 are left for the last
    // one.
    const auto bytes = pattern(100003);
    const auto* data = static_cast<const char*>(bytes.getData());

    // Writes of odd sizes, a block smaller than some writes, and a consumer slower than the producer.
    struct Case { size_t blockSize; size_t writeSize; bool slowConsumer; };
    const Case cases[] = { { 4096, 1, false }, { 1000, 7777, false }, { 65536, 65536, true }, { 61, 100003, true } };

    for (const auto& c : cases)
    {
        juce::MemoryBlock received;
        std::atomic<bool> onOtherThread { true };
        const auto producer = std::this_thread::get_id();
        int calls = 0;

        {
            BlockPipeline pipeline(c.blockSize, [&](const char* d, size_t n)
                                   {
                                       onOtherThread = onOtherThread && std::this_thread::get_id() != producer;
                                       EXPECT_LE(n, c.blockSize);

                                       // Only the first five calls are slowed, which keeps the
                                       // case with 61-byte blocks short.
                                       if (c.slowConsumer && calls++ < 5)
                                           std::this_thread::sleep_for(std::chrono::milliseconds(2));

                                       received.append(d, n);
                                   });

            for (size_t pos = 0; pos < bytes.getSize(); pos += c.writeSize)
                pipeline.write(data + pos, std::min(c.writeSize, bytes.getSize() - pos));

            pipeline.finish();
            EXPECT_EQ(received, bytes) << c.blockSize << " " << c.writeSize; // complete when finish returns
        }

        EXPECT_TRUE(onOtherThread.load());
    }
}

TEST(BlockPipeline, SubmittedBlocksKeepTheirSizesAndOrder)
{
    std::vector<std::pair<size_t, char>> seen;

    {
        BlockPipeline pipeline(16, [&](const char* d, size_t n) { seen.push_back({ n, n > 0 ? d[0] : '-' }); });

        for (int i = 0; i < 20; ++i)
        {
            // Fetched anew for each round, as submit() hands the block over.
            auto* block = pipeline.nextBlock();
            block[0] = (char) ('a' + i);
            // Sizes run from 1 to 16, a full block at i = 15, and start again at 1.
            pipeline.submit((size_t) (1 + i % 16));
        }
        // The destructor finishes.
    }

    ASSERT_EQ(seen.size(), 20u);

    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(seen[(size_t) i].first, (size_t) (1 + i % 16));
        EXPECT_EQ(seen[(size_t) i].second, (char) ('a' + i));
    }
}

TEST(BlockPipeline, FinishingWithNothingCallsNothing)
{
    int calls = 0;
    BlockPipeline pipeline(64, [&](const char*, size_t) { ++calls; });
    pipeline.nextBlock(); // asked for but not submitted, as a download whose read ends
    pipeline.finish();
    // A second finish, and the destructor after it, must do nothing more.
    pipeline.finish();
    EXPECT_EQ(calls, 0);
}
