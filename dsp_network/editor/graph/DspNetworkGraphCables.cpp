/*
 * Paints the layer above the node boxes in one run of paintOverChildren: dimming, drag cable, then
 * macro, multi-output, modulation, bypass and local cables. The cable sections match showing
 * sources against showing targets by id or by tree and hand the two pin rectangles to
 * paintClippedCable. They share the list of knobs and three lists of hovered sources. The macro
 * and output sections add to those hover lists, which later sections read, so the order of the
 * sections matters. With the signal display on, modulation cables also get a block size label at
 * their midpoint.
 */
#include "dsp_network/editor/graph/DspNetworkGraph.h"

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/containers/ContainerHelpers.h"
#include "dsp_network/containers/MacroParameter.h"
#include "dsp_network/editor/controls/LocalCableEditor.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/editor/nodes/MultiOutputDragSource.h"
#include "dsp_network/editor/parameters/ParameterSlider.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/CableDrawing.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

// Everything the graph draws over the node boxes: the drag overlay, the parameter list marks
// and the cables between connected knobs. Recomputed from the components on every paint.

namespace scriptnode
{
namespace
{
// Looks for an entry under Connections whose node id and parameter id both equal the target's. A
// tree without that child yields an invalid ValueTree, which iterates as empty, so the answer is
// false.
bool isConnectedTo (const juce::ValueTree& macroTree, Parameter& target)
{
    auto connections = macroTree.getChildWithName (ConnectionIds::Connections);
    auto* targetNode = target.getParentNode();

    if (targetNode == nullptr)
        return false;

    for (auto c : connections)
        if (c[ConnectionIds::NodeId].toString() == targetNode->getId() && c[ConnectionIds::ParameterId].toString() == target.getId())
            return true;

    return false;
}

/** A band's coverage table stays near a megabyte, which the allocator keeps for the next one; the
    table of a whole cable across a large graph can take tens of fresh megabytes per stroke. */
constexpr int cableBandHeight = 4096;

/** A cable drawn with the clip cut down to where it can reach, in bands: the software renderer's
    path tables are as tall as the area filled, and a graph can be thousands of pixels tall. */
juce::Point<float> paintClippedCable (juce::Graphics& g, juce::Rectangle<float> start, juce::Rectangle<float> end, juce::Colour c,
                                      float alpha, juce::Colour hole, bool returnMidpoint = false)
{
    const juce::Graphics::ScopedSaveState ss (g);
    // The negative trim adds 110 pixels below the pins, where the cable hangs down, and the
    // expansion adds 8 on all sides. Pins that span y 100 to 200 give a clip from y 92 to 318. A
    // cable drawn with a deeper sag would be cut off here.
    g.reduceClipRegion (start.getUnion (end).withTrimmedBottom (-110.0f).expanded (8.0f).getSmallestIntegerContainer());
    return mivo::drawCableInBands (g, start, end, c, alpha, hole, returnMidpoint, cableBandHeight);
}

// Callers go on to use the parameter and its parent node without checking them again, so both null
// tests belong here.
bool isShownKnob (ParameterSlider* k)
{
    auto* p = k->getParameter();
    return p != nullptr && p->getParentNode() != nullptr && p->getParentNode()->isVisibleInGraph();
}

/** A cable node stands for the modulation source that drives its first parameter. */
NodeBase* resolveCableNode (NodeBase* n)
{
    auto* cable = dynamic_cast<InterpretedCableNode*> (n);

    if (cable == nullptr || cable->getNumParameters() == 0)
        return n;

    // The connection lies somewhere inside the tree of the node that sends it, so the first Node
    // tree on the way up is the sender. With nothing coming in, the cable node stands for itself.
    // A connection whose node can't be found gives null, and the caller then leaves out the label.
    auto incoming = cable->getParameterFromIndex (0)->findIncomingConnection();

    for (auto t = incoming; t.isValid(); t = t.getParent())
        if (t.hasType (GraphIds::Node))
            return n->getRootNetwork() != nullptr ? n->getRootNetwork()->getNodeForValueTree (t) : nullptr;

    return incoming.isValid() ? nullptr : n;
}

juce::Path probeIcon()
{
    // Drawn in a unit square, a disc of 0.7 with a handle out to the corner at 1.0, and scaled to
    // the knob by the caller.
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 0.7f, 0.7f);
    p.addLineSegment ({ 0.6f, 0.6f, 1.0f, 1.0f }, 0.15f);
    return p;
}
} // namespace

