#include "dsp_network/editor/graph/DspNetworkGraph.h"

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/containers/MacroParameter.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/editor/parameters/ParameterSlider.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

// Everything the graph draws over the node boxes: the drag overlay, the parameter list marks
// and the cables between connected knobs. Recomputed from the components on every paint.

namespace scriptnode
{
namespace
{
template <typename T>
void collectShowing (juce::Component* c, juce::Array<T*>& list)
{
    for (auto* child : c->getChildren())
    {
        if (! child->isVisible())
            continue;

        if (auto* t = dynamic_cast<T*> (child))
            list.add (t);

        collectShowing (child, list);
    }
}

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

/** A cable drawn with the clip cut down to where it can reach: the software renderer's path
    tables are as tall as the clip, and a graph can be thousands of pixels tall. */
void paintClippedCable (juce::Graphics& g, juce::Rectangle<float> start, juce::Rectangle<float> end, juce::Colour c, float alpha,
                        juce::Colour hole)
{
    const juce::Graphics::ScopedSaveState ss (g);
    g.reduceClipRegion (start.getUnion (end).withTrimmedBottom (-110.0f).expanded (8.0f).getSmallestIntegerContainer());
    mivo::GlobalMivoLookAndFeel::paintCable (g, start, end, c, alpha, hole);
}

juce::Path probeIcon()
{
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

    juce::Array<ParameterSlider*> sliders;
    collectShowing (this, sliders);

    if (overlay.alpha != 0.0f)
    {
        juce::Graphics::ScopedSaveState ss (g);

        for (auto* s : sliders)
        {
            auto b = getLocalArea (s, s->getLocalBounds()).reduced (1);
            g.excludeClipRegion (b.withSize (juce::jmax (0, b.getWidth()), juce::jmax (0, b.getHeight())));
        }

        g.setColour (juce::Colour (0xff1d1d1d).withAlpha (0.4f * std::pow (overlay.alpha, 1.5f)));
        g.fillAll();
    }

    const float cableAlpha = cablesVisible ? 1.0f : 0.1f;
    const float highlightAlpha = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() ? 0.5f : 0.4f;

    juce::Array<MacroParameterSlider*> hoveredMacros;

    if (! cablesVisible)
        if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
        {
            auto* m = dynamic_cast<MacroParameterSlider*> (under);

            if (m == nullptr)
                m = under->findParentComponentOfClass<MacroParameterSlider>();

            if (m != nullptr)
                hoveredMacros.add (m);
        }

    auto holeColour = [] (juce::Component* target)
    {
        return target->isMouseOver (true) ? juce::Colour (0xffff0000) : juce::Colour (0xffaaaaaa);
    };

    for (auto* s : sliders)
    {
        auto* p = s->getParameter();

        if (p == nullptr)
            continue;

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

            const float l = juce::jmin (b.getWidth(), 17.0f);
            auto icon = probeIcon();
            icon.scaleToFit (b.getRight() - l + 2.0f, b.getY() + 2.0f, juce::jmax (0.0f, l - 4.0f),
                             juce::jmax (0.0f, juce::jmin (b.getHeight(), 17.0f) - 4.0f), true);
            g.setColour (juce::Colours::white.withAlpha (p->isProbed ? base + 0.3f : base));
            g.fillPath (icon);
        }

        if (dynamic_cast<NodeContainer::MacroParameter*> (p) == nullptr)
            continue;

        auto* macroBox = s->findParentComponentOfClass<MacroParameterSlider>();
        const bool hovered = ! cablesVisible && macroBox != nullptr && hoveredMacros.contains (macroBox);

        for (auto* target : sliders)
        {
            auto* tp = target->getParameter();

            if (tp == nullptr || tp == p || tp->getParentNode() == nullptr || ! tp->getParentNode()->isVisibleInGraph())
                continue;

            if (! isConnectedTo (s->getParameterTree(), *tp))
                continue;

            juce::Colour colour (0xffffffff);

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

            if (hovered)
                if (auto* next = target->findParentComponentOfClass<MacroParameterSlider>())
                    hoveredMacros.addIfNotAlreadyThere (next);
        }
    }

    // Modulation sources: from the handle to every knob in the source's "ModulationTargets".
    juce::Array<ModulationSourceBaseComponent*> handles;
    collectShowing (this, handles);

    ModulationSourceBaseComponent* hoveredHandle = nullptr;

    if (! cablesVisible)
        if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
            hoveredHandle = dynamic_cast<ModulationSourceBaseComponent*> (under);

    for (auto* h : handles)
    {
        auto* source = h->getSourceNodeFromParent();

        if (source == nullptr || ! source->isVisibleInGraph())
            continue;

        const auto targets = source->getValueTree().getChildWithName (ConnectionIds::ModulationTargets);
        const auto colour = getNodeColour (h, juce::Colour (0xffaaaaaa));

        for (auto* k : sliders)
        {
            auto* tp = k->getParameter();

            if (tp == nullptr || tp->getParentNode() == nullptr || ! tp->getParentNode()->isVisibleInGraph())
                continue;

            bool connected = false;

            for (auto c : targets)
                connected = connected || tp->matchesConnectionTree (c);

            if (connected)
                paintClippedCable (g, getPinBounds (h, false), getPinBounds (k, true), colour,
                                   hoveredHandle == h ? highlightAlpha : cableAlpha, holeColour (k));
        }
    }
}
} // namespace scriptnode
