#pragma once

#include <atomic>

namespace mivo::test
{
/** Called with the file descriptor before every pread of the test program, on the reading thread, where the
    real-time guard's hooks are built in (RealtimeGuard::isAvailable()): a test sets it to hold reads up as a
    slow disk does. */
using PreadHook = void (*) (int fd);
extern std::atomic<PreadHook> preadHook;
} // namespace mivo::test
