/*
 * Connects a target to its handler and keeps the selected state that its outline is drawn from.
 * The class is not a Component itself, so it casts to one where it needs bounds or a repaint.
 */
#include "ui/lookandfeel/CopyPasteTarget.h"

#include "ui/lookandfeel/CopyPasteHandler.h"

namespace mivo
{
CopyPasteTarget::~CopyPasteTarget()
{
    // Turns weak references to this target null before it goes.
    masterReference.clear();
}

void CopyPasteTarget::takeCopyPasteFocus()
{
    auto* component = dynamic_cast<juce::Component*>(this);

    if (component == nullptr)
        return;

    if (auto* handler = findCopyPasteHandler(component))
    {
        handler->setCopyPasteTarget(this);
        setSelected(true);
    }
}

void CopyPasteTarget::setSelected(bool shouldBeSelected)
{
    selected = shouldBeSelected;

    if (auto* component = dynamic_cast<juce::Component*>(this))
        component->repaint();
}

void CopyPasteTarget::paintSelectionOutline(juce::Graphics& g)
{
    if (! selected)
        return;

    if (auto* component = dynamic_cast<juce::Component*>(this))
    {
        g.setColour(juce::Colour(outlineColour));
        g.drawRect(component->getLocalBounds(), 1);
    }
}
} // namespace mivo
