#pragma once

#include "scripting/components/ScriptPanel.h"
#include "scripting/view/ComponentRenderTarget.h"

namespace mivo::test
{
/** What the panel's published draw list paints on a canvas of that size. */
inline juce::Image replayPanel(ScriptingApi::Content::ScriptPanel& panel, int w, int h)
{
    juce::Component target;
    target.setSize(w, h);
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    DrawActions::Handler::Iterator it(&panel.getDrawActionHandler());
    it.render(g, DrawActions::ComponentRenderTarget(target));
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
