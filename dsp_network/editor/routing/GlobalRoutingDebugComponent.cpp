/*
 * Shows a routing manager's slots as rows that keep themselves up to date. Construction reads both
 * id lists, builds the rows and then subscribes to the slot broadcaster. An announcement only
 * triggers an async update, which fetches the lists again and sends a kind whose ids changed
 * through rebuildItems(), which also runs the layout. Separately, a timer repaints every 100 ms,
 * and painting reads connection counts and cable values straight from the slots.
 */
#include "dsp_network/editor/routing/GlobalRoutingDebugComponent.h"

#include "dsp_network/routing/GlobalRoutingNodes.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/DarkBackground.h"
#include "ui/widgets/ComponentWeakPointer.h"

namespace scriptnode::routing
{
namespace
{
juce::Font getBoldFont() { return mivo::getBuiltInBoldFont (juce::Font (14.0f)); }

// Rows can be squeezed down to height 0, where the fixed margins would give negative sizes; those
// become 0 here.
juce::Rectangle<float> clampedRect (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}
} // namespace

//==============================================================================
GlobalRoutingManager::DebugComponent::Item::Item (SlotBase::Ptr s)
    : slot (std::move (s)),
      gotoButton ("goto", nullptr, factory)
{
    addAndMakeVisible (gotoButton);
}

void GlobalRoutingManager::DebugComponent::Item::resized()
{
    // The button sits in a square at the right end: in a 500 x 28 row s = 28, which gives x 477
    // and a size of 18 x 18.
    const int s = juce::jmin (getWidth(), getHeight());
    gotoButton.setBounds (getWidth() - s + 5, 5, juce::jmax (0, s - 10), juce::jmax (0, getHeight() - 10));
}

int GlobalRoutingManager::DebugComponent::Item::getNumConnections() const
{
    int n = 0;

    // A target can be gone while its entry is still in the list, so entries that give null are not
    // counted.
    for (auto& t : slot->getTargetList())
        if (t.get() != nullptr)
            ++n;

    return n;
}

juce::String GlobalRoutingManager::DebugComponent::Item::getText() const
{
    return slot->id + " " + getConnectionText (getNumConnections());
}

void GlobalRoutingManager::DebugComponent::Item::paintCommon (juce::Graphics& g)
{
    const auto c = juce::Colour (getSlotColour (slot->id));
    const float w = (float) getWidth(), h = (float) getHeight();
    // d is the square at the left end. With a height of 28 the ring is 14 across at 7, the dot 8
    // across at 10, and the text starts at x 28.
    const float d = juce::jmin (w, h);

    g.setColour (c);
    g.drawEllipse (clampedRect (7.0f, 7.0f, d - 14.0f, h - 14.0f), 1.0f);
    g.fillEllipse (clampedRect (10.0f, 10.0f, d - 20.0f, h - 20.0f));
    g.drawText (getText(), clampedRect (d, 0.0f, w - d, h), juce::Justification::centredLeft, true);
}

//==============================================================================
juce::Rectangle<float> GlobalRoutingManager::DebugComponent::CableItem::getValueBarArea (float width, float height)
{
    // A square of the row's height is kept free at both ends, for the ring and for the button; the
    // bar takes at most 100 pixels at the right of what remains. A 500 x 28 row gives M = 444 and
    // room = 100, so the bar is 82 x 10 at (381, 9), ending at 463, left of the button.
    const float H = height;
    const float M = juce::jmax (width - 2.0f * H, 0.0f);
    const float room = juce::jmin (M, 100.0f);
    return clampedRect (H + M - room + 9.0f, 9.0f, room - 18.0f, H - 18.0f);
}

juce::Rectangle<float> GlobalRoutingManager::DebugComponent::CableItem::getValueFillArea (juce::Rectangle<float> bar, double value)
{
    // An 82 x 10 bar has an inner area of 76 x 4: value 0.5 fills 38 pixels and 1.0 all 76. Values
    // above 1 stop at the inner width, and 0 or less gives the 4 pixel dot.
    const float innerHeight = juce::jmax (bar.getHeight() - 6.0f, 0.0f);
    const float innerWidth = juce::jmax (bar.getWidth() - 6.0f, 0.0f);

    // The fill never gets narrower than it is high, so an idle cable still shows a dot.
    const float w = juce::jmin (innerWidth, juce::jmax (innerWidth * (float) value, innerHeight));
    return { bar.getX() + 3.0f, bar.getY() + 3.0f, w, innerHeight };
}

void GlobalRoutingManager::DebugComponent::CableItem::paint (juce::Graphics& g)
{
    mivo::drawDarkBackground (g, clampedRect (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f), true);
    g.setFont (getBoldFont());
    paintCommon (g);

    auto* cable = dynamic_cast<Cable*> (slot.get());

    if (cable == nullptr)
        return;

    const auto bar = getValueBarArea ((float) getWidth(), (float) getHeight());
    const auto fill = getValueFillArea (bar, cable->getLastValue());

    // The cast picks the 0..255 overload of withAlpha(); the other one takes a float from 0 to 1.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (bar, bar.getHeight() * 0.5f, 1.0f);
    g.fillRoundedRectangle (fill, fill.getHeight() * 0.5f);
}

void GlobalRoutingManager::DebugComponent::SignalItem::paint (juce::Graphics& g)
{
    mivo::drawDarkBackground (g, clampedRect (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f), true);
    paintCommon (g);
}

//==============================================================================
GlobalRoutingManager::DebugComponent::DebugComponent (mivo::MainController* mc)
    : DebugComponent (GlobalRoutingManager::getOrCreate (mc))
{
}

GlobalRoutingManager::DebugComponent::DebugComponent (GlobalRoutingManager::Ptr m)
    : EditorBase (std::move (m))
{
    // A manager is a precondition: the code below and the destructor use it without a further
    // check.
    jassert (manager != nullptr);

    setName ("Global Routing Viewer");

    // The broadcaster only keeps the list of the kind that changed last: both start from the manager.
    rebuildItems (SlotBase::SlotType::Cable, manager->getIdList (SlotBase::SlotType::Cable));
    rebuildItems (SlotBase::SlotType::Signal, manager->getIdList (SlotBase::SlotType::Signal));

    manager->slotBroadcaster.addListener (*this, [] (DebugComponent& c, SlotBase::SlotType, juce::StringArray)
    {
        c.triggerAsyncUpdate();
    }, false);

    setSize (500, 300);
    startTimer (100);
}

GlobalRoutingManager::DebugComponent::~DebugComponent()
{
    // Once removed, no delivery runs any more: then no update can be triggered either.
    manager->slotBroadcaster.removeListener (*this);
    cancelPendingUpdate();
}

juce::String GlobalRoutingManager::DebugComponent::getConnectionText (int numConnections)
{
    if (numConnections <= 0)
        return "(no connection)";

    if (numConnections == 1)
        return "(1 connection)";

    return "(" + juce::String (numConnections) + " connections)";
}

void GlobalRoutingManager::DebugComponent::handleAsyncUpdate()
{
    for (auto type : { SlotBase::SlotType::Cable, SlotBase::SlotType::Signal })
    {
        const auto ids = manager->getIdList (type);

        if (ids != (type == SlotBase::SlotType::Cable ? cableIds : signalIds))
            rebuildItems (type, ids);
    }
}

void GlobalRoutingManager::DebugComponent::rebuildItems (SlotBase::SlotType type, const juce::StringArray& ids)
{
    // The whole list is stored, including ids that get no row below. handleAsyncUpdate() compares
    // the manager's list with it, so a shortened copy would differ each time and cause needless
    // rebuilds.
    const bool isSignal = type == SlotBase::SlotType::Signal;
    (isSignal ? signalIds : cableIds) = ids;

    if (isSignal)
        signalItems.clear();
    else
        cableItems.clear();

    for (const auto& id : ids)
    {
        // A slot pruned after the list was sent is left out: looking at the slots must not
        // bring one back.
        auto slot = manager->findSlot (id, type);

        if (slot == nullptr)
            continue;

        // The two row classes have only Item in common, so both branches are cast to it to give
        // the conditional one type. The OwnedArray owns the new row.
        Item* item = isSignal ? static_cast<Item*> (signalItems.add (new SignalItem (slot)))
                              : static_cast<Item*> (cableItems.add (new CableItem (slot)));
        addAndMakeVisible (item);
    }

    // New rows start without bounds, and the size of this component has not changed, so the layout
    // is run directly.
    resized();
    repaint();
}

juce::StringArray GlobalRoutingManager::DebugComponent::getItemTexts() const
{
    juce::StringArray lines;

    auto addLine = [&] (const Item& item)
    {
        const bool isCable = item.slot->type == SlotBase::SlotType::Cable;
        juce::String line (isCable ? "Cable " : "Signal ");
        line << item.slot->id;

        if (auto* cable = dynamic_cast<Cable*> (item.slot.get()))
            line << ": " << juce::String (cable->getLastValue(), 2);

        // Entries whose target is gone are passed over; a slot with only such entries gets no
        // arrow.
        juce::StringArray targets;

        for (auto& t : item.slot->getTargetList())
            if (auto* target = t.get())
                targets.add (target->getTargetId());

        if (! targets.isEmpty())
            line << " -> " << targets.joinIntoString (", ");

        lines.add (line);
    };

    for (auto* c : cableItems)
        addLine (*c);

    for (auto* s : signalItems)
        addLine (*s);

    return lines;
}

void GlobalRoutingManager::DebugComponent::resized()
{
    // Titles and rows are cut from the top of one shrinking area, so the order of the calls is the
    // order on screen. Two cables and one signal in a height of 300 give the cable title at 0,
    // rows at 24 and 52, the signal title at 80 and its row at 104. Once the height is used up,
    // further rows get height 0.
    auto area = getLocalBounds();
    cableTitleArea = {};
    signalTitleArea = {};

    if (! cableItems.isEmpty())
    {
        cableTitleArea = area.removeFromTop (juce::jmin (area.getHeight(), 24)).toFloat();

        for (auto* c : cableItems)
            c->setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 28)));
    }

    if (! signalItems.isEmpty())
    {
        signalTitleArea = area.removeFromTop (juce::jmin (area.getHeight(), 24)).toFloat();

        for (auto* s : signalItems)
            s->setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 28)));
    }
}

void GlobalRoutingManager::DebugComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.setFont (getBoldFont());

    if (! cableItems.isEmpty())
        g.drawText ("Global Cables", cableTitleArea, juce::Justification::centred);

    if (! signalItems.isEmpty())
        g.drawText ("Global Signal Slots", signalTitleArea, juce::Justification::centred);
}
} // namespace scriptnode::routing
