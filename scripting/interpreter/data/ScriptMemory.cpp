#include "scripting/interpreter/data/ScriptMemory.h"

#include "scripting/interpreter/ExecutionGuard.h"

#include <algorithm>
#include <cstdlib>

namespace mivo
{
namespace
{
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

/** What an array of that many elements takes with juce::Array's room to grow. */
size_t bytesOfArray(int numElements)
{
    const auto n = static_cast<size_t>(numElements);
    return (n + n / 2 + 8) * sizeof(juce::var);
}
} // namespace

ScriptMemory::~ScriptMemory()
{
    std::vector<juce::var> released;

    for (auto& entry : largeArrays)
        released.push_back(std::move(entry.first));

    largeArrays.clear();
    dropReleased(released);
}

bool ScriptMemory::checkLargeArray(const juce::var& arrayValue, int newSize)
{
    const auto numBytes = bytesOfArray(newSize);

    if (auto* memory = memoryOfCurrentRun)
        return memory->noteLargeArray(arrayValue, numBytes);

    return systemGivesBlock(numBytes);
}

bool ScriptMemory::systemKeepsReserve()
{
    return systemGivesBlock(smallGrowthReserveBytes);
}

bool ScriptMemory::mayKeepNewArray(const juce::var& arrayValue, size_t numBytes)
{
    if (numBytes < static_cast<size_t>(largeArrayElements) * sizeof(juce::var))
        return maySpendSmall(numBytes);

    if (auto* memory = memoryOfCurrentRun)
        return memory->noteLargeArray(arrayValue, numBytes);

    return true;
}

bool ScriptMemory::mayAllocate(size_t numBytes)
{
    if (numBytes < static_cast<size_t>(largeArrayElements) * sizeof(juce::var))
        return maySpendSmall(numBytes);

    if (auto* memory = memoryOfCurrentRun; memory != nullptr && !memory->fitsBesideLargeArrays(numBytes))
        return false;

    return systemGivesBlock(numBytes);
}

bool ScriptMemory::noteLargeArray(const juce::var& arrayValue, size_t numBytes)
{
    // Known by its elements' list; let go when only this list holds it.
    auto* object = arrayValue.getArray();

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

        if (largeArrayBytes - before + numBytes > limit)
        {
            takeReleased(released);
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

void ScriptMemory::takeReleased(std::vector<juce::var>& released)
{
    for (auto it = largeArrays.begin(); it != largeArrays.end();)
    {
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
            const juce::ScopedTryLock sl(used.lock);

            if (sl.isLocked())
                used.takeReleased(released);
        }

        dropReleased(released);
    }
}
} // namespace mivo
