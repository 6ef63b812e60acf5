/*
 * Keeps breakpoints sorted by row, one per row at most, and tells listeners after each real
 * change. Calls that change nothing, such as setting an equal breakpoint or clearing an empty
 * list, send no message.
 */
#include "code_editor/document/BreakpointManager.h"

namespace mcl
{
void BreakpointManager::setBreakpoint(Breakpoint b)
{
    for (auto& existing : breakpoints)
    {
        if (existing.row == b.row)
        {
            if (existing == b)
                return;
            existing = b;
            sendChangeMessage();
            return;
        }
    }
    breakpoints.add(b);
    std::sort(breakpoints.begin(), breakpoints.end(), [](const Breakpoint& a, const Breakpoint& c) { return a.row < c.row; });
    sendChangeMessage();
}

bool BreakpointManager::removeBreakpoint(int row)
{
    for (int i = 0; i < breakpoints.size(); ++i)
    {
        if (breakpoints.getReference(i).row == row)
        {
            breakpoints.remove(i);
            sendChangeMessage();
            return true;
        }
    }
    return false;
}

// The pointer refers into the array, so use it only until the next change of the list.
const BreakpointManager::Breakpoint* BreakpointManager::getBreakpoint(int row) const
{
    for (auto& b : breakpoints)
        if (b.row == row)
            return &b;
    return nullptr;
}

void BreakpointManager::clear()
{
    if (breakpoints.isEmpty())
        return;
    breakpoints.clear();
    sendChangeMessage();
}

void BreakpointManager::sendChangeMessage()
{
    // A listener may remove itself while being told: iterate over a copy.
    const auto copy = listeners;
    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->breakpointsChanged(*this);
}
} // namespace mcl
