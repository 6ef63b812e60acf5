#pragma once

#include "scripting/interpreter/RootObject.h"

#include <utility>

namespace mivo
{
/** Keeps a script from taking its thread down: counts nested script calls and parser
    descents on the calling thread and watches the remaining native stack, raising
    "Maximum call depth exceeded" (calls) or "Script nested too deeply" (parsing) instead
    of overflowing. Also carries the optional execution deadline of the current run.

    One guard object lives on the stack for the duration of a call or descent.
*/
class ExecutionGuard
{
public:
    using SourceLocation = MivoJavascriptEngine::RootObject::SourceLocation;

    /** The most script calls that may be nested on one thread. */
    static constexpr int maxCallDepth = 1000;

    /** The most parser descents (brackets, blocks, unary chains) nested in one text. */
    static constexpr int maxParseDepth = 1000;

    /** The tallest expression tree the parser builds (long operator chains count too). */
    static constexpr int maxExpressionHeight = 400;

    enum class Kind
    {
        call,
        parse
    };

    ExecutionGuard(Kind kind, const SourceLocation& location);
    ~ExecutionGuard();

    /** What the parse guard counts and checks on this thread, for a parser that keeps it for all
        its descents: found once per parser rather than once per descent. */
    struct ParseState
    {
        int& depth;
        const char*& stackLimit;
        bool& stackLimitKnown;
    };

    static ParseState getParseStateForThisThread() noexcept;

    /** The lowest address the calling thread's stack can grow to (here: an address on it), or
        nullptr when it cannot be told; the same as queryLowestStackAddress(), found cheaply on the
        main thread. */
    static const char* findLowestStackAddress(const char* here);

    /** The same through the library's attribute query, for any thread. */
    static const char* queryLowestStackAddress();

    /** Learns the calling thread's stack limit into its state (done once per thread). */
    static void findStackLimitForThisThread(const char* here);

    /** A parse guard on a state found before: counts and raises exactly as
        ExecutionGuard(Kind::parse, location) does. */
    class ParseDescent
    {
    public:
        ParseDescent(const ParseState& state, const SourceLocation& location) : depth(state.depth)
        {
            char probe = 0;

            if (depth >= maxParseDepth || isNearlyFull(state, &probe))
                location.throwError("Script nested too deeply");

            ++depth;
        }

        ~ParseDescent() { --depth; }

    private:
        static bool isNearlyFull(const ParseState& state, const char* here)
        {
            if (!state.stackLimitKnown)
                findStackLimitForThisThread(here);

            return state.stackLimit != nullptr && here < state.stackLimit;
        }

        int& depth;

        JUCE_DECLARE_NON_COPYABLE(ParseDescent)
    };

    /** Raises when the run's deadline has passed. Cheap: reads the clock every 256th time. */
    static void checkTimeout(const SourceLocation& location);

    /** Moves the current run's deadline (if there is one) later by that many milliseconds: work
        that a native call does on the run's behalf, such as an import, does not count against it. */
    static void extendDeadline(int milliseconds);

    /** Moves this thread's deadline, if it has one, to at least milliseconds from now (a long
        loop that polls for an abort keeps running). */
    static void extendDeadlineFromNow(int milliseconds) noexcept;

    /** Sets a deadline for the runs on this thread for the lifetime of the object (0: none);
        nested scopes keep the earlier deadline. */
    struct ScopedDeadline
    {
        explicit ScopedDeadline(double seconds);
        ~ScopedDeadline();

    private:
        juce::uint32 previous;
        bool wasSet;
    };

    /** Drops a value without recursing into it: arrays and objects only this value holds are
        emptied into a work list first, so a script's million-deep chain of them cannot overflow
        the stack when it goes. */
    static void releaseIteratively(juce::var value);

    /** The reference-counted holder of an array value, which juce::var does not tell; null for
        other values, or when this JUCE keeps arrays in another layout. */
    static const juce::ReferenceCountedObject* findArrayHolder(const juce::var& value) noexcept;

    /** Stores a new value in slot; an array or object it held is released iteratively. */
    static void replaceValue(juce::var& slot, const juce::var& newValue)
    {
        if (slot.isObject())
            releaseIteratively(std::exchange(slot, newValue));
        else if (&slot != &newValue)
            slot = newValue;
    }

private:
    Kind kind;

    JUCE_DECLARE_NON_COPYABLE(ExecutionGuard)
};
} // namespace mivo
