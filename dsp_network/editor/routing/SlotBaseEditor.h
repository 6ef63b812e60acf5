#pragma once

#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/routing/GlobalRoutingIcons.h"
#include "dsp_network/routing/GlobalRoutingNodes.h"
#include "toolkit/notifications/ValueTreeListeners.h"
#include "ui/widgets/MivoShapeButton.h"
#include "ui/widgets/ScriptnodeComboBoxLookAndFeel.h"
#include "ui/widgets/VuMeter.h"

#include <type_traits>

namespace scriptnode::routing
{
/** A child's bounds with sizes below 0 made 0 (the layouts shrink with the editor). */
inline juce::Rectangle<int> routingEditorBounds (int x, int y, int w, int h)
{
    return { x, y, juce::jmax (0, w), juce::jmax (0, h) };
}

/** The pooled UI timer of the node's controller, or null outside an engine. */
mivo::PooledUIUpdater* getEditorUpdater (const NodeBase& node);

/** The shared part of the editors of the nodes bound to a routing slot: a selector of the
    slots of the node's kind (cables for the cable node, signal slots for the send and receive
    nodes), a "new" button that names a new slot, a "debug" button and a level meter.

    The node's "Connection" property is the truth; the selector mirrors it and writes it. The
    list follows the manager's announcements of the editor's kind and a change of the node's
    parent, and is rebuilt on the message thread. */
template <typename T>
class SlotBaseEditor : public ScriptnodeExtraComponent<NodeBase>,
                       public GlobalRoutingManager::EditorBase,
                       public juce::Value::Listener,
                       public juce::AsyncUpdater
{
public:
    using SlotType = GlobalRoutingManager::SlotBase::SlotType;

    static constexpr bool isCableEditor = std::is_same_v<T, GlobalCableNode>;
    static constexpr SlotType slotType = isCableEditor ? SlotType::Cable : SlotType::Signal;
    static constexpr int initialWidth = 256;
    static constexpr int initialHeight = isCableEditor ? 114 : 130;

    SlotBaseEditor (T* node, mivo::PooledUIUpdater* updater);
    ~SlotBaseEditor() override;

    /** Refills the selector with the usable slots of the editor's kind, in the manager's order,
        each id once; an empty id is not listed but still takes an item id. */
    void rebuildSlotList();

    void valueChanged (juce::Value& v) override;
    void handleAsyncUpdate() override;

    /** Whether the slot may be offered in the selector: every slot, unless an editor narrows it. */
    virtual bool isSlotUsable (GlobalRoutingManager::SlotBase::Ptr slot);

    /** Opens the "Global Routing Viewer" of the editor's manager over the graph (the concrete
        editors' debug action). */
    void showRoutingViewer();

    /** The edited node, or null once it is gone. */
    T* getNode() const { return dynamic_cast<T*> (getObject()); }

    /** The name box of the "new" button answered: a name becomes the node's slot; an empty one
        (the box was cancelled) keeps the connection it had. */
    void newSlotNameEntered (const juce::String& name);

    juce::Value slotId;
    mivo::ScriptnodeComboBoxLookAndFeel comboLookAndFeel;
    juce::ComboBox slotSelector;
    mivo::MivoShapeButton newButton;
    mivo::MivoShapeButton debugButton;
    mivo::VuMeter levelMeter;
    mivo::valuetree::ParentListener parentListener;

private:
    // The manager's ids of the editor's kind at the last rebuild. Announcements of both kinds
    // share one broadcaster value, so one from another thread can hide the other kind's: the
    // editor looks at every announcement and rebuilds only when its own list changed.
    juce::StringArray listedIds;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SlotBaseEditor)
};

extern template class SlotBaseEditor<GlobalCableNode>;
extern template class SlotBaseEditor<GlobalRoutingNodeBase>;
} // namespace scriptnode::routing
