/*
 * Draws the capsule for one end of a local cable and connects two ends when one is dragged onto
 * the other. One class serves both ends, and isSendEditor() picks the branch. mouseDown() starts
 * the drag and marks the capsules that could take it, itemDragEnter() compares the specs,
 * itemDropped() connects and mouseUp() clears the marks. The meter's visibility doubles as the
 * stored connection state that paint() reads, so refreshConnection() has to run on the capsules
 * involved after a cable changes.
 */
#include "dsp_network/editor/controls/LocalCableEditor.h"

#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/network/NodeErrors.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::CableEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    // The pointer is cast straight back from void, so the caller must pass exactly this send type;
    // nothing checks it at run time.
    return new cable::dynamic::editor (static_cast<routing::send<cable::dynamic>*> (object), updater);
}

template <>
juce::Component* editors::create<editors::ReceiveCableEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    return new cable::dynamic::editor (static_cast<routing::receive<cable::dynamic>*> (object), updater);
}

namespace cable
{
namespace
{
juce::Path cableIcon()
{
    // A plug: a round body with two pins.
    juce::Path p;
    p.addEllipse (0.1f, 0.3f, 0.6f, 0.6f);
    p.addRectangle (0.55f, 0.35f, 0.45f, 0.1f);
    p.addRectangle (0.55f, 0.75f, 0.45f, 0.1f);
    return p;
}
} // namespace

dynamic::editor::editor (SendType* s, mivo::PooledUIUpdater* updater) : editor (s, nullptr, updater) {}

dynamic::editor::editor (ReceiveType* r, mivo::PooledUIUpdater* updater) : editor (nullptr, r, updater) {}

dynamic::editor::editor (SendType* s, ReceiveType* r, mivo::PooledUIUpdater* updater)
    : SimpleTimer (updater), sendObject (s), receiveObject (r), icon (cableIcon())
{
    // Held as a weak reference, so getCable() gives null once the cable is deleted, even if this
    // editor lives longer.
    if (s != nullptr)
        sendCable = &s->cable;

    meter.setColour (mivo::VuMeter::backgroundColour, juce::Colour (0xFF383838));
    meter.setColour (mivo::VuMeter::ledColour, juce::Colour (0xFFAAAAAA));
    // Lets presses on the meter fall through to the capsule, which handles the dragging and
    // disconnecting itself.
    meter.setInterceptsMouseClicks (false, false);
    addChildComponent (meter);

    // Where the graph attaches the local cable: the middle of the icon.
    getProperties().set ("circleOffsetX", isSendEditor() ? 41.0 : -41.0);
    getProperties().set ("circleOffsetY", -11.5);

    setMouseCursor (ModulationSourceBaseComponent::createHandleCursor());
    setSize (100, 18);
    refreshConnection();
}

dynamic::editor::~editor()
{
    // Ends the timer before the members that timerCallback() reads are destroyed.
    stop();
}

bool dynamic::editor::nodeExists() const
{
    // A weak reference that was never set does not count as deleted, so this passes until a node
    // has been found and then lost.
    if (node.wasObjectDeleted())
        return false;

    // The node is looked up on first use, because the constructor runs before the editor has a
    // parent. Until a NodeComponent is found, the reference stays unset and the method returns
    // true.
    if (node == nullptr)
        if (auto* nc = findParentComponentOfClass<NodeComponent>())
            const_cast<editor*> (this)->node = nc->getNode();

    return ! node.wasObjectDeleted();
}

dynamic* dynamic::editor::getCable() const
{
    if (isSendEditor())
        return sendCable.get();

    // The receive object is a raw pointer, so the node's life is checked before it is
    // dereferenced.
    return receiveObject != nullptr && nodeExists() ? receiveObject->getSource() : nullptr;
}

bool dynamic::editor::isConnected() const
{
    if (isSendEditor())
        return sendCable != nullptr && sendCable->getConnectionText().isNotEmpty();

    return getCable() != nullptr;
}

bool dynamic::editor::feeds (const editor& receiveEditor) const
{
    // Without the null test a deleted send cable would match an unconnected receiver, as both
    // sides would compare as null.
    return isSendEditor() && ! receiveEditor.isSendEditor() && sendCable != nullptr && receiveEditor.getCable() == sendCable.get();
}

void dynamic::editor::refreshConnection()
{
    meter.setVisible (isConnected());
    repaint();
}

void dynamic::editor::timerCallback()
{
    auto* c = getCable();

    if (c == nullptr)
    {
        // Drops the meter to zero, so it does not freeze on the last level once the cable is gone.
        meter.setPeak (0.0, 0.0);
        return;
    }

    // A receive side shows the level after its feedback gain: a peak of 0.5 with feedback 0.4
    // reads 0.2. The receive object can be dereferenced here because getCable() returned non-null
    // only after checking it.
    const float gain = isSendEditor() ? 1.0f : receiveObject->feedback;
    const float left = c->getPeakLevel (0);
    // Channel 1 is read only for a stereo cable; with any other channel count both bars show
    // channel 0.
    const float right = c->getNumChannels() == 2 ? c->getPeakLevel (1) : left;
    meter.setPeak (left * gain, right * gain);
}

void dynamic::editor::resized()
{
    auto b = getLocalBounds().toFloat();
    const float s = juce::jmin (b.getWidth(), b.getHeight());
    // The icon sits in a square at the outer end. At 100 by 18 a send icon spans x 82 to 100, so
    // its middle at 91 is 41 right of the capsule's centre, matching the offset set in the
    // constructor.
    iconArea = isSendEditor() ? b.removeFromRight (s) : b.removeFromLeft (s);
    icon.scaleToFit (iconArea.getX() + 2.0f, iconArea.getY() + 2.0f, juce::jmax (0.0f, s - 4.0f), juce::jmax (0.0f, s - 4.0f), true);
    meter.setBounds (getLocalBounds().reduced (15, 0).reduced (1));
}

void dynamic::editor::paint (juce::Graphics& g)
{
    const auto c = juce::Colours::white.withAlpha ((juce::uint8) 0x80);
    const auto b = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (c);
    g.drawRoundedRectangle (b, (float) getHeight() * 0.5f, 1.0f);
    g.fillPath (icon);

    if (! meter.isVisible())
    {
        g.setFont (juce::Font (12.0f));
        g.drawText ("Drag to " + juce::String (isSendEditor() ? "receive" : "send"), meter.getBounds(), juce::Justification::centred, true);
    }

    if (hovered)
    {
        // The text chooses only the border colour; itemDropped() does not read it.
        g.setColour (compatibilityError.isEmpty() ? juce::Colour (0xFF90FFB1) : juce::Colour (0xFFFF0000));
        g.drawRect (getLocalBounds(), 1);
    }
}

void dynamic::editor::paintOverChildren (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat().reduced (0.5f);
    const float r = (float) getHeight() * 0.5f;

    if (highlighted)
    {
        g.setColour (juce::Colour (0x1A90FFB1));
        g.fillRoundedRectangle (b, r);
    }

    // Tints a receive capsule under the mouse in the state where a right click or double click
    // would disconnect it.
    if (! isSendEditor() && isConnected() && isMouseOver (true))
    {
        g.setColour (juce::Colours::red.withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle (b, r);
    }
}

juce::Array<dynamic::editor*> dynamic::editor::getAllEditors() const
{
    // Stays empty while the editor is outside a graph, so callers can loop over the result without
    // a check.
    juce::Array<editor*> list;

    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        DspNetworkGraph::collectShowingComponents (graph, list);

    return list;
}

void dynamic::editor::disconnect()
{
    auto* c = getCable();

    // Only a receive side can be disconnected here: it has one source, while a send cable may feed
    // several receivers.
    if (isSendEditor() || c == nullptr)
        return;

    c->connect (*receiveObject, false);
    refreshConnection();

    // The send capsule may have lost its last receiver, so the other editors must update their
    // stored state too.
    for (auto* e : getAllEditors())
        e->refreshConnection();

    if (auto* top = getTopLevelComponent())
        top->repaint();
}

void dynamic::editor::mouseDown (const juce::MouseEvent& e)
{
    // The right button returns before the drag code, so it never starts a drag, connected or not.
    if (e.mods.isRightButtonDown())
    {
        if (! isSendEditor() && isConnected())
            disconnect();

        return;
    }

    // The outermost box that can hold a drag carries it, so the drag image may cross any box.
    juce::DragAndDropContainer* container = nullptr;

    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* d = dynamic_cast<juce::DragAndDropContainer*> (p); d != nullptr && dynamic_cast<NodeComponent*> (p) != nullptr)
            container = d;

    if (container == nullptr)
        return;

    container->startDragging (juce::var ("LocalCable"), this, juce::ScaledImage (ModulationSourceBaseComponent::createHandleImage (false), 1.0), false);

    for (auto* other : getAllEditors())
        if (other != this && other->accepts (*this))
        {
            other->highlighted = true;
            other->repaint();
        }

    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        graph->repaint();
}

void dynamic::editor::mouseDrag (const juce::MouseEvent&)
{
    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        graph->repaint();
}

void dynamic::editor::mouseUp (const juce::MouseEvent&)
{
    // Clears the mark on every capsule, including those never marked, so the result is the same
    // whether the drag connected, missed or never began.
    for (auto* other : getAllEditors())
    {
        other->highlighted = false;
        other->repaint();
    }

    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        graph->repaint();
}

void dynamic::editor::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isSendEditor() && isConnected())
        disconnect();
}

