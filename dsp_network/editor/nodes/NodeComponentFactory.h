#pragma once

#include "toolkit/graphics/PathFactory.h"

namespace scriptnode
{
/** The icons of node boxes: header buttons, container shapes and the container toolbar. Ids are
    read as link names; any id starting with "fix" gets the fixed-block shape and any id holding
    "frame" the frame shape (both when it does both); other unknown ids give an empty path. */
class NodeComponentFactory : public mivo::PathFactory
{
public:
    juce::String getId() const override { return "Scriptnode"; }
    juce::Path createPath (const juce::String& id) const override;
    /** The icons offered to the documentation, in their listed order. */
    juce::StringArray getIdList() const override;
    /** The further icons of the container and clone toolbars, not listed. */
    static juce::StringArray getToolIds();

private:
    static void createFixedPath (const juce::String& id, juce::Path& p);
};
} // namespace scriptnode
