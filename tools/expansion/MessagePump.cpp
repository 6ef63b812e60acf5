/*
 * Runs the JUCE message loop step by step on the calling thread, testing a predicate between steps
 * until it holds or a deadline passes.
 */
#include "MessagePump.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace juce
{
// JUCE's Linux message loop step, outside its public header.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace mivo::expansion
{
bool pumpMessagesUntil(const std::function<bool()>& predicate, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    for (;;)
    {
        if (predicate())
            return true;

        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return predicate();

        // The 1 ms sleep happens only when no message was waiting, so a backlog drains without
        // pauses.
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
} // namespace mivo::expansion
