// The hooks define the plain names of the file functions: no fortified or 64-bit aliases.
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS

#include "common/RealtimeGuard.h"
#include "common/ReadHook.h"

#include <juce_core/juce_core.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <ostream>
#include <sstream>

// The hooks replace functions the sanitizers intercept themselves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIVO_REALTIME_HOOKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Without the hooks the guard still builds and can be used, but its counts stay 0 and preadHook is
// not called. Tests tell the two cases apart with isAvailable().
#define MIVO_REALTIME_HOOKS 0
#endif
#endif

#ifndef MIVO_REALTIME_HOOKS
#define MIVO_REALTIME_HOOKS 1
#endif

namespace mivo::test
{
namespace
{
// Plain data in the executable's static TLS block: reading it never allocates or locks.
struct ThreadState
{
    // The record of the innermost guard on this thread, null outside any guard. The guard owns it;
    // this is only a pointer to it.
    RealtimeGuard::Record* active;
    // A depth and not a flag, because pauses and hooks can nest: watching resumes when the
    // outermost one has ended.
    int busy;
};

// The initialiser is constant, so no first-use setup runs on access, not even for an allocation
// made before main().
__attribute__((tls_model("initial-exec"))) thread_local ThreadState threadState { nullptr, 0 };

constexpr int framesToSkip = 2; // note() and the hook itself

#if MIVO_REALTIME_HOOKS
/** True when the calling thread is inside a guard and not already inside a hook. */
inline bool isWatching() noexcept
{
    // Every hooked call in the program passes here, so the branch hint favours the threads without
    // a guard. A busy depth above 0 hides what the guard's own work allocates or locks.
    return __builtin_expect(threadState.active != nullptr, 0) && threadState.busy == 0;
}

// Kept out of line so that it is a stack frame of its own: framesToSkip counts on it, and with
// note() inlined the report would lose the frame of the caller it should name.
__attribute__((noinline)) void note(RealtimeViolation kind, const char* function) noexcept
{
    auto* r = threadState.active;
    // Raised before backtrace(), which may itself allocate or lock. Those calls come back through
    // the hooks and would otherwise enter note() again without end.
    ++threadState.busy;
    ++r->counts[size_t(kind)];

    // The counts go on after the hit list is full; just the stacks of later events are dropped.
    // Only raw addresses are taken here, since turning them into names allocates and starts
    // processes, which has to wait for describe().
    if (r->numHits < RealtimeGuard::maxRecordedHits)
    {
        auto& hit = r->hits[size_t(r->numHits++)];
        hit.kind = kind;
        hit.function = function;
        hit.numFrames = backtrace(hit.frames.data(), RealtimeGuard::maxFrames);
    }

    --threadState.busy;
}

/** Regular files only: pipes, sockets and eventfds carry wake-ups, not file data. */
bool isRegularFile(int fd) noexcept
{
    // A descriptor that fstat() rejects counts as no regular file, so a call on a closed one is
    // not recorded. fstat() has no hook here, so the check does not record itself.
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
#endif

std::string demangle(const char* name)
{
    int status = 0;
    // The demangler returns a malloc'ed buffer that the caller must free, or null on failure. A
    // name it cannot read comes back unchanged.
    char* s = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && s != nullptr ? s : name;
    std::free(s);
    return result;
}

/** Turns raw frames into "function (file:line)" lines; addr2line resolves the executable's own
    functions, which are not in its dynamic symbol table. */
std::vector<std::string> symbolise(const std::vector<const void*>& frames)
{
    std::vector<std::string> lines;
    // Keyed by the path of the executable or library. Each entry pairs the index of a frame's line
    // with the frame's offset, so that one addr2line run covers an object and its answers find
    // their way back into place.
    std::map<std::string, std::vector<std::pair<size_t, uintptr_t>>> byObject;

    for (size_t i = 0; i < frames.size(); ++i)
    {
        // A return address points behind its call, which can already be the next source line or
        // even the next function. If a call takes up 0x1000 to 0x1004, the return address is
        // 0x1005 and the lookup uses 0x1004.
        const auto address = reinterpret_cast<uintptr_t>(frames[i]) - 1; // the call, not the return
        Dl_info info {};
        std::string line;

        if (dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fname != nullptr)
        {
            if (info.dli_sname != nullptr)
                line = demangle(info.dli_sname);

            // Objects are loaded at changing addresses, while addr2line wants the place within the
            // file: address 0x7f0000001234 in a library loaded at 0x7f0000000000 gives 0x1234.
            const auto offset = address - reinterpret_cast<uintptr_t>(info.dli_fbase);
            // lines.size() is the index this frame's line is about to get, because exactly one
            // line is pushed for each frame.
            byObject[info.dli_fname].push_back({ lines.size(), offset });

            // The object is known but no exported symbol covers the address, as for static
            // functions: file name and offset stand in unless addr2line finds more.
            if (line.empty())
            {
                std::ostringstream os;
                os << juce::File(info.dli_fname).getFileName() << "+0x" << std::hex << offset;
                line = os.str();
            }
        }
        else
        {
            std::ostringstream os;
            os << frames[i];
            line = os.str();
        }

        lines.push_back(line);
    }

    for (const auto& [object, entries] : byObject)
    {
        // -f adds the function name and -p puts it on one line with the location, so output line n
        // belongs to entry n. An option that prints several lines for one address would break that
        // match.
        juce::StringArray args { "addr2line", "-C", "-f", "-p", "-e", juce::String(object) };

        for (const auto& e : entries)
            args.add("0x" + juce::String::toHexString((juce::int64) e.second));

        juce::ChildProcess p;

        // If the tool cannot be started, the lines found through dladdr() stay as they are.
        if (! p.start(args, juce::ChildProcess::wantStdOut))
            continue;

        // The output is read to its end before the wait: a child blocked on a full pipe would not
        // finish.
        const auto out = juce::StringArray::fromLines(p.readAllProcessOutput().trim());
        p.waitForProcessToFinish(5000);

        for (size_t i = 0; i < entries.size() && int(i) < out.size(); ++i)
        {
            const auto text = out[int(i)].trim();

            if (text.isNotEmpty() && ! text.startsWith("??"))
                lines[entries[i].first] = text.toStdString();
        }
    }

    return lines;
}
} // namespace

const char* getViolationName(RealtimeViolation v) noexcept
{
    // There is no default case, so a compiler that checks switches can point out an enumerator
    // added without a name here. The return below serves values outside the enumeration.
    switch (v)
    {
        case RealtimeViolation::allocation: return "allocation";
        case RealtimeViolation::deallocation: return "deallocation";
        case RealtimeViolation::blockingLock: return "blocking lock";
        case RealtimeViolation::fileAccess: return "file access";
    }

    return "?";
}

int RealtimeReport::count(RealtimeViolation v) const noexcept
{
    switch (v)
    {
        case RealtimeViolation::allocation: return allocations;
        case RealtimeViolation::deallocation: return deallocations;
        case RealtimeViolation::blockingLock: return blockingLocks;
        case RealtimeViolation::fileAccess: return fileAccesses;
    }

    return 0;
}

bool RealtimeReport::operator==(const RealtimeReport& other) const noexcept
{
    // The recorded hits are left out: a test can compare with a report holding just the expected
    // counts, whatever stacks were seen.
    return allocations == other.allocations && deallocations == other.deallocations
           && blockingLocks == other.blockingLocks && fileAccesses == other.fileAccesses;
}

std::string RealtimeReport::describe() const
{
    // This allocates and runs child processes without a Pause. Under a live guard on the same
    // thread that work is counted by the guard, not by this report, whose numbers were copied
    // earlier.
    std::ostringstream os;
    os << allocations << " allocations, " << deallocations << " deallocations, " << blockingLocks
       << " blocking locks, " << fileAccesses << " file accesses";

    // One addr2line run per object for all hits together.
    std::vector<const void*> all;

    for (const auto& hit : firstHits)
        all.insert(all.end(), hit.frames.begin(), hit.frames.end());

    const auto lines = symbolise(all);
    size_t line = 0;

    for (const auto& hit : firstHits)
    {
        os << "\n  " << getViolationName(hit.kind) << " in " << hit.function;

        for (size_t i = 0; i < hit.frames.size() && line < lines.size(); ++i)
            os << "\n      at " << lines[line++];
    }

    return os.str();
}

std::ostream& operator<<(std::ostream& os, const RealtimeReport& r)
{
    return os << r.describe();
}

// GoogleTest finds this function by its name and uses it to show a report in a failed expectation.
void PrintTo(const RealtimeReport& r, std::ostream* os)
{
    *os << r.describe();
}

// Guards nest: the inner one takes over, and what happens during its life is counted there and not
// in the outer one. The state belongs to the thread, so a guard must end on the thread that made
// it, and nested guards in reverse order.
RealtimeGuard::RealtimeGuard() noexcept : previous(threadState.active)
{
    threadState.active = &record;
}

RealtimeGuard::~RealtimeGuard()
{
    threadState.active = previous;
}

RealtimeReport RealtimeGuard::report() const
{
    // The vectors built below allocate. Without the pause those allocations would go into the very
    // record that is being read.
    Pause pause;
    RealtimeReport r;
    r.allocations = record.counts[size_t(RealtimeViolation::allocation)];
    r.deallocations = record.counts[size_t(RealtimeViolation::deallocation)];
    r.blockingLocks = record.counts[size_t(RealtimeViolation::blockingLock)];
    r.fileAccesses = record.counts[size_t(RealtimeViolation::fileAccess)];

    for (int i = 0; i < record.numHits; ++i)
    {
        const auto& raw = record.hits[size_t(i)];
        // The hook's own frames are of no use to the reader. The minimum covers short stacks: 10
        // frames leave 8, while a single frame leaves an empty list instead of a start behind the
        // end.
        const auto* first = raw.frames.data() + juce::jmin(framesToSkip, raw.numFrames);
        r.firstHits.push_back({ raw.kind, raw.function, std::vector<const void*>(first, raw.frames.data() + raw.numFrames) });
    }

    return r;
}

void RealtimeGuard::reset() noexcept
{
    // The record is overwritten in place, so the thread's pointer to it stays valid and the guard
    // goes on watching from zero.
    record = Record {};
}

bool RealtimeGuard::isAvailable() noexcept
{
    return MIVO_REALTIME_HOOKS != 0;
}

RealtimeGuard::Pause::Pause() noexcept
{
    // Uses the same depth as the hooks, so everything hooked on this thread passes uncounted until
    // the matching decrement. Other threads are not affected, and the Pause must end on the thread
    // that made it.
    ++threadState.busy;
}

RealtimeGuard::Pause::~Pause()
{
    --threadState.busy;
}

// Atomic because a test sets it while other threads may be reading files; null means that reads go
// straight through.
std::atomic<PreadHook> preadHook { nullptr };

#if MIVO_REALTIME_HOOKS
// The function types carry glibc's nonnull attributes, which do not matter for a pointer.
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace
{
/** The next definition of a function after ours (glibc's), looked up once. */
template <typename Fn>
Fn nextFunction(std::atomic<Fn>& cache, const char* name) noexcept
{
    // A function-local static would be shorter, but its first use goes through
    // __cxa_guard_acquire, which is itself hooked here. Two threads that both find null look up
    // the same address and store the same value, so the race does no harm.
    auto fn = cache.load(std::memory_order_acquire);

    if (fn == nullptr)
    {
        // dlsym() may allocate or lock, and that must not be charged to the code under test.
        ++threadState.busy;
        fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
        --threadState.busy;

        // A hook that cannot reach the real function has no meaningful result to return, so the
        // program ends here.
        if (fn == nullptr)
            std::abort();

        cache.store(fn, std::memory_order_release);
    }

    return fn;
}

// The name serves twice: pasted into the cache variable and, as text, as the symbol to look up. A
// hook therefore needs a next_ variable of exactly its own name.
#define MIVO_NEXT(name) nextFunction(next_##name, #name)
#define MIVO_DECLARE_NEXT(name) std::atomic<decltype(&::name)> next_##name { nullptr }

MIVO_DECLARE_NEXT(pthread_mutex_lock);
MIVO_DECLARE_NEXT(pthread_mutex_timedlock);
MIVO_DECLARE_NEXT(pthread_rwlock_rdlock);
MIVO_DECLARE_NEXT(pthread_rwlock_wrlock);
MIVO_DECLARE_NEXT(pthread_rwlock_timedrdlock);
MIVO_DECLARE_NEXT(pthread_rwlock_timedwrlock);
MIVO_DECLARE_NEXT(pthread_cond_wait);
MIVO_DECLARE_NEXT(pthread_cond_timedwait);
MIVO_DECLARE_NEXT(pthread_cond_clockwait);
MIVO_DECLARE_NEXT(sem_wait);
MIVO_DECLARE_NEXT(sem_timedwait);
MIVO_DECLARE_NEXT(sem_clockwait);
// Declared by hand because cxxabi.h puts this function in a namespace, where the macro's ::name
// would not find it. The type has to match the hook further down.
std::atomic<int (*)(long long*)> next___cxa_guard_acquire { nullptr };
MIVO_DECLARE_NEXT(open);
MIVO_DECLARE_NEXT(open64);
MIVO_DECLARE_NEXT(openat);
MIVO_DECLARE_NEXT(openat64);
MIVO_DECLARE_NEXT(creat);
MIVO_DECLARE_NEXT(fopen);
MIVO_DECLARE_NEXT(fopen64);
MIVO_DECLARE_NEXT(freopen);
MIVO_DECLARE_NEXT(read);
MIVO_DECLARE_NEXT(write);
MIVO_DECLARE_NEXT(pread);
MIVO_DECLARE_NEXT(pwrite);
MIVO_DECLARE_NEXT(pread64);
MIVO_DECLARE_NEXT(pwrite64);
MIVO_DECLARE_NEXT(readv);
MIVO_DECLARE_NEXT(writev);
MIVO_DECLARE_NEXT(fsync);
MIVO_DECLARE_NEXT(fdatasync);
MIVO_DECLARE_NEXT(stat);
MIVO_DECLARE_NEXT(stat64);
MIVO_DECLARE_NEXT(lstat);
MIVO_DECLARE_NEXT(lstat64);
MIVO_DECLARE_NEXT(access);

inline void watch(RealtimeViolation kind, const char* function) noexcept
{
    if (isWatching())
        note(kind, function);
}

inline void watchFd(int fd, const char* function) noexcept
{
    // The order saves work: the extra fstat() system call is made only on a thread that is being
    // watched.
    if (isWatching() && isRegularFile(fd))
        note(RealtimeViolation::fileAccess, function);
}

bool needsMode(int flags) noexcept
{
    // O_TMPFILE consists of several bits and shares one with O_DIRECTORY, so the whole pattern is
    // compared: a test for nonzero would take a plain directory open for one with a mode and read
    // an argument that was not passed.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// Loads the unwinder before any guard needs it: its first use opens a library.
__attribute__((constructor)) void warmUpBacktrace()
{
    void* frames[2];
    backtrace(frames, 2);
}
} // namespace
#endif
} // namespace mivo::test

#if MIVO_REALTIME_HOOKS
using mivo::test::RealtimeViolation;
using mivo::test::watch;
using mivo::test::watchFd;

// Allocation ----------------------------------------------------------------------------------

extern "C"
{
// glibc's own entry points behind the public names. The allocation hooks call these directly
// instead of going through nextFunction(), because dlsym() may allocate and would land in the hook
// that is still looking for its target.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
void __libc_free(void*);

void* malloc(size_t n)
{
    watch(RealtimeViolation::allocation, "malloc");
    return __libc_malloc(n);
}

void* calloc(size_t n, size_t size)
{
    watch(RealtimeViolation::allocation, "calloc");
    return __libc_calloc(n, size);
}

void* realloc(void* p, size_t n)
{
    // Counted as one allocation whatever the call does, including a resize in place or a size of
    // 0, and with no deallocation for the old block.
    watch(RealtimeViolation::allocation, "realloc");
    return __libc_realloc(p, n);
}

void free(void* p)
{
    // Freeing null does nothing, so it is no violation; the same holds for the delete operators.
    if (p != nullptr)
        watch(RealtimeViolation::deallocation, "free");

    __libc_free(p);
}

void* memalign(size_t alignment, size_t n)
{
    watch(RealtimeViolation::allocation, "memalign");
    return __libc_memalign(alignment, n);
}

void* aligned_alloc(size_t alignment, size_t n)
{
    watch(RealtimeViolation::allocation, "aligned_alloc");
    return __libc_memalign(alignment, n);
}

int posix_memalign(void** result, size_t alignment, size_t n)
{
    watch(RealtimeViolation::allocation, "posix_memalign");

    // The alignment must be a power of two and at least the size of a pointer. For 24, 24 & 23 is
    // 16 and the call is refused; for 32, 32 & 31 is 0 and it goes on. Errors are returned as the
    // value, and *result is left untouched.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    auto* p = __libc_memalign(alignment, n);

    // A null result for a size of 0 is allowed and passes as success.
    if (p == nullptr && n != 0)
        return ENOMEM;

    *result = p;
    return 0;
}

void* valloc(size_t n)
{
    watch(RealtimeViolation::allocation, "valloc");
    return __libc_valloc(n);
}

void* pvalloc(size_t n)
{
    watch(RealtimeViolation::allocation, "pvalloc");
    return __libc_pvalloc(n);
}
}

namespace
{
void* newOrThrow(size_t n, const char* function)
{
    // The memory comes from __libc_malloc() and not from the malloc hook, so one new counts once
    // and under its own name.
    watch(RealtimeViolation::allocation, function);

    // operator new must return a non-null pointer even for 0 bytes, whereas malloc(0) may return
    // null; asking for 1 byte settles that.
    if (auto* p = __libc_malloc(n == 0 ? 1 : n))
        return p;

    throw std::bad_alloc();
}

void* alignedNewOrThrow(size_t n, std::align_val_t a, const char* function)
{
    watch(RealtimeViolation::allocation, function);
    // Smaller alignments are raised to the size of a pointer: with 8-byte pointers, 4 becomes 8
    // and 64 stays 64.
    const auto alignment = std::max(size_t(a), sizeof(void*));

    if (auto* p = __libc_memalign(alignment, n == 0 ? 1 : n))
        return p;

    throw std::bad_alloc();
}

// One function serves the plain, sized, aligned and nothrow forms of delete: blocks from
// __libc_malloc() and __libc_memalign() are both released by __libc_free(), which needs neither
// size nor alignment.
void deleteNonNull(void* p, const char* function) noexcept
{
    if (p != nullptr)
        watch(RealtimeViolation::deallocation, function);

    __libc_free(p);
}
} // namespace

// The operators are replaced as a set. Were one form left to the standard library, its calls would
// be counted under malloc or free instead of the operator's name.
void* operator new(size_t n) { return newOrThrow(n, "operator new"); }
void* operator new[](size_t n) { return newOrThrow(n, "operator new[]"); }
void* operator new(size_t n, std::align_val_t a) { return alignedNewOrThrow(n, a, "operator new"); }
void* operator new[](size_t n, std::align_val_t a) { return alignedNewOrThrow(n, a, "operator new[]"); }

// The nothrow forms hand a failed allocation back as null, so they cannot go through the throwing
// helpers.
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    watch(RealtimeViolation::allocation, "operator new");
    return __libc_malloc(n == 0 ? 1 : n);
}

void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    watch(RealtimeViolation::allocation, "operator new[]");
    return __libc_malloc(n == 0 ? 1 : n);
}

