#pragma once

#include "toolkit/graphics/PathFactory.h"

namespace mivo
{
/** The icons of the expansion edit bar. */
class ExpansionPathFactory : public PathFactory
{
public:
    juce::String getId() const override { return "Expansion Pack"; }
    juce::Path createPath(const juce::String& id) const override;
    juce::StringArray getIdList() const override { return { "filebased", "new", "open", "rebuild", "undo", "redo" }; }
};
} // namespace mivo
