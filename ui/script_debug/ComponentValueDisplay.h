#pragma once

#include "scripting/broadcaster/ScriptBroadcaster.h"
#include "ui/script_debug/MapItemWithScriptComponentConnection.h"

namespace mivo::ScriptingObjects
{
/** A debug body that shows a component's text, its type and its value as a bar that flashes on
    every change. */
class ComponentValueDisplay : public MapItemWithScriptComponentConnection
{
public:
    static constexpr int preferredWidth = 170, preferredHeight = 52;

    explicit ComponentValueDisplay(ScriptComponent* c);

    void timerCallback() override;
    void paint(juce::Graphics& g) override;

    /** The value bar's width: the value x 39, at least 8 and at most 39. */
    static float barWidthFor(float value);

    float getLastValue() const noexcept { return lastValue; }
    float getFlash() const noexcept { return flash; }

private:
    float lastValue = 0.0f;
    float flash = 0.0f;
};
} // namespace mivo::ScriptingObjects
