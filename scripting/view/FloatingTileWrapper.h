#pragma once

#include "scripting/view/ScriptCreatedComponentWrapper.h"

namespace mivo
{
class FloatingTile;
}

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a script floating tile: an engine tile built from the component's content
    data ({"Type": ContentType, ...Data}), styled by the scripted look-and-feel down to its
    innermost tiles. */
class FloatingTileWrapper : public ScriptCreatedComponentWrapper
{
public:
    FloatingTileWrapper(ScriptContentComponent& content, int index);
    ~FloatingTileWrapper() override;

    void updateComponent(int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override {}
    void updateValue(const juce::var& newValue) override;

    /** The component's local look-and-feel, else the global scripted one, installed on the tile
        and every descendant; anything else leaves the tile's look-and-feel alone. */
    void applyScriptedLookAndFeel();

    FloatingTile* getTile() const;

    /** How often the tile's content was built (the first build counted). */
    int getNumContentBuilds() const noexcept { return numContentBuilds; }

private:
    void rebuildContent();

    std::unique_ptr<juce::LookAndFeel> scriptedLookAndFeel;
    int numContentBuilds = 0;
};
} // namespace mivo::ScriptCreatedComponentWrappers
