/*
 * Tracks which interface components are selected and turns edits of them into undoable changes. An
 * edit made through setPropertyOfSelection becomes a PropertyChange, which calls back into
 * setComponentProperty for its components and so reaches the listeners. Listeners hear only about
 * the processor in currentProcessor, which addToSelection sets. Learn mode runs beside this: it
 * writes one parameter into the learn target directly, without the undo history.
 */
#include "scripting/processor/ScriptComponentEditSelection.h"

#include "scripting/components/ValueControls.h"
#include "scripting/content/ProcessorWithScriptingContent.h"

#include <cmath>

namespace mivo
{
using juce::Identifier;
using juce::var;
using Content = ScriptingApi::Content;

namespace
{
// Casts sideways from the content's owner to Processor; null when the component, its content or
// the owner is missing.
Processor* processorOf(Content::ScriptComponent* c)
{
    auto* content = c != nullptr ? c->getParentContent() : nullptr;
    return content != nullptr ? dynamic_cast<Processor*>(content->getProcessorWithContent()) : nullptr;
}
} // namespace

//==============================================================================
ScriptComponentEditSelection::PropertyChange::PropertyChange(ScriptComponentEditSelection& o, const Identifier& i, const var& v, bool n)
    : owner(o), id(i), newValue(v), notify(n)
{
    // A weak copy of the selection: undo reaches the components of this edit even after the
    // selection has changed, and a deleted one reads as null.
    for (auto* c : o.selection)
        components.add(c);
}

bool ScriptComponentEditSelection::PropertyChange::perform()
{
    // Redo runs perform again, so the old values are taken afresh; their indices must match those
    // of components.
    oldValues.clearQuick();

    for (auto& weak : components)
    {
        auto* c = weak.get();

        if (c == nullptr)
            return false;

        oldValues.add(c->getPropertyValue(id));
        owner.setComponentProperty(c, id, newValue, notify);
    }

    return true;
}

bool ScriptComponentEditSelection::PropertyChange::undo()
{
    for (int i = 0; i < components.size(); ++i)
    {
        auto* c = components[i].get();

        if (c == nullptr)
            return false;

        owner.setComponentProperty(c, id, i < oldValues.size() ? oldValues[i] : var::undefined(), notify);
    }

    return true;
}

//==============================================================================
ScriptComponentEditSelection& ScriptComponentEditSelection::of(MainController& controller)
{
    return static_cast<ScriptComponentEditSelection&>(
        controller.getOrCreateEditSelection([] { return std::make_unique<ScriptComponentEditSelection>(); }));
}

void ScriptComponentEditSelection::clearFor(MainController* controller)
{
    if (controller != nullptr)
        if (auto* s = dynamic_cast<ScriptComponentEditSelection*>(controller->getEditSelection()))
            s->clearSelection(true);
}

void ScriptComponentEditSelection::clearSelection(bool notify)
{
    // currentProcessor stays as it was, so the listeners that showed the old selection are the
    // ones told that it is empty.
    selection.clear();

    if (notify)
        sendSelectionChange();
}

void ScriptComponentEditSelection::addToSelection(ScriptComponent* component)
{
    if (component == nullptr)
        return;

    // Runs backwards because remove(i) shifts the later entries down, and those have been visited
    // already.
    for (int i = selection.size(); --i >= 0;)
    {
        auto* selected = selection[i].get();

        // A selected parent already moves its children along.
        if (selected == component || selected == component->getParentScriptComponent())
            return;

        if (selected->getParentScriptComponent() == component)
            selection.remove(i);
    }

    selection.add(component);
    // Must precede the notification, which picks its listeners by this processor.
    currentProcessor = processorOf(component);
    sendSelectionChange();
}

void ScriptComponentEditSelection::setSelection(ScriptComponent* component)
{
    if (component == nullptr)
    {
        clearSelection(true);
        return;
    }

    // Cleared silently, so listeners get one message, from addToSelection, instead of two.
    selection.clear();
    addToSelection(component);
}

void ScriptComponentEditSelection::setSelection(const juce::ReferenceCountedArray<ScriptComponent>& components)
{
    bool same = components.size() == selection.size();

    for (int i = 0; same && i < components.size(); ++i)
        same = components[i] == selection[i];

    if (same)
        return;

    selection = components;
    sendSelectionChange();
}

template <typename F>
void ScriptComponentEditSelection::forEachListener(F&& f)
{
    // Drops the entries whose listener has been deleted. The loop below walks the array itself, so
    // a callback must not add or remove listeners.
    listeners.removeAllInstancesOf(nullptr);

    for (auto& weak : listeners)
        if (auto* l = weak.get(); l != nullptr && l->getEditedProcessor() == currentProcessor.get())
            f(*l);
}

void ScriptComponentEditSelection::sendSelectionChange()
{
    forEachListener([](ScriptComponentEditListener& l) { l.scriptComponentSelectionChanged(); });
}

void ScriptComponentEditSelection::sendPropertyChange(const Identifier& id, const var& newValue)
{
    forEachListener([this, &id, &newValue](ScriptComponentEditListener& l) {
        for (auto* c : selection)
            if (c != nullptr)
                l.scriptComponentPropertyChanged(c, id, newValue);
    });
}

void ScriptComponentEditSelection::setComponentProperty(ScriptComponent* component, const Identifier& id, const var& newValue, bool notify)
{
    component->setScriptObjectPropertyWithChangeMessage(id, newValue, true);

    if (notify)
        sendPropertyChange(id, newValue);
}

bool ScriptComponentEditSelection::setPropertyOfSelection(const Identifier& id, const var& newValue, bool notify)
{
    // Makes each call its own undo step. The undo manager owns the new action and deletes it if
    // perform fails.
    undoManager.beginNewTransaction();
    return undoManager.perform(new PropertyChange(*this, id, newValue, notify));
}

//==============================================================================
void ScriptComponentEditSelection::learnFromParameter(const LearnableParameter& p)
{
    auto* c = learnTarget.get();

    if (c == nullptr)
        return;

    auto set = [c](const char* id, const var& v) { c->setScriptObjectPropertyWithChangeMessage(id, v, true); };

    c->setControlCallback(var());

    auto* knob = dynamic_cast<Content::ScriptSlider*>(c);

    // Written ahead of min and max, so the parameter's own range has the last word.
    if (knob != nullptr && p.modeName.isNotEmpty())
        set("mode", p.modeName);

    if (dynamic_cast<Content::ScriptComboBox*>(c) != nullptr)
        set("items", p.itemNames.joinIntoString("\n"));

    set("text", p.displayName);
    set("min", p.minimum);
    set("max", p.maximum);

    // Finds the value at the slider's halfway point by solving proportion^skew = 0.5. With a range
    // of 0 to 100 and skew 0.5, the proportion is 0.25 and the middle 25. Skew 1 is linear and
    // needs no entry.
    if (knob != nullptr && p.skew != 1.0)
        set("middlePosition", p.minimum + (p.maximum - p.minimum) * std::exp(std::log(0.5) / p.skew));

    c->setValue(p.value);
    set("processorId", p.processorId);
    set("parameterId", p.parameterId);
    endLearn();
}

void ScriptComponentEditSelection::endLearn()
{
    auto* c = learnTarget.get();
    // Cleared before the synchronous message, so a receiver that asks for the learn target already
    // gets null. Without a target, null is sent.
    learnTarget = nullptr;
    learnBroadcaster.sendMessage(juce::sendNotificationSync, c);
}
} // namespace mivo
