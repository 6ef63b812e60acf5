#pragma once

#include "controller/MainController.h"
#include "scripting/processor/ScriptComponentEditListener.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

namespace mivo
{
/** The controller's record of the interface components being edited: the selected components
    of one script processor, the undo history of property edits made through the selection, the
    listeners that show it, and the learn mode in which one node parameter's name, range and
    connection are copied into a component. Message thread only. */
class ScriptComponentEditSelection : public MainController::EditSelection
{
public:
    /** The controller's one selection, made on first use. */
    static ScriptComponentEditSelection& of(MainController& controller);

    /** Empties the controller's selection and tells its listeners; nothing when it has none. */
    static void clearFor(MainController* controller);

    using ScriptComponent = ScriptingApi::Content::ScriptComponent;

    /** A parameter as the network editor offers it for learning. */
    struct LearnableParameter
    {
        juce::String processorId, parameterId, displayName, modeName;
        double value = 0.0, minimum = 0.0, maximum = 1.0, step = 0.0, skew = 1.0;
        juce::StringArray itemNames;
    };

    /** One property set on every component selected when the change was made. */
    class PropertyChange : public juce::UndoableAction
    {
    public:
        PropertyChange(ScriptComponentEditSelection& owner, const juce::Identifier& id, const juce::var& newValue, bool notify);

        /** Fails at the first component that is gone; the ones before it keep the change. */
        bool perform() override;
        bool undo() override;

    private:
        ScriptComponentEditSelection& owner;
        juce::Array<juce::WeakReference<ScriptComponent>> components;
        const juce::Identifier id;
        const juce::var newValue;
        juce::Array<juce::var> oldValues;
        const bool notify;
    };

    ScriptComponentEditSelection() = default;

    void clearSelection(bool notify = true);

    /** Nothing when the component or its parent component is selected already; selected
        children of the new component leave the selection. */
    void addToSelection(ScriptComponent* component);

    void setSelection(ScriptComponent* component);

    /** A list equal to the selection (same components, same order) changes nothing. */
    void setSelection(const juce::ReferenceCountedArray<ScriptComponent>& components);

    int getNumSelected() const noexcept { return selection.size(); }
    ScriptComponent* getSelected(int index) const { return selection[index].get(); }
    bool isSelected(ScriptComponent* c) const { return selection.contains(c); }
    Processor* getCurrentProcessor() const { return currentProcessor.get(); }

    void addEditListener(ScriptComponentEditListener* l) { listeners.addIfNotAlreadyThere(l); }
    void removeEditListener(ScriptComponentEditListener* l) { listeners.removeAllInstancesOf(l); }

    void sendSelectionChange();

    /** Tells the listeners of the current processor once per selected component. */
    void sendPropertyChange(const juce::Identifier& id, const juce::var& newValue);

    void setComponentProperty(ScriptComponent* component, const juce::Identifier& id, const juce::var& newValue, bool notify);

    /** Sets the property on the whole selection as one undoable change. */
    bool setPropertyOfSelection(const juce::Identifier& id, const juce::var& newValue, bool notify = true);

    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    // Learn mode ----------------------------------------------------------------------------------

    void setLearnTarget(ScriptComponent* component) { learnTarget = component; }
    ScriptComponent* getLearnTarget() const { return learnTarget.get(); }

    /** Copies the parameter into the learn target (when there is one) and ends learn mode. */
    void learnFromParameter(const LearnableParameter& parameter);

    /** Clears the learn target; the broadcaster sends the component that was learning. */
    void endLearn();

    LambdaBroadcaster<ScriptComponent*> learnBroadcaster;

private:
    template <typename F>
    void forEachListener(F&& f);

    juce::WeakReference<ScriptComponent> learnTarget;
    juce::WeakReference<Processor> currentProcessor;
    juce::UndoManager undoManager;
    juce::Array<juce::WeakReference<ScriptComponentEditListener>> listeners;
    juce::ReferenceCountedArray<ScriptComponent> selection;

    JUCE_DECLARE_NON_COPYABLE(ScriptComponentEditSelection)
};
} // namespace mivo
