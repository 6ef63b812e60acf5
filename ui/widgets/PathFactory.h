#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** A set of named icon paths: toolbars and debug views ask it for the icon of an id. */
class PathFactory
{
public:
    virtual juce::String getId() const { return {}; }
    virtual ~PathFactory() = default;

    /** The icon of an id; an empty path for an id the factory does not know. */
    virtual juce::Path createPath(const juce::String& id) const = 0;

    /** The ids the factory offers. */
    virtual juce::StringArray getIdList() const { return ids; }

    virtual juce::StringArray getModifiableIdList() const { return {}; }

protected:
    juce::StringArray ids;
};
} // namespace mivo
