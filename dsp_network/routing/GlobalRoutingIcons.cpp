#include "dsp_network/routing/GlobalRoutingIcons.h"

namespace scriptnode::routing
{
juce::Path GlobalRoutingManager::RoutingIcons::createPath (const juce::String& id) const
{
    // Drawn on a unit square; the buttons fit the shapes into their bounds.
    juce::Path p;

    if (id == "goto")
    {
        p.addArrow ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.2f, 0.6f, 0.45f);
    }
    else if (id == "new")
    {
        p.addRectangle (0.4f, 0.0f, 0.2f, 1.0f);
        p.addRectangle (0.0f, 0.4f, 1.0f, 0.2f);
    }
    else if (id == "debug")
    {
        // A magnifier: what goes over the slot.
        p.addEllipse (0.0f, 0.0f, 0.7f, 0.7f);
        p.setUsingNonZeroWinding (false);
        p.addEllipse (0.12f, 0.12f, 0.46f, 0.46f);
        p.addLineSegment ({ 0.6f, 0.6f, 1.0f, 1.0f }, 0.15f);
    }

    if (! p.isEmpty())
        registerId (id);

    return p;
}
} // namespace scriptnode::routing
