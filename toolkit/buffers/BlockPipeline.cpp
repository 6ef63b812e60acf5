/*
 * Moves bytes from a producer thread to a worker thread through two blocks that take turns. The
 * producer's side marks a slot full under the lock, run passes it to the consumer and marks it
 * empty, and one condition variable wakes whichever side waits. Both sides step through the slots
 * in the same order, so the bytes stay in order.
 */
#include "toolkit/buffers/BlockPipeline.h"

#include <algorithm>
#include <cstring>

namespace mivo
{
BlockPipeline::BlockPipeline(size_t size, Consumer c) : blockSize(std::max<size_t>(1, size)), consumer(std::move(c))
{
    for (auto& s : slots)
        s.data.malloc(blockSize);

    // Started last, since run looks at the slots at once and the consumer needs their memory in
    // place.
    worker = std::thread([this] { run(); });
}

BlockPipeline::~BlockPipeline()
{
    finish();
}

char* BlockPipeline::nextBlock()
{
    std::unique_lock<std::mutex> l(lock);
    changed.wait(l, [this] { return ! slots[filling].full; });
    return slots[filling].data.get();
}

void BlockPipeline::submit(size_t numBytes)
{
    {
        const std::lock_guard<std::mutex> l(lock);
        slots[filling].size = std::min(numBytes, blockSize);
        slots[filling].full = true;
    }

    changed.notify_all();
    filling ^= 1;
    filled = 0;
}

void BlockPipeline::write(const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*>(data);

    while (numBytes > 0)
    {
        auto* block = nextBlock();
        const auto n = std::min(numBytes, blockSize - filled);
        std::memcpy(block + filled, bytes, n);
        filled += n;
        bytes += n;
        numBytes -= n;

        if (filled == blockSize)
            submit(filled);
    }
}

void BlockPipeline::finish()
{
    // A part-filled block goes out before closing; otherwise the worker would find its slot empty
    // and end without it.
    if (filled > 0)
        submit(filled);

    {
        const std::lock_guard<std::mutex> l(lock);
        closed = true;
    }

    changed.notify_all();

    if (worker.joinable())
        worker.join();
}

void BlockPipeline::run()
{
    for (int i = 0;; i ^= 1)
    {
        std::unique_lock<std::mutex> l(lock);
        changed.wait(l, [&] { return slots[i].full || closed; });

        // The producer fills the blocks in turn, so an empty one after closing means no more.
        if (! slots[i].full)
            return;

        const auto size = slots[i].size;
        l.unlock();
        // Runs without the lock, so the producer can fill the other block meanwhile; full is still
        // set, which keeps nextBlock from giving this one out.
        consumer(slots[i].data.get(), size);
        l.lock();
        slots[i].full = false;
        l.unlock();
        changed.notify_all();
    }
}
} // namespace mivo
