/*
 * Registers the view of the send and receive nodes and runs their editor on top of the shared slot
 * selector. The timer callback copies the slot's peaks into the meter, then lets updateMeter()
 * decide whether the meter shows, and lays out again when that changed. Painting asks
 * getConnectionText() for the current state each time and draws it as Markdown through a renderer
 * that is kept until the text changes. The node's slot is read under the node's lock, which each
 * method takes for itself.
 */
#include "dsp_network/editor/routing/GlobalRoutingNodeEditor.h"

#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"
#include "dsp_network/network/NodeViews.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

namespace scriptnode::routing
{
namespace
{
using ScopedRead = mivo::ReadWriteSpinLock::ScopedReadLock;

// The backticks make the Markdown renderer show the id as code.
juce::String codeText (const juce::String& id) { return "`" + id + "`"; }
} // namespace

namespace
{
NodeComponent* createRoutingComponent (GlobalRoutingNodeBase& n)
{
    auto* c = DefaultParameterNodeComponent::create (&n);
    c->setExtraComponent (new GlobalRoutingNodeBase::Editor (&n, getEditorUpdater (n)));
    return c;
}

juce::Rectangle<int> getRoutingEditorBounds (const GlobalRoutingNodeBase&)
{
    return { 0, 0, GlobalRoutingNodeBase::Editor::initialWidth, GlobalRoutingNodeBase::Editor::initialHeight + 10 };
}

const bool routingViewRegistered = []
{
    NodeView<GlobalRoutingNodeBase>::create = &createRoutingComponent;
    NodeView<GlobalRoutingNodeBase>::extraBounds = &getRoutingEditorBounds;
    return true;
}();
} // namespace

GlobalRoutingNodeBase::Editor::Editor (GlobalRoutingNodeBase* node, mivo::PooledUIUpdater* updater)
    : SlotBaseEditor<GlobalRoutingNodeBase> (node, updater)
{
    // The base listed the slots before this filter existed.
    rebuildSlotList();
    updateMeter();

    debugButton.onClick = [this] { showRoutingViewer(); };
}

bool GlobalRoutingNodeBase::Editor::isSlotUsable (GlobalRoutingManager::SlotBase::Ptr slot)
{
    auto* node = getNode();

    if (node == nullptr)
        return false;

    if (node->isSource())
        return true;

    auto* signal = dynamic_cast<GlobalRoutingManager::Signal*> (slot.get());

    if (signal == nullptr)
        return false;

    // A receive node prepared with 2 channels, 44100 Hz and block size 256 accepts a slot of 2
    // channels, 44100 Hz and block size 512, but not one with block size 128.
    const auto slotSpecs = signal->getSpecs();
    const auto& own = node->lastSpecs;

    return slotSpecs.numChannels == own.numChannels && slotSpecs.sampleRate == own.sampleRate && slotSpecs.blockSize >= own.blockSize;
}

void GlobalRoutingNodeBase::Editor::updateMeter()
{
    auto* node = getNode();

    if (node == nullptr)
        return;

    ScopedRead sl (node->lock);

    if (auto* slot = node->currentSlot.get())
    {
        const int type = slot->getSpecs().numChannels == 1 ? mivo::VuMeter::monoHorizontal : mivo::VuMeter::stereoHorizontal;

        // The type is set only when it differs. A switch to stereo starts both channels at 0, so
        // the second does not depend on what the mono meter had.
        if (type != levelMeter.getType())
        {
            levelMeter.setType (type);

            if (type == mivo::VuMeter::stereoHorizontal)
                levelMeter.setPeak (0.0, 0.0);
        }

        // A sender alone or receivers alone leave the meter hidden; it takes one of each.
        meterShown = slot->getSendNode() != nullptr && slot->getNumReceivers() > 0;
    }
    else
    {
        meterShown = false;
    }

    levelMeter.setVisible (meterShown);
}

void GlobalRoutingNodeBase::Editor::valueChanged (juce::Value& v)
{
    SlotBaseEditor<GlobalRoutingNodeBase>::valueChanged (v);
    updateMeter();
}

void GlobalRoutingNodeBase::Editor::timerCallback()
{
    auto* node = getNode();

    if (node == nullptr)
        return;

    {
        // The enclosing block ends this read lock before updateMeter() takes the same lock itself.
        ScopedRead sl (node->lock);

        if (auto* slot = node->currentSlot.get())
        {
            // A receive node shows the slot's peak after its own gain: 0.8 at gain 0.5 is shown as
            // 0.4. A send node shows it unscaled.
            const double gain = node->isSource() ? 1.0 : (double) node->getGain();
            levelMeter.setPeak (slot->getMaxValue (0) * gain, slot->getMaxValue (1) * gain);
        }
    }

    // Receivers come and go with their preparation, not only with a new "Connection".
    const bool wasShown = meterShown;
    updateMeter();

    if (wasShown != meterShown)
        resized();

    repaint();
}

void GlobalRoutingNodeBase::Editor::resized()
{
    const int w = getWidth(), h = getHeight();
    const int t = juce::jmin (h, 32);
    const int r = juce::jmin (h - t, 30);

    levelMeter.setBounds (routingEditorBounds (8, t + 8, w - 16, r - 16));

    auto* node = getNode();
    const bool isSend = node != nullptr && node->isSource();
    // s is the width kept for the "new" button. At 256 x 130 a send node has s = 32, so the
    // selector gets x 34 and width 188; otherwise s stays 0 and the selector gets x 2 and width
    // 220.
    int s = 0;

    if (isSend)
    {
        s = juce::jmin (w, t);
        newButton.setVisible (true);
        newButton.setBounds (routingEditorBounds (5, 5, s - 10, t - 10));
    }
    else
    {
        newButton.setVisible (false);
    }

    const int s2 = juce::jmin (w - s, t);
    debugButton.setBounds (routingEditorBounds (w - s2 + 5, 5, s2 - 10, t - 10));
    slotSelector.setBounds (routingEditorBounds (s + 2, 2, w - s - s2 - 4, t - 4));
}

juce::String GlobalRoutingNodeBase::Editor::getConnectionText() const
{
    auto* node = getNode();

    if (node == nullptr)
        return {};

    // An error wins over any connection state, and it is fetched before the lock below is taken.
    const auto error = node->getLastError();

    if (error.isNotEmpty())
        return error;

    ScopedRead sl (node->lock);
    auto* slot = node->currentSlot.get();

    if (slot == nullptr || slot->getSendNode() == nullptr || slot->getNumReceivers() == 0)
        return {};

    if (! node->isSource())
        return "Connected to " + codeText (slot->getSendNode()->getId());

    if (slot->getNumReceivers() > 1)
        return "Connected to " + juce::String (slot->getNumReceivers()) + " targets";

    // The target list can hold the sender beside the one receiver, so the sender is skipped and
    // the first other live node is named.
    for (auto& t : slot->getTargetList())
        if (auto* receiver = dynamic_cast<NodeBase*> (t.get()); receiver != nullptr && receiver != slot->getSendNode())
            return "Connected to " + codeText (receiver->getId());

    return {};
}

juce::Rectangle<float> GlobalRoutingNodeBase::Editor::getTextArea() const
{
    // At 256 x 130, t = 32 and the body is 236 x 78 at y 42; top = 30 puts the text at y 62 with
    // height 48. In a low editor top shrinks with the body, so the text height ends at 0 and not
    // below.
    const int t = juce::jmin (getHeight(), 32);
    const auto body = routingEditorBounds (10, t + 10, getWidth() - 20, getHeight() - t - 20);
    const int top = juce::jmin (body.getHeight(), 30);
    return routingEditorBounds (10, t + top, body.getWidth(), body.getHeight() - top).toFloat();
}

void GlobalRoutingNodeBase::Editor::paint (juce::Graphics& g)
{
    const int t = juce::jmin (getHeight(), 32);
    const auto body = routingEditorBounds (10, t + 10, getWidth() - 20, getHeight() - t - 20);
    const auto panel = juce::Rectangle<int> (5, t + 5, body.getWidth() + 10, body.getHeight() + 10).toFloat();

    g.setColour (juce::Colour (0xff262626));
    g.fillRect (panel);
    g.setColour (juce::Colour (0xff060609));
    g.drawRect (panel, 1.0f);

    const auto text = getConnectionText();

    if (text.isEmpty())
    {
        renderer = nullptr;
        renderedText = {};
        return;
    }

    const auto area = getTextArea();

    // The timer repaints all the time, so the text is parsed only when it is new or no renderer is
    // left from the last paint.
    if (renderer == nullptr || text != renderedText)
    {
        renderedText = text;
        renderer = std::make_unique<mivo::MarkdownRenderer> (text);
        auto style = renderer->getStyleData();
        style.font = mivo::getBuiltInBoldFont (juce::Font (14.0f));
        style.fontSize = 13.0f;
        renderer->setStyleData (style);
        renderer->parse();
    }

    // This stays outside the branch above because the width can change while the text, and with it
    // the renderer, stays the same.
    renderer->getHeightForWidth (area.getWidth());
    renderer->draw (g, area);
}
} // namespace scriptnode::routing
