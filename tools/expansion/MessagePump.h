#pragma once

#include <functional>

namespace mivo::expansion
{
/** Delivers the message thread's messages (this thread must be it) until the predicate holds or
    the time is up, as a host's message loop would while it waits for the plug-in; the
    predicate's last answer. */
bool pumpMessagesUntil(const std::function<bool()>& predicate, int timeoutMilliseconds);
} // namespace mivo::expansion
