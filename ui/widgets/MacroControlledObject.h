#pragma once

#include "controller/automation/MacroControlBroadcaster.h"
#include "scripting/objects/ModulationPopupData.h"
#include "ui/widgets/NumberTag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
class Processor;
class UndoableControlEvent;

/** The mix-in of every widget that edits one attribute of one module: it binds the widget to
    the attribute, writes user changes into it (one undo step per gesture when undoable), and
    shows a badge while one of the eight macros drives the attribute.

    Message thread only, except bindToAttribute, which may come from another thread. A widget
    exists before it is bound; until then every operation that needs the module does nothing.
*/
class MacroControlledObject : public MacroControlBroadcaster::MacroConnectionListener
{
public:
    /** The undo step of one change (ui/widgets/UndoableControlEvent.h). */
    using UndoableControlEvent = mivo::UndoableControlEvent;

    /** What the widget's owner offers for the modulation menu (ui/widgets/ModulationPopupData.h). */
    using ModulationPopupData = mivo::ModulationPopupData;

    /** The ids of the context menu's items. */
    enum ContextMenuIds
    {
        learnControllerId = 1,
        removeControllerId = 2,
        addMpeGestureId = 3,
        removeMpeGestureId = 4,
        removeMacroId = 5,
        connectMacroId = 50, // 50 + macro index
        editModulationId = 300,
        modulationSourceId = 301, // 301 + source index
        assignControllerId = 400  // 400 + controller number
    };

    MacroControlledObject();
    ~MacroControlledObject() override;

    // MacroConnectionListener: shows or clears the badge when this attribute's macro changes.
    void onMacroConnectionChanged(int macroIndex, Processor* p, int parameterIndex, bool added) override;

    /** Binds the widget (the processor weakly) and listens to the controller's macros. */
    virtual void bindToAttribute(Processor* p, int attributeIndex, const juce::String& parameterName);
    virtual void showMacroBadge(int macroIndex);
    virtual void clearMacroBadge();

    /** Reads the attribute and shows it; never writes it. */
    virtual void refreshFromAttribute(juce::NotificationType n) = 0;

    /** The range of the widget's values (what macro values are normalised with). */
    virtual juce::NormalisableRange<double> getValueRange() const = 0;

    /** A user change: through the controller's undo manager when undoable, else set directly
        without notification. The old value is the attribute's current one unless given. */
    void writeAttribute(float newValue, bool useGivenOldValue = false, float givenOldValue = -1.0f);

    /** A user change moves the macro that drives this attribute (unless it is read-only):
        the value normalised with getValueRange, times 127. */
    void driveConnectedMacro(double value);

    /** The macro that holds this attribute, -1 for none (or when the module is gone). */
    int findConnectedMacro() const;

    /** The read-only flag of this attribute's macro connection; false without a macro, true when
        the macro holds no record of it. */
    bool isMacroConnectionReadOnly() const;

    /** Disabled by its owner, or locked by a read-only macro connection. */
    bool shouldBeDisabled() const;

    /** The custom automation slot's index when an automation id is set, else the attribute index. */
    int getLookupIndex() const;

    /** Binds to the custom automation slot of that id (empty: the plain attribute again). */
    void bindToAutomationSlot(const juce::String& id);
    const juce::String& getAutomationSlotId() const noexcept { return automationSlotId; }

    Processor* getBoundProcessor() const;
    int getAttributeIndex() const noexcept { return attributeIndex; }
    const juce::String& getParameterName() const noexcept { return parameterName; }
    int getConnectedMacro() const noexcept { return connectedMacro; }
    /** The badge, made on first use: most widgets never show one. */
    NumberTag& getMacroBadge();

    /** The badge when it was made, else null. */
    NumberTag* findMacroBadge() const noexcept { return macroBadge.get(); }

    /** When the controller is in macro-learn mode: connects this attribute (read-only) to the
        learning macro and answers true; false otherwise. Widgets call it on a left press and
        after each user change, which then does not write the attribute. */
    bool addToLearningMacro();

    /** True when a global modulator drives this attribute: a left click then does not move it. */
    bool isTargetOfGlobalModulator() const;

    /** Marks the controller as changed by the user (a widget was pressed). */
    void markChangedByUser();

    /** The context menu: MIDI learn and controller assignment, MPE gesture, macros and
        modulation sources, as the controller's state allows. Empty without a bound module. */
    juce::PopupMenu createContextMenu();

    /** Carries out a chosen menu item (0 and unknown ids do nothing). */
    void performContextMenuAction(int itemId);

    /** Shows the context menu at the mouse through PopupLookAndFeel::showAtComponent (nothing
        when disabled); the choice is carried out when it arrives. */
    void openContextMenu();

    void setModulationMenuData(ModulationPopupData::Ptr newData) { modulationMenuData = std::move(newData); }
    ModulationPopupData* getModulationMenuData() const noexcept { return modulationMenuData.get(); }

    void setContextMenuEnabled(bool shouldBeEnabled) noexcept { contextMenuEnabled = shouldBeEnabled; }
    bool isContextMenuEnabled() const noexcept { return contextMenuEnabled; }
    void setUndoable(bool shouldBeUndoable) noexcept { undoable = shouldBeUndoable; }
    bool isUndoable() const noexcept { return undoable; }

    /** The enabled state asked for by the owner; it calls refreshFromAttribute afterwards. */
    void setScriptEnabled(bool shouldBeEnabled) noexcept { scriptEnabled = shouldBeEnabled; }
    bool isScriptEnabled() const noexcept { return scriptEnabled; }

protected:
    /** What every bound widget's constructor does: the widget takes the badge as a hidden child
        when it is made, no keyboard focus, and the engine's fill and outline colours. */
    void initialiseWidget(juce::Component& widget);

    /** Repaints the widget this object is mixed into. */
    void repaintWidget();

    /** The controller's scripted look-and-feel, shared by its bound widgets, that bindToAttribute
        gave the badge; the widgets draw with it too (null before the first binding). */
    juce::LookAndFeel* getEngineLookAndFeel() const noexcept { return badgeLookAndFeel.get(); }

    /** Makes the engine look-and-feel the widget's own unless it already is. */
    void useEngineLookAndFeel();

private:
    MacroControlBroadcaster* getMacroChain() const;
    void listenToMacros(MacroControlBroadcaster* chain);

    juce::Component* asComponent() { return ownWidget != nullptr ? ownWidget : dynamic_cast<juce::Component*>(this); }

    std::unique_ptr<NumberTag> macroBadge;
    juce::Component* ownWidget = nullptr; // the widget this is mixed into, once initialised
    ModulationPopupData::Ptr modulationMenuData;
    juce::WeakReference<juce::LookAndFeel> badgeLookAndFeel;
    juce::String automationSlotId;
    bool contextMenuEnabled = true;
    bool undoable = true;
    juce::WeakReference<Processor> boundProcessor;
    juce::WeakReference<MacroControlBroadcaster> macroChain;
    int attributeIndex = -1;
    int connectedMacro = -1;
    juce::String parameterName;
    bool scriptEnabled = true;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MacroControlledObject)
    JUCE_DECLARE_NON_COPYABLE(MacroControlledObject)
};
} // namespace mivo
