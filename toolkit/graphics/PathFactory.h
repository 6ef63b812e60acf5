#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** Maps icon ids to vector paths: every icon button and icon-drawing panel asks a factory by id,
    so an icon set can be swapped without touching the widgets. */
class PathFactory
{
public:
    /** The factory's name; empty unless a factory names itself. */
    virtual juce::String getId() const { return {}; }

    virtual ~PathFactory() = default;

    /** The icon of an id; an empty path for an id the factory does not know. */
    virtual juce::Path createPath(const juce::String& id) const = 0;

    /** The ids the factory offers; none unless a factory lists them. */
    virtual juce::StringArray getIdList() const { return {}; }

    /** Adds an id to the registered ids once. */
    void registerId(const juce::String& id) const { ids.addIfNotAlreadyThere(id); }

    /** Ids a factory has registered while building paths. */
    mutable juce::StringArray ids;
};
} // namespace mivo
