/*
 * Draws the fade curves of a cross-fader under its mode selector and above the handles of its
 * outputs. Curves are built in two stages: rebuildCurves() samples the fade function into
 * rawCurves, and layoutCurves() scales copies of them to the component's size for painting and hit
 * tests. A rebuild is started by the node's value tree or by the timer, which compares the fader's
 * count and mode with those of the last build. The input value reaches the graph through an atomic
 * flag and value in the fader, which the timer polls.
 */
#include "dsp_network/editor/controls/FaderEditor.h"

#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/editor/NodeEditorFactory.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::FaderEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    return new faders::dynamic::editor (static_cast<faders::dynamic::editor::NodeType*> (object), updater);
}

namespace faders
{
namespace
{
constexpr juce::uint32 backgroundColour = 0xff262626;
constexpr juce::uint32 outlineColour = 0xff060609;
} // namespace

using FaderGraph = dynamic::editor::FaderGraph;

FaderGraph::FaderGraph (NodeType* fader, mivo::PooledUIUpdater* updater) : ScriptnodeExtraComponent<NodeType> (fader, updater)
{
    if (fader != nullptr)
        inputValue = fader->lastInput.load (std::memory_order_relaxed);

    // There are no bounds yet, so this layout is provisional; resized() repeats it from the same
    // raw curves.
    rebuildCurves();
}

FaderGraph::~FaderGraph()
{
    stop();
}

std::pair<int, int> FaderGraph::readFader() const
{
    if (auto* f = getObject())
        return { f->getParameter().countOutputs(), f->fader.modeIndex };

    return { 0, -1 };
}

// Gains are stored negated because y grows downwards. The outline is closed along y = 0, so that
// it can be filled and tested with contains().
juce::Path FaderGraph::createCurvePath (int mode, int k, int n)
{
    juce::Path p;
    p.setUsingNonZeroWinding (true);
    p.startNewSubPath (0.0f, 0.0f);

    for (int i = 0; i < numCurvePoints; ++i)
    {
        // x stops at 255/256, so the fade function is not sampled at exactly 1.
        const double x = (double) i / (double) numCurvePoints;
        p.lineTo ((float) i, (float) -dynamic::fade (mode, k, n, x));
    }

    p.lineTo ((float) (numCurvePoints - 1), 0.0f);
    p.closeSubPath();
    return p;
}

void FaderGraph::rebuildCurves()
{
    const auto [n, mode] = readFader();
    // timerCallback() compares against these two values, so they have to be stored with each
    // build.
    builtOutputs = n;
    builtMode = mode;
    rawCurves.clearQuick();

    for (int k = 0; k < juce::jmin (n, maxCurves); ++k)
        rawCurves.add (createCurvePath (mode, k, n));

    layoutCurves();
}

void FaderGraph::layoutCurves()
{
    curves.clearQuick();

    float tallest = 0.0f;

    // One scale serves all the curves, which keeps their heights comparable. With a tallest gain
    // of 1 and a height of 70, sy is 66, and a gain of 0.5 lands at y = 35.
    for (const auto& c : rawCurves)
        tallest = juce::jmax (tallest, -c.getBounds().getY());

    // Flat curves (all zero) lie on the bottom line.
    const float w = (float) getWidth(), h = (float) getHeight();
    const float sx = (w - 4.0f) / (float) (numCurvePoints - 1);
    const float sy = tallest > 0.0f ? (h - 4.0f) / tallest : 0.0f;
    const auto t = juce::AffineTransform::scale (sx, sy).translated (2.0f, h - 2.0f);

    // The loop variable is a copy on purpose: the raw curve must stay unscaled for the next
    // layout.
    for (auto c : rawCurves)
    {
        c.applyTransform (t);
        curves.add (c);
    }

    repaint();
}

juce::Colour FaderGraph::getCurveColour (int index, int numCurves)
{
    // This is the hue formula of the output handles, so a curve and its handle match as long as
    // both use the same count.
    const float hue = numCurves > 0 ? (float) index / (float) numCurves * 0.6f + 0.2f : 0.2f;
    return juce::Colour::fromHSV (hue, 0.3f, 1.0f, 1.0f).withAlpha ((juce::uint8) 102);
}

juce::Optional<juce::Point<float>> FaderGraph::getCrossing (int index) const
{
    if (! juce::isPositiveAndBelow (index, curves.size()))
        return {};

    const auto& c = curves.getReference (index);
    const float x = (float) getWidth() * inputValue;
    // Two probes near the edges sort out the simple cases. Inside at both, the curve fills the
    // height and the dot goes to the top; outside at both, there is no dot. Only a mixed result
    // needs the search below.
    const bool top = c.contains (x, 5.0f);
    const bool bottom = c.contains (x, (float) getHeight() - 5.0f);

    if (top && bottom)
        return juce::Point<float> (x, 5.0f);

    if (top == bottom)
        return {};

    // The topmost point where the line meets the outline is the curve (the rest is its base).
    juce::Optional<float> best;

    for (juce::PathFlatteningIterator it (c, {}, 0.36f); it.next();)
    {
        const float x1 = it.x1, x2 = it.x2;

        // Segments that do not span x are skipped, and so are vertical ones, for which the
        // interpolation would divide by zero.
        if (x1 == x2 || x < juce::jmin (x1, x2) || x > juce::jmax (x1, x2))
            continue;

        const float y = it.y1 + (it.y2 - it.y1) * (x - x1) / (x2 - x1);

        // The base line lies at height - 2 and is crossed too, so the smallest y has to win.
        if (! best.hasValue() || y < *best)
            best = y;
    }

    if (! best.hasValue())
        return {};

    return juce::Point<float> (x, *best);
}

void FaderGraph::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    g.setColour (juce::Colour (outlineColour));
    g.drawRect (getLocalBounds(), 1);

