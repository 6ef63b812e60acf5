/*
 * Shows a dot that flashes when the node's reset counter moves, under a drag handle that fills the
 * whole component. Each timer tick compares the counter with the last one seen and sets
 * flashAlpha, from which paint() takes the dot's opacity.
 */
#include "dsp_network/editor/controls/ResetterEditor.h"

#include "dsp_network/editor/NodeEditorFactory.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::ResetterEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    return new control::resetter_editor (static_cast<control::resetter*> (object), updater);
}

namespace control
{
resetter_editor::resetter_editor (resetter* r, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<resetter> (r, updater), dragger (updater)
{
    // Starting from the current count keeps resets from before the editor was built from flashing.
    if (r != nullptr)
        lastCounter = r->resetCounter;

    setSize (100, 30);
    addAndMakeVisible (dragger);
}

void resetter_editor::resized()
{
    const int s = juce::jmin (getWidth(), getHeight());
    // A square at the right edge, inset by 3: at 100 x 30 it is 24 x 24 at x 73.
    circleArea = juce::Rectangle<int> (getWidth() - s + 3, 3, juce::jmax (0, s - 6), juce::jmax (0, getHeight() - 6)).toFloat();
    dragger.setBounds (getLocalBounds());
}

void resetter_editor::timerCallback()
{
    auto* r = getObject();

    if (r == nullptr)
        return;

    // Two impulses within one tick flash once: only the change of the counter is seen.
    const int c = r->resetCounter;
    const float old = flashAlpha;
    // After a flash the alpha runs 0.7, 0.56, 0.448 and reaches the floor of 0.1 on the ninth
    // tick. From then on it stays equal and the repaints stop.
    flashAlpha = c != lastCounter ? 0.7f : juce::jmax (0.1f, flashAlpha * 0.8f);
    lastCounter = c;

    if (old != flashAlpha)
        repaint();
}

void resetter_editor::paint (juce::Graphics& g)
{
    const auto c = getNodeColourOf (*this, juce::Colours::white);
    g.setColour (c.withAlpha ((juce::uint8) 0x33));
    g.drawEllipse (circleArea.reduced (2.0f), 1.0f);
    g.setColour (c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (flashAlpha * 255.0f))));
    g.fillEllipse (circleArea.reduced (6.0f));
}
} // namespace control
} // namespace scriptnode
