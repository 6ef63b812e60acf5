#pragma once

// The system's many-producer queue and its semaphore. The queue orders its blocks with memory
// fences, which the thread sanitizer does not follow (GCC warns of each); its items are handed
// over through atomics the sanitizer does see, and its few false reports are kept off by the
// queue's own no-sanitize attributes.
#if defined(__SANITIZE_THREAD__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtsan"
#endif
#include <concurrentqueue/concurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>
#if defined(__SANITIZE_THREAD__)
#pragma GCC diagnostic pop
#endif