    const float x = (float) getWidth() * inputValue;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    g.drawVerticalLine (juce::roundToInt (x), 2.0f, (float) getHeight() - 2.0f);

    const int n = curves.size();

    for (int i = 0; i < n; ++i)
    {
        const auto c = getCurveColour (i, n);
        g.setColour (c.withMultipliedAlpha (0.7f));
        g.fillPath (curves.getReference (i));
        g.setColour (c);
        g.strokePath (curves.getReference (i), juce::PathStrokeType (1.0f));
    }

    // The dots get a loop of their own, so that no later curve is painted over them.
    for (int i = 0; i < n; ++i)
    {
        if (auto p = getCrossing (i); p.hasValue())
        {
            g.setColour (getCurveColour (i, n).withAlpha (1.0f));
            g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (*p));
        }
    }
}

void FaderGraph::resized()
{
    layoutCurves();
}

void FaderGraph::timerCallback()
{
    auto* f = getObject();

    if (f == nullptr)
        return;

    // The output list follows its tree on its own time: a count or mode that moved since the
    // last build is caught here too.
    if (readFader() != std::make_pair (builtOutputs, builtMode))
        rebuildCurves();

    // The flag is cleared before the value is read, so a change flagged after that stays pending
    // for the next tick.
    if (f->inputChanged.exchange (false))
    {
        inputValue = f->lastInput.load (std::memory_order_relaxed);
        repaint();
    }
}

void FaderGraph::parentHierarchyChanged()
{
    auto* nc = findParentComponentOfClass<NodeComponent>();
    auto* n = nc != nullptr ? nc->getNode() : nullptr;

    // This hook runs on each change among the ancestors; comparing the trees avoids registering
    // the listener again for the same node.
    if (n == nullptr || n->getValueTree() == listenedTree)
        return;

    listenedTree = n->getValueTree();
    treeListener.setCallback (listenedTree, { juce::Identifier ("NumParameters"), juce::Identifier ("Value") },
                              mivo::valuetree::AsyncMode::Asynchronous,
                              [this] (juce::ValueTree, const juce::Identifier&) { rebuildCurves(); });
}

//==============================================================================
dynamic::editor::editor (NodeType* fader, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<NodeType> (fader, updater),
      modeSelector ("Linear", "Mode"),
      graph (fader, updater),
      outputList (fader != nullptr ? &fader->getParameter() : nullptr, updater)
{
    // The editor has nothing to poll, as its timerCallback() is empty.
    stop();
    modeSelector.setLookAndFeel (&comboLaf);
    addAndMakeVisible (modeSelector);
    addAndMakeVisible (graph);
    addAndMakeVisible (outputList);
    setSize (256, 184);
}

dynamic::editor::~editor()
{
    stop();
    // The selector must let go of comboLaf before that member is destroyed.
    modeSelector.setLookAndFeel (nullptr);
}

void dynamic::editor::parentHierarchyChanged()
{
    // The modes bind to the node's property as soon as the editor sits in the node's box.
    if (modeSelector.isInitialised())
        return;

    if (auto* nc = findParentComponentOfClass<NodeComponent>())
        if (auto* n = nc->getNode())
            modeSelector.initModes (getModes(), n);
}

// Each part takes at most the height that is left. At 184 pixels the list gets 80; at 50 the graph
// shrinks to 16 and the list to 0.
void dynamic::editor::resized()
{
    auto b = getLocalBounds();
    modeSelector.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 24)));
    b.removeFromTop (juce::jmin (b.getHeight(), 10));
    graph.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 70)));
    outputList.setBounds (b);
}
} // namespace faders
} // namespace scriptnode
