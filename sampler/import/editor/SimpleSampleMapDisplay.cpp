/*
 * Turns the key and velocity ranges of a buffer's items into one path of rounded boxes and paints
 * it over a dark panel. Binding only registers for events; an event or a resize leads to
 * rebuildZones, which copies the items under the data lock and swaps the finished path in.
 * Painting reads just the cached path and area, so it needs neither the buffer nor its lock.
 */
#include "sampler/import/editor/SimpleSampleMapDisplay.h"

namespace mivo
{
SimpleSampleMapDisplay::SimpleSampleMapDisplay() = default;

SimpleSampleMapDisplay::~SimpleSampleMapDisplay()
{
    cancelPendingUpdate();

    if (auto* b = buffer.get())
        b->removeEventListener (this);
}

void SimpleSampleMapDisplay::bindDataObject (ComplexDataUIBase* data)
{
    if (auto* old = buffer.get())
        old->removeEventListener (this);

    buffer = dynamic_cast<MultiChannelAudioBuffer*> (data);

    if (auto* b = buffer.get())
        b->addEventListener (this);
}

juce::Rectangle<float> SimpleSampleMapDisplay::getZoneBounds (juce::Rectangle<float> a, juce::Range<int> keys, juce::Range<int> velocities)
{
    const auto kw = a.getWidth() / 128.0f;
    const auto vh = a.getHeight() / 128.0f;

    // The velocity end is measured up from the bottom edge. With an area 256 wide at x 0, keys 60
    // to 62 (end excluded) start at 121 and are 2 * 2 - 2 = 2 wide; narrower zones stop at width
    // 0.
    return { a.getX() + (float) keys.getStart() * kw + 1.0f,
             a.getY() + a.getHeight() - (float) velocities.getEnd() * vh + 1.0f,
             juce::jmax (0.0f, (float) keys.getLength() * kw - 2.0f),
             juce::jmax (0.0f, (float) velocities.getLength() * vh - 2.0f) };
}

void SimpleSampleMapDisplay::rebuildZones()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* b = buffer.get();

    if (b == nullptr)
        return;

    MultiChannelAudioBuffer::XYZItemList items;

    {
        // The lock covers the copy alone; the path is built after its release.
        const ReadWriteSpinLock::ScopedReadLock sl (b->getDataLock());
        items = b->getXYZItems();
    }

    juce::Path p;
    const auto corner = 0.3f * area.getWidth() / 128.0f;

    for (const auto& item : items)
    {
        const auto r = getZoneBounds (area, item.keyRange, item.velocityRange);
        p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner, corner, true, true, true, true);
    }

    zones.swapWithPath (p);
    repaint();
}

void SimpleSampleMapDisplay::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    if (type == ComplexDataUIUpdaterBase::EventType::DisplayPosition)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The direct rebuild already shows what a queued one would.
        cancelPendingUpdate();
        rebuildZones();
        return;
    }

    // Paint reads the path: it changes on the message thread only.
    triggerAsyncUpdate();
}

void SimpleSampleMapDisplay::resized()
{
    area = getLocalBounds().toFloat().reduced (3.0f);
    rebuildZones();
}

void SimpleSampleMapDisplay::paint (juce::Graphics& g)
{
    const auto all = area.expanded (3.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRect (all);
    g.drawRect (all, 1.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.fillPath (zones);
}

void SimpleSampleMapDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    if (auto* b = buffer.get())
        b->fromBase64String ({});
}
} // namespace mivo
