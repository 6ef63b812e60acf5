#pragma once

#include "scripting/components/ScriptPanel.h"
#include "scripting/graphics/DrawActions.h"

namespace mivo::test
{
/** A free-standing canvas as the replay target: no parent, no top level above it and no
    properties of its own, as a widget that is not on screen. */
struct CanvasTarget : public DrawActions::RenderTarget
{
    CanvasTarget(int w, int h) : bounds(0, 0, w, h) {}

    const void* getIdentity() const override { return this; }
    juce::Rectangle<int> getLocalBounds() const override { return bounds; }
    juce::Rectangle<int> getAreaInTopLevel() const override { return bounds; }
    juce::Rectangle<int> getTopLevelBounds() const override { return bounds; }
    juce::Image createParentSnapshot(float) const override { return {}; }
    std::optional<juce::String> getParentName() const override { return std::nullopt; }
    const juce::NamedValueSet* getProperties() const override { return &properties; }

    juce::Rectangle<int> bounds;
    juce::NamedValueSet properties;
};

/** What the panel's published draw list paints on a canvas of that size. */
inline juce::Image replayPanel(ScriptingApi::Content::ScriptPanel& panel, int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    DrawActions::Handler::Iterator it(&panel.getDrawActionHandler());
    it.render(g, CanvasTarget(w, h));
    return image;
}

inline int numPublishedActions(ScriptingApi::Content::ScriptPanel& panel)
{
    DrawActions::Handler::Iterator it(&panel.getDrawActionHandler());
    int n = 0;

    while (it.getNextAction() != nullptr)
        ++n;

    return n;
}

/** Counts what a panel tells its on-screen side. */
struct RecordingAnimationListener : public ScriptingApi::Content::ScriptPanel::AnimationListener
{
    void animationChanged() override { ++animations; }
    void paintRoutineChanged() override { ++routines; }
    int animations = 0, routines = 0;
};
} // namespace mivo::test
