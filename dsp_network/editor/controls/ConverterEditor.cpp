/*
 * Shows a conversion as text, such as an input in ms and its result in Hz, between a mode selector
 * and a drag handle. Choosing a mode calls comboBoxChanged(), which gives the node's first
 * parameter an input range suited to that mode. timerCallback() fills the selector once a node is
 * found and repaints, and paint() computes the text afresh from the parameter and the converter.
 */
#include "dsp_network/editor/controls/ConverterEditor.h"

#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/editor/NodeEditorFactory.h"
#include "dsp_network/network/NodeParameter.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::ConverterEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    // The pointer must have been made from a control::converter, as the static cast checks
    // nothing.
    return new conversion_logic::dynamic::editor (static_cast<control::converter*> (object), updater);
}

namespace conversion_logic
{
dynamic::editor::editor (control::converter* c, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<control::converter> (c, updater), modeSelector ("Ms2Freq", "Mode"), dragger (updater)
{
    addAndMakeVisible (modeSelector);
    addAndMakeVisible (dragger);
    // The editor listens to its own selector so that a new mode also changes the parameter's
    // range; the destructor undoes this.
    modeSelector.addListener (this);
    setSize (128, 82);
}

dynamic::editor::~editor()
{
    stop();
    modeSelector.removeListener (this);
}

std::pair<juce::String, juce::String> dynamic::editor::getUnits (Mode m)
{
    switch (m)
    {
        case Mode::Ms2Freq: return { "ms", "Hz" };
        case Mode::Freq2Ms: return { "Hz", "ms" };
        case Mode::Freq2Samples: return { "Hz", "smp" };
        case Mode::Ms2Samples: return { "ms", " smp" };
        case Mode::Samples2Ms: return { "smp", "ms" };
        case Mode::Ms2BPM: return { "ms", "BPM" };
        case Mode::Pitch2St: return { "", "st" };
        case Mode::St2Pitch: return { "st", "" };
        case Mode::Pitch2Cent: return { "", "ct" };
        case Mode::Cent2Pitch: return { "ct", "" };
        case Mode::Midi2Freq: return { "", "Hz" };
        case Mode::Gain2dB: return { "", "dB" };
        case Mode::db2Gain: return { "dB", "" };
    }

    // A mode index that matches no case gives two empty units, so the numbers appear bare.
    return {};
}

ParameterRange dynamic::editor::getRangeForMode (Mode m)
{
    auto withCentre = [] (double start, double end, double step, double centre)
    {
        ParameterRange r (start, end, step);
        // The skew puts the given value at the middle of the control's travel: for 20 to 20000
        // with centre 1000, half of the travel covers 20 to 1000.
        r.setSkewForCentre (centre);
        return r;
    };

    switch (m)
    {
        case Mode::Freq2Ms:
        case Mode::Freq2Samples: return withCentre (20.0, 20000.0, 0.1, 1000.0);
        case Mode::Samples2Ms: return { 0.0, 44100.0, 1.0 };
        case Mode::Ms2BPM: return { 0.0, 2000.0, 1.0 };
        case Mode::Pitch2St:
        // 0.5 and 2 are an octave down and up as pitch ratios, so the unchanged pitch 1 sits in
        // the middle.
        case Mode::Pitch2Cent: return withCentre (0.5, 2.0, 0.0, 1.0);
        case Mode::St2Pitch: return { -12.0, 12.0, 1.0 };
        case Mode::Cent2Pitch: return { -100.0, 100.0, 0.0 };
        // The converter reads a normalised note (x * 127 rounded), so the input stays 0..1 in
        // note steps; a range of 0..127 would send 2^700 Hz for note 69.
        case Mode::Midi2Freq: return { 0.0, 1.0, 1.0 / 127.0 };
        case Mode::Gain2dB: return { 0.0, 1.0, 0.0 };
        case Mode::db2Gain: return withCentre (-100.0, 0.0, 0.1, -12.0);
        case Mode::Ms2Freq:
        case Mode::Ms2Samples: return { 0.0, 1000.0, 1.0 };
    }

    return { 0.0, 1.0 };
}

NodeBase* dynamic::editor::findNode() const
{
    // Looked up on each call, because the editor has no parent while it is being constructed.
    auto* nc = findParentComponentOfClass<NodeComponent>();
    return nc != nullptr ? nc->getNode() : nullptr;
}

juce::String dynamic::editor::getConversionText() const
{
    auto* c = getObject();
    auto* n = findNode();

    // The text needs a converter and a node with at least one parameter; otherwise it is empty.
    if (c == nullptr || n == nullptr || n->getNumParameters() == 0)
        return {};

    const auto input = n->getParameterFromIndex (0)->getValue();
    const auto [in, out] = getUnits ((Mode) c->logic.getModeIndex());
    auto format = [] (double v) { return juce::String (v, 2); };
    // The result is computed here from the input, not read from the node's output. In Ms2Freq mode
    // an input of 10 starts the text with "10.00ms -> ", and the result follows with two decimals
    // and "Hz".
    return format (input) + in + " -> " + format (c->logic.getValue (input)) + out;
}

void dynamic::editor::comboBoxChanged (juce::ComboBox*)
{
    auto* n = findNode();
    // The index is cast to Mode below, so the selector's items must stand in the order of the
    // enum. It is -1 when nothing is selected, and the range then stays untouched.
    const int index = modeSelector.getSelectedItemIndex();

    if (n == nullptr || n->getNumParameters() == 0 || index < 0)
        return;

    auto tree = n->getParameterFromIndex (0)->getTreeWithValue();
    // Writing through the node's undo manager lets the range change be undone.
    getRangeForMode ((Mode) index).storeToValueTree (tree, n->getUndoManager());
}

void dynamic::editor::timerCallback()
{
    // Tried on each tick until it succeeds, since the selector needs the node to initialise.
    if (auto* n = findNode(); n != nullptr && ! modeSelector.isInitialised())
        modeSelector.initModes (getConverterNames(), n);

    repaint();
}

void dynamic::editor::resized()
{
    // At a height of 82 the selector takes 24 and the handle 28, leaving 30 pixels for the text.
    auto b = getLocalBounds();
    modeSelector.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 24)));
    dragger.setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 28)));
    textArea = b;
}

void dynamic::editor::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.setFont (juce::Font (14.0f));
    g.drawText (getConversionText(), textArea, juce::Justification::centred, true);
}
} // namespace conversion_logic
} // namespace scriptnode
