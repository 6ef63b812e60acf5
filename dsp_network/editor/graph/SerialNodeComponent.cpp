#include "dsp_network/editor/graph/SerialNodeComponent.h"

#include "dsp_network/containers/SerialContainers.h"
#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "dsp_network/editor/graph/DuplicateComponent.h"

namespace scriptnode
{
int SerialNodeComponent::getInsertIndexAt (juce::Point<int> p) const
{
    for (int i = 0; i < childComponents.size(); ++i)
    {
        auto* c = childComponents[i];

        if (c->getY() + c->getHeight() / 2 > p.y)
            return i;
    }

    return childComponents.size();
}

juce::Rectangle<int> SerialNodeComponent::getInsertMarkerBounds (int index) const
{
    const int y = juce::isPositiveAndBelow (index, childComponents.size()) ? childComponents[index]->getY() : getHeight() - 24;
    return { 10, y - 7, getWidth() - 20, 5 };
}

void SerialNodeComponent::resized()
{
    ContainerComponent::resized();

    auto start = getStartPosition();

    for (auto* c : childComponents)
    {
        int width = 0, comment = 0;
        placeChild (c, start, true, width, comment);

        const int commentHeight = c->getNode()->getCommentArea().y;
        start = { 10, c->getY() + juce::jmax (c->getHeight(), comment > 0 ? commentHeight : 0) + 10 };
    }

    if (duplicateComponent != nullptr)
    {
        const int h = juce::jmin (128, getHeight() - 24);
        duplicateComponent->setBounds (0, getHeight() - 24 - h, getWidth(), juce::jmax (0, h));
    }
}

void SerialNodeComponent::paintBackground (juce::Graphics& g, int w, int h, int firstStripe, juce::Colour outline, bool solidStripes)
{
    // A component's clip is its bounds already; a caller's may be wider.
    const juce::Graphics::ScopedSaveState ss (g);
    g.reduceClipRegion (0, 0, w, h);

    const juce::Colour background (0xff232323);
    const auto isSolid = [&] (int y) { return solidStripes && y >= 50 && y + 9 <= h - 1 && w > 3; };

    if (solidStripes)
    {
        // The background only where no solid stripe covers it: one pass over a tall box less.
        juce::RectangleList<int> uncovered;
        int from = 0;

        for (int y = firstStripe; y < h + 10; y += 10)
        {
            if (! isSolid (y))
                continue;

            uncovered.addWithoutMerging ({ 0, from, w, y - from });
            uncovered.addWithoutMerging ({ 0, y, 2, 9 });
            uncovered.addWithoutMerging ({ w - 1, y, 1, 9 });
            from = y + 9;
        }

        uncovered.addWithoutMerging ({ 0, from, w, h - from });
        g.setColour (background);
        g.fillRectList (uncovered);
    }
    else
        g.fillAll (background);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x22000000), 0.0f, 24.0f, juce::Colours::transparentBlack, 0.0f, 50.0f, false));
    g.fillRect (0, 0, w, juce::jmin (h, 50));
    g.setColour (outline);
    g.drawRect (0, 0, w, h, 1);

    for (int y = firstStripe; y < h + 10; y += 10)
    {
        const float alpha = ((float) y / (float) juce::jmax (1, h) + 0.5f) * 0.08f * outline.getFloatAlpha();
        const auto stripe = outline.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));

        // Below the shade and above the bottom edge a stripe lies on the background, except for
        // the outline's column at the right.
        if (isSolid (y))
        {
            auto blended = background.getPixelARGB();
            blended.blend (stripe.getPixelARGB());
            g.setColour (juce::Colour (blended.getRed(), blended.getGreen(), blended.getBlue()));
            g.fillRect (2, y, w - 3, 9);
            g.setColour (stripe);
            g.fillRect (w - 1, y, 1, 9);
        }
        else
        {
            g.setColour (stripe);
            g.fillRect (2, y, w - 2, 9);
        }
    }
}

