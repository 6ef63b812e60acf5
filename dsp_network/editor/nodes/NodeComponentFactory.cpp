/*
 * Turns an icon id into a vector path for the node boxes and their toolbars. createPath first
 * brings the id into link-name form, then lets createFixedPath draw the one shape whose id matches
 * exactly, and lastly adds the block and frame overlays, which depend on only part of the id. The
 * helpers keep no state: each builds or fills a path in coordinates from 0 to 1, with y growing
 * downwards. An id that matches nothing comes out as an empty path.
 */
#include "dsp_network/editor/nodes/NodeComponentFactory.h"

#include "markdown/parser/MarkdownLinkRecord.h"

namespace scriptnode
{
// Each id here has its own branch in createFixedPath, spelled the same way. An id added to this
// list without such a branch gives an empty path, unless one of the overlays in createPath applies
// to it.
juce::StringArray NodeComponentFactory::getIdList() const
{
    return { "on", "fold", "delete", "move", "goto", "parameter", "split", "chain", "multi", "modchain", "midichain",
             "oversample2x", "oversample4x", "oversample8x", "newnode", "oldnode", "clipboard" };
}

// These ids also have branches in createFixedPath. "freeze" and "clone" are drawn there too but
// stand in neither list.
juce::StringArray NodeComponentFactory::getToolIds()
{
    return { "swap-orientation", "add", "drag", "pin", "probe", "hide", "duplicate" };
}

namespace
{
juce::Path oversampleShape (int factor)
{
    // One bar per doubling, growing to the right.
    juce::Path p;
    // Any factor other than 2 or 4 counts as three doublings. The result is at least 1, which the
    // division by bars in the loop needs.
    const int bars = factor == 2 ? 1 : factor == 4 ? 2 : 3;

    // Runs once more than bars, because the first rectangle is the 0.3 high starting step. For
    // factor 4, bars is 2 and the heights are 0.3, 0.65 and 1.0 at x 0.05, 0.3 and 0.55; for
    // factor 8 the last rectangle ends at x 0.98.
    for (int i = 0; i < bars + 1; ++i)
    {
        const float h = 0.3f + 0.7f * (float) i / (float) bars;
        p.addRectangle (0.05f + 0.25f * (float) i, 1.0f - h, 0.18f, h);
    }

    return p;
}

juce::Path fixedBlockShape()
{
    // A block with a fixed width mark.
    juce::Path p;
    p.addRectangle (0.1f, 0.3f, 0.8f, 0.4f);
    p.setUsingNonZeroWinding (false);
    p.addRectangle (0.2f, 0.4f, 0.6f, 0.2f);
    p.addRectangle (0.1f, 0.05f, 0.08f, 0.9f);
    p.addRectangle (0.82f, 0.05f, 0.08f, 0.9f);
    return p;
}

juce::Path frameShape()
{
    // Single samples on a line.
    juce::Path p;
    p.addRectangle (0.0f, 0.47f, 1.0f, 0.06f);

    for (int i = 0; i < 4; ++i)
        p.addEllipse (0.05f + 0.25f * (float) i, 0.4f, 0.15f, 0.15f);

    return p;
}
} // namespace

juce::Path NodeComponentFactory::createPath (const juce::String& requestedId) const
{
    // Ids come as link names ("Split", "oversample 2x") as well as plain ids.
    const auto id = mivo::MarkdownLinkRecord::normaliseName (requestedId);

    juce::Path p;
    createFixedPath (id, p);

    // A prefix test, so the number after "fix" does not matter: "fix32" has no branch of its own
    // and gets its whole shape here.
    if (id.startsWith ("fix"))
        p.addPath (fixedBlockShape());

    if (id.contains ("frame"))
        p.addPath (frameShape());

    // Tested after the overlays, so that an id drawn by them alone is registered as well, while an
    // id without a shape is not.
    if (! p.isEmpty())
        registerId (id);

    return p;
}

// Compares the whole id with regard to case, so a new branch must use the spelling that
// normaliseName returns. Expects p to be empty: "on" strokes everything in p and the oversample
// ids replace it. An unknown id leaves p as it was.
void NodeComponentFactory::createFixedPath (const juce::String& id, juce::Path& p)
{
    // Drawn on a unit square; the buttons scale the shapes into their bounds.

    if (id == "on")
    {
        // Angles run clockwise from the top, so starting at 0.6 and stopping 0.6 short of a full
        // turn leaves a gap at the top for the bar.
        p.addCentredArc (0.5f, 0.55f, 0.38f, 0.38f, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f, true);
        // The arc becomes an outline before the bar is added; stroked afterwards, the bar would be
        // outlined too. JUCE allows source and target to be the same path here.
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
        // With even-odd filling, areas covered twice stay empty. The inner circle opens a ring,
        // and the bar shows inside the hole but is cut out where it crosses the ring.
        p.setUsingNonZeroWinding (false);
        p.addEllipse (0.25f, 0.25f, 0.5f, 0.5f);
        p.addRectangle (0.45f, 0.05f, 0.1f, 0.4f);
    }
    else if (id == "freeze")
    {
        for (int i = 0; i < 3; ++i)
        {
            // Three lines through the centre at 0, 60 and 120 degrees give six arms.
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
            // The angles are 18, 54, 90, 126 and 162 degrees. Subtracting the sine puts the dots
            // in the upper half, the middle one at the top. They lie inside the hole as a third
            // layer, which even-odd filling shows again.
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
    else if (id == "fold")
    {
        p.addTriangle (0.1f, 0.25f, 0.9f, 0.25f, 0.5f, 0.8f);
    }
    else if (id == "move")
    {
        p.addArrow ({ 0.5f, 0.5f, 0.5f, 0.0f }, 0.1f, 0.3f, 0.25f);
        p.addArrow ({ 0.5f, 0.5f, 0.5f, 1.0f }, 0.1f, 0.3f, 0.25f);
        p.addArrow ({ 0.5f, 0.5f, 0.0f, 0.5f }, 0.1f, 0.3f, 0.25f);
        p.addArrow ({ 0.5f, 0.5f, 1.0f, 0.5f }, 0.1f, 0.3f, 0.25f);
    }
    else if (id == "goto")
    {
        p.addArrow ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.15f, 0.5f, 0.4f);
    }
    else if (id == "split")
    {
        p.addRectangle (0.0f, 0.45f, 0.3f, 0.1f);
        p.addLineSegment ({ 0.3f, 0.5f, 0.7f, 0.15f }, 0.1f);
        p.addLineSegment ({ 0.3f, 0.5f, 0.7f, 0.85f }, 0.1f);
        p.addRectangle (0.7f, 0.1f, 0.3f, 0.1f);
        p.addRectangle (0.7f, 0.8f, 0.3f, 0.1f);
    }
    else if (id == "multi")
    {
        for (int i = 0; i < 3; ++i)
            p.addRectangle (0.0f, 0.1f + 0.3f * (float) i, 1.0f, 0.15f);
    }
    else if (id == "modchain")
    {
        p.addRoundedRectangle (0.0f, 0.3f, 0.6f, 0.4f, 0.2f);
        p.addRoundedRectangle (0.4f, 0.3f, 0.6f, 0.4f, 0.2f);
        p.addEllipse (0.4f, 0.0f, 0.2f, 0.2f);
    }
    else if (id == "oversample2x" || id == "oversample4x" || id == "oversample8x")
    {
        // "oversample4x" leaves "4x", and getIntValue reads the leading digits, giving 4.
        p = oversampleShape (id.fromFirstOccurrenceOf ("oversample", false, false).getIntValue());
    }
    else if (id == "clipboard")
    {
        p.addRectangle (0.15f, 0.1f, 0.7f, 0.9f);
        p.setUsingNonZeroWinding (false);
        p.addRectangle (0.25f, 0.25f, 0.5f, 0.65f);
        p.addRectangle (0.35f, 0.0f, 0.3f, 0.15f);
    }
    else if (id == "oldnode")
    {
        p.addRectangle (0.0f, 0.2f, 1.0f, 0.6f);
        p.setUsingNonZeroWinding (false);
        p.addRectangle (0.1f, 0.3f, 0.8f, 0.4f);
    }
}
} // namespace scriptnode
