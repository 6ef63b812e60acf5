/*
 * Checks a guard that records calls unfit for real-time code, namely allocation, deallocation,
 * blocking locks and file access, made by its own thread while it is in scope. The tests prepare
 * what they need first, run the work under a guard, copy its report and then judge the copy. They
 * cover what must be caught, what must pass, how pausing, nesting and resetting affect the counts,
 * and what a report says about the origin of a call. Each is skipped where the guard is not
 * available.
 */
#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

using namespace mivo::test;

namespace
{
/** Keeps the compiler from removing work whose result is not used. */
template <typename T>
void escape(T* p)
{
    // An empty instruction that takes the pointer as input and claims to touch memory, so the
    // compiler must assume the pointed-to data is used.
    asm volatile("" : : "g"(p) : "memory");
}

// One row of the table below: the action run under a fresh guard and the kind of violation it must
// cause; the name labels a failure.
struct GuardCase
{
    const char* name;
    std::function<void()> action;
    RealtimeViolation kind;
};

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body and
// before the first guard.
#define MIVO_SKIP_WITHOUT_GUARD()                                                                                      \
    if (! RealtimeGuard::isAvailable())                                                                                \
    GTEST_SKIP() << "the real-time guard is not built into sanitizer builds"
} // namespace

TEST(RealtimeGuard, CatchesEachKindOfUnsafeCallInsideItsScope)
{
    MIVO_SKIP_WITHOUT_GUARD();

    ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile("data.bin");
    ASSERT_TRUE(file.replaceWithText("some bytes"));
    const auto path = file.getFullPathName().toStdString();

    std::mutex mutex;
    std::shared_mutex sharedMutex;
    juce::CriticalSection criticalSection;
    std::condition_variable condition;
    juce::WaitableEvent event;
    // Allocated up front so that the case below measures the realloc alone. The same goes for the
    // object to delete and the open descriptor.
    juce::HeapBlock<char> heap(16);
    auto* toDelete = new int(1);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);

    const GuardCase cases[] = {
        { "operator new", [] { auto p = std::make_unique<std::array<char, 64>>(); escape(p.get()); },
          RealtimeViolation::allocation },
        { "malloc (juce::HeapBlock)", [] { juce::HeapBlock<char> h(1000); escape(h.get()); }, RealtimeViolation::allocation },
        { "realloc", [&] { heap.realloc(4096); escape(heap.get()); }, RealtimeViolation::allocation },
        { "operator delete", [&] { delete toDelete; toDelete = nullptr; }, RealtimeViolation::deallocation },
        { "std::mutex", [&] { std::lock_guard<std::mutex> sl(mutex); }, RealtimeViolation::blockingLock },
        { "juce::CriticalSection", [&] { const juce::ScopedLock sl(criticalSection); }, RealtimeViolation::blockingLock },
        { "std::shared_mutex, shared", [&] { std::shared_lock<std::shared_mutex> sl(sharedMutex); },
          RealtimeViolation::blockingLock },
        { "std::shared_mutex, exclusive", [&] { std::unique_lock<std::shared_mutex> sl(sharedMutex); },
          RealtimeViolation::blockingLock },
        { "condition variable wait",
          [&] {
              // A try-lock is not a violation, so taking the mutex this way leaves the wait itself
              // as the thing to catch.
              std::unique_lock<std::mutex> sl(mutex, std::try_to_lock);
              // Nobody notifies the condition; the short timeout ends the wait.
              condition.wait_for(sl, std::chrono::microseconds(10));
          },
          RealtimeViolation::blockingLock },
        { "juce::WaitableEvent", [&] { event.wait(1); }, RealtimeViolation::blockingLock },
        { "a function's static set up on its first call",
          [&] { static const auto first = std::hash<std::string> {}(path); escape(&first); },
          RealtimeViolation::blockingLock },
        { "fopen", [&] { if (auto* f = std::fopen(path.c_str(), "rb")) std::fclose(f); }, RealtimeViolation::fileAccess },
        { "juce::FileInputStream", [&] { juce::FileInputStream in(file); char b[4]; escape(b); in.read(b, 4); },
          RealtimeViolation::fileAccess },
        { "juce::File::existsAsFile", [&] { EXPECT_TRUE(file.existsAsFile()); }, RealtimeViolation::fileAccess },
        { "read from an open file",
          [&] { char b[4]; EXPECT_EQ(::read(fd, b, 4), 4); },
          RealtimeViolation::fileAccess },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RealtimeReport report;
        {
            // A new guard for each case keeps the hits of one action out of the next report. The
            // block ends before the checks, which may allocate themselves.
            RealtimeGuard guard;
            c.action();
            report = guard.report();
        }

        // At least one rather than exactly one, and other kinds are allowed: the operator new
        // case, for example, also frees its array.
        EXPECT_GE(report.count(c.kind), 1) << report;
        // Stops here if there is no hit, as the next lines read the first one.
        ASSERT_FALSE(report.firstHits.empty());
        EXPECT_FALSE(report.firstHits.front().function.empty());
        EXPECT_FALSE(report.firstHits.front().frames.empty()) << "a hit says where it came from";
    }

    ::close(fd);
}

