/*
 * Connects a broadcaster to the mouse events of interface components and then stays out of the
 * delivery. The script call enters at attach(), which turns the level text into a number and
 * constructs the source. The constructor registers the broadcaster itself with each component, so
 * events do not pass through this object, which afterwards just holds weak references to the
 * components for listing them.
 */
#include "scripting/broadcaster/sources/MouseEventListener.h"

#include "scripting/broadcaster/BroadcasterHelpers.h"
#include "scripting/components/ScriptComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
const juce::StringArray& ScriptBroadcaster::MouseEventListener::getCallbackLevels()
{
    // The position of a text is the number handed to the components, so inserting or reordering
    // entries changes what existing scripts get.
    static const juce::StringArray levels { "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover",
                                            "Clicks, Hover & Dragging", "All Callbacks" };
    return levels;
}

ScriptBroadcaster::MouseEventListener::MouseEventListener(ScriptBroadcaster* b, const juce::var& componentIds, int callbackLevel,
                                                           const juce::var& metadata)
    : ListenerBase(metadata)
{
    for (auto* c : BroadcasterHelpers::toComponentList(*b, componentIds))
    {
        components.add(c);

        ScriptingApi::Content::ScriptComponent::MouseListenerData entry;
        entry.listener = b;
        entry.callbackLevel = callbackLevel;
        entry.modifiers = BroadcasterHelpers::rightButtonFlag;
        entry.delay = 0;
        c->addMouseListener(entry);
    }
}

void ScriptBroadcaster::MouseEventListener::attach(ScriptBroadcaster& b, const juce::var& componentIds, const juce::var& callbackLevel,
                                                   const juce::var& metadata)
{
    if (b.getNumArguments() != 2)
    {
        reportScriptError("If you want to attach a broadcaster to mouse events, it needs two parameters (component, event)");
        return;
    }

    const auto levelText = callbackLevel.toString();
    // The match is exact and case-sensitive: "Clicks Only" gives 2, while "clicks only" gives -1
    // and ends in the error below.
    const int level = getCallbackLevels().indexOf(levelText);

    if (level < 0)
    {
        reportScriptError("illegal callback level: " + levelText);
        return;
    }

    // Constructing the source already registers it with the components, which is why both checks
    // have to come first.
    b.addSource(std::make_shared<MouseEventListener>(&b, componentIds, level, metadata));
}

juce::Identifier ScriptBroadcaster::MouseEventListener::getItemId() const
{
    static const juce::Identifier id = mivo::IdentifierTable::get("MouseEvents");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::MouseEventListener::getItemObjects() const
{
    juce::Array<juce::var> list;

    // A deleted component leaves a null object in its slot, so the positions of the others do not
    // shift.
    for (auto& c : components)
        list.add(juce::var(c.get()));

    return list;
}
} // namespace mivo::ScriptingObjects
