#include "dsp_network/editor/nodes/NodeComponentFactory.h"

namespace scriptnode
{
juce::StringArray NodeComponentFactory::getIdList() const
{
    return { "on", "chain", "delete", "parameter", "freeze", "clone", "midichain", "newnode",
             "swap-orientation", "add", "drag", "pin", "probe", "hide", "duplicate" };
}

juce::Path NodeComponentFactory::createPath (const juce::String& id) const
{
    // Drawn on a unit square; the buttons scale the shapes into their bounds.
    juce::Path p;

    if (id == "on")
    {
        p.addCentredArc (0.5f, 0.55f, 0.38f, 0.38f, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f, true);
        juce::PathStrokeType (0.1f).createStrokedPath (p, p);
        p.addRectangle (0.45f, 0.0f, 0.1f, 0.5f);
    }
    else if (id == "delete")
    {
        p.addLineSegment ({ 0.1f, 0.1f, 0.9f, 0.9f }, 0.15f);
        p.addLineSegment ({ 0.9f, 0.1f, 0.1f, 0.9f }, 0.15f);
    }
    else if (id == "parameter")
    {
        p.addEllipse (0.1f, 0.1f, 0.8f, 0.8f);
        p.setUsingNonZeroWinding (false);
        p.addEllipse (0.25f, 0.25f, 0.5f, 0.5f);
        p.addRectangle (0.45f, 0.05f, 0.1f, 0.4f);
    }
    else if (id == "freeze")
    {
        for (int i = 0; i < 3; ++i)
        {
            const float a = (float) i * juce::MathConstants<float>::pi / 3.0f;
            juce::Line<float> l (0.5f - 0.45f * std::cos (a), 0.5f - 0.45f * std::sin (a),
                                 0.5f + 0.45f * std::cos (a), 0.5f + 0.45f * std::sin (a));
            p.addLineSegment (l, 0.1f);
        }
    }
    else if (id == "clone" || id == "duplicate")
    {
        p.addRectangle (0.0f, 0.3f, 0.6f, 0.6f);
        p.addRectangle (0.3f, 0.0f, 0.6f, 0.6f);
    }
    else if (id == "midichain")
    {
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
        p.setUsingNonZeroWinding (false);
        p.addEllipse (0.1f, 0.1f, 0.8f, 0.8f);

        for (int i = 0; i < 5; ++i)
        {
            const float a = juce::MathConstants<float>::pi * (0.1f + 0.2f * (float) i);
            p.addEllipse (0.45f - 0.3f * std::cos (a), 0.5f - 0.3f * std::sin (a), 0.1f, 0.1f);
        }
    }
    else if (id == "newnode" || id == "add")
    {
        p.addRectangle (0.4f, 0.0f, 0.2f, 1.0f);
        p.addRectangle (0.0f, 0.4f, 1.0f, 0.2f);
    }
    else if (id == "swap-orientation")
    {
        p.addArrow ({ 0.1f, 0.3f, 0.9f, 0.3f }, 0.1f, 0.3f, 0.3f);
        p.addArrow ({ 0.9f, 0.7f, 0.1f, 0.7f }, 0.1f, 0.3f, 0.3f);
    }
    else if (id == "drag")
    {
        p.addEllipse (0.3f, 0.3f, 0.4f, 0.4f);
        p.addArrow ({ 0.5f, 0.3f, 0.5f, 0.0f }, 0.08f, 0.25f, 0.25f);
        p.addArrow ({ 0.5f, 0.7f, 0.5f, 1.0f }, 0.08f, 0.25f, 0.25f);
    }
    else if (id == "pin")
    {
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    }
    else if (id == "probe")
    {
        p.addEllipse (0.0f, 0.0f, 0.7f, 0.7f);
        p.addLineSegment ({ 0.6f, 0.6f, 1.0f, 1.0f }, 0.15f);
    }
    else if (id == "hide")
    {
        p.addEllipse (0.0f, 0.25f, 1.0f, 0.5f);
        p.setUsingNonZeroWinding (false);
        p.addEllipse (0.35f, 0.35f, 0.3f, 0.3f);
    }
    else if (id == "chain")
    {
        p.addRoundedRectangle (0.0f, 0.3f, 0.6f, 0.4f, 0.2f);
        p.addRoundedRectangle (0.4f, 0.3f, 0.6f, 0.4f, 0.2f);
    }
    else if (id.isNotEmpty())
    {
        // Container ids without a shape of their own: a box.
        p.addRectangle (0.1f, 0.1f, 0.8f, 0.8f);
    }

    if (! p.isEmpty())
        registerId (id);

    return p;
}
} // namespace scriptnode
