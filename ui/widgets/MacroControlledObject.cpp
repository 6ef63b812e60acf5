/*
 * Ties a widget to one attribute of one module and keeps the two in step with macros, MIDI
 * controllers, MPE and undo. Binding stores weak references and registers with the controller's
 * macro chain; from then on connection changes arrive as callbacks that show or clear the badge
 * and refresh the widget. User edits go the other way, either into the attribute or into the macro
 * that drives it. The context menu is built from the controller's present state, and the chosen id
 * is decoded later by a separate method, so both must agree on the id ranges. Lookups go through
 * one index that stands for either the plain attribute or a custom automation slot.
 */
#include "ui/widgets/MacroControlledObject.h"

#include "controller/MainController.h"
#include "controller/automation/CustomAutomationData.h"
#include "controller/automation/MPEData.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "modules/core/Processor.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "toolkit/notifications/LambdaBroadcaster.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/PopupLookAndFeel.h"
#include "scripting/components/UndoableControlEvent.h"
#include "ui/widgets/WidgetColours.h"
#include "ui/widgets/ComponentWeakPointer.h"

namespace mivo
{
MacroControlledObject::MacroControlledObject() = default;

MacroControlledObject::~MacroControlledObject()
{
    // The badge goes first; the look-and-feel belongs to the controller.
    macroBadge.reset();
    badgeLookAndFeel = nullptr;

    // The chain is held weakly because the controller may be gone before the widget; when it still
    // exists it must drop this listener, or it would call a destroyed object.
    if (auto* chain = macroChain.get())
        chain->removeMacroConnectionListener(this);

    // Turns the outstanding weak references null, so a macro callback or menu choice that is still
    // queued finds no object and does nothing.
    masterReference.clear();
}

NumberTag& MacroControlledObject::getMacroBadge()
{
    if (macroBadge == nullptr)
    {
        macroBadge = std::make_unique<NumberTag>(3.0f, 14.0f, juce::Colour(0xff90ffb1));
        // The badge covers the widget's whole area, so without this it could take the clicks meant
        // for the widget.
        macroBadge->setInterceptsMouseClicks(false, false);
        macroBadge->setVisible(false);

        // Covers the case where the widget was bound before its badge existed; bindToAttribute
        // handles the opposite order.
        if (auto* laf = badgeLookAndFeel.get())
            macroBadge->setLookAndFeel(laf);

        // Below the widget's own children, where it was when every widget made it at once.
        if (ownWidget != nullptr)
        {
            ownWidget->addChildComponent(*macroBadge, 0);
            // The widget may have been laid out long before the badge is made, so the badge takes
            // the present size at once instead of waiting for the next resize.
            macroBadge->setBounds(ownWidget->getLocalBounds());
        }
    }

    return *macroBadge;
}

Processor* MacroControlledObject::getBoundProcessor() const
{
    return boundProcessor.get();
}

// Finds the chain through the module on each call and so answers null once the module is gone. The
// macroChain field is different: it remembers where this object is registered, so that it can
// still be removed there.
MacroControlBroadcaster* MacroControlledObject::getMacroChain() const
{
    auto* p = boundProcessor.get();
    return p != nullptr && p->getMainController() != nullptr ? p->getMainController()->getMacroChain() : nullptr;
}

void MacroControlledObject::listenToMacros(MacroControlBroadcaster* chain)
{
    // Leaving the old chain first means that binding again to the same controller ends with one
    // registration, not two. A null chain just ends the listening.
    if (auto* old = macroChain.get())
        old->removeMacroConnectionListener(this);

    macroChain = chain;

    if (chain != nullptr)
        chain->addMacroConnectionListener(this);
}

void MacroControlledObject::bindToAttribute(Processor* p, int index, const juce::String& name)
{
    boundProcessor = p;
    attributeIndex = index;
    parameterName = name;

    auto* mc = p != nullptr ? p->getMainController() : nullptr;

    // Without a module or controller there is nothing to listen to. The old registration is
    // dropped, so a widget that is unbound no longer hears from its former chain.
    if (mc == nullptr)
    {
        listenToMacros(nullptr);
        return;
    }

    auto& shared = mc->getOrCreateWidgetLookAndFeel(
        [mc] { return std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf>(mc); });

    // Nothing may keep drawing with a look-and-feel of another controller.
    if (auto* old = badgeLookAndFeel.get(); old != nullptr && old != &shared)
    {
        // Only a look-and-feel that is the former shared one is taken away; one that the owner set
        // on the badge or the widget stays.
        if (macroBadge != nullptr && &macroBadge->getLookAndFeel() == old)
            macroBadge->setLookAndFeel(nullptr);

        if (auto* c = asComponent(); c != nullptr && &c->getLookAndFeel() == old)
            c->setLookAndFeel(nullptr);
    }

    // A script may draw the badge through its "drawNumberTag" hook.
    badgeLookAndFeel = &shared;
    // The binding may run on another thread, so the badge may be changed later than this call. The
    // weak reference covers a controller that has deleted its look-and-feel by then.
    juce::WeakReference<juce::LookAndFeel> weakLaf(&shared);

    // A badge made later takes it when it is made.
    if (macroBadge != nullptr)
        callOnMessageThread(macroBadge.get(), [weakLaf](NumberTag& badge) {
            if (auto* laf = weakLaf.get(); laf != nullptr && &badge.getLookAndFeel() != laf)
                badge.setLookAndFeel(laf);
        });

    listenToMacros(mc->getMacroChain());
}

void MacroControlledObject::onMacroConnectionChanged(int macroIndex, Processor* p, int parameterIndex, bool added)
{
    // A preset load connects macros on the loading thread: the badge and the widget change on
    // the message thread only.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm == nullptr || !mm->isThisTheMessageThread())
    {
        // Both ends are held weakly, since the widget or the module may be deleted before the
        // message arrives. The queued call enters this same method again, now on the message
        // thread, and passes the thread check.
        juce::WeakReference<MacroControlledObject> weakThis(this);
        juce::WeakReference<Processor> weakProcessor(p);

        juce::MessageManager::callAsync([weakThis, weakProcessor, macroIndex, parameterIndex, added] {
            if (auto* o = weakThis.get(); o != nullptr && weakProcessor.get() != nullptr)
                o->onMacroConnectionChanged(macroIndex, weakProcessor.get(), parameterIndex, added);
        });
        return;
    }

    auto* bound = boundProcessor.get();

    if (bound == nullptr || p != bound || parameterIndex != getLookupIndex())
        return;

    // Attribute indices and slot indices are both plain numbers and can coincide: a widget on
    // attribute 3 also sees a change of slot 3 on the same module. The record's custom automation
    // flag tells them apart. If the macro holds no such record, as may be the case after a
    // removal, the change is let through.
    if (auto* chain = getMacroChain())
    {
        if (auto* macro = chain->getMacroControlData(macroIndex))
            if (auto* record = macro->getParameterWithProcessorAndIndex(p, parameterIndex))
                if (record->isCustomAutomation() != automationSlotId.isNotEmpty())
                    return;
    }

    // A move to another macro removes the old connection asynchronously: that late removal
    // must not clear the badge of the new one.
    if (added)
        showMacroBadge(macroIndex);
    else if (macroIndex == connectedMacro)
        clearMacroBadge();

    // Reached even when a late removal left the badge alone, because the connection also decides
    // whether shouldBeDisabled locks the widget.
    repaintWidget();
    refreshFromAttribute(juce::dontSendNotification);
}

void MacroControlledObject::showMacroBadge(int macroIndex)
{
    if (macroIndex == connectedMacro)
        return;

    auto& badge = getMacroBadge();
    // Macros are counted from 0 inside and from 1 on screen: index 0 shows as 1, index 7 as 8.
    badge.setNumber(macroIndex + 1);
    badge.setVisible(true);
    connectedMacro = macroIndex;
}

void MacroControlledObject::clearMacroBadge()
{
    if (connectedMacro == -1)
        return;

    // Looks at the field instead of calling getMacroBadge, which would build a badge only to hide
    // it.
    if (macroBadge != nullptr)
    {
        macroBadge->setNumber(0);
        macroBadge->setVisible(false);
    }

    connectedMacro = -1;
}

void MacroControlledObject::writeAttribute(float newValue, bool useGivenOldValue, float givenOldValue)
{
    auto* p = boundProcessor.get();

    if (p == nullptr)
        return;

    auto* mc = p->getMainController();
    const float current = p->getAttribute(attributeIndex);
    // A drag passes the value it started from, because the attribute has already moved by the time
    // the drag ends. For a drag from 0.2 to 0.8 the last call is (0.8, true, 0.2): the attribute
    // already reads 0.8, so nothing is set again, yet the undo step spans 0.2 to 0.8.
    const float oldValue = useGivenOldValue ? givenOldValue : current;

    // The end of a drag: its values were written as it went, and setting the attribute again
    // would run the module's reaction (a script's control callback) a second time.
    const bool alreadyApplied = useGivenOldValue && current == newValue;

    // Changes that are not undoable end here, as do those of a module without a controller, which
    // has no undo manager to offer.
    if (!undoable || mc == nullptr)
    {
        if (!alreadyApplied)
            p->setAttribute(attributeIndex, newValue, juce::dontSendNotification);

        return;
    }

    // A gesture that ends where it started leaves no undo step.
    if (useGivenOldValue && oldValue == newValue)
        return;

    auto event = std::make_unique<UndoableControlEvent>(p, attributeIndex, oldValue, newValue);

    // Tells the event that its value is already in the module, so that performing it does not
    // repeat the write.
    if (alreadyApplied)
        event->setAlreadyApplied();

    // One gesture, one undo step: two quick gestures must not share the timer's transaction.
    auto* undo = mc->getControlUndoManager();
    undo->beginNewTransaction();
    // The undo manager takes ownership of the event, hence the release.
    undo->perform(event.release());
}

void MacroControlledObject::driveConnectedMacro(double value)
{
    auto* p = boundProcessor.get();
    auto* chain = getMacroChain();

    if (p == nullptr || chain == nullptr)
        return;

    const int macroIndex = chain->getMacroIndexFor(p, attributeIndex);

    if (macroIndex == -1 || isMacroConnectionReadOnly())
        return;

    // Snapping first brings the value into the range, so the normalised result stays within 0 to
    // 1. In a linear 0 to 10 range without steps, 2.5 becomes 0.25 and the macro is set to 31.75.
    const auto normalised = getValueRange().convertTo0to1(getValueRange().snapToLegalValue(value));
    chain->setMacroValue(macroIndex, (float) (normalised * 127.0), juce::sendNotificationAsync);
}

// Asks the chain afresh, by slot id or by attribute index. The connectedMacro field only follows
// the badge, so the two can differ while a change is still on its way to the message thread.
int MacroControlledObject::findConnectedMacro() const
{
    auto* p = boundProcessor.get();
    auto* chain = getMacroChain();

    if (p == nullptr || chain == nullptr)
        return -1;

    if (automationSlotId.isNotEmpty())
        return chain->getMacroIndexForCustomAutomation(juce::Identifier(automationSlotId));

    return chain->getMacroIndexFor(p, attributeIndex);
}

bool MacroControlledObject::isMacroConnectionReadOnly() const
{
    const int macroIndex = findConnectedMacro();
    auto* chain = getMacroChain();

    if (macroIndex == -1 || chain == nullptr)
        return false;

    auto* macro = chain->getMacroControlData(macroIndex);
    auto* record = macro != nullptr ? macro->getParameterWithProcessorAndIndex(boundProcessor.get(), getLookupIndex())
                                    : nullptr;
    // Counting a missing record as read-only keeps the widget locked, and its macro unmoved, while
    // the chain reports a connection whose details cannot be found.
    return record == nullptr || record->isReadOnly();
}

bool MacroControlledObject::shouldBeDisabled() const
{
    if (!scriptEnabled)
        return true;

    return findConnectedMacro() != -1 && isMacroConnectionReadOnly();
}

// Gives the number under which macro records and the MIDI handler know this widget. The module's
// own attribute is still read and written with attributeIndex, so the two must not be swapped when
// a slot is bound.
int MacroControlledObject::getLookupIndex() const
{
    auto* p = boundProcessor.get();

    if (automationSlotId.isNotEmpty() && p != nullptr && p->getMainController() != nullptr)
        return p->getMainController()->getCustomAutomationSlots().getCustomAutomationIndex(juce::Identifier(automationSlotId));

    return attributeIndex;
}

void MacroControlledObject::bindToAutomationSlot(const juce::String& id)
{
    // The id has to be set before the refresh and the lookups below, as they depend on it to
    // choose between slot and attribute.
    automationSlotId = id;
    refreshFromAttribute(juce::sendNotificationSync);

    auto* p = boundProcessor.get();
    auto* chain = getMacroChain();
    int macroIndex = -1;

    if (p != nullptr && chain != nullptr)
        macroIndex = id.isNotEmpty() ? chain->getMacroIndexForCustomAutomation(juce::Identifier(id))
                                     : chain->getMacroIndexFor(p, attributeIndex);

    // A connection made before this binding sends no new callback, so the badge is set from what
    // the chain holds now. An unbound widget gets -1 and shows none.
    if (macroIndex != -1)
        showMacroBadge(macroIndex);
    else
        clearMacroBadge();
}

void MacroControlledObject::initialiseWidget(juce::Component& widget)
{
    // From here on asComponent answers this pointer without a cast, and a badge made later has a
    // parent to go into. A badge made before this call would stay without one.
    ownWidget = &widget;
    widget.setWantsKeyboardFocus(false);
    // The first two digits are the opacity: 0x66 is 40 percent, 0xfb about 98, and the outline's
    // 0x4c about 30 percent white.
    WidgetColours::set(widget, { { ComponentColourIds::componentFillTopColourId, juce::Colour(0x66333333) },
                                 { ComponentColourIds::componentFillBottomColourId, juce::Colour(0xfb111111) },
                                 { ComponentColourIds::componentOutlineColourId, juce::Colours::white.withAlpha((juce::uint8) 0x4c) } });
}

void MacroControlledObject::useEngineLookAndFeel()
{
    auto* c = asComponent();
    auto* laf = badgeLookAndFeel.get();

    // The comparison avoids a needless look-and-feel change. It also sees one inherited from a
    // parent, so a widget inside a parent that already uses the shared one gets none of its own.
    if (c != nullptr && laf != nullptr && &c->getLookAndFeel() != laf)
        c->setLookAndFeel(laf);
}

void MacroControlledObject::repaintWidget()
{
    if (auto* c = asComponent())
        c->repaint();
}

//==============================================================================
bool MacroControlledObject::addToLearningMacro()
{
    auto* p = boundProcessor.get();
    auto* mc = p != nullptr ? p->getMainController() : nullptr;
    auto* chain = getMacroChain();

    if (mc == nullptr || chain == nullptr)
        return false;

    // Read once into a local, so that the range check and the connection below use the same index
    // even if learning changes meanwhile.
    const int learnIndex = mc->getMacroManager().macroLearnIndex.load();

    // An index outside the macros, such as -1, means that none is learning; the caller then goes
    // on with its ordinary edit.
    if (!juce::isPositiveAndBelow(learnIndex, MacroControlBroadcaster::numMacros))
        return false;

    // Moves the attribute from any other macro and connects it read-only.
    chain->connectParameter(learnIndex, p->getId(), attributeIndex, parameterName, getValueRange());
    return true;
}

bool MacroControlledObject::isTargetOfGlobalModulator() const
{
    auto* p = boundProcessor.get();
    auto* mc = p != nullptr ? p->getMainController() : nullptr;

    if (mc == nullptr)
        return false;

    // Only the first global modulator container below the main synth chain is searched.
    auto* container = ProcessorHelpers::getFirstGlobalModulatorContainer(mc->getMainSynthChain());
    return container != nullptr && container->findModulatorForTarget(p, attributeIndex) != nullptr;
}

void MacroControlledObject::markChangedByUser()
{
    if (auto* p = boundProcessor.get(); p != nullptr && p->getMainController() != nullptr)
        p->getMainController()->markChangedByUser();
}

namespace
{
/** The MPE modulator that belongs to a widget: the one named after it with "MPE" appended. */
Processor* findMpeModulatorFor(MPEData& mpe, const juce::Component* widget)
{
    // A widget named "Cutoff" finds the modulator "CutoffMPE", so renaming a widget breaks this
    // link.
    return widget != nullptr ? mpe.findModulatorById(widget->getName() + "MPE") : nullptr;
}
} // namespace

juce::PopupMenu MacroControlledObject::createContextMenu()
{
    juce::PopupMenu m;
    auto* p = boundProcessor.get();
    auto* mc = p != nullptr ? p->getMainController() : nullptr;

    if (mc == nullptr || !mc->hasMidiControllerAutomationHandler())
        return m;

    if (auto* c = asComponent())
        m.setLookAndFeel(&c->getLookAndFeel());

    auto& handler = mc->getMidiControllerAutomationHandler();
    const int lookupIndex = getLookupIndex();
    const auto typeName = handler.getControllerLabel();
    const int assigned = handler.getControllerNumberFor(p, lookupIndex);
    const bool learningThis = handler.isLearning(p, lookupIndex);
    const int macroNow = findConnectedMacro();
    const bool hasSlots = mc->getCustomAutomationSlots().getNumCustomAutomationSlots() > 0;

    // Controllers are offered only while no macro drives the attribute. Once the controller has
    // custom automation slots, a widget must also be bound to one of them to get these items.
    if (macroNow == -1 && (!hasSlots || automationSlotId.isNotEmpty()))
    {
        juce::PopupMenu controllers;

        for (int number = 1; number < 127; ++number)
        {
            if (!handler.isControllerAllowed(number))
                continue;

            // In exclusive mode a controller that is not available stays in the list but cannot be
            // chosen.
            const bool taken = handler.isExclusive() && !handler.isControllerAvailable(number);
            controllers.addItem(assignControllerId + number, handler.getControllerName(number), !taken, number == assigned);
        }

        // With a restricted set of controllers the entries stand directly in the menu and there is
        // no learn item; otherwise learning comes first and the full list goes into a submenu.
        if (handler.hasAllowedControllers())
        {
            m.addSectionHeader("Assign " + typeName);

            for (juce::PopupMenu::MenuItemIterator it(controllers); it.next();)
                m.addItem(it.getItem());
        }
        else
        {
            m.addItem(learnControllerId, "Learn " + typeName, true, learningThis);
            m.addSubMenu("Assign " + typeName, controllers);
        }
    }

    auto& mpe = handler.getMPEData();

    if (auto* mpeModulator = findMpeModulatorFor(mpe, asComponent()); mpeModulator != nullptr && mpe.isEnabled())
    {
        if (mpe.isAssigned(mpeModulator))
            m.addItem(removeMpeGestureId, "Remove MPE Gesture");
        else
            m.addItem(addMpeGestureId, "Add MPE Gesture");
    }

    // Stands outside the block above, so an assigned controller can still be removed while a macro
    // drives the attribute.
    if (assigned != -1)
        m.addItem(removeControllerId, "Remove " + handler.getControllerName(assigned));

    const bool macrosNamed = mc->getMacroManager().macrosNamed.load();

    if (auto* chain = getMacroChain())
    {
        // Follows the badge, so the menu offers either new connections or the removal of the macro
        // the user sees. New connections need named macros, and those with an empty name are left
        // out.
        if (connectedMacro == -1)
        {
            if (macrosNamed)
            {
                m.addSectionHeader("Assign Macro");

                for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
                    if (auto* macro = chain->getMacroControlData(i); macro != nullptr && macro->getMacroName().isNotEmpty())
                        m.addItem(connectMacroId + i, "Connect to " + macro->getMacroName());
            }
        }
        else if (auto* macro = chain->getMacroControlData(connectedMacro))
        {
            m.addItem(removeMacroId, macrosNamed ? "Remove " + macro->getMacroName() : juce::String("Remove Macro control"));
        }
    }

    if (auto* mod = modulationMenuData.get())
    {
        m.addSeparator();
        m.addSectionHeader(mod->getHeaderText());

        for (int i = 0; i < mod->sourceNames.size(); ++i)
        {
            const bool connected = mod->isConnected(i);
            // A connected source stays selectable even when canConnect refuses it, since choosing
            // it again is how it is disconnected.
            m.addItem(modulationSourceId + i, "Connect to " + mod->sourceNames[i], connected || mod->canConnect(i), connected);
        }

        if (mod->hasConnectionEditor())
        {
            m.addSeparator();
            m.addItem(editModulationId, "Edit connections");
        }
    }

    return m;
}

// Looks everything up again instead of relying on the state the menu was built from, as the module
// may have gone or changed while the menu was open.
void MacroControlledObject::performContextMenuAction(int itemId)
{
    auto* p = boundProcessor.get();
    auto* mc = p != nullptr ? p->getMainController() : nullptr;

    if (mc == nullptr || itemId <= 0 || !mc->hasMidiControllerAutomationHandler())
        return;

    auto& handler = mc->getMidiControllerAutomationHandler();
    const int lookupIndex = getLookupIndex();
    // The same name is used to add and to remove a macro connection, so a slot's connection is
    // found again under its slot id.
    const auto connectionName = automationSlotId.isNotEmpty() ? automationSlotId : parameterName;

    // The open-ended ranges are tested from the highest start down: 460 is controller 60, 303 is
    // modulation source 2, and 52 is macro index 2. Testing the lower start first would take
    // controller ids for sources.
    if (itemId >= assignControllerId)
    {
        // Assigned at once, as if the controller had been moved while learning.
        handler.cancelLearning();
        // Earlier assignments go first, so the chosen controller replaces them instead of joining
        // them. Learning must be started before completeLearning, which is given only the
        // controller number and relies on the target set here.
        handler.removeAssignments(p, lookupIndex, juce::sendNotification);
        handler.startLearning(p, lookupIndex, getValueRange(), -1);
        handler.completeLearning(itemId - assignControllerId);
        return;
    }

    if (itemId >= modulationSourceId)
    {
        if (auto* mod = modulationMenuData.get())
        {
            const int source = itemId - modulationSourceId;
            mod->toggleConnection(source, !mod->isConnected(source));
        }

        return;
    }

    if (itemId == editModulationId)
    {
        if (auto* mod = modulationMenuData.get())
            mod->openConnectionEditor();

        return;
    }

    if (itemId >= connectMacroId && itemId < connectMacroId + MacroControlBroadcaster::numMacros)
    {
        if (auto* chain = getMacroChain())
            if (auto* macro = chain->getMacroControlData(itemId - connectMacroId))
                macro->addParameter(p, lookupIndex, connectionName, getValueRange(), false, automationSlotId.isNotEmpty(),
                                    juce::sendNotificationSync);

        return;
    }

    auto& mpe = handler.getMPEData();

    switch (itemId)
    {
        case learnControllerId:
            // The learn item works as a switch: choosing it while this attribute is learning stops
            // the learning.
            if (handler.isLearning(p, lookupIndex))
                handler.cancelLearning();
            else
                handler.startLearning(p, lookupIndex, getValueRange(), findConnectedMacro());
            break;
        case removeControllerId: handler.removeAssignments(p, lookupIndex, juce::sendNotification); break;
        case addMpeGestureId:
            // The modulator is looked up again by name, and the choice does nothing if it no
            // longer exists.
            if (auto* m = findMpeModulatorFor(mpe, asComponent()))
                mpe.assignModulator(m, juce::sendNotification);
            break;
        case removeMpeGestureId:
            if (auto* m = findMpeModulatorFor(mpe, asComponent()))
                mpe.unassignModulator(m);
            break;
        case removeMacroId:
            if (auto* chain = getMacroChain())
                if (auto* macro = chain->getMacroControlData(connectedMacro))
                    macro->removeParameter(connectionName, p, juce::sendNotificationSync);
            break;
        default: break;
    }
}

void MacroControlledObject::openContextMenu()
{
    auto* c = asComponent();

    // A widget that is not bound opens nothing, because its menu would be empty.
    if (!contextMenuEnabled || c == nullptr || boundProcessor.get() == nullptr)
        return;

    juce::WeakReference<MacroControlledObject> weakThis(this);

    auto menu = createContextMenu();

    // Opens at the mouse; the widget may be gone when the choice arrives.
    PopupLookAndFeel::showAtComponent(menu, c, false, [weakThis](int result) {
        if (auto* o = weakThis.get())
            o->performContextMenuAction(result);
    });
}
} // namespace mivo