void SerialNodeComponent::paint (juce::Graphics& g)
{
    signalTime = (float) juce::Time::getMillisecondCounter() / 1000.0f;
    const auto outline = getHeaderColour();

    if (auto* graph = findGraph())
    {
        // Stripes on the plain background take their blended colour as an opaque fill, which the
        // software renderer writes instead of blending every pixel of a tall container. Other
        // renderers and scales (whose edges cover pixels in part) blend as before.
        const int yInGraph = graph->getLocalPoint (this, juce::Point<int>()).y;
        const bool solidStripes = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f
                                  && dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) != nullptr;
        paintBackground (g, getWidth(), getHeight(), (yInGraph + 39) % 10, outline, solidStripes);
    }
    else
        paintBackground (g, getWidth(), getHeight(), getHeight() + 10, outline, false);

    const int top = juce::jmin (getHeight(), headerHeight) + ((bool) dataReference[GraphIds::ShowParameters] ? juce::jmin (juce::jmax (0, getHeight() - headerHeight), parameterAreaHeight) : 0);
    const int rest = juce::jmax (0, getHeight() - top);
    const float topPin = (float) top + (float) juce::jmin (rest, 24) / 2.0f;
    const float bottomPin = (float) getHeight() - (float) juce::jmin (rest - juce::jmin (rest, 24), 10);
    const bool modChain = dynamic_cast<ModulationChainNode*> (node.get()) != nullptr;
    const int numChannels = getNumChannels();
    const auto colour = getSignalColour();

    for (int c = 0; c < numChannels; ++c)
    {
        const float x0 = getChannelX (c, numChannels);
        const float offset = x0 - (float) getWidth() * 0.5f;
        juce::Array<juce::Line<float>> lines;
        juce::Path arrows;
        auto addLine = [&] (juce::Line<float> l, float level)
        {
            lines.add (l);
            addSignalArrows (arrows, l, signalTime, level);
        };

        if (childComponents.isEmpty())
        {
            addLine ({ x0, topPin, x0, topPin + 22.0f }, getSignalLevel (-1, c, false));

            if (! modChain)
                addLine ({ x0, (float) getHeight() - 34.0f, x0, bottomPin }, 0.0f);
        }
        else
        {
            auto* first = childComponents.getFirst();
            auto* last = childComponents.getLast();
            addLine ({ x0, topPin, (float) first->getBounds().getCentreX() + offset, (float) first->getY() }, getSignalLevel (-1, c, false));

            for (int i = 0; i < childComponents.size() - 1; ++i)
            {
                auto* a = childComponents[i];
                auto* b = childComponents[i + 1];
                addLine ({ (float) a->getBounds().getCentreX() + offset, (float) a->getBottom(),
                           (float) b->getBounds().getCentreX() + offset, (float) b->getY() },
                         getSignalLevel (i, c, true));
            }

            if (! modChain)
                addLine ({ (float) last->getBounds().getCentreX() + offset, (float) last->getBottom(), x0, bottomPin },
                         getSignalLevel (childComponents.size() - 1, c, true));
        }

        // Segment by segment under its own clip: one path down a tall container would make the
        // renderer build tables as tall as the whole clip.
        for (auto& l : lines)
        {
            const juce::Graphics::ScopedSaveState ss (g);
            g.reduceClipRegion (juce::Rectangle<float> (l.getStart(), l.getEnd()).expanded (4.0f).getSmallestIntegerContainer());
            juce::Path p;
            p.startNewSubPath (l.getStart());
            p.lineTo (l.getEnd());
            g.setColour (juce::Colour (0xff262626));
            g.strokePath (p, juce::PathStrokeType (4.0f));
            g.setColour (colour);
            g.strokePath (p, juce::PathStrokeType (2.0f));
        }

        if (! arrows.isEmpty())
            g.fillPath (arrows);

        drawPin (g, { x0, topPin });

        if (! modChain)
            drawPin (g, { x0, bottomPin });
    }

    paintCommentsAndMarkers (g, true);
}
} // namespace scriptnode