bool dynamic::editor::isInterestedInDragSource (const SourceDetails& details)
{
    // Drags are recognised by the type of their source component, not by the description text. A
    // foreign component or a deleted source casts to null and is refused.
    auto* other = dynamic_cast<editor*> (details.sourceComponent.get());
    return other != nullptr && other != this && accepts (*other);
}

juce::String dynamic::editor::checkSpecs (const dynamic& c)
{
    const auto s = c.getSendSpecs();
    const auto r = c.getReceiveSpecs();

    // Specs that are not valid yet on either side count as no mismatch, as there is nothing to
    // compare.
    if (! s.isValid() || ! r.isValid())
        return {};

    // Only the first difference is reported: 2 channels against 1 hides a differing block size
    // until the channels agree.
    if (s.numChannels != r.numChannels)
        return getErrorMessage ({ Error::ChannelMismatch, s.numChannels, r.numChannels });

    if (s.sampleRate != r.sampleRate)
        return getErrorMessage ({ Error::SampleRateMismatch, (int) s.sampleRate, (int) r.sampleRate });

    if (s.blockSize != r.blockSize)
        return getErrorMessage ({ Error::BlockSizeMismatch, s.blockSize, r.blockSize });

    return {};
}

void dynamic::editor::itemDragEnter (const SourceDetails& details)
{
    hovered = true;
    auto* other = dynamic_cast<editor*> (details.sourceComponent.get());
    // Either end may be the one dragged, so the side that owns the cable is worked out first; the
    // specs are read through it.
    auto* sendSide = isSendEditor() ? this : other;
    compatibilityError = sendSide != nullptr && sendSide->sendCable != nullptr ? checkSpecs (*sendSide->sendCable) : juce::String();
    repaint();
}

void dynamic::editor::itemDragExit (const SourceDetails&)
{
    hovered = false;
    repaint();
}

void dynamic::editor::itemDropped (const SourceDetails& details)
{
    auto* other = dynamic_cast<editor*> (details.sourceComponent.get());

    if (other == nullptr || ! accepts (*other))
        return;

    auto* sendSide = isSendEditor() ? this : other;
    auto* receiveSide = isSendEditor() ? other : this;

    // The receiver's node may have gone during the drag, so its life is checked again before the
    // raw pointer is used.
    if (sendSide->sendCable != nullptr && receiveSide->receiveObject != nullptr && receiveSide->nodeExists())
        sendSide->sendCable->connect (*receiveSide->receiveObject, true);

    // JUCE sends no itemDragExit() after a drop, so the hover border has to be cleared here.
    hovered = false;

    if (auto* nc = findParentComponentOfClass<NodeComponent>())
        if (auto* container = nc->getParentComponent())
            container->repaint();

    sendSide->refreshConnection();
    receiveSide->refreshConnection();

    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        graph->repaint();
}
} // namespace cable
} // namespace scriptnode
