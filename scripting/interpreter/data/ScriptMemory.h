#pragma once

#include "scripting/interpreter/data/ContainerLayout.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <limits>
#include <utility>
#include <vector>

namespace mivo
{
/** The memory one engine's scripts may hold in large arrays, and the checks made before script
    data grows. juce::Array gives no sign when its growth fails: it moves the elements into a new
    block beside the old one and writes them through a null block when the system refused it. So
    every growth of script data is checked before it takes its block, and refused, as the script
    error "Out of memory", when the engine's large arrays would pass the bound or the system
    refuses: a block of askedBlockBytes or more is asked for itself; smaller ones, texts among
    them, are counted, and after every smallGrowthBetweenChecks of them the system must still
    give a reserve far larger, which also covers what JUCE grows unseen (its pooled names).

    Large arrays are kept in a list with a reference of their own: one that only the list holds
    any more has been let go by the scripts, and is dropped when the list is next looked at (at
    the latest when the outermost run of the thread ends). Thread-safe; the runs of one thread
    reach the engine's object through ScopedUse.
*/
class ScriptMemory
{
public:
    /** Arrays of fewer elements (a megabyte of values) are small: their growth does not count
        against the engine's bound. */
    static constexpr int largeArrayElements = (1 << 20) / static_cast<int>(sizeof(juce::var));

    /** After this much small growth on a thread, the next goes on only while the system still
        gives a reserve block. */
    static constexpr size_t smallGrowthBetweenChecks = size_t(1) << 20;

    /** Blocks from this size on are asked of the system each time; the smaller ones, far smaller
        than the reserve, are counted as small growth. */
    static constexpr size_t askedBlockBytes = size_t(64) << 10;

    static constexpr size_t defaultLimitBytes = size_t(1) << 30;

    /** The script error of a refused growth. */
    static constexpr const char* outOfMemoryMessage = "Out of memory";

    ScriptMemory() = default;
    ~ScriptMemory();

    /** The most bytes the engine's large arrays may hold together. */
    std::atomic<size_t> limitBytes { defaultLimitBytes };

    /** The bytes of the block juce::Array moves its elements into when it must hold numElements
        of elementBytes each (its own growth rule); 0 when JUCE could not count that many. */
    static constexpr size_t arrayBlockBytes(juce::int64 numElements, size_t elementBytes) noexcept
    {
        const auto n = (numElements + numElements / 2 + 8) & ~juce::int64(7);
        return numElements < 0 || n > std::numeric_limits<int>::max() ? 0 : static_cast<size_t>(n) * elementBytes;
    }

    /** Whether the script array in arrayValue may grow to newSize elements. Answers at once while
        they fit the block it has; otherwise the system gives the new block, and a large array
        counts with the engine's large arrays. */
    static bool mayGrowArray(const juce::var& arrayValue, juce::int64 newSize)
    {
        auto* array = arrayValue.getArray();

        if (array == nullptr)
            return true;

        const auto room = roomOf(*array);
        return newSize <= room || mayMoveArray(arrayValue, room, newSize);
    }

    /** The same for a juce::Array a builtin fills (the texts of a join, a callback's results). */
    template <typename ElementType>
    static bool mayGrow(const juce::Array<ElementType>& array, juce::int64 newSize)
    {
        const auto room = roomOf(array);

        if (newSize <= room)
            return true;

        const auto blockBytes = arrayBlockBytes(newSize, sizeof(ElementType));
        return blockBytes != 0 && mayTakeBlock(blockBytes, blockBytes - static_cast<size_t>(room) * sizeof(ElementType));
    }

    /** Whether a removal may leave the array with newSize elements: left less than half full,
        juce::Array moves them into a smaller block, as unchecked as a larger one. */
    template <typename ElementType>
    static bool mayShrink(const juce::Array<ElementType>& array, int newSize)
    {
        if (ContainerLayout::getRoom(array) <= juce::jmax(0, newSize * 2))
            return true;

        const auto keptElements = juce::jmax(newSize, 64 / static_cast<int>(sizeof(ElementType)));
        return mayAllocate(static_cast<size_t>(keptElements) * sizeof(ElementType));
    }

    /** Whether the object may take one more property: its names and values are a juce::Array too. */
    static bool mayAddProperty(juce::DynamicObject& object);

    /** Whether small script data (a literal's array or object) of that many bytes may be made:
        counted, and checked against the system's reserve now and then. */
    static bool maySpendSmall(size_t numBytes)
    {
        smallBytesSinceCheck += numBytes;

        if (smallBytesSinceCheck < smallGrowthBetweenChecks)
            return true;

        smallBytesSinceCheck = 0;
        return systemKeepsReserve();
    }

    /** Whether a text of that many bytes may be made: juce::String throws when the system
        refuses it, so a small one is only counted, and a large one asked for. */
    static bool mayMakeText(size_t numBytes)
    {
        return numBytes < largeBlockBytes ? maySpendSmall(numBytes) : mayAllocate(numBytes);
    }

    /** Whether a new array taking numBytes with its elements (the pieces of a split) may be kept;
        notes it when that is large. */
    static bool mayKeepNewArray(const juce::var& arrayValue, size_t numBytes);

    /** Whether a block of that many bytes (a copy, the pieces of a split) may be made: the system
        gives it, and a large one fits beside the engine's large arrays. */
    static bool mayAllocate(size_t numBytes) { return mayTakeBlock(numBytes, numBytes); }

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
    static constexpr size_t largeBlockBytes = static_cast<size_t>(largeArrayElements) * sizeof(juce::var);

    /** The elements the array holds before it moves them; where that cannot be read, its size,
        so that every growth is taken to move them. */
    template <typename ElementType>
    static int roomOf(const juce::Array<ElementType>& array) noexcept
    {
        return juce::jmax(array.size(), ContainerLayout::getRoom(array));
    }

    /** The script array must move from room elements into a new block to hold newSize. */
    static bool mayMoveArray(const juce::var& arrayValue, int room, juce::int64 newSize);

    /** The system gives a block of blockBytes; grownBytes of it are new script data. */
    static bool mayTakeBlock(size_t blockBytes, size_t grownBytes);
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
