/*
 * Keeps a radio group of buttons and a broadcaster's first value in step. A click arrives in
 * handleFunctionCall(), which only sends the position; the buttons are written when the message
 * comes back through messageDelivered(). currentIndex is the state shared by both directions and
 * stops a repeated index from writing the buttons again. Positions count the matching components
 * in content order and stay fixed after construction.
 */
#include "scripting/broadcaster/sources/RadioGroupListener.h"

#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/broadcaster/sources/SourceHelpers.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/content/ScriptContent.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
ScriptBroadcaster::RadioGroupListener::RadioGroupListener(ScriptBroadcaster* b, int group, const juce::var& metadata)
    : ListenerBase(metadata), radioGroup(group), broadcaster(b)
{
    // Components without the property read as 0 in the search below, so group 0 would collect all
    // of those.
    if (radioGroup == 0)
    {
        reportScriptError("illegal radio group index " + juce::String(radioGroup));
        return;
    }

    if (auto* content = SourceHelpers::getContent(*b))
    {
        static const juce::Identifier radioGroupId = mivo::IdentifierTable::get("radioGroup");

        for (int i = 0; i < content->getNumComponents(); ++i)
        {
            auto* c = content->getComponent(i);

            if ((int) c->getPropertyValueTree().getProperty(radioGroupId, 0) != radioGroup)
                continue;

            // The size is read before the button is added, so it equals the position the button is
            // about to take: with two buttons found so far, the third gets 2.
            if ((bool) c->getValue())
                currentIndex = buttons.size();

            buttons.add(c);
            c->setValueListener(b);
        }
    }

    if (buttons.isEmpty())
    {
        reportScriptError("No buttons with radio group " + juce::String(radioGroup) + " found");
        return;
    }

    // The broadcaster's default value counts only when no button is on. It sets the index alone
    // and leaves the buttons as they are.
    const auto first = b->getDefaultValues()[0];

    if (currentIndex == -1 && ! first.isVoid() && ! first.isUndefined())
        currentIndex = (int) first;
}

void ScriptBroadcaster::RadioGroupListener::attach(ScriptBroadcaster& b, int group, const juce::var& metadata)
{
    // The group is searched in the constructor, so validity is known only afterwards; a source
    // without buttons is dropped here and never reaches the broadcaster.
    auto source = std::make_shared<RadioGroupListener>(&b, group, metadata);

    if (source->isValid())
        b.addSource(source);
}

juce::Identifier ScriptBroadcaster::RadioGroupListener::getItemId() const
{
    static const juce::Identifier id = mivo::IdentifierTable::get("RadioGroup");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::RadioGroupListener::getItemObjects() const
{
    juce::Array<juce::var> list;

    for (auto& c : buttons)
        list.add(juce::var(c.get()));

    return list;
}

int ScriptBroadcaster::RadioGroupListener::indexOfButton(const juce::var& button) const
{
    // Deleted buttons are skipped but keep their slot, so the remaining ones still report their
    // original positions.
    for (int i = 0; i < buttons.size(); ++i)
        if (auto* c = buttons.getReference(i).get(); c != nullptr && c == button.getObject())
            return i;

    return -1;
}

void ScriptBroadcaster::RadioGroupListener::messageDelivered(const juce::Array<juce::var>& currentValues)
{
    const int newIndex = currentValues.isEmpty() ? 0 : (int) currentValues.getReference(0);

    // The exchange stores the new index and compares the old one in a single atomic step. With
    // three buttons and index 0, a delivered 2 writes off, off, on; a second 2 returns here. An
    // index that no button has, such as -1, switches the whole group off.
    if (currentIndex.exchange(newIndex) == newIndex)
        return;

    for (int i = 0; i < buttons.size(); ++i)
        if (auto* c = buttons.getReference(i).get())
            c->setValue(i == newIndex);
}

juce::Result ScriptBroadcaster::RadioGroupListener::handleFunctionCall(const juce::var::NativeFunctionArgs& args)
{
    auto* b = broadcaster.get();

    // Only a button switched on counts: the others are switched off by the same click.
    if (b == nullptr || args.numArguments < 2 || ! (bool) args.arguments[1])
        return juce::Result::ok();

    // currentIndex is left alone here. If it were set now, messageDelivered() would take the index
    // for a repeat and not switch the other buttons.
    if (const int index = indexOfButton(args.arguments[0]); index >= 0)
        b->sendAsyncMessage(index);

    return juce::Result::ok();
}

juce::Result ScriptBroadcaster::RadioGroupListener::callItem(TargetBase* target)
{
    // The index is worked out afresh from the button values, since these may have changed without
    // a delivered message. The first button that is on wins; with none on, the target is not
    // called and the index stays -1.
    currentIndex = -1;

    for (int i = 0; i < buttons.size(); ++i)
    {
        if (auto* c = buttons.getReference(i).get(); c != nullptr && (bool) c->getValue())
        {
            currentIndex = i;
            break;
        }
    }

    if (currentIndex == -1)
        return juce::Result::ok();

    return target->callSync({ currentIndex.load() });
}
} // namespace mivo::ScriptingObjects
