/*
 * Shows a node's specification as text in its box. A function registered during static
 * initialisation creates the box, and each paint builds the text anew from the node, so nothing is
 * cached between repaints.
 */
#include "dsp_network/editor/nodes/SpecNodeComponent.h"

#include "controller/MainController.h"
#include "dsp_network/core/PolyHandler.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeViews.h"

#include <cfenv>
#include <cmath>

namespace scriptnode::analyse
{
namespace
{
// Without a network there is no updater to take, and the box gets null.
NodeComponent* createSpecComponent (SpecNode& n)
{
    auto* network = n.getRootNetwork();
    return new SpecNode::Comp (&n, network != nullptr ? network->getMainController()->getPooledUIUpdater() : nullptr);
}

// The constant exists for its initialiser, which stores the creation function in the view slot of
// SpecNode.
const bool specViewRegistered = []
{
    NodeView<SpecNode>::create = &createSpecComponent;
    return true;
}();
} // namespace

SpecNode::Comp::Comp (SpecNode* n, mivo::PooledUIUpdater* updater) : NodeComponent (n), SimpleTimer (updater) {}

// 44100.5 gives "44100" and 44101.5 gives "44102". The integer cast keeps a decimal part out of
// the text.
juce::String SpecNode::Comp::formatSampleRate (double sampleRate)
{
    // The default rounding mode goes to the even neighbour on halves.
    return juce::String ((juce::int64) std::nearbyint (sampleRate));
}

juce::AttributedString SpecNode::Comp::createText (const SpecNode& n)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);

    const juce::Font labelFont (14.0f);
    const juce::Font valueFont ("Consolas", "Regular", 14.0f);
    const auto labelColour = juce::Colours::white.withAlpha ((juce::uint8) 0x99);
    const auto valueColour = juce::Colours::white.withAlpha ((juce::uint8) 0xE6);

    // Adds no separators itself; the line breaks and bars are part of the value strings, so they
    // decide the layout.
    auto add = [&] (const juce::String& label, const juce::String& value)
    {
        s.append (label, labelFont, labelColour);
        s.append (value, valueFont, valueColour);
    };

    const auto& specs = n.getSpecs();
    const bool poly = n.isRunningPolyphonic();

    add ("Channel Amount: ", juce::String (specs.numChannels) + "\n");
    add ("Samplerate: ", formatSampleRate (specs.sampleRate) + " | ");
    add ("Block Size: ", juce::String (specs.blockSize) + "\n");
    add ("MIDI: ", n.receivesMidi() ? "true | " : "false |");
    add ("Polyphony: ", poly ? "true\n" : "false\n");

    // The voice index is read only for a polyphonic node, and the line is left out when it has no
    // resetter.
    if (poly)
        if (auto* r = specs.voiceIndex->getVoiceResetter())
            add ("NumActiveVoices: ", juce::String (r->getNumActiveVoices()) + "\n");

    return s;
}

void SpecNode::Comp::paint (juce::Graphics& g)
{
    // Painted first, so that the panel and text lie on top of the base drawing.
    NodeComponent::paint (g);

    // Null when the box has no node or one of another type; only the base drawing shows then.
    auto* n = dynamic_cast<SpecNode*> (getNode());

    if (n == nullptr)
        return;

    const int w = getWidth();
    // The header is limited to the box height, which matters for a very low box. With a header of
    // 24, a 200 by 150 box has its panel at (10, 34), sized 180 by 106.
    const int hh = juce::jmin (getHeight(), headerHeight);
    const auto panel = juce::Rectangle<int> (10, hh + 10, w - 20, juce::jmax (0, getHeight() - hh - 20));

    g.setColour (juce::Colour (0xFF262626));
    g.fillRect (panel);
    g.setColour (juce::Colour (0xFF060609));
    g.drawRect (panel, 1);

    // The text sits 10 further in than the panel on each side, and its size is held at zero or
    // above in a small box.
    createText (*n).draw (g, juce::Rectangle<int> (20, hh + 20, juce::jmax (0, w - 40), juce::jmax (0, getHeight() - hh - 40)).toFloat());
}
} // namespace scriptnode::analyse