void DspNetworkGraph::paintOverChildren (juce::Graphics& g)
{
    if (network == nullptr || network->getProjectNodeHolder().isEnabled())
        return;

    // Collected once per paint and searched by the sections below; a knob that is missing from
    // this list gets no mark and no cable.
    juce::Array<ParameterSlider*> sliders;
    collectShowingComponents (this, sliders);

    if (overlay.alpha != 0.0f)
    {
        juce::Graphics::ScopedSaveState ss (g);

        // The knobs are cut out of the clip before the fill, so they keep their brightness while
        // the rest is dimmed. The saved state brings back the full clip for the cables.
        for (auto* s : sliders)
        {
            auto b = getLocalArea (s, s->getLocalBounds()).reduced (1);
            g.excludeClipRegion (b.withSize (juce::jmax (0, b.getWidth()), juce::jmax (0, b.getHeight())));
        }

        // The power lets the dimming set in slowly: an overlay alpha of 0.25 gives 0.4 * 0.125 =
        // 0.05, and a full one gives 0.4.
        g.setColour (juce::Colour (0xff1d1d1d).withAlpha (0.4f * std::pow (overlay.alpha, 1.5f)));
        g.fillAll();
    }

    if (auto* source = dragCable.source.getComponent())
    {
        const auto start = getPinBounds (source, false);
        // The loose end has no pin of its own, so it borrows the size of the start pin. The null
        // source makes getLocalPoint read the position as screen coordinates.
        const auto end = start.withPosition (getLocalPoint (nullptr, dragCable.screenPosition));
        paintClippedCable (g, start, end, juce::Colours::white, 0.6f, juce::Colour (0xffaaaaaa));
    }

    // Switching the cables off leaves them faintly visible at a tenth of the opacity; hovered ones
    // are raised to highlightAlpha instead.
    const float cableAlpha = cablesVisible ? 1.0f : 0.1f;
    const float highlightAlpha = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() ? 0.5f : 0.4f;

    juce::Array<MacroParameterSlider*> hoveredMacros;
    juce::Array<ModulationSourceBaseComponent*> hoveredHandles;
    juce::Array<MultiOutputDragSource*> hoveredOutputs;

    // Highlighting matters while the cables are faint. With cables shown, the three lists stay
    // empty and the component search is spared.
    if (! cablesVisible)
        if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
        {
            auto* m = dynamic_cast<MacroParameterSlider*> (under);

            if (m == nullptr)
                m = under->findParentComponentOfClass<MacroParameterSlider>();

            if (m != nullptr)
                hoveredMacros.add (m);

            // A multi-output handle can pass this cast as well, so it is kept out here and goes
            // into hoveredOutputs, which its own section reads.
            if (auto* h = dynamic_cast<ModulationSourceBaseComponent*> (under); h != nullptr && dynamic_cast<MultiOutputDragSource*> (under) == nullptr)
                hoveredHandles.add (h);

            if (auto* o = dynamic_cast<MultiOutputDragSource*> (under))
                hoveredOutputs.add (o);
        }

    // A highlighted cable into a cable node lights up what that node sends on.
    auto hoverThroughCableNode = [&] (Parameter* target)
    {
        // Targets on other kinds of node end the highlight here, as nothing is sent on from them.
        if (dynamic_cast<InterpretedCableNode*> (target->getParentNode()) == nullptr)
            return;

        if (auto* nc = findComponentForNode (target->getParentNode()))
        {
            juce::Array<ModulationSourceBaseComponent*> handlesOfNode;
            collectShowingComponents (nc, handlesOfNode);

            // The first handle that isn't a multi-output one stands for the node; the outputs
            // below are all added. Both lists skip duplicates, since several cables may lead to
            // the same node.
            for (auto* h : handlesOfNode)
                if (dynamic_cast<MultiOutputDragSource*> (h) == nullptr)
                {
                    hoveredHandles.addIfNotAlreadyThere (h);
                    break;
                }

            juce::Array<MultiOutputDragSource*> outputsOfNode;
            collectShowingComponents (nc, outputsOfNode);

            for (auto* o : outputsOfNode)
                hoveredOutputs.addIfNotAlreadyThere (o);
        }
    };

    auto holeColour = [] (juce::Component* target)
    {
        // Passing true counts child components too, so the hole turns red even when the mouse is
        // over a part inside the target.
        return target->isMouseOver (true) ? juce::Colour (0xffff0000) : juce::Colour (0xffaaaaaa);
    };

    for (auto* s : sliders)
    {
        auto* p = s->getParameter();

        if (p == nullptr)
            continue;

        // In list selection mode all knobs with a parameter are marked, otherwise just the probed
        // ones. The icon's alpha is 0.05 or 0.35 in that mode and 0.3 outside it.
        if (parameterListSelection || p->isProbed)
        {
            auto b = getLocalArea (s, s->getLocalBounds()).reduced (1).toFloat();
            float base = 0.0f;

            if (parameterListSelection)
            {
                g.setColour (juce::Colours::white.withAlpha (0.06f));
                g.fillRoundedRectangle (b, 5.0f);
                base = 0.05f;
            }

            // The icon sits in the top right corner with a margin of 2 pixels. For a knob area 100
            // wide and 50 high with its right edge at 100, l is 17, so the icon is 13 pixels
            // square and runs from x 85 to 98. The lower limits of 0 keep tiny knobs from giving a
            // negative size.
            const float l = juce::jmin (b.getWidth(), 17.0f);
            auto icon = probeIcon();
            icon.scaleToFit (b.getRight() - l + 2.0f, b.getY() + 2.0f, juce::jmax (0.0f, l - 4.0f),
                             juce::jmax (0.0f, juce::jmin (b.getHeight(), 17.0f) - 4.0f), true);
            g.setColour (juce::Colours::white.withAlpha (p->isProbed ? base + 0.3f : base));
            g.fillPath (icon);
        }

        // The marks above apply to any knob, but cables in this loop start at macro parameters.
        if (dynamic_cast<NodeContainer::MacroParameter*> (p) == nullptr)
            continue;

        auto* macroBox = s->findParentComponentOfClass<MacroParameterSlider>();
        const bool hovered = ! cablesVisible && macroBox != nullptr && hoveredMacros.contains (macroBox);

        for (auto* target : sliders)
        {
            auto* tp = target->getParameter();

            // Leaves out the macro's own knob, since both loops run over the same list, and
            // targets whose node isn't visible in the graph.
            if (tp == nullptr || tp == p || tp->getParentNode() == nullptr || ! tp->getParentNode()->isVisibleInGraph())
                continue;

            if (! isConnectedTo (s->getParameterTree(), *tp))
                continue;

            juce::Colour colour (0xffffffff);

            // The cable takes the header colour of the target's node, and stays white if that
            // colour is fully transparent. A target outside any node box has no header, so the
            // source's colour is used.
            if (auto* nc = target->findParentComponentOfClass<NodeComponent>())
            {
                const auto c = nc->getHeaderColour();

                if (c.getAlpha() != 0)
                    colour = c;
            }
            else
            {
                colour = getNodeColour (s, juce::Colour (0xffc65638));
            }

            paintClippedCable (g, getPinBounds (s, true), getPinBounds (target, true), colour,
                               hovered ? highlightAlpha : cableAlpha, holeColour (target));

            // Carries the highlight along the chain: a target that is itself a macro is added, and
            // so are the handles of a cable node. The sections for outputs and handles run later
            // and find these entries.
            if (hovered)
            {
                if (auto* next = target->findParentComponentOfClass<MacroParameterSlider>())
                    hoveredMacros.addIfNotAlreadyThere (next);

                hoverThroughCableNode (tp);
            }
        }
    }

    // Multi-output sources: from each output's handle to every knob that output drives, in a hue
    // of the output's index.
    juce::Array<MultiOutputDragSource*> outputs;
    collectShowingComponents (this, outputs);

    for (auto* o : outputs)
    {
        auto* sourceNode = o->getNode();
        auto* handle = dynamic_cast<juce::Component*> (o);

        if (sourceNode == nullptr || handle == nullptr || ! sourceNode->isVisibleInGraph())
            continue;

        const bool hovered = ! cablesVisible && hoveredOutputs.contains (o);
        const int numOutputs = o->countOutputs();
        // Spreads the hues from 0.2 to just under 0.8: three outputs get 0.2, 0.4 and 0.6. Without
        // outputs there is no number to divide by, so black is used.
        const auto colour = numOutputs > 0 ? juce::Colour::fromHSV ((float) o->getOutputIndex() / (float) numOutputs * 0.6f + 0.2f, 0.3f, 1.0f, 1.0f)
                                           : juce::Colours::black;

        for (auto* k : sliders)
        {
            // isShownKnob must come first, as it makes sure that there is a parameter to pass on.
            if (! isShownKnob (k) || ! o->isConnectedToParameter (k->getParameter()))
                continue;

            if (hovered)
                hoverThroughCableNode (k->getParameter());

            const float alpha = hovered ? highlightAlpha : cableAlpha;
            const auto mid = paintClippedCable (g, getPinBounds (handle, false), getPinBounds (k, true), colour, alpha, holeColour (k),
                                                network->signalDisplayEnabled);

            // The origin stands for no midpoint, which is also why the label is skipped while the
            // signal display is off.
            if (! mid.isOrigin())
                paintBlockSizeLabel (g, mid, colour, alpha, sourceNode, k->getParameter()->getParentNode());
        }
    }

    // Modulation sources: from the handle to the first knob of every entry in the source's
    // "ModulationTargets", and faintly to the same parameter in every clone.
    juce::Array<ModulationSourceBaseComponent*> handles;
    collectShowingComponents (this, handles);

    for (auto* h : handles)
    {
        // The handles of single outputs drew their cables above.
        if (dynamic_cast<MultiOutputDragSource*> (h) != nullptr)
            continue;

        // The handle knows its source node through its parents; a handle without one, or one whose
        // node is hidden, draws nothing.
        auto* source = h->getSourceNodeFromParent();

        if (source == nullptr || ! source->isVisibleInGraph())
            continue;

        // A source without this child gives an invalid tree, and the loop over it then runs zero
        // times.
        const auto targets = source->getValueTree().getChildWithName (ConnectionIds::ModulationTargets);
        const auto colour = getNodeColour (h, juce::Colour (0xffbe952c));
        const auto start = getPinBounds (h, false);

        for (auto c : targets)
        {
            ParameterSlider* k = nullptr;

            // Stops at the first shown knob that matches, so one entry gives one full cable. The
            // other clones get their faint ones further down.
            for (auto* candidate : sliders)
                if (isShownKnob (candidate) && candidate->getParameter()->matchesConnectionTree (c))
                {
                    k = candidate;
                    break;
                }

            if (k == nullptr)
                continue;

            const bool hovered = ! cablesVisible && hoveredHandles.contains (h);
            const float alpha = hovered ? highlightAlpha : cableAlpha;

            if (hovered)
                hoverThroughCableNode (k->getParameter());

            const auto hole = holeColour (k);
            auto* targetNode = k->getParameter()->getParentNode();
            const auto mid = paintClippedCable (g, start, getPinBounds (k, true), colour, alpha, hole, network->signalDisplayEnabled);

            if (! mid.isOrigin())
            {
                // The label should describe the real ends of the signal, so a cable node at either
                // end is replaced by the node that feeds it. Either result may be null.
                auto* from = resolveCableNode (source);
                auto* to = resolveCableNode (targetNode);

                if (from != nullptr && to != nullptr)
                    paintBlockSizeLabel (g, mid, colour, alpha, from, to);
            }

            auto* clone = ContainerHelpers::findParentCloneNode (targetNode);

            // The faint cables are for a source that drives clones from outside. If source and
            // target share a clone, or the clone has no parameter to read a number from, the main
            // cable is enough.
            if (clone == nullptr || ContainerHelpers::findParentCloneNode (source) == clone || clone->getNumParameters() == 0)
                continue;

            // The value of the clone node's first parameter tells how many cables keep their
            // colour. With a value of 3 and five knobs found, the first three are coloured and the
            // other two grey.
            const int numColoured = (int) clone->getParameterFromIndex (0)->getValue();
            CloneNode::EquivalentTreeList sameParameter (*clone, k->getParameter()->getTreeWithValue(), false);
            int drawn = 0;

            // Follows the order of the trees, not that of the knobs, because drawn counts along
            // the clones. A clone whose knob isn't showing isn't counted.
            for (auto& tree : sameParameter.trees)
                for (auto* other : sliders)
                    if (other->getParameter() != nullptr && other->getParameter()->getTreeWithValue() == tree)
                        paintClippedCable (g, start, getPinBounds (other, true), drawn++ < numColoured ? colour : juce::Colour (0xff808080),
                                           alpha * 0.1f, hole);
        }
    }

    // Bypass sources: from the knob that drives a node's bypass to its header.
    juce::Array<NodeComponent::Header*> headers;
    collectShowingComponents (this, headers);

    for (auto* header : headers)
    {
        auto* n = header->parent.getNode();

        if (n == nullptr || ! n->isVisibleInGraph())
            continue;

        // The source comes as text in one of two forms, a node id with an output index as in
        // "lfo[1]" or a node id with a parameter id as in "lfo.Value". An empty text means that
        // nothing drives the bypass.
        const auto bypassSource = n->getDynamicBypassSource (false);

        if (bypassSource.isEmpty())
            continue;

        const auto target = getPinBounds (header, true).translated (0.0f, -60.0f);
        auto colour = n->isBypassed() ? juce::Colour (0xff808080) : juce::Colour (0xff90ffb1).withAlpha (0.8f);

        if (bypassSource.contains ("["))
        {
            // An output of a multi-output source switches the node.
            const auto nodeId = bypassSource.upToFirstOccurrenceOf ("[", false, false);
            // For "lfo[1]" this reads "1]", and getIntValue stops at the bracket, which leaves 1.
            const int outputIndex = bypassSource.fromFirstOccurrenceOf ("[", false, false).getIntValue();

            for (auto* o : outputs)
            {
                auto* sourceNode = o->getNode();

                if (sourceNode != nullptr && sourceNode->isVisibleInGraph() && sourceNode->getId() == nodeId && o->getOutputIndex() == outputIndex)
                    paintClippedCable (g, getPinBounds (dynamic_cast<juce::Component*> (o), false), target, colour, cableAlpha, holeColour (header));
            }

            continue;
        }

        // Text in neither form names no knob, so no cable is drawn.
        if (! bypassSource.contains ("."))
            continue;

        const auto nodeId = bypassSource.upToFirstOccurrenceOf (".", false, false);
        const auto parameterId = bypassSource.fromFirstOccurrenceOf (".", false, false);

        for (auto* k : sliders)
        {
            // Both ids must match, as parameter ids can repeat from node to node. The break below
            // ends the search at the first hit.
            if (! isShownKnob (k) || k->getParameter()->getId() != parameterId || k->getParameter()->getParentNode()->getId() != nodeId)
                continue;

            colour = getNodeColour (k, colour);
            paintClippedCable (g, getPinBounds (k, true), target, colour, cableAlpha, holeColour (k));
            break;
        }
    }

    // Local cables: from a send node's capsule to the capsule of every receive node it feeds.
    juce::Array<cable::dynamic::editor*> cableEditors;
    collectShowingComponents (this, cableEditors);

    // An editor counts as shown if it sits in a node box whose node is visible; the null tests
    // cover editors placed elsewhere.
    auto isShownEditor = [] (cable::dynamic::editor* e)
    {
        auto* nc = e->findParentComponentOfClass<NodeComponent>();
        return nc != nullptr && nc->getNode() != nullptr && nc->getNode()->isVisibleInGraph();
    };

    for (auto* sendEditor : cableEditors)
    {
        if (! sendEditor->isSendEditor() || ! isShownEditor (sendEditor))
            continue;

        const auto colour = getNodeColour (sendEditor, juce::Colours::white);

        // Send and receive editors come from the same list, so isSendEditor sorts them into the
        // two ends before feeds is asked. One send may draw several cables.
        for (auto* receiveEditor : cableEditors)
            if (! receiveEditor->isSendEditor() && isShownEditor (receiveEditor) && sendEditor->feeds (*receiveEditor))
                paintClippedCable (g, getPinBounds (sendEditor, false), getPinBounds (receiveEditor, false), colour, cableAlpha,
                                   holeColour (receiveEditor));
    }
}