void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    watch(RealtimeViolation::allocation, "operator new");
    return __libc_memalign(std::max(size_t(a), sizeof(void*)), n == 0 ? 1 : n);
}

void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    watch(RealtimeViolation::allocation, "operator new[]");
    return __libc_memalign(std::max(size_t(a), sizeof(void*)), n == 0 ? 1 : n);
}

// Sizes and alignments passed to the forms below are ignored; the text given is the name the
// report shows.
void operator delete(void* p) noexcept { deleteNonNull(p, "operator delete"); }
void operator delete[](void* p) noexcept { deleteNonNull(p, "operator delete[]"); }
void operator delete(void* p, size_t) noexcept { deleteNonNull(p, "operator delete"); }
void operator delete[](void* p, size_t) noexcept { deleteNonNull(p, "operator delete[]"); }
void operator delete(void* p, std::align_val_t) noexcept { deleteNonNull(p, "operator delete"); }
void operator delete[](void* p, std::align_val_t) noexcept { deleteNonNull(p, "operator delete[]"); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { deleteNonNull(p, "operator delete"); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { deleteNonNull(p, "operator delete[]"); }
void operator delete(void* p, const std::nothrow_t&) noexcept { deleteNonNull(p, "operator delete"); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { deleteNonNull(p, "operator delete[]"); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteNonNull(p, "operator delete"); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    deleteNonNull(p, "operator delete[]");
}

// Blocking locks and waits (try-locks never sleep and pass) ------------------------------------

using namespace mivo::test;

// A hook counts when the guard watches and forwards to glibc's function of the same name.
#define MIVO_HOOK(kind, ret, name, params, args)                                                                    \
    ret name params                                                                                                  \
    {                                                                                                                \
        watch(RealtimeViolation::kind, #name);                                                                       \
        return MIVO_NEXT(name) args;                                                                                 \
    }

// Reads and writes count on regular files only.
#define MIVO_FD_HOOK(ret, name, params, args)                                                                       \
    ret name params                                                                                                  \
    {                                                                                                                \
        watchFd(fd, #name);                                                                                          \
        return MIVO_NEXT(name) args;                                                                                 \
    }

// open and openat take a mode only when they may create a file.
#define MIVO_OPEN_HOOK(name, params, args)                                                                          \
    int name params                                                                                                  \
    {                                                                                                                \
        mode_t mode = 0;                                                                                             \
                                                                                                                     \
        if (needsMode(flags))                                                                                        \
        {                                                                                                            \
            va_list list;                                                                                            \
            va_start(list, flags);                                                                                   \
            mode = mode_t(va_arg(list, int));                                                                        \
            va_end(list);                                                                                            \
        }                                                                                                            \
                                                                                                                     \
        watch(RealtimeViolation::fileAccess, #name);                                                                 \
        return MIVO_NEXT(name) args;                                                                                 \
    }

// C linkage gives the hooks the plain symbol names that callers link against. The macros use the
// parameters fd and flags by name, so the lists below must keep those names.
extern "C"
{
// A lock counts on the call itself, even when it is free and the thread would not have slept:
// whether it blocks depends on timing, and a test should not.
MIVO_HOOK(blockingLock, int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
MIVO_HOOK(blockingLock, int, pthread_mutex_timedlock, (pthread_mutex_t * m, const struct timespec* t), (m, t))
MIVO_HOOK(blockingLock, int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
MIVO_HOOK(blockingLock, int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
MIVO_HOOK(blockingLock, int, pthread_rwlock_timedrdlock, (pthread_rwlock_t * l, const struct timespec* t), (l, t))
MIVO_HOOK(blockingLock, int, pthread_rwlock_timedwrlock, (pthread_rwlock_t * l, const struct timespec* t), (l, t))
MIVO_HOOK(blockingLock, int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
MIVO_HOOK(blockingLock, int, pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t),
          (c, m, t))
MIVO_HOOK(blockingLock, int, pthread_cond_clockwait,
          (pthread_cond_t * c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t), (c, m, clock, t))
MIVO_HOOK(blockingLock, int, sem_wait, (sem_t * s), (s))
MIVO_HOOK(blockingLock, int, sem_timedwait, (sem_t * s, const struct timespec* t), (s, t))
MIVO_HOOK(blockingLock, int, sem_clockwait, (sem_t * s, clockid_t clock, const struct timespec* t), (s, clock, t))

// Called only while a function's static is not set up yet: the first block that reaches it sets it
// up on the audio thread, on a page nothing touched before, and waits while another thread does.
int __cxa_guard_acquire(long long* g) noexcept
{
    // Recorded for the thread that will run the initialiser as well as for one that has to wait
    // for it.
    watch(RealtimeViolation::blockingLock, "__cxa_guard_acquire");
    return MIVO_NEXT(__cxa_guard_acquire)(g);
}

// Files ----------------------------------------------------------------------------------------

MIVO_OPEN_HOOK(open, (const char* path, int flags, ...), (path, flags, mode))
MIVO_OPEN_HOOK(open64, (const char* path, int flags, ...), (path, flags, mode))
MIVO_OPEN_HOOK(openat, (int dir, const char* path, int flags, ...), (dir, path, flags, mode))
MIVO_OPEN_HOOK(openat64, (int dir, const char* path, int flags, ...), (dir, path, flags, mode))
MIVO_HOOK(fileAccess, int, creat, (const char* path, mode_t mode), (path, mode))
MIVO_HOOK(fileAccess, FILE*, fopen, (const char* path, const char* mode), (path, mode))
MIVO_HOOK(fileAccess, FILE*, fopen64, (const char* path, const char* mode), (path, mode))
MIVO_HOOK(fileAccess, FILE*, freopen, (const char* path, const char* mode, FILE* f), (path, mode, f))
MIVO_HOOK(fileAccess, int, fsync, (int fd), (fd))
MIVO_HOOK(fileAccess, int, fdatasync, (int fd), (fd))
MIVO_HOOK(fileAccess, int, stat, (const char* path, struct stat* st), (path, st))
MIVO_HOOK(fileAccess, int, stat64, (const char* path, struct stat64* st), (path, st))
MIVO_HOOK(fileAccess, int, lstat, (const char* path, struct stat* st), (path, st))
MIVO_HOOK(fileAccess, int, lstat64, (const char* path, struct stat64* st), (path, st))
MIVO_HOOK(fileAccess, int, access, (const char* path, int mode), (path, mode))

MIVO_FD_HOOK(ssize_t, read, (int fd, void* buffer, size_t n), (fd, buffer, n))
MIVO_FD_HOOK(ssize_t, write, (int fd, const void* buffer, size_t n), (fd, buffer, n))
MIVO_FD_HOOK(ssize_t, pwrite, (int fd, const void* buffer, size_t n, off_t offset), (fd, buffer, n, offset))

// Positional reads also pass the test's read hook, which may hold them up as a slow disk does.
ssize_t pread(int fd, void* buffer, size_t n, off_t offset)
{
    // Runs ahead of the read hook, so the access is on record before any delay begins.
    watchFd(fd, "pread");

    // Loaded once into a local, so a test that clears the hook in between cannot turn the call
    // into one through null. It runs on threads without a guard too, and what it allocates or
    // locks on a guarded thread is counted, since busy is not raised.
    if (auto* hook = ::mivo::test::preadHook.load())
        hook(fd);

    return MIVO_NEXT(pread)(fd, buffer, n, offset);
}

ssize_t pread64(int fd, void* buffer, size_t n, off64_t offset)
{
    watchFd(fd, "pread64");

    // Code built for 64-bit offsets calls this name instead of pread, so both need the hook or
    // such reads would not be held up.
    if (auto* hook = ::mivo::test::preadHook.load())
        hook(fd);

    return MIVO_NEXT(pread64)(fd, buffer, n, offset);
}

// The vector forms below are recorded once per call, however many buffers they carry.
MIVO_FD_HOOK(ssize_t, pwrite64, (int fd, const void* buffer, size_t n, off64_t offset), (fd, buffer, n, offset))
MIVO_FD_HOOK(ssize_t, readv, (int fd, const struct iovec* v, int n), (fd, v, n))
MIVO_FD_HOOK(ssize_t, writev, (int fd, const struct iovec* v, int n), (fd, v, n))
}
#endif
