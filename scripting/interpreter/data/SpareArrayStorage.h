#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** The storage of the last large array a script let go on this thread, kept for the next large
    array a native function fills (a selection of a sampler's sounds, made again in every control
    callback). A block of that size comes from the allocator's slow path, which first sweeps up
    every small block freed since: a script that makes and drops one such array per call pays
    that sweep each time.

    One block per thread, bounded; nothing is locked or shared. Storage only: the elements are
    gone before it is kept.
*/
class SpareArrayStorage
{
public:
    /** Smaller arrays come from the allocator's caches of small blocks anyway. */
    static constexpr int minElements = 64;

    /** A quarter of a megabyte of values per thread at most. */
    static constexpr int maxElements = 16384;

    /** Takes over the storage of an emptied array that had numElements elements when its storage
        is of a size worth keeping and larger than the one kept; otherwise leaves it. */
    static void keep(juce::Array<juce::var>& emptied, int numElements) noexcept;

    /** Gives the empty array target the kept storage when it holds at least numElements;
        false, changing nothing, otherwise. */
    static bool take(juce::Array<juce::var>& target, int numElements) noexcept;
};
} // namespace mivo
