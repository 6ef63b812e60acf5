#pragma once

#include "toolkit/notifications/LambdaBroadcaster.h"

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
