#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

namespace mivo::test
{
/** What a thread did inside a RealtimeGuard's scope that an audio thread must not do. */
enum class RealtimeViolation
{
    allocation,   // malloc family, operator new
    deallocation, // free, operator delete
    blockingLock, // a lock or wait that may sleep (try-locks are fine)
    fileAccess    // open, read or write of a regular file, stat
};

const char* getViolationName(RealtimeViolation v) noexcept;

/** The counts a guard collected, and where the first few hits came from. Two reports are equal
    when their counts are; printing one shows the hits with a short stack each. */
struct RealtimeReport
{
    struct Hit
    {
        RealtimeViolation kind;
        std::string function;
        std::vector<const void*> frames; // return addresses, innermost caller first
    };

    int allocations = 0;
    int deallocations = 0;
    int blockingLocks = 0;
    int fileAccesses = 0;
    std::vector<Hit> firstHits;

    int count(RealtimeViolation v) const noexcept;
    bool isClean() const noexcept { return allocations + deallocations + blockingLocks + fileAccesses == 0; }
    /** The counts, and each recorded hit with its stack (symbolised with addr2line, so only
        worth calling when something was caught). */
    std::string describe() const;

    bool operator==(const RealtimeReport& other) const noexcept;
    bool operator!=(const RealtimeReport& other) const noexcept { return ! (*this == other); }
};

std::ostream& operator<<(std::ostream& os, const RealtimeReport& r);
void PrintTo(const RealtimeReport& r, std::ostream* os);

/** Counts what the current thread does inside its scope that is not real-time safe.

    The test executables replace the allocation functions and interpose the blocking pthread
    calls and the file calls; each hook costs one thread-local check while no guard is active.
    Guards nest: the innermost one counts. Not available under the sanitizers, which own those
    functions themselves (isAvailable() says so; the tests skip).

    @code
    {
        RealtimeGuard guard;
        renderSomeBlocks();
        EXPECT_EQ(guard.report(), RealtimeReport {});
    }
    @endcode
*/
class RealtimeGuard
{
public:
    static constexpr int maxRecordedHits = 6;
    static constexpr int maxFrames = 14;

    RealtimeGuard() noexcept;
    ~RealtimeGuard();

    RealtimeGuard(const RealtimeGuard&) = delete;
    RealtimeGuard& operator=(const RealtimeGuard&) = delete;

    /** The counts so far; may be called inside the scope (the report's own work is not counted). */
    RealtimeReport report() const;

    /** Forgets everything counted so far. */
    void reset() noexcept;

    /** False when the hooks are not built in (sanitizer builds). */
    static bool isAvailable() noexcept;

    /** Stops counting on this thread for its scope (test bookkeeping inside a guarded scope). */
    struct Pause
    {
        Pause() noexcept;
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
    };

    /** Filled by the hooks; plain data so recording never allocates. */
    struct Record
    {
        struct RawHit
        {
            RealtimeViolation kind;
            const char* function;
            int numFrames;
            std::array<void*, maxFrames> frames;
        };

        std::array<int, 4> counts {};
        int numHits = 0;
        std::array<RawHit, maxRecordedHits> hits {};
    };

private:
    Record record;
    Record* previous = nullptr;
};
} // namespace mivo::test

/** Expects that the guard caught nothing, and prints what it caught otherwise. */
#define MIVO_EXPECT_REALTIME_SAFE(guard) EXPECT_EQ((guard).report(), ::mivo::test::RealtimeReport {})
