#pragma once

#include "toolkit/graphics/PathFactory.h"

namespace mivo
{
/** The processor icons that modules show in their chain bars, one per processor role. */
class ChainBarPathFactory : public PathFactory
{
public:
    juce::String getId() const override { return "Processor Icons"; }

    /** The id is read as a link anchor (so "Group Fade" finds "group-fade"); every call
        registers all ids of the set, in their fixed order. */
    juce::Path createPath(const juce::String& id) const override;

    /** The thirteen ids in their fixed order. */
    juce::StringArray getIdList() const override;
};
} // namespace mivo
