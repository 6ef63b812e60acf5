/*
 * Decides, before script data grows, whether the growth may go on. Requests are sorted by block
 * size: small ones add to a per-thread count, middle ones are also tried with malloc, and large
 * ones must fit the engine's byte limit during a run. The static checks find the engine through a
 * thread-local pointer that ScopedUse sets. Large arrays sit in a list guarded by lock, with a
 * byte total that must match its entries; values leaving the list are collected under the lock and
 * released after it.
 */
#include "scripting/interpreter/data/ScriptMemory.h"

#include "scripting/interpreter/ExecutionGuard.h"

#include <algorithm>
#include <cstdlib>

namespace mivo
{
namespace
{
// Null while no ScopedUse lives on this thread; no engine limit applies then.
thread_local ScriptMemory* memoryOfCurrentRun = nullptr;

/** Whether the system gives a block of that size now: juce::Array would not say. */
bool systemGivesBlock(size_t numBytes)
{
    if (auto* block = std::malloc(numBytes))
    {
        std::free(block);
        return true;
    }

    return false;
}

/** What must still be there for small growth to go on: far more than grows between two checks. */
constexpr size_t smallGrowthReserveBytes = size_t(32) << 20;
} // namespace

ScriptMemory::~ScriptMemory()
{
    std::vector<juce::var> released;

    for (auto& entry : largeArrays)
        released.push_back(std::move(entry.first));

    largeArrays.clear();
    dropReleased(released);
}

bool ScriptMemory::mayMoveArray(const juce::var& arrayValue, int room, juce::int64 newSize)
{
    const auto blockBytes = arrayBlockBytes(newSize, sizeof(juce::var));

    if (blockBytes == 0)
        return false;

    // Only the difference is new data: growing from room for 152 elements to 153 needs a block of
    // 153 + 76 + 8, rounded down to 232, so 80 elements are counted.
    if (newSize < largeArrayElements)
        return mayTakeBlock(blockBytes, blockBytes - static_cast<size_t>(room) * sizeof(juce::var));

    if (auto* memory = memoryOfCurrentRun)
        return memory->noteLargeArray(arrayValue, blockBytes);

    return systemGivesBlock(blockBytes);
}

bool ScriptMemory::mayAddProperty(juce::DynamicObject& object)
{
    auto& properties = object.getProperties();

    if (auto* entries = ContainerLayout::getEntries(properties))
        return mayGrow(*entries, entries->size() + 1);

    // Its entries out of reach, the set is taken to grow with this property.
    constexpr auto entryBytes = sizeof(juce::NamedValueSet::NamedValue);
    // The whole new block decides how the request is checked, but only one entry counts as growth,
    // or each added property would be charged for the entire set again.
    const auto blockBytes = arrayBlockBytes(properties.size() + 1, entryBytes);
    return blockBytes != 0 && mayTakeBlock(blockBytes, entryBytes);
}

bool ScriptMemory::mayTakeBlock(size_t blockBytes, size_t grownBytes)
{
    if (blockBytes < askedBlockBytes)
        return maySpendSmall(grownBytes);

    if (blockBytes < largeBlockBytes)
        return maySpendSmall(grownBytes) && systemGivesBlock(blockBytes);

    // Only tests the limit: the block is not noted, so it adds nothing to largeArrayBytes.
    if (auto* memory = memoryOfCurrentRun; memory != nullptr && !memory->fitsBesideLargeArrays(blockBytes))
        return false;

    return systemGivesBlock(blockBytes);
}

bool ScriptMemory::systemKeepsReserve()
{
    return systemGivesBlock(smallGrowthReserveBytes);
}

bool ScriptMemory::mayKeepNewArray(const juce::var& arrayValue, size_t numBytes)
{
    if (numBytes < largeBlockBytes)
        return maySpendSmall(numBytes);

    if (auto* memory = memoryOfCurrentRun)
        return memory->noteLargeArray(arrayValue, numBytes);

    return true;
}

bool ScriptMemory::noteLargeArray(const juce::var& arrayValue, size_t numBytes)
{
    // Known by its elements' list; let go when only this list holds it.
    auto* object = arrayValue.getArray();

    // Without a holder there is no reference count to show when the scripts let go, so such a
    // value is not listed and only malloc decides.
    if (object == nullptr || ExecutionGuard::findArrayHolder(arrayValue) == nullptr)
        return systemGivesBlock(numBytes);

    std::vector<juce::var> released;
    bool granted = false;

    {
        const juce::ScopedLock sl(lock);

        auto entry = std::find_if(largeArrays.begin(), largeArrays.end(),
                                  [object](const auto& e) { return e.first.getArray() == object; });
        const size_t before = entry != largeArrays.end() ? entry->second : 0;
        const auto limit = limitBytes.load(std::memory_order_relaxed);

        // A listed array is charged its new size instead of its old one: with 600 MB in total,
        // growing it from 200 to 300 MB is tested as 700 MB. Released arrays are swept out only
        // when that passes the limit.
        if (largeArrayBytes - before + numBytes > limit)
        {
            takeReleased(released);
            // Erasing from the vector invalidates entry, so it is looked up again.
            entry = std::find_if(largeArrays.begin(), largeArrays.end(),
                                 [object](const auto& e) { return e.first.getArray() == object; });
        }

        const size_t held = entry != largeArrays.end() ? entry->second : 0;

        if (largeArrayBytes - held + numBytes <= limit && systemGivesBlock(numBytes))
        {
            if (entry != largeArrays.end())
            {
                entry->second = numBytes;
            }
            else
            {
                largeArrays.reserve(largeArrays.size() + 1);
                largeArrays.emplace_back(arrayValue, numBytes);
            }

            largeArrayBytes = largeArrayBytes - held + numBytes;
            hasLargeArrays.store(true, std::memory_order_relaxed);
            granted = true;
        }
    }

    dropReleased(released);
    return granted;
}

bool ScriptMemory::fitsBesideLargeArrays(size_t numBytes)
{
    std::vector<juce::var> released;
    bool fits = false;

    {
        const juce::ScopedLock sl(lock);
        const auto limit = limitBytes.load(std::memory_order_relaxed);

        if (largeArrayBytes + numBytes > limit)
            takeReleased(released);

        fits = largeArrayBytes + numBytes <= limit;
    }

    dropReleased(released);
    return fits;
}

size_t ScriptMemory::getLargeArrayBytes()
{
    std::vector<juce::var> released;
    size_t result = 0;

    {
        const juce::ScopedLock sl(lock);
        takeReleased(released);
        result = largeArrayBytes;
    }

    dropReleased(released);
    return result;
}

// The caller must hold lock. A large array nested in a released one still has a second reference
// here, so it goes in a later sweep, once dropReleased has let go of the outer one.
void ScriptMemory::takeReleased(std::vector<juce::var>& released)
{
    for (auto it = largeArrays.begin(); it != largeArrays.end();)
    {
        // The holder needs no null check because noteLargeArray lists no array without one; a
        // count of 1 is the list's own reference.
        if (ExecutionGuard::findArrayHolder(it->first)->getReferenceCount() <= 1)
        {
            largeArrayBytes -= it->second;
            released.push_back(std::move(it->first));
            it = largeArrays.erase(it);
        }
        else
        {
            ++it;
        }
    }

    hasLargeArrays.store(!largeArrays.empty(), std::memory_order_relaxed);
}

void ScriptMemory::dropReleased(std::vector<juce::var>& released)
{
    for (auto& v : released)
        ExecutionGuard::releaseIteratively(std::move(v));

    released.clear();
}

ScriptMemory::ScopedUse::ScopedUse(ScriptMemory& memory) noexcept : previous(memoryOfCurrentRun), used(memory)
{
    memoryOfCurrentRun = &memory;
}

ScriptMemory::ScopedUse::~ScopedUse()
{
    memoryOfCurrentRun = previous;

    // The outermost run lets go of the large arrays its scripts dropped; never waiting for the
    // lock, as this may be the audio thread.
    if (previous == nullptr && used.hasLargeArrays.load(std::memory_order_relaxed))
    {
        std::vector<juce::var> released;

        {
            // When another thread has the lock, this sweep is skipped and the released arrays wait
            // for a later one.
            const juce::ScopedTryLock sl(used.lock);

            if (sl.isLocked())
                used.takeReleased(released);
        }

        dropReleased(released);
    }
}
} // namespace mivo
