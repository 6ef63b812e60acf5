/*
 * Shows a controller's last value as a rounded bar that lights up on a change and then fades. The
 * timer drives it all: it retries the MIDI chain check until the node's network can be reached,
 * then reads the value and repaints on every tick. That check cannot run in the constructor, since
 * it finds the node through the parent components.
 */
#include "dsp_network/editor/controls/MidiCCEditor.h"

#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/editor/NodeEditorFactory.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::MidiCCEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    return new control::midi_cc_editor (static_cast<control::midi_cc_editor::NodeType*> (object), updater);
}

namespace control
{
midi_cc_editor::midi_cc_editor (NodeType* node, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<NodeType> (node, updater), dragger (updater)
{
    addAndMakeVisible (dragger);
    setSize (256, 32);
}

midi_cc_editor::~midi_cc_editor()
{
    stop();
}

juce::Rectangle<float> midi_cc_editor::getBarArea() const
{
    // Uses the dragger's current height, so it is valid only after resized(); at 256 by 32 the
    // dragger takes 24 and leaves a bar 8 high.
    return getLocalBounds().withTrimmedBottom (dragger.getHeight()).toFloat();
}

juce::Rectangle<float> midi_cc_editor::getValueArea (juce::Rectangle<float> barArea, double value)
{
    const float b = barArea.getHeight();
    // The width never falls below the inner height, so a zero value still shows as a dot. In a 256
    // by 8 bar, 0 gives 4 pixels, 0.5 gives 126 and 1 gives 252.
    const float w = juce::jmax ((float) value * (barArea.getWidth() - 4.0f), b - 4.0f);
    return { barArea.getX() + 2.0f, barArea.getY() + 2.0f, juce::jmax (0.0f, w), juce::jmax (0.0f, b - 4.0f) };
}

void midi_cc_editor::checkMidiChain()
{
    auto* nc = findParentComponentOfClass<NodeComponent>();
    auto* n = nc != nullptr ? nc->getNode() : nullptr;
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;

    if (network == nullptr)
        return;

    // Set before the check, so a failing check is not repeated on every tick.
    chainChecked = true;

    try
    {
        NodeBase::isInsideMidiChain (n);
        // A passing check also removes an error of this kind recorded earlier for the node.
        network->getExceptionHandler().removeError (n, Error::NoMatchingParent);
    }
    catch (const Error& e)
    {
        network->getExceptionHandler().addError (n, e, {});
    }
}

void midi_cc_editor::timerCallback()
{
    if (! chainChecked)
        checkMidiChain();

    auto* o = getObject();

    if (o == nullptr)
        return;

    // A controller sends 0..1; a connected target may report its own scale, so the bar clamps.
    const double v = juce::jlimit (0.0, 1.0, o->getParameter().getLastValue());

    if (v != lastValue)
    {
        lastValue = v;
        changed = true;
        alpha = 1.0f;
    }
    else
    {
        // Each unchanged tick keeps 90 percent of the brightness (1, 0.9, 0.81) until the resting
        // level stops the fade.
        alpha = juce::jmax (restingAlpha, alpha * 0.9f);
    }

    repaint();
}

void midi_cc_editor::resized()
{
    auto b = getLocalBounds();
    dragger.setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 24)));
}

void midi_cc_editor::paint (juce::Graphics& g)
{
    const auto bar = getBarArea();
    const float b = bar.getHeight();

    // An editor no taller than 24 pixels goes entirely to the dragger, leaving no bar to draw.
    if (b <= 0.0f)
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f)));
    g.drawRoundedRectangle (bar, b * 0.5f, 1.0f);
    g.fillRoundedRectangle (getValueArea (bar, lastValue), juce::jmax (0.0f, (b - 4.0f) * 0.5f));
}
} // namespace control
} // namespace scriptnode
