#pragma once

#include "pools/PoolReference.h"
#include "pools/SharedFileReference.h"

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** One loaded resource of a typed pool: the reference it was loaded for (whose hash code
    identifies it), the data and the metadata object. */
template <typename T>
class PoolEntry : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PoolEntry>;

    explicit PoolEntry(const PoolReference& r) : reference(r) {}

    ~PoolEntry() override
    {
        // Weak handles must see the entry gone before its parts go.
        masterReference.clear();
    }

    PoolReference reference;
    T data{};
    juce::var additionalData;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(PoolEntry)
    JUCE_DECLARE_NON_COPYABLE(PoolEntry)
};
} // namespace mivo
