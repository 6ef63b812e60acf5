/*
 * Shows a manager's slots as rows of text and keeps them current from two sources. A broadcaster
 * message stores the changed id list under a lock and posts an async update, which copies the
 * pending lists into the shown ones; a 100 ms timer just repaints. Painting looks the slots up by
 * id again, so the component holds names, not slots, and a slot that has been removed drops out of
 * the rows.
 */
#include "dsp_network/routing/GlobalRoutingDebugComponent.h"

namespace scriptnode::routing
{
// A null controller gives a view on a fresh, unregistered manager, because getOrCreate makes a new
// one in that case.
GlobalRoutingManager::DebugComponent::DebugComponent (mivo::MainController* mc)
    : DebugComponent (GlobalRoutingManager::getOrCreate (mc))
{
}

GlobalRoutingManager::DebugComponent::DebugComponent (GlobalRoutingManager::Ptr m)
    : manager (std::move (m))
{
    jassert (manager != nullptr);

    setName ("Global Routing Viewer");

    // The broadcaster only sends the list of the kind that changed; both start from the manager.
    cableIds = manager->getIdList (SlotBase::SlotType::Cable);
    signalIds = manager->getIdList (SlotBase::SlotType::Signal);

    pendingCableIds = cableIds;
    pendingSignalIds = signalIds;

    manager->slotBroadcaster.addListener (*this, [] (DebugComponent& c, SlotBase::SlotType type, juce::StringArray ids)
    {
        {
            const juce::ScopedLock sl (c.pendingLock);
            (type == SlotBase::SlotType::Cable ? c.pendingCableIds : c.pendingSignalIds) = ids;
        }

        // Posted after the lock is released. Several messages before the next delivery fold into
        // one update, which is enough because the pending lists hold the latest ids of both kinds.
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

void GlobalRoutingManager::DebugComponent::handleAsyncUpdate()
{
    {
        const juce::ScopedLock sl (pendingLock);
        cableIds = pendingCableIds;
        signalIds = pendingSignalIds;
    }

    repaint();
}

juce::StringArray GlobalRoutingManager::DebugComponent::getItemTexts() const
{
    juce::StringArray lines;

    auto addLines = [&] (const juce::StringArray& ids, SlotBase::SlotType type)
    {
        for (const auto& id : ids)
        {
            // An id can outlast its slot until the next update, so null is a normal answer here.
            // The counted pointer keeps a found slot alive while its line is built.
            auto slot = manager->findSlot (id, type);

            if (slot == nullptr)
                continue;

            juce::String line (type == SlotBase::SlotType::Cable ? "Cable " : "Signal ");
            line << id;

            if (auto* cable = dynamic_cast<Cable*> (slot.get()))
                line << ": " << juce::String (cable->getLastValue(), 2);

            juce::StringArray targets;

            for (auto& t : slot->getTargetList())
                if (auto* target = t.get())
                    targets.add (target->getTargetId());

            if (! targets.isEmpty())
                line << " -> " << targets.joinIntoString (", ");

            lines.add (line);
        }
    };

    addLines (cableIds, SlotBase::SlotType::Cable);
    addLines (signalIds, SlotBase::SlotType::Signal);
    return lines;
}

void GlobalRoutingManager::DebugComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF262626));
    g.setFont (juce::Font (14.0f));

    const auto lines = getItemTexts();
    auto area = getLocalBounds().reduced (6);

    if (lines.isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.drawText ("No cables or signals", area, juce::Justification::centred);
        return;
    }

    // Stops when the height is used up: 300 px less 6 at both edges leaves 288, which is 13 full
    // rows and a last one cut to 2 px.
    for (int i = 0; i < lines.size() && ! area.isEmpty(); ++i)
    {
        auto row = area.removeFromTop (rowHeight);

        if (i % 2 == 0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.04f));
            g.fillRect (row);
        }

        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.drawText (lines[i], row.reduced (4, 0), juce::Justification::centredLeft, true);
    }
}
} // namespace scriptnode::routing
