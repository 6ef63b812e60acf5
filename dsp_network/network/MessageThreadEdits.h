#pragma once

#include "toolkit/notifications/LambdaBroadcaster.h"

#include <memory>

namespace scriptnode
{
/** Runs a value-tree or undo edit now on the message thread (or where no message thread exists,
    as in tools), else posts it there: trees and undo histories are not thread-safe. */
template <typename T, typename F>
void editOnMessageThread (T* object, F&& f)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        if (object != nullptr)
            f (*object);

        return;
    }

    mivo::SafeAsyncCall::call (object, std::forward<F> (f));
}
} // namespace scriptnode

namespace scriptnode
{
/** True where trees and undo histories the message thread shows may be edited now: on the
    message thread, on a thread holding the message manager lock, or where no message thread
    exists (tools, fuzzers). */
inline bool mayEditSharedTrees()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->currentThreadHasLockedMessageManager();
}

/** Holds the message thread at a safe point for a scope of tree edits from another thread.

    Building a network writes defaults, node defaults and unique ids into a tree that the message
    thread may show or edit, so a build on a loading or scripting thread runs under this hold. On
    the message thread (or without one) it does nothing. The wait ends early only when the calling
    juce::Thread is asked to exit; the build then goes on without the hold.
*/
class ScopedMessageThreadHold
{
public:
    ScopedMessageThreadHold()
    {
        if (! mayEditSharedTrees())
            lock = std::make_unique<juce::MessageManagerLock> (juce::Thread::getCurrentThread());
    }

    /** True when this scope took the lock (false on the message thread). */
    bool isHolding() const noexcept { return lock != nullptr && lock->lockWasGained(); }

private:
    std::unique_ptr<juce::MessageManagerLock> lock;
};
} // namespace scriptnode