// Names the block size that holds where the two nodes meet. If both are the same node, its own
// count is used, otherwise that of the container around them. An empty text means that no such
// node was found, and the caller then paints no label.
juce::String DspNetworkGraph::getBlockSizeLabelText (NodeBase* source, NodeBase* target)
{
    if (source == nullptr || target == nullptr)
        return {};

    NodeBase* holder = source;

    if (source != target)
    {
        // The container that holds both ends: the parent of their deepest common tree.
        juce::Array<juce::ValueTree> ancestors;

        // Runs from the source's own tree up to the topmost one, so the list also holds the source
        // itself.
        for (auto t = source->getValueTree(); t.isValid(); t = t.getParent())
            ancestors.add (t);

        juce::ValueTree common;

        // Climbs from the target and stops at the first tree that is also above the source. As the
        // climb starts at the bottom, that hit is the deepest common one.
        for (auto t = target->getValueTree(); t.isValid() && ! common.isValid(); t = t.getParent())
            if (ancestors.contains (t))
                common = t;

        auto* network = source->getRootNetwork();
        // Nodes in unconnected trees leave common invalid. Its parent is then invalid too, and
        // holder becomes null.
        holder = network != nullptr && common.getParent().isValid() ? network->getNodeForValueTree (common.getParent()) : nullptr;
    }

    if (holder == nullptr)
        return {};

    const int numSamples = holder->getProfiledSampleCount();
    // The singular is for exactly one; a count of 0 reads "0 samples".
    return numSamples == 1 ? juce::String ("1 sample") : juce::String (numSamples) + " samples";
}

// Draws a pill around the text, centred on the midpoint of the cable, with the cable's own colour
// and opacity for outline and text.
void DspNetworkGraph::paintBlockSizeLabel (juce::Graphics& g, juce::Point<float> midpoint, juce::Colour colour, float alpha,
                                           NodeBase* source, NodeBase* target)
{
    const auto text = getBlockSizeLabelText (source, target);

    if (text.isEmpty())
        return;

    const auto font = mivo::getBuiltInBoldFont (juce::Font (14.0f));
    // The corner radius of 12 used below is half of this height, which makes the ends round. The
    // extra 15 pixels of width keep the text clear of them.
    auto area = juce::Rectangle<float> (font.getStringWidthFloat (text) + 15.0f, 24.0f).withCentre (midpoint);

    g.setColour (juce::Colours::black.withAlpha (alpha));
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (colour.withAlpha (alpha));
    g.drawRoundedRectangle (area, 12.0f, 1.0f);
    g.setFont (font);
    g.drawText (text, area, juce::Justification::centred);
}
} // namespace scriptnode
