#include <gtest/gtest.h>

#include "toolkit/buffers/ResidentPages.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <vector>

using mivo::ResidentPages;

namespace
{
long faultsOfThisThread()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

/** Which of the block's pages are resident. */
std::vector<bool> residentPages(void* block, size_t numPages, size_t pageSize)
{
    std::vector<unsigned char> status(numPages);
    std::vector<bool> resident(numPages, false);

    if (mincore(block, numPages * pageSize, status.data()) == 0)
        for (size_t i = 0; i < numPages; ++i)
            resident[i] = (status[i] & 1) != 0;

    return resident;
}
} // namespace

// A range that starts and ends inside pages, on fresh pages of their own: both ways bring in every
// page holding a byte of it, leave the pages around it alone, change no byte, and leave nothing
// for a later write to fault on.
TEST(ResidentPages, BringsInEveryPageOfTheRangeWithoutChangingAByte)
{
    const auto pageSize = (size_t) sysconf(_SC_PAGESIZE);
    constexpr size_t numPages = 16;

    struct Case
    {
        bool allowAdvice;
        size_t firstPage, lastPage; // the range starts inside the first and ends inside the last
    };

    for (const auto c : { Case { true, 2, 12 }, Case { false, 2, 12 }, Case { true, 5, 5 }, Case { false, 5, 5 } })
    {
        SCOPED_TRACE(testing::Message() << "advice " << c.allowAdvice << ", pages " << c.firstPage << "-" << c.lastPage);
        auto* block = static_cast<unsigned char*>(mmap(nullptr, numPages * pageSize, PROT_READ | PROT_WRITE,
                                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(block, MAP_FAILED);

        // One page of the range holds data already, which must survive.
        const auto dataPage = (c.firstPage + c.lastPage) / 2;
        std::memset(block + dataPage * pageSize, 0x5a, pageSize);

        auto* start = block + c.firstPage * pageSize + 100;
        const auto numBytes = (c.lastPage - c.firstPage) * pageSize + 200 - 100;
        const auto way = ResidentPages::bringIn(start, numBytes, c.allowAdvice);

        if (! c.allowAdvice)
            EXPECT_EQ(way, ResidentPages::Way::written);

        const auto resident = residentPages(block, numPages, pageSize);

        for (size_t p = 0; p < numPages; ++p)
            EXPECT_EQ(resident[p], (p >= c.firstPage && p <= c.lastPage) || p == dataPage) << "page " << p;

        for (size_t i = 0; i < pageSize; ++i)
            ASSERT_EQ(block[dataPage * pageSize + i], 0x5a) << i;

        const auto before = faultsOfThisThread();

        for (size_t i = 0; i < numBytes; i += 64)
            start[i] = 1;

        start[numBytes - 1] = 1;
#if ! defined(__SANITIZE_THREAD__)
        // ThreadSanitizer maps its own memory for the accesses as they come.
        EXPECT_EQ(faultsOfThisThread() - before, 0);
#else
        (void) before;
#endif

        munmap(block, numPages * pageSize);
    }
}

TEST(ResidentPages, AnEmptyRangeIsLeftAlone)
{
    EXPECT_EQ(ResidentPages::bringIn(nullptr, 100), ResidentPages::Way::written);

    char byte = 7;
    ResidentPages::bringIn(&byte, 0);
    EXPECT_EQ(byte, 7);
}

#ifdef MADV_POPULATE_WRITE
// Where the kernel has the advice (5.14 on), it is what brings the pages in.
TEST(ResidentPages, TakesTheKernelsAdviceWhereItHasIt)
{
    const auto pageSize = (size_t) sysconf(_SC_PAGESIZE);
    void* probe = mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const bool kernelHasIt = madvise(probe, pageSize, MADV_POPULATE_WRITE) == 0;
    munmap(probe, pageSize);

    if (! kernelHasIt)
        GTEST_SKIP() << "this kernel has no populate advice";

    std::vector<char> heap(3 * pageSize + 5);
#if defined(__SANITIZE_ADDRESS__)
    // The writes bring in the sanitizer's shadow memory too.
    EXPECT_EQ(ResidentPages::bringIn(heap.data() + 3, heap.size() - 3), ResidentPages::Way::written);
#else
    EXPECT_EQ(ResidentPages::bringIn(heap.data() + 3, heap.size() - 3), ResidentPages::Way::advised);
#endif
}
#endif
