#pragma once

#include "controller/services/UpdateDispatcher.h"
#include "scripting/components/ScriptComponent.h"
#include "toolkit/complex_data/ComplexDataUIBase.h"
#include "ui/widgets/ComplexDataEditorBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace mivo
{
class ScriptContentComponent;

/** The base of the per-type wrappers: owns the widget that shows one script component, mirrors
    the component's property tree onto it (each change arrives coalesced on the message thread
    and is applied by property index: the content component's one listener routes the changes of
    every component in the content's list, a wrapper of any other component listens itself),
    forwards key presses and focus changes to the script,
    follows the component's z-level, repaint and fade requests, installs its local look-and-feel
    and hides the value popup after a drag.

    A per-type wrapper creates its widget in its constructor, hands it to setWidget() and then
    calls applyInitialState(). Wrappers are made by ScriptComponentWrapperFactory, live on the
    message thread and are owned by their content component.
*/
class ScriptCreatedComponentWrapper : public ScriptingApi::Content::ScriptComponent::ZLevelListener,
                                      public ComplexDataUIBase::SourceListener,
                                      public juce::KeyListener,
                                      public juce::FocusChangeListener
{
public:
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;

    class ValuePopup;
    class AdditionalMouseCallback;

    /** Hides and deletes the wrapper's value popup once the drag has ended. */
    class ValuePopupHandler : public juce::Timer
    {
    public:
        explicit ValuePopupHandler(ScriptCreatedComponentWrapper& w) : parent(w) {}
        void timerCallback() override;

    private:
        ScriptCreatedComponentWrapper& parent;
    };

    static constexpr int popupHidingDelayMs = 200;

    /** A wrapper of a component that is not in the content's list (index -1). */
    ScriptCreatedComponentWrapper(ScriptContentComponent& content, ScriptComponent* component);

    /** The wrapper of the content's component at that index. */
    ScriptCreatedComponentWrapper(ScriptContentComponent& content, int index);

    ~ScriptCreatedComponentWrapper() override;

    // The per-type face -------------------------------------------------------------------------

    /** Applies one property; the base handles the base indices (visible, enabled, bounds,
        parent). An index of -1 (an id the component does not know) changes nothing. */
    virtual void updateComponent(int propertyIndex, const juce::var& newValue);

    /** Re-applies the whole state. */
    virtual void updateComponent() = 0;

    /** False for a property that updateComponent(index, value) leaves alone in the initial pass
        (a full update after it, or the last property of its group, sets that part of the
        widget): the pass neither reads nor hands over that property. Keep it in step with the
        type's updateComponent. */
    virtual bool isAppliedInInitialPass(int propertyIndex) const
    {
        juce::ignoreUnused(propertyIndex);
        return true;
    }

    /** Shows a new value of the component (after a change message of the component). */
    virtual void updateValue(const juce::var& newValue) { juce::ignoreUnused(newValue); }

    /** Refreshes a widget bound to a processor attribute from that attribute, without notification. */
    virtual void refreshFromProcessorAttribute() {}

    /** The value popup's top-left point for the widget bounds (in the popup host's coordinates). */
    virtual juce::Point<int> getValuePopupPosition(juce::Rectangle<int> widgetBounds) const;
    virtual juce::String getTextForValuePopup() { return {}; }

    /** Gives a complex-data editor widget the component's current data object. */
    virtual void updateComplexDataConnection();

    // Widget and component ----------------------------------------------------------------------

    juce::Component* getComponent() const noexcept { return component.get(); }
    ScriptComponent* getScriptComponent() const noexcept { return scriptComponent.get(); }
    ScriptContentComponent& getContentComponent() const noexcept { return contentComponent; }
    int getIndex() const noexcept { return index; }

    /** The font rule of text widgets: "Oxygen" and "Default" give the interface's global font
        (bold face for "Bold"), "Source Code Pro" the code font, any other name the typeface
        loaded under it or else the system font of that family in the style. */
    static juce::Font chooseFont(MainController* mc, const juce::String& name, const juce::String& style, float size);

    /** The cursor of the nearest script panel, from the component up, that sets one: a path icon
        (80 x 80) or a standard cursor; false when no panel above sets one. */
    static bool findMouseCursor(const ScriptComponent* c, juce::MouseCursor& cursor);

    /** The floating tile that hosts popups of the widget: its nearest tile ancestor, or null. */
    juce::Component* findPopupHost() const;

    // Value popup -------------------------------------------------------------------------------

    /** Creates a new popup (replacing one still shown) in the widget's popup host and places it. */
    void showValuePopup();
    void updatePopupPosition();
    void startPopupHidingTimer() { valuePopupHandler.startTimer(popupHidingDelayMs); }
    ValuePopup* getValuePopup() const noexcept { return valuePopup.get(); }

    // Listener faces ----------------------------------------------------------------------------

    /** A coalesced change of the component's property tree, on the message thread. */
    void handleAsyncPropertyChange(juce::ValueTree& tree, const juce::Identifier& property);

    void onZLevelChange(int newLevel) override;
    void onFocusRelease() override;
    void onFocusRequest() override;

    /** The component's repaint request: the widget takes its modulation data and repaints. */
    void repaintRequested();

    /** The component's fade request (see fade()). */
    void fadeRequested(bool shouldBeVisible, int milliseconds) { fade(shouldBeVisible, milliseconds); }

    void dataSourceReplaced(ComplexDataUIBase* oldSource, ComplexDataUIBase* newSource) override;

    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;

    /** The key press as a script component takes it. */
    static ScriptingApi::Content::ScriptComponent::KeyEvent toKeyEvent(const juce::KeyPress& key);
    void globalFocusChanged(juce::Component* focusedComponent) override;

    /** The extra mouse callbacks of the component's entries, one per entry, made with the widget. */
    int getNumAdditionalMouseCallbacks() const noexcept { return additionalMouseCallbacks.size(); }
    AdditionalMouseCallback* getAdditionalMouseCallback(int i) const noexcept { return additionalMouseCallbacks[i]; }

    /** How many property changes reached the wrapper from the update dispatcher (the initial
        pass not counted). */
    int getNumAsyncPropertyUpdates() const noexcept { return numAsyncPropertyUpdates; }

protected:
    /** The per-type constructor's widget; its name and component ID become the component's name. */
    void setWidget(std::unique_ptr<juce::Component> widget);

    /** The initial pass: every property but "parentComponent" through updateComponent, the key
        listener and the local look-and-feel. Call it at the end of the per-type constructor. */
    void applyInitialState();

    /** Gives a data editor the look that draws it: the local look-and-feel when it has the
        editor's drawing hooks, else the controller's shared engine look when that has them, else
        the editor keeps its own. Call it after applyInitialState. */
    template <class DrawingMethods>
    void applyDataEditorLookAndFeel(ComplexDataUIBase::EditorBase& editor)
    {
        applyDataEditorLookAndFeel(editor, [](juce::LookAndFeel* l) { return dynamic_cast<DrawingMethods*>(l) != nullptr; });
    }

    void applyDataEditorLookAndFeel(ComplexDataUIBase::EditorBase& editor,
                                    const std::function<bool(juce::LookAndFeel*)>& drawsEditor);

    /** The look applyDataEditorLookAndFeel would give, or null when the editor keeps its own. */
    template <class DrawingMethods>
    juce::LookAndFeel* findDataEditorLookAndFeel()
    {
        return findDataEditorLookAndFeel([](juce::LookAndFeel* l) { return dynamic_cast<DrawingMethods*>(l) != nullptr; });
    }

    juce::LookAndFeel* findDataEditorLookAndFeel(const std::function<bool(juce::LookAndFeel*)>& drawsEditor);

    /** True while applyInitialState runs: a type whose properties share an expensive update
        (a font, a filmstrip) may skip it per property and run its full update once after. */
    bool isApplyingInitialState() const noexcept { return applyingInitialState; }

    /** True in the initial pass for every property of a group but its last one: an update that
        reads every property of the group runs once there, as each earlier run is overwritten. */
    bool waitsForLastOfGroup(int propertyIndex, int lastIndexOfGroup) const noexcept
    {
        return applyingInitialState && propertyIndex != lastIndexOfGroup;
    }

    /** The component's fade request: the widget fades in, or fades out and is hidden at once. */
    void fade(bool shouldBeVisible, int milliseconds);

    /** A property the widget changes (a dragged position, a scrolled offset), written under the
        script lock as scripts read them; while a script holds it, the latest value per property
        waits for the next messages, in the order they came. */
    void setPropertyFromWidget(int propertyIndex, const juce::var& value, bool notify);

private:
    void writePendingWidgetProperties();

    /** The own property listener of a wrapper whose component is not in the content's list. */
    struct OwnPropertyListener : public AsyncValueTreePropertyListener
    {
        OwnPropertyListener(ScriptCreatedComponentWrapper& w, juce::ValueTree tree, UpdateDispatcher* d);
        void handleAsyncPropertyChange(juce::ValueTree& tree, const juce::Identifier& property) override;
        void valueTreeParentChanged(juce::ValueTree& tree) override;
        ScriptCreatedComponentWrapper& owner;
    };

    ScriptCreatedComponentWrapper(ScriptContentComponent& content, ScriptComponent* component, int index);

    void installLocalLookAndFeel();

    std::unique_ptr<ValuePopup> valuePopup;
    juce::OwnedArray<AdditionalMouseCallback> additionalMouseCallbacks;
    std::unique_ptr<juce::Component> component;
    ScriptContentComponent& contentComponent;
    std::unique_ptr<juce::LookAndFeel> localLookAndFeel;
    std::unique_ptr<OwnPropertyListener> ownPropertyListener;
    bool hasFocus = false;
    bool listensToFocus = false;
    bool listensToRequests = false; // else the content component hands the requests over
    bool applyingInitialState = false;
    ValuePopupHandler valuePopupHandler { *this };
    ScriptComponent::Ptr scriptComponent;
    int index;
    int numAsyncPropertyUpdates = 0;

    struct PendingWrite
    {
        int index;
        juce::var value;
        bool notify;
    };

    std::vector<PendingWrite> pendingWidgetWrites;

    /** Tries the refused writes again a little later (an owned timer stops with the wrapper). */
    struct WriteRetry : public juce::Timer
    {
        explicit WriteRetry(ScriptCreatedComponentWrapper& w) : owner(w) {}
        void timerCallback() override
        {
            stopTimer();
            owner.writePendingWidgetProperties();
        }
        ScriptCreatedComponentWrapper& owner;
    };

    WriteRetry writeRetry { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptCreatedComponentWrapper)
    JUCE_DECLARE_NON_COPYABLE(ScriptCreatedComponentWrapper)
};
} // namespace mivo