TEST(RealtimeGuard, LetsRealtimeSafeWorkPass)
{
    MIVO_SKIP_WITHOUT_GUARD();

    std::mutex mutex;
    juce::CriticalSection criticalSection;
    juce::SpinLock spinLock;
    std::atomic<int> counter { 0 };
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::array<float, 256> samples {};
    const auto staticOf = [&fds] {
        static const auto first = std::hash<int> {}(fds[0]);
        return first;
    };
    // Keeps the compiler from assuming it knows all uses of the lambda.
    escape(&staticOf);
    // The first call initialises the static, which would count as a blocking lock under the guard.
    const auto setUp = staticOf();

    // Stays active until the test ends, so the report is copied before the clean-up and the
    // checks.
    RealtimeGuard guard;

    // A function's static set up before the guard is only read.
    EXPECT_EQ(staticOf(), setUp);

    // Try-locks never sleep; pipes and eventfds carry wake-ups, not file data.
    if (mutex.try_lock())
        mutex.unlock();

    if (criticalSection.tryEnter())
        criticalSection.exit();

    {
        const juce::SpinLock::ScopedLockType sl(spinLock);
        counter.fetch_add(1);
    }

    const char byte = 1;
    // Written first so that the read below finds its byte and returns at once.
    EXPECT_EQ(::write(fds[1], &byte, 1), 1);
    char received = 0;
    EXPECT_EQ(::read(fds[0], &received, 1), 1);

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::sin(float(i) * 0.1f);

    // Without this the loop could be dropped, as nothing else reads the samples.
    escape(samples.data());
    const auto report = guard.report();
    ::close(fds[0]);
    ::close(fds[1]);

    EXPECT_EQ(report, RealtimeReport {});
    EXPECT_TRUE(report.isClean());
}

TEST(RealtimeGuard, CountsOnlyItsOwnThreadAndOnlyInsideItsScope)
{
    MIVO_SKIP_WITHOUT_GUARD();

    // Filled while the guard is active and compared after it has gone, so the checks cannot
    // disturb the counts.
    RealtimeReport paused, inner, outerAfterInner, outer, afterReset;
    {
        RealtimeGuard guard;
        {
            // Starting a std::thread can allocate on the calling thread as well, so the pause
            // covers its creation and not just the line above.
            RealtimeGuard::Pause pause;
            escape(std::make_unique<int>(1).get());

            // Another thread's allocations are its own business.
            std::thread other([] {
                for (int i = 0; i < 10; ++i)
                    escape(std::make_unique<std::array<char, 256>>().get());
            });
            other.join();
        }

        paused = guard.report();

        // Guards nest; the inner one counts, the outer one takes up again after it.
        {
            RealtimeGuard innerGuard;
            // The temporary dies at the end of the statement, which makes one allocation and one
            // deallocation.
            escape(std::make_unique<int>(1).get());
            inner = innerGuard.report();
        }

        // Still empty: what the inner guard counted is not added to the outer one.
        outerAfterInner = guard.report();
        escape(juce::HeapBlock<char>(8).get());
        outer = guard.report();
        // Clears the counts while the guard goes on; the two hits just reported must be gone from
        // the next report.
        guard.reset();
        afterReset = guard.report();
    }

    EXPECT_EQ(paused, RealtimeReport {});
    EXPECT_EQ(inner.allocations, 1);
    EXPECT_EQ(inner.deallocations, 1);
    EXPECT_EQ(outerAfterInner, RealtimeReport {});
    EXPECT_EQ(outer.allocations, 1);
    EXPECT_EQ(outer.deallocations, 1);
    EXPECT_EQ(outer.blockingLocks + outer.fileAccesses, 0);
    EXPECT_EQ(afterReset, RealtimeReport {});
}

TEST(RealtimeGuard, AFailureSaysWhereTheCallCameFrom)
{
    MIVO_SKIP_WITHOUT_GUARD();

    std::mutex mutex;
    RealtimeReport report;
    {
        RealtimeGuard guard;
        std::lock_guard<std::mutex> sl(mutex);
        // Copied while the mutex is still held, so the report covers the locking and not the
        // unlocking.
        report = guard.report();
    }

    ASSERT_EQ(report.blockingLocks, 1);
    EXPECT_EQ(report.allocations + report.deallocations + report.fileAccesses, 0);
    ASSERT_EQ(report.firstHits.size(), 1u);
    // The hit carries the name of the C library function that std::mutex ends up in, not the C++
    // one.
    EXPECT_EQ(report.firstHits[0].function, "pthread_mutex_lock");

    const auto text = report.describe();
    EXPECT_NE(text.find("1 blocking locks"), std::string::npos) << text;
    // GoogleTest builds this class name from the suite and test names, so renaming the test means
    // changing the string too.
    EXPECT_NE(text.find("RealtimeGuard_AFailureSaysWhereTheCallCameFrom_Test::TestBody()"), std::string::npos)
        << "the stack names this test:\n" << text;
}
