#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <utility>
#include <vector>

namespace mivo
{
/** The memory one engine's scripts may hold in large arrays, and the checks made before script
    values grow large. juce::Array gives no sign when its growth fails (the next write goes
    through a null block), and a host has no memory to spare for a runaway script: so a large
    array is noted before it grows, and the growth is refused, as the script error "Out of
    memory", when the engine's large arrays would pass the bound or the system refuses the block.

    Large arrays are kept in a list with a reference of their own: one that only the list holds
    any more has been let go by the scripts, and is dropped when the list is next looked at (at
    the latest when the outermost run of the thread ends). Thread-safe; the runs of one thread
    reach the engine's object through ScopedUse.
*/
class ScriptMemory
{
public:
    /** Arrays of fewer elements (a megabyte of values) are small: their growth is only counted. */
    static constexpr int largeArrayElements = (1 << 20) / static_cast<int>(sizeof(juce::var));

    /** After this much small growth on a thread, the next goes on only while the system still
        gives a reserve block: juce::Array would write a small growth the system refused through
        a null block, as it does a large one. */
    static constexpr size_t smallGrowthBetweenChecks = size_t(1) << 20;

    static constexpr size_t defaultLimitBytes = size_t(1) << 30;

    /** The script error of a refused growth. */
    static constexpr const char* outOfMemoryMessage = "Out of memory";

    ScriptMemory() = default;
    ~ScriptMemory();

    /** The most bytes the engine's large arrays may hold together. */
    std::atomic<size_t> limitBytes { defaultLimitBytes };

    /** Whether the array in arrayValue may grow from oldSize to newSize elements. Answers at once
        for small arrays and within a power of two of a size already checked. */
    static bool mayGrowArray(const juce::var& arrayValue, int oldSize, int newSize)
    {
        if (newSize <= oldSize)
            return true;

        if (newSize < largeArrayElements)
            return maySpendSmall(static_cast<size_t>(newSize - oldSize) * sizeof(juce::var));

        // The same highest bit: this array was checked for this size class already.
        if (oldSize >= largeArrayElements && (oldSize ^ newSize) < (oldSize & newSize))
            return true;

        return checkLargeArray(arrayValue, newSize);
    }

    /** Whether small script data (a literal's array or object, a small growth) of that many bytes
        may be made: counted, and checked against the system's reserve now and then. */
    static bool maySpendSmall(size_t numBytes)
    {
        smallBytesSinceCheck += numBytes;

        if (smallBytesSinceCheck < smallGrowthBetweenChecks)
            return true;

        smallBytesSinceCheck = 0;
        return systemKeepsReserve();
    }

    /** Whether a new array taking numBytes with its elements (the pieces of a split) may be kept;
        notes it when that is large. */
    static bool mayKeepNewArray(const juce::var& arrayValue, size_t numBytes);

    /** Whether a passing block of that many bytes (a copy, the pieces of a split) may be made. */
    static bool mayAllocate(size_t numBytes);

    /** The bytes the live large arrays hold, after dropping those the scripts have let go. */
    size_t getLargeArrayBytes();

    /** Makes the engine's memory the one this thread's script runs are checked against. */
    struct ScopedUse
    {
        explicit ScopedUse(ScriptMemory& memory) noexcept;
        ~ScopedUse();

    private:
        ScriptMemory* previous;
        ScriptMemory& used;

        JUCE_DECLARE_NON_COPYABLE(ScopedUse)
    };

private:
    static bool checkLargeArray(const juce::var& arrayValue, int newSize);
    static bool systemKeepsReserve();

    static inline thread_local size_t smallBytesSinceCheck = 0;

    bool noteLargeArray(const juce::var& arrayValue, size_t numBytes);
    bool fitsBesideLargeArrays(size_t numBytes);

    /** Takes the arrays only the list holds out of it; the caller drops them unlocked. */
    void takeReleased(std::vector<juce::var>& released);

    static void dropReleased(std::vector<juce::var>& released);

    juce::CriticalSection lock;
    std::vector<std::pair<juce::var, size_t>> largeArrays;
    size_t largeArrayBytes = 0;
    std::atomic<bool> hasLargeArrays { false };

    JUCE_DECLARE_NON_COPYABLE(ScriptMemory)
};
} // namespace mivo
