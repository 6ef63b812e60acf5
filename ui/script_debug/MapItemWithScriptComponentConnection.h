#pragma once

#include "scripting/components/ScriptComponent.h"
#include "toolkit/mixins/EngineMixins.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "ui/widgets/ComponentWithPreferredSize.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The base of the live debug bodies that watch one script component: a fixed preferred size, the
    component held weakly (a body outlives what it shows) and a pooled UI timer started at once. */
class MapItemWithScriptComponentConnection : public juce::Component,
                                             public ComponentWithPreferredSize,
                                             public PooledUIUpdater::SimpleTimer
{
public:
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;

    MapItemWithScriptComponentConnection(ScriptComponent* c, int preferredWidth, int preferredHeight);
    ~MapItemWithScriptComponentConnection() override { stop(); }

    int getPreferredWidth() const override { return width; }
    int getPreferredHeight() const override { return height; }

    void timerCallback() override = 0;

    ScriptComponent* getScriptComponent() const { return component.get(); }

    /** Fades a flash by 0.05 a tick, not below 0; true when it changed (then it repaints). */
    static bool fade(float& flash);

protected:
    juce::WeakReference<ScriptComponent> component;
    int width, height;
};
} // namespace mivo
