#pragma once

#include "dsp_network/network/NodeBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode
{
class CloneNode;

/** Stands in a clone container for the clones it does not display: a stack of cards with "+n",
    and a click that edits the range of displayed clones. */
class DuplicateComponent : public juce::Component,
                           public juce::SettableTooltipClient
{
public:
    DuplicateComponent (CloneNode* cloneContainer, int numHidden);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    int getHiddenCount() const noexcept { return hiddenCount; }
    /** "+" and the number of hidden clones. */
    juce::String getHiddenText() const { return "+" + juce::String (hiddenCount); }
    /** The card rectangles of the stack for the current size. */
    juce::Array<juce::Rectangle<int>> getCardBounds() const;

private:
    NodeBase::WeakPtr node;
    int hiddenCount = 0;
};
} // namespace scriptnode
