#include "scripting/interpreter/data/SpareArrayStorage.h"

namespace mivo
{
namespace
{
struct Spare
{
    explicit Spare(bool& endedFlag) noexcept : ended(endedFlag) {}
    ~Spare() { ended = true; }

    bool& ended;
    juce::Array<juce::var> array;

    // The storage holds at least this many elements (the size the array had when kept).
    int capacity = 0;
};

/** This thread's spare; null while the thread ends (values may be dropped after it is gone). */
Spare* forThisThread() noexcept
{
    // Trivially destructible, so still readable while the thread's other objects go.
    thread_local bool ended = false;

    if (ended)
        return nullptr;

    thread_local Spare spare(ended);
    return &spare;
}
} // namespace

void SpareArrayStorage::keep(juce::Array<juce::var>& emptied, int numElements) noexcept
{
    if (numElements < minElements || numElements > maxElements || !emptied.isEmpty())
        return;

    auto* spare = forThisThread();

    if (spare == nullptr || numElements <= spare->capacity)
        return;

    // The storage given back in exchange goes with the array that is let go.
    spare->array.swapWith(emptied);
    spare->capacity = numElements;
}

bool SpareArrayStorage::take(juce::Array<juce::var>& target, int numElements) noexcept
{
    auto* spare = forThisThread();

    if (spare == nullptr || spare->capacity < numElements || spare->capacity < minElements || !target.isEmpty())
        return false;

    target.swapWith(spare->array);
    spare->capacity = 0;
    return true;
}
} // namespace mivo
