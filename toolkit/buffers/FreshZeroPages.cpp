#include "toolkit/buffers/FreshZeroPages.h"

#include "toolkit/buffers/ResidentPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace mivo
{
void* FreshZeroPages::allocate(size_t numBytes)
{
    void* block = mmap(nullptr, numBytes > 0 ? numBytes : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (block == MAP_FAILED)
        throw std::bad_alloc();

    return block;
}

void FreshZeroPages::release(void* block, size_t numBytes) noexcept
{
    if (block != nullptr)
        munmap(block, numBytes > 0 ? numBytes : 1);
}

void FreshZeroPages::touch(void* block, size_t numBytes) noexcept
{
    static const size_t pageSize = (size_t) sysconf(_SC_PAGESIZE);
    auto* bytes = static_cast<volatile unsigned char*>(block);

    for (size_t i = 0; i < numBytes; i += pageSize)
        bytes[i] = bytes[i];
}

void FreshZeroPages::populate(void* block, size_t numBytes) noexcept
{
    // The advice, or an atomic add of zero per page where it is refused: either is safe beside
    // threads that use the block.
    ResidentPages::bringIn(block, numBytes);
}
} // namespace mivo
