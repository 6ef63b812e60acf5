#include "scripting/objects/AutomationValueUndoAction.h"

#include "controller/MainController.h"
#include "scripting/objects/ScriptUserPresetHandler.h"

namespace mivo::ScriptingObjects
{
AutomationValueUndoAction::AutomationValueUndoAction(ScriptUserPresetHandler* h, const juce::var& v, bool send)
    : handler(h), newValue(v), sendMessage(send)
{
    auto* list = newValue.getArray();
    auto* mc = h != nullptr ? h->getMainController() : nullptr;

    if (list == nullptr || mc == nullptr)
        return;

    juce::Array<juce::var> previous;

    for (const auto& element : *list)
    {
        const auto id = element["id"].toString();

        if (id.isEmpty())
            continue;

        if (auto slot = mc->getCustomAutomationSlots().getCustomAutomationData(juce::Identifier(id)))
        {
            auto* o = new juce::DynamicObject();
            o->setProperty("id", id);
            o->setProperty("value", (double) slot->getLastValue());
            previous.add(juce::var(o));
        }
    }

    oldValue = previous;
}

bool AutomationValueUndoAction::apply(const juce::var& value)
{
    auto* h = handler.get();

    if (h == nullptr)
        return false;

    // A copy: the setter sorts the list it is given.
    h->setAutomationValuesFromList(value.clone(), sendMessage);
    return true;
}

bool AutomationValueUndoAction::perform()
{
    // Once in the history the step answers true even when its handler is gone: a false
    // answer makes the undo manager clear the whole history.
    const bool applied = apply(newValue);
    const bool keep = applied || recorded;
    recorded = recorded || applied;
    return keep;
}

bool AutomationValueUndoAction::undo()
{
    apply(oldValue);
    return true;
}
} // namespace mivo::ScriptingObjects
