#pragma once

#include "scripting/broadcaster/BroadcasterTargetBase.h"

namespace mivo::ScriptingObjects
{
/** Refreshes its components on every message (repaint, run the control callback, read the module
    parameter, drop the focus, go back to the default) and notes when each one was refreshed. */
struct ScriptBroadcaster::ComponentRefreshItem : public TargetBase
{
    enum Mode
    {
        repaint = 0,
        changed,
        updateValueFromProcessorConnection,
        loseFocus,
        resetValueToDefault,
        unknownMode
    };

    /** The time of a component's last refresh (millisecond counter), shared with debug bodies. */
    struct RefCountedTime : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<RefCountedTime>;
        std::atomic<int> lastTime { 0 };
    };

    /** The mode a text names (exact match), unknownMode for any other. */
    static Mode modeFromText(const juce::String& text);

    ComponentRefreshItem(const juce::var& componentArray, const juce::String& modeText, const juce::var& metadataValue);

    static juce::Identifier getTypeId();
    juce::Identifier getItemId() const override { return getTypeId(); }
    juce::Array<juce::var> getItemObjects() const override;
    juce::Result callSync(const juce::Array<juce::var>& args) override;

    const juce::String modeText;
    const Mode mode;
    const juce::ReferenceCountedArray<RefCountedTime> refreshTimes;

private:
    static juce::ReferenceCountedArray<RefCountedTime> makeTimes(const juce::var& components);
};
} // namespace mivo::ScriptingObjects
