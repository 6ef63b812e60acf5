#pragma once

#include <juce_core/juce_core.h>

namespace mcl
{
/** A list of breakpoints (row, enabled state, condition) with listeners told after every change. */
class BreakpointManager
{
public:
    struct Breakpoint
    {
        int row = 0;
        bool enabled = true;
        juce::String condition;

        bool operator==(const Breakpoint& other) const
        {
            return row == other.row && enabled == other.enabled && condition == other.condition;
        }
    };

    /** Told on the message thread after each change of the list. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void breakpointsChanged(BreakpointManager& manager) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    virtual ~BreakpointManager() = default;

    /** Adds a breakpoint, replacing one on the same row. */
    void setBreakpoint(Breakpoint b);
    /** Removes the breakpoint of a row; false when there is none. */
    bool removeBreakpoint(int row);
    /** The breakpoint of a row, or nullptr. */
    const Breakpoint* getBreakpoint(int row) const;
    const juce::Array<Breakpoint>& getBreakpoints() const { return breakpoints; }
    void clear();

    void addListener(Listener* l) { listeners.addIfNotAlreadyThere(l); }
    void removeListener(Listener* l) { listeners.removeAllInstancesOf(l); }

private:
    void sendChangeMessage();

    juce::Array<Breakpoint> breakpoints;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE(BreakpointManager)
};
} // namespace mcl
