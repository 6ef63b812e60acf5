#include "toolkit/buffers/FreshZeroPages.h"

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
    if (block == nullptr || numBytes == 0)
        return;

#ifdef MADV_POPULATE_WRITE
    if (madvise(block, numBytes, MADV_POPULATE_WRITE) == 0)
        return;
#endif

    // Kernels before 5.14: an atomic add of zero writes each page without racing a writer.
    static const size_t pageSize = (size_t) sysconf(_SC_PAGESIZE);
    auto* bytes = static_cast<unsigned char*>(block);

    for (size_t i = 0; i < numBytes; i += pageSize)
        __atomic_fetch_add(bytes + i, (unsigned char) 0, __ATOMIC_RELAXED);
}
} // namespace mivo
