/*
 * Draws the output curve of a minmax node and writes range presets into the node's parameters. The
 * timer callback polls the node's state, and a changed state is copied to shown and turned into
 * two paths by rebuildPaths(), which paint() then hands to the painter. A chosen preset travels
 * the other way: the combo box calls applyPreset(), which sets the parameters and runs the timer
 * callback at once. The paths are in component coordinates, so a resize has to rebuild them too.
 */
#include "dsp_network/editor/controls/MinMaxEditor.h"

#include "dsp_network/editor/controls/LogicGraphPainter.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/editor/NodeEditorFactory.h"
#include "dsp_network/network/NodeParameter.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

#include <utility>

namespace scriptnode
{
// The void pointer is read as a mothernode first because a dynamic_cast cannot start from void. An
// object of another node type casts to null, and the editor then keeps its empty panel, since the
// timer callback finds no object to read.
template <>
juce::Component* editors::create<editors::MinMaxEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    using State = control::minmax_editor::StateType;
    return new control::minmax_editor (dynamic_cast<State*> (static_cast<mothernode*> (object)), updater);
}

namespace control
{
minmax_editor::minmax_editor (StateType* state, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<StateType> (state, updater), dragger (updater)
{
    rangePresets.setLookAndFeel (&comboLaf);
    rangePresets.setColour (juce::ComboBox::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));

    // Item ids are the preset index plus 1 because a juce::ComboBox reserves id 0 for "nothing
    // selected": the preset with index 0 gets id 1.
    for (const auto& p : presets.presets)
        if (p.id.isNotEmpty() && p.index != -1)
            rangePresets.addItem (p.id, p.index + 1);

    rangePresets.addListener (this);
    addAndMakeVisible (rangePresets);
    addAndMakeVisible (dragger);
    setSize (256, 128);
}

minmax_editor::~minmax_editor()
{
    stop();
    rangePresets.removeListener (this);
    // comboLaf is declared after rangePresets and so is destroyed before it. Without this line the
    // box would still point to a look and feel that is gone.
    rangePresets.setLookAndFeel (nullptr);
}

juce::String minmax_editor::getRangeText (const ParameterRange& range)
{
    return "[" + juce::String (range.getStart()) + " - " + juce::String (range.getEnd()) + "]";
}

// Walks up the parent components, so the result is null until the editor sits inside a
// NodeComponent.
NodeBase* minmax_editor::findNode() const
{
    auto* nc = findParentComponentOfClass<NodeComponent>();
    return nc != nullptr ? nc->getNode() : nullptr;
}

bool minmax_editor::applyPreset (const juce::String& name)
{
    auto* n = findNode();

    if (n == nullptr)
        return false;

    for (const auto& p : presets.presets)
    {
        if (p.id != name)
            continue;

        auto* minimum = n->getParameterFromName ("Minimum");
        auto* maximum = n->getParameterFromName ("Maximum");

        // Both bounds are looked up before the first write, so a node without one of them is left
        // unchanged.
        if (minimum == nullptr || maximum == nullptr)
            return false;

        // The knobs get the preset's span the right way up: "Polarity" carries the inversion.
        auto knobRange = p.range;
        knobRange.inverted = false;
        auto* um = n->getUndoManager();

        for (auto* knob : { minimum, maximum })
        {
            auto tree = knob->getTreeWithValue();
            knobRange.storeToValueTree (tree, um);
        }

        const bool inverted = p.range.inverted;
        minimum->setValueSync (inverted ? p.range.getEnd() : p.range.getStart());
        maximum->setValueSync (inverted ? p.range.getStart() : p.range.getEnd());

        // Skew, step and polarity are optional: a node without one of these parameters still takes
        // the rest of the preset.
        if (auto* skew = n->getParameterFromName ("Skew"))
            skew->setValueSync (p.range.getSkew());

        if (auto* step = n->getParameterFromName ("Step"))
            step->setValueSync (p.range.getInterval());

        if (auto* polarity = n->getParameterFromName ("Polarity"))
            polarity->setValueSync (inverted ? 1.0 : 0.0);

        timerCallback();
        return true;
    }

    return false;
}

void minmax_editor::comboBoxChanged (juce::ComboBox*)
{
    applyPreset (rangePresets.getText());
}

// The bottom 28 pixels hold the list and the drag handle, with a gap of 10 above them. At 256 x
// 128 the graph gets 256 x 90, the list 218 x 28 at y 100 and the handle 28 x 28 at x 228.
void minmax_editor::resized()
{
    const int w = getWidth(), h = getHeight();
    const int bandTop = juce::jmax (0, h - 38);
    rangePresets.setBounds (0, juce::jmax (0, h - 28), juce::jmax (0, w - 38), juce::jmin (h, 28));
    dragger.setBounds (juce::jmax (0, w - 28), juce::jmax (0, h - 28), juce::jmin (w, 28), juce::jmin (h, 28));
    graphArea = juce::Rectangle<int> (0, 0, w, bandTop).toFloat();
    rebuildPaths();
}

void minmax_editor::timerCallback()
{
    auto* s = getObject();

    if (s == nullptr)
        return;

    const auto data = s->getUIData();
    const auto& a = data.range;
    const auto& b = shown.range;

    // An unchanged state ends here, which saves a rebuild and a repaint on every tick. hasState
    // lets the first read through even when it equals the default in shown.
    if (hasState && data.value == shown.value && a.getStart() == b.getStart() && a.getEnd() == b.getEnd()
        && a.getSkew() == b.getSkew() && a.getInterval() == b.getInterval() && a.inverted == b.inverted)
        return;

    shown = data;
    hasState = true;
    rebuildPaths();
}

void minmax_editor::rebuildPaths()
{
    fullPath.clear();
    valuePath.clear();
    repaint();

    const auto& r = shown.range;
    const int w = getWidth();

    // Written as a negated "less than" so that bounds that are not numbers are turned away along
    // with empty or reversed ranges. The paths were cleared above, so no old curve stays behind.
    if (! hasState || w <= 0 || ! (r.getStart() < r.getEnd()))
        return;

    // Heights are taken from the top of the output span in doubles, each value halved first, so
    // that a span out to the largest doubles still gives finite heights within 0 to 1.
    const auto output = [&] (double x) { return 0.5 * r.rng.snapToLegalValue (r.convertFrom0to1 (x, true)); };
    const double top = juce::jmax (output (0.0), output (1.0)), span = top - juce::jmin (output (0.0), output (1.0));
    // The y axis points down, so the highest output gets 0. For a linear range of 0 to 10 without
    // steps, top and span are 5 (halved), and x = 0.25 gives (5 - 1.25) / 5 = 0.75. A span of zero
    // gives a flat line instead of a division by zero.
    auto y = [&] (double x) { return span > 0.0 ? (float) ((top - output (x)) / span) : 0.0f; };
    const float y1 = y (1.0);
    const juce::Rectangle<float> box (0.0f, 0.0f, 1.0f, 1.0f);
    // A path holding only its start point counts as empty, so track the starts here.
    bool fullStarted = false, valueStarted = false;

    // One point for every 3 pixels. At a width of 256 the last k is 85 and x ends at 255 / 256, so
    // the end point at 1 has to be added after the loop.
    for (int k = 0; k * 3 < w; ++k)
    {
        const double x = (double) (k * 3) / (double) w;
        const juce::Point<float> p ((float) x, y (x));

        if (! std::exchange (fullStarted, true))
            fullPath.startNewSubPath (p);
        else
            fullPath.lineTo (p);

        // Strictly below, so an input of 0 leaves the solid curve empty.
        if (x < shown.value)
        {
            if (! std::exchange (valueStarted, true))
                valuePath.startNewSubPath (p);
            else
                valuePath.lineTo (p);
        }
    }

    fullPath.lineTo (1.0f, y1);

    if (shown.value == 1.0 && valueStarted)
        valuePath.lineTo (1.0f, y1);

    const auto t = LogicGraphPainter::mapBox (box, graphArea.reduced (10.0f));
    fullPath.applyTransform (t);
    valuePath.applyTransform (t);
}

void minmax_editor::paint (juce::Graphics& g)
{
    LogicGraphPainter::paintPanel (g, *this, graphArea);

    if (! hasState)
        return;

    g.setColour (juce::Colours::white);
    g.setFont (mivo::BuiltInTypefaces::sansBold.withHeight (14.0f));
    // A skew below 1 bends the curve towards the bottom, so the text goes to the top, where there
    // is room.
    const auto justification = shown.range.getSkew() < 1.0 ? juce::Justification::centredTop : juce::Justification::centredBottom;
    g.drawText (getRangeText (shown.range), graphArea.reduced (10.0f), justification, true);

    LogicGraphPainter::paintCurves (g, *this, fullPath, valuePath,
                                    getNodeColourOf (*this, juce::Colour (LogicGraphPainter::defaultCurveColour)));
}
} // namespace control
} // namespace scriptnode
