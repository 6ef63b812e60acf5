/*
 * Paints the placeholder for hidden clones and lets a click change which clones are displayed. The
 * card layout is computed from the current size and the hidden count on each paint, while the
 * range text is read from the node's value tree. A click writes the new range back as a node
 * property. The node is held weakly, so a component that outlives it still paints its cards and
 * count but ignores clicks.
 */
#include "dsp_network/editor/graph/DuplicateComponent.h"

#include "dsp_network/containers/CloneContainer.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/dialogs/MessageBoxes.h"

namespace scriptnode
{
DuplicateComponent::DuplicateComponent (CloneNode* cloneContainer, int numHidden)
    : node (cloneContainer), hiddenCount (numHidden)
{
    setTooltip ("Click to edit range of displayed clones");
    setWantsKeyboardFocus (true);
    // The paint method reads the hover and button state for the text's opacity, so mouse activity
    // has to trigger a repaint.
    setRepaintsOnMouseActivity (true);
}

void DuplicateComponent::mouseDown (const juce::MouseEvent&)
{
    auto* n = node.get();

    if (n == nullptr)
        return;

    const int numClones = n->getValueTree().getChildWithName (GraphIds::Nodes).getNumChildren();
    // The callback runs when the user confirms the input, by which time the node may be gone, so
    // it gets its own weak pointer.
    NodeBase::WeakPtr safeNode (n);

    mivo::showNameInputBox ("1-3,5,8", "Enter the range of clones you want to display.  \n> Number of clones: **" + juce::String (numClones) + "**",
                            [safeNode] (juce::String range)
                            {
                                if (auto* c = safeNode.get())
                                    c->setNodeProperty (GraphIds::DisplayedClones, range);
                            });
}

juce::Array<juce::Rectangle<int>> DuplicateComponent::getCardBounds() const
{
    juce::Array<juce::Rectangle<int>> cards;
    const int w = juce::jmax (0, getWidth() - 20);
    const int h = juce::jmax (0, getHeight() - 20);
    // At least 1, because the card size is divided by this count.
    const int n = juce::jmax (1, hiddenCount);

    if (getHeight() < getWidth())
    {
        int y = 10, x = 10, width = w;
        // At 200 by 100 with 4 hidden clones, h is 80 and a card is 80 / 4 - 1 = 19 high. The
        // cards start at y 10, 30, 50 and 70 with widths 180, 178, 176 and 174. With very many
        // clones the minimum of 6 applies and the loop stops at the bottom margin, so there are
        // fewer cards than clones.
        const int cardHeight = juce::jmax (6, h / n - 1);

        while (y < 10 + h && width > 0)
        {
            const int ch = juce::jmin (10 + h - y, cardHeight);
            cards.add ({ x, y, width, ch });
            y += ch + 1;
            x += 1;
            width -= 2;
        }
    }
    else if (w > 0)
    {
        // The upright case stacks from left to right, and each card is one pixel shorter than the
        // one before.
        int x = 10, height = h;
        const int cardWidth = juce::jmax (6, w / n - 1);

        while (x < 10 + w && height > 0)
        {
            const int cw = juce::jmin (10 + w - x, cardWidth);
            cards.add ({ x, 10, cw, height });
            x += cw + 1;
            height -= 1;
        }
    }

    return cards;
}

void DuplicateComponent::paint (juce::Graphics& g)
{
    float alpha = 0.9f;

    for (auto r : getCardBounds())
    {
        g.setColour (juce::Colour (0xff353535).withAlpha (alpha));
        g.fillRect (r);
        g.setColour (juce::Colour (0xff555555).withAlpha (alpha));
        g.drawRect (r, 1);

        auto band = r.withHeight (juce::jmin (r.getHeight(), 24));
        g.fillRect (band);
        g.setColour (juce::Colour (0x2b000000));
        g.fillRect (band.reduced (1));

        const auto below = r.withTrimmedTop (band.getHeight());

        if (! below.isEmpty())
        {
            g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.15f * alpha), 0.0f, (float) below.getY(),
                                                     juce::Colours::transparentBlack, 0.0f, (float) below.getY() + 15.0f, false));
            g.fillRect (below.withHeight (juce::jmin (15, below.getHeight())));
        }

        // Cards fade from 0.9 in steps of 0.1 and stay at 0.2 from the eighth card on.
        alpha = juce::jmax (0.2f, alpha - 0.1f);
    }

    float textAlpha = isMouseOver() ? 0.27f : 0.2f;

    if (isMouseButtonDown())
        textAlpha += 0.07f;

    const auto band = juce::Rectangle<int> (10, 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, juce::jmin (getHeight() - 20, 24)));

    if (auto* n = node.get())
    {
        g.setColour (juce::Colours::white.withAlpha (textAlpha));
        g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
        g.drawText ("[" + n->getValueTree()[GraphIds::DisplayedClones].toString() + "]", band.translated (0, 24), juce::Justification::centred, true);
    }

    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (mivo::getBuiltInBoldFont (juce::Font (14.0f)));
    g.drawText (getHiddenText(), band, juce::Justification::centred, true);
}
} // namespace scriptnode
