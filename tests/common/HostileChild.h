#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace mivo::test
{
/** Limits the process it is called in (a death-test child running a hostile case): the address
    space to what it uses now plus extraBytes, and the wall time to a few seconds, so a case that
    would take the machine's memory or never end fails in the child instead. The sanitizer builds
    reserve terabytes of shadow memory up front: there only the time is limited. */
inline void limitHostileChild(size_t extraBytes, unsigned int seconds)
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const auto now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit { now + extraBytes, now + extraBytes };
    ::setrlimit(RLIMIT_AS, &limit);
#else
    (void) extraBytes;
#endif
    ::alarm(seconds);
}
} // namespace mivo::test
