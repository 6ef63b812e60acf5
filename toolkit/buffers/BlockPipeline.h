#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace mivo
{
/** Hands blocks of bytes from the thread that makes them to a second thread that uses them, so
    both work at once: a download reads its next block while the last one is written and
    expanded, a tree writes its next chunk while the last one is compressed. Two blocks take
    turns and reach the consumer in the order they were handed over.

    The producer asks for a block, fills it and submits it; finish (also run by the destructor)
    returns once every submitted block went through. Whatever the consumer touches belongs to
    its thread until then. Not copyable.
*/
class BlockPipeline
{
public:
    using Consumer = std::function<void(const char* data, size_t numBytes)>;

    BlockPipeline(size_t blockSize, Consumer consumer);
    ~BlockPipeline();

    size_t getBlockSize() const noexcept { return blockSize; }

    /** The block to fill next (getBlockSize() bytes), once the consumer is done with it. */
    char* nextBlock();

    /** Hands over the block nextBlock gave, with this many bytes filled. */
    void submit(size_t numBytes);

    /** Copies the bytes into blocks and hands them over. */
    void write(const void* data, size_t numBytes);

    /** Returns when every block handed over went through; the consumer's thread has ended then. */
    void finish();

private:
    void run();

    struct Slot
    {
        juce::HeapBlock<char> data;
        size_t size = 0;
        bool full = false;
    };

    const size_t blockSize;
    Consumer consumer;
    Slot slots[2];
    int filling = 0; // the producer's alone
    size_t filled = 0; // bytes write put into the filling block so far
    bool closed = false;
    std::mutex lock;
    std::condition_variable changed;
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE(BlockPipeline)
};
} // namespace mivo
