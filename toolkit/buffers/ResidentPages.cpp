#include "toolkit/buffers/ResidentPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace mivo
{
ResidentPages::Way ResidentPages::bringIn(void* start, size_t numBytes, bool allowAdvice) noexcept
{
    if (start == nullptr || numBytes == 0)
        return Way::written;

    static const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const auto end = begin + numBytes;

#if defined(__SANITIZE_ADDRESS__)
    // The advice would bring in the pages but not the address sanitizer's shadow of them, on which
    // the audio thread's first pushes would fault; the writes below bring in both.
    allowAdvice = false;
#endif

#ifdef MADV_POPULATE_WRITE
    // The advice changes no byte, so it may cover the whole first and last pages, which other
    // blocks of the heap share.
    const auto firstPage = begin & ~(pageSize - 1);
    const auto endPage = (end + pageSize - 1) & ~(pageSize - 1);

    if (allowAdvice && madvise(reinterpret_cast<void*>(firstPage), endPage - firstPage, MADV_POPULATE_WRITE) == 0)
        return Way::advised;
#else
    (void) allowAdvice;
#endif

    // Refused (EINVAL on an older kernel): a write per page, each inside the range. An add of
    // zero is a write that keeps the byte, so the page comes in with one fault (a read first
    // would map the zero page and fault again on the write).
    auto* bytes = static_cast<unsigned char*>(start);

    for (auto page = begin; page < end; page = (page & ~(pageSize - 1)) + pageSize)
        __atomic_fetch_add(bytes + (page - begin), (unsigned char) 0, __ATOMIC_RELAXED);

    return Way::written;
}
} // namespace mivo
