/*
 * Binds a slot selector to the node's "Connection" value and keeps its list in step with the
 * routing manager. A choice in the selector or a name from the "new" box is written to slotId and
 * so to the property; valueChanged() then sets the selector's text without a notification, which
 * ends the round. An announcement from the manager triggers an async update that refills the list
 * only if the ids differ, while the parent listener refills it directly. Without a manager the
 * list stays empty.
 */
#include "dsp_network/editor/routing/SlotBaseEditor.h"

#include "controller/MainController.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/editor/properties/PropertyRows.h"
#include "dsp_network/network/GraphIds.h"
#include "dsp_network/editor/routing/GlobalRoutingDebugComponent.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/widgets/ComponentWeakPointer.h"

namespace scriptnode::routing
{
namespace
{
mivo::MainController* getControllerOf (NodeBase* n)
{
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    return network != nullptr ? network->getMainController() : nullptr;
}

GlobalRoutingManager::Ptr getManagerOf (NodeBase* n)
{
    return n != nullptr ? GlobalRoutingManager::getOrCreate (getControllerOf (n)) : nullptr;
}

/** The "Value" of the node's "Connection" property, written through the network's undo. */
juce::Value getConnectionValue (NodeBase* n)
{
    if (n == nullptr)
        return {};

    auto p = n->getPropertyTree().getChildWithProperty (GraphIds::ID, RoutingIds::Connection.toString());

    // Without the property the returned Value is not tied to the tree, so a choice in the selector
    // then changes slotId alone.
    if (! p.isValid())
        return {};

    return p.getPropertyAsValue (GraphIds::Value, n->getUndoManager());
}
} // namespace

mivo::PooledUIUpdater* getEditorUpdater (const NodeBase& node)
{
    auto* mc = getControllerOf (const_cast<NodeBase*> (&node));
    return mc != nullptr ? mc->getPooledUIUpdater() : nullptr;
}

template <typename T>
SlotBaseEditor<T>::SlotBaseEditor (T* node, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<NodeBase> (node, updater),
      EditorBase (getManagerOf (node)),
      newButton ("new", nullptr, *this),
      debugButton ("debug", nullptr, *this),
      levelMeter (0.0f, 0.0f, mivo::VuMeter::monoHorizontal)
{
    start();

    addAndMakeVisible (newButton);
    addAndMakeVisible (slotSelector);
    addAndMakeVisible (debugButton);
    slotSelector.setLookAndFeel (&comboLookAndFeel);

    slotSelector.setTextWhenNoChoicesAvailable ("No Slots available");
    slotSelector.setTextWhenNothingSelected ("No slot selected");
    slotSelector.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    slotSelector.setColour (0xff123536, juce::Colours::white);

    levelMeter.setInterceptsMouseClicks (false, false);
    levelMeter.setColour (mivo::VuMeter::ledColour, juce::Colour (0xFFAAAAAA));
    levelMeter.setColour (mivo::VuMeter::backgroundColour, juce::Colour (0x00000000));
    levelMeter.setOpaque (false);
    addAndMakeVisible (levelMeter);

    if (manager != nullptr)
    {
        // Told from any thread; the list is looked at later on the message thread.
        manager->slotBroadcaster.addListener (*this, [] (SlotBaseEditor& e, SlotType, juce::StringArray)
        {
            e.triggerAsyncUpdate();
        }, false);
    }

    // Bound before the listener is added, so the binding itself is not reported as a change; the
    // selector gets its first text from the line after that.
    slotId.referTo (getConnectionValue (node));
    slotId.addListener (this);
    slotSelector.setText (slotId.toString(), juce::dontSendNotification);

    slotSelector.onChange = [this] { slotId.setValue (slotSelector.getText()); };

    newButton.onClick = [this]
    {
        // The box can be answered after the editor is gone; the weak reference then gives null and
        // the name is dropped.
        juce::WeakReference<SlotBaseEditor> safe (this);

        mivo::showNameInputBox ("Slot", {}, [safe] (juce::String name)
        {
            if (auto* e = safe.get())
                e->newSlotNameEntered (name);
        }, getControllerOf (getObject()));
    };

    setSize (initialWidth, initialHeight);
    start();

    if (node != nullptr)
        parentListener.setCallback (node->getValueTree(), mivo::valuetree::AsyncMode::Asynchronous, [this] { rebuildSlotList(); });

    // Virtual calls in a constructor stop at this class, so isSlotUsable() accepts every slot
    // here. An editor that narrows the choice has to refill the list from its own constructor.
    rebuildSlotList();
}

template <typename T>
SlotBaseEditor<T>::~SlotBaseEditor()
{
    // The listener goes first: a delivery after cancelPendingUpdate() could trigger a new update
    // on an editor being destroyed.
    if (manager != nullptr)
        manager->slotBroadcaster.removeListener (*this);

    cancelPendingUpdate();
    slotId.removeListener (this);
    slotSelector.setLookAndFeel (nullptr);
    masterReference.clear();
}

template <typename T>
void SlotBaseEditor<T>::newSlotNameEntered (const juce::String& name)
{
    // Cancelling the box answers an empty name: that must not cut the node off its slot.
    if (name.isNotEmpty())
        slotId.setValue (name);
}

template <typename T>
void SlotBaseEditor<T>::showRoutingViewer()
{
    if (manager != nullptr)
        showPopupInViewport (&debugButton, new GlobalRoutingManager::DebugComponent (manager));
}

template <typename T>
bool SlotBaseEditor<T>::isSlotUsable (GlobalRoutingManager::SlotBase::Ptr)
{
    return true;
}

template <typename T>
void SlotBaseEditor<T>::rebuildSlotList()
{
    slotSelector.clear (juce::dontSendNotification);

    if (manager == nullptr)
        return;

    // Kept unfiltered, with unusable slots included, because handleAsyncUpdate() compares it with
    // the manager's full list.
    listedIds = manager->getIdList (slotType);

    // The manager already keeps each id once; the check keeps the selector right if it did not.
    juce::StringArray ids;

    for (const auto& id : listedIds)
        ids.addIfNotAlreadyThere (id);

    const auto current = slotId.toString();
    slotSelector.setSelectedId (0, juce::dontSendNotification);

    // Item ids start at 1 because 0 means "nothing selected" in a juce::ComboBox. Skipped slots
    // use up no id: of "a", "b", "c" with "b" unusable, "a" gets 1 and "c" gets 2.
    int itemId = 1;

    for (const auto& id : ids)
    {
        auto slot = manager->findSlot (id, slotType);

        if (slot == nullptr || ! isSlotUsable (slot))
            continue;

        if (id.isNotEmpty())
            slotSelector.addItem (id, itemId);

        ++itemId;

        // Setting the exact text of an item also selects that item, which the check after the loop
        // relies on.
        if (id == current)
            slotSelector.setText (id, juce::dontSendNotification);
    }

    // Not listed (gone or not usable): the text stays without a selected item.
    if (slotSelector.getSelectedId() == 0)
        slotSelector.setText (current, juce::dontSendNotification);
}

template <typename T>
void SlotBaseEditor<T>::valueChanged (juce::Value&)
{
    slotSelector.setText (slotId.toString(), juce::dontSendNotification);
}

template <typename T>
void SlotBaseEditor<T>::handleAsyncUpdate()
{
    if (manager != nullptr && manager->getIdList (slotType) != listedIds)
        rebuildSlotList();
}

// The member definitions are in this .cpp and the header declares these two instances extern, so
// another node type needs a line in both places.
template class SlotBaseEditor<GlobalCableNode>;
template class SlotBaseEditor<GlobalRoutingNodeBase>;
} // namespace scriptnode::routing
