#pragma once

#include "scripting/view/ScriptCreatedComponentWrapper.h"
#include "ui/widgets/MouseCallbackComponent.h"

namespace mivo
{
/** Delivers one extra mouse-listener entry of a script component from its widget (and the
    widget's children): mouse events as script event objects by the entry's level, or at level 1
    a context menu whose chosen item index goes to the listener. Owned by the wrapper. */
class ScriptCreatedComponentWrapper::AdditionalMouseCallback : public juce::MouseListener
{
public:
    using Entry = ScriptComponent::MouseListenerData;
    using Action = MouseCallbackComponent::Action;
    using EnterState = MouseCallbackComponent::EnterState;

    /** A drag reaches the listener once it is farther than this from the mouse-down. */
    static constexpr int dragThreshold = 3;

    AdditionalMouseCallback(ScriptComponent* component, juce::Component* widget, const Entry& entry);
    ~AdditionalMouseCallback() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

    /** The context menu as the entry's functions make it: the texts for the menu builder, the
        ticked item indexes and, per menu id (from 1), the item index it delivers (-1 none). */
    struct Menu
    {
        juce::StringArray texts;
        juce::Array<int> tickedIndexes;
        juce::Array<int> indexOfId;

        /** The item index a menu result delivers, -1 for a dismissed menu or no item. */
        int indexForResult(int result) const { return result > 0 && result < indexOfId.size() ? indexOfId[result] : -1; }
    };

    static Menu buildMenu(const Entry& entry);

    /** What the shown menu's answer does: a chosen item's index goes to the listener. */
    void menuFinished(int result);

    /** The last menu shown (for its answer); empty before. */
    const Menu& getShownMenu() const noexcept { return shownMenu; }

private:
    void send(const juce::MouseEvent& e, Action action, EnterState state);
    void deliver(const juce::MouseEvent& e, Action action, EnterState state);
    void deliverArgument(const juce::var& argument);
    void showContextMenu(const juce::MouseEvent& e);

    juce::Component::SafePointer<juce::Component> widget;
    juce::WeakReference<ScriptComponent> scriptComponent;
    Entry entry;
    Menu shownMenu;

    JUCE_DECLARE_WEAK_REFERENCEABLE(AdditionalMouseCallback)
    JUCE_DECLARE_NON_COPYABLE(AdditionalMouseCallback)
};
} // namespace mivo
