/*
 * Places the child boxes in one row and draws each channel's cable from a pin at the top, through
 * the children, to a pin at the bottom. The insert index, the insert marker and the cables are all
 * computed from the children's current bounds, so they follow whatever resized() last laid out.
 * Painting chooses one of three cable patterns by the node's type, gathers lines and arrows in two
 * paths while looping over the channels, and fills both at the end.
 */
#include "dsp_network/editor/graph/ParallelNodeComponent.h"

#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/containers/ParallelContainers.h"
#include "dsp_network/containers/SerialContainers.h"
#include "dsp_network/editor/graph/DuplicateComponent.h"

namespace scriptnode
{
// Returns the first child whose horizontal centre lies right of the point; the y coordinate plays
// no part. With children at x 10 and 120, both 100 wide, the centres are 60 and 170, so x 59 gives
// 0, x 60 gives 1 and x 170 gives 2, the end.
int ParallelNodeComponent::getInsertIndexAt (juce::Point<int> p) const
{
    for (int i = 0; i < childComponents.size(); ++i)
    {
        auto* c = childComponents[i];

        if (c->getX() + c->getWidth() / 2 > p.x)
            return i;
    }

    return childComponents.size();
}

juce::Rectangle<int> ParallelNodeComponent::getInsertMarkerBounds (int index) const
{
    int x = 0;

    // An empty container shows the marker in its middle. Otherwise it ends 2 pixels before the
    // child at the index: a child at x 120 gets a marker from 113 to 118. An index outside the
    // list puts it at the right edge.
    if (childComponents.isEmpty())
        x = getWidth() / 2 - 2;
    else
        x = (juce::isPositiveAndBelow (index, childComponents.size()) ? childComponents[index]->getX() : getWidth()) - 7;

    return { x, 24, 5, getHeight() - 24 };
}

void ParallelNodeComponent::resized()
{
    ContainerComponent::resized();

    const auto origin = getStartPosition();
    auto start = origin;

    for (auto* c : childComponents)
    {
        int width = 0, comment = 0;
        placeChild (c, start, false, width, comment);
        // placeChild reports the space taken through its last two arguments. A box 200 wide with a
        // comment of 50 starting at x 10 puts the next child at 270, and y returns to the common
        // top line.
        start = { start.x + width + comment + 10, origin.y };
    }

    if (duplicateComponent != nullptr)
    {
        const int w = juce::jmin (128, getWidth());
        // The strip starts 10 pixels above the children and ends 24 above the bottom; the limits
        // keep its height from going negative in a very small box.
        const int top = juce::jmin (getHeight(), origin.y - 10);
        duplicateComponent->setBounds (getWidth() - w, top, w, juce::jmax (0, getHeight() - 24 - top));
    }
}

void ParallelNodeComponent::paint (juce::Graphics& g)
{
    // Set before any cable is built, because addLine passes it on to position the arrows.
    signalTime = (float) juce::Time::getMillisecondCounter() / 1000.0f;
    const auto outline = getHeaderColour();

    // The layer opened here has to be closed by the matching test at the end, so a return in
    // between would leave it open.
    if (header.isDragging())
        g.beginTransparencyLayer (0.3f);

    g.fillAll (juce::Colour (0xff232323));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.1f), 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f,
                                             (float) juce::jmin (getHeight(), 15), false));
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), 15));
    g.setColour (outline);
    g.drawRect (getLocalBounds(), 1);

    const float half = (float) getWidth() * 0.5f;

    for (int x = 2; x < getWidth() + 10; x += 10)
    {
        // The stripes are faintest in the middle, at 0.5 * 0.07 = 0.035 of the outline's alpha,
        // and rise to about 0.105 at the sides. The lower bound of 1 avoids dividing by zero when
        // the width is 0.
        const float alpha = (std::abs ((float) x - half) / juce::jmax (1.0f, half) + 0.5f) * 0.07f * outline.getFloatAlpha();
        g.setColour (outline.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
        g.fillRect (x, 2, 9, getHeight() - 2);
    }

    const int top = juce::jmin (getHeight(), headerHeight) + ((bool) dataReference[GraphIds::ShowParameters] ? juce::jmin (juce::jmax (0, getHeight() - headerHeight), parameterAreaHeight) : 0);
    const int rest = juce::jmax (0, getHeight() - top);
    const int topMargin = juce::jmin (rest, 5);
    // Each pin sits in the middle of a band of up to 24 pixels, 5 away from the edge. With top at
    // 40 and a height of 140, the pins are at 57 and 123; less room shrinks the bands.
    const float topPin = (float) (top + topMargin) + (float) juce::jmin (rest - topMargin, 24) / 2.0f;
    const float bottomPin = (float) getHeight() - 5.0f - (float) juce::jmin (juce::jmax (0, rest - topMargin - 5), 24) / 2.0f;

    auto* clone = dynamic_cast<CloneNode*> (node.get());
    // A clone container is drawn as a split only while its second parameter is not zero. A null
    // node fails every cast and falls through to the multi-channel pattern.
    const bool split = dynamic_cast<SplitNode*> (node.get()) != nullptr
                       || (clone != nullptr && clone->getNumParameters() > 1 && clone->getParameterFromIndex (1)->getValue() != 0.0);
    const bool serialSideways = dynamic_cast<SerialNode*> (node.get()) != nullptr;
    const bool modChain = dynamic_cast<ModulationChainNode*> (node.get()) != nullptr;
    const int numChannels = getNumChannels();

    if (serialSideways)
    {
        auto icon = header.factory.createPath ("swap-orientation");
        icon.scaleToFit (2.0f, 2.0f, (float) juce::jmin (getWidth(), 24) - 4.0f, (float) juce::jmin (getHeight(), 24) - 4.0f, true);
        // The cast selects the 0 to 255 overload, making the icon about a tenth opaque.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 26));
        g.fillPath (icon);
    }

    juce::Path lines, arrows;

    // Cables added through this helper get moving arrows; those added straight to the line path
    // stay plain.
    auto addLine = [&] (juce::Line<float> l, float level)
    {
        lines.addLineSegment (l, 2.0f);
        addSignalArrows (arrows, l, signalTime, level);
    };

    for (int c = 0; c < numChannels; ++c)
    {
        const float x0 = getChannelX (c, numChannels);
        // The channel's distance from the container's centre is repeated at each child, so
        // parallel cables keep their spacing: in a width of 400, x0 190 gives -10, and a child
        // centred at 100 is met at 90.
        const float offset = x0 - half;

        // Without children neither cables nor pins are drawn.
        if (childComponents.isEmpty())
            continue;

        if (split)
        {
            // From eight children on, only the outer two are wired and one straight line stands
            // for the rest, which also avoids asking for signal levels.
            if (childComponents.size() >= 8)
            {
                for (auto* child : { childComponents.getFirst(), childComponents.getLast() })
                {
                    lines.addLineSegment ({ x0, topPin, (float) child->getBounds().getCentreX() + offset, (float) child->getY() }, 2.0f);

                    if (! modChain)
                        lines.addLineSegment ({ (float) child->getBounds().getCentreX() + offset, (float) child->getBottom(), x0, bottomPin }, 2.0f);
                }

                lines.addLineSegment ({ x0, topPin, x0, bottomPin }, 2.0f);
            }
            else
            {
                for (int i = 0; i < childComponents.size(); ++i)
                {
                    auto* child = childComponents[i];
                    // Index -1 asks for the level on the way in to the children, index i with true
                    // for the level after child i.
                    addLine ({ x0, topPin, (float) child->getBounds().getCentreX() + offset, (float) child->getY() }, getSignalLevel (-1, c, false));

                    if (! modChain)
                        addLine ({ (float) child->getBounds().getCentreX() + offset, (float) child->getBottom(), x0, bottomPin }, getSignalLevel (i, c, true));
                }
            }
        }
        else if (serialSideways)
        {
            auto* first = childComponents.getFirst();
            auto* last = childComponents.getLast();
            lines.addLineSegment ({ x0, topPin, (float) first->getBounds().getCentreX() + offset, (float) first->getY() }, 2.0f);
            lines.addLineSegment ({ (float) last->getBounds().getCentreX() + offset, (float) last->getBottom(), x0, bottomPin }, 2.0f);

            for (int i = 0; i < childComponents.size() - 1; ++i)
            {
                auto* a = childComponents[i];
                auto* b = childComponents[i + 1];
                lines.addLineSegment ({ (float) a->getRight(), (float) a->getBounds().getCentreY(),
                                        (float) b->getBounds().getCentreX(), (float) b->getBounds().getCentreY() }, 2.0f);
            }
        }
        else
        {
            // Multi-channel: each child takes the next channels by its channel count.
            int firstChannel = 0;

            for (int i = 0; i < childComponents.size(); ++i)
            {
                auto* child = childComponents[i];
                auto* childNode = child->getNode();
                // Counting at least one channel makes a child with no node or no channels still
                // take up a slot.
                const int count = childNode != nullptr ? juce::jmax (1, childNode->getNumChannelsToDisplay()) : 1;

                if (c >= firstChannel && c < firstChannel + count && childNode != nullptr && ! childNode->isBypassed())
                {
                    // getChannelX answers relative to this container's width, so half of it is
                    // subtracted before adding the child's centre. With two stereo children,
                    // channel 3 reaches the second child as its channel 1.
                    const float cx = (float) child->getBounds().getCentreX() + (getChannelX (c - firstChannel, count) - (float) getWidth() * 0.5f);
                    addLine ({ x0, topPin, cx, (float) child->getY() }, getSignalLevel (-1, c, false));
                    addLine ({ cx, (float) child->getBottom(), x0, bottomPin }, getSignalLevel (i, c, true));
                }

                // Advances for bypassed children too; otherwise later children would be wired to
                // the wrong channels.
                firstChannel += count;
            }
        }

        drawPin (g, { x0, topPin });

        if (! modChain)
            drawPin (g, { x0, bottomPin });
    }

    // Bypassing hides the cables and arrows, while the pins drawn in the loop remain.
    if (! (node != nullptr && node->isBypassed()))
    {
        g.setColour (getSignalColour());
        g.fillPath (lines);
        g.fillPath (arrows);
    }

    paintCommentsAndMarkers (g, false);

    if (header.isDragging())
        g.endTransparencyLayer();
}
} // namespace scriptnode
