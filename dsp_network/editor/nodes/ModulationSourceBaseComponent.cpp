#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"

#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "dsp_network/editor/properties/MacroPropertyEditor.h"
#include "dsp_network/editor/properties/PropertyRows.h"
#include "dsp_network/editor/NodeEditorFactory.h"
#include "dsp_network/network/NodeParameter.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::DragHandle> (void*, mivo::PooledUIUpdater* updater)
{
    return new ModulationSourceBaseComponent (updater);
}

juce::Path ModulationSourceBaseComponent::createHandleIcon()
{
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    p.setUsingNonZeroWinding (false);
    p.addEllipse (0.25f, 0.25f, 0.5f, 0.5f);
    p.addEllipse (0.4f, 0.4f, 0.2f, 0.2f);
    return p;
}

ModulationSourceBaseComponent::ModulationSourceBaseComponent (mivo::PooledUIUpdater* updater) : SimpleTimer (updater)
{
    handleIcon = createHandleIcon();
    unscaledIcon.addRectangle (0.0f, 0.4f, 1.0f, 0.2f);
    unscaledIcon.addRectangle (0.4f, 0.0f, 0.2f, 1.0f);
    setRepaintsOnMouseActivity (true);
    setMouseCursor (createHandleCursor());
    setSize (256, 28);
}

ModulationSourceNode* ModulationSourceBaseComponent::getSourceNodeFromParent() const
{
    if (sourceNode.get() == nullptr)
        if (auto* nc = findParentComponentOfClass<NodeComponent>())
            if (auto* m = dynamic_cast<ModulationSourceNode*> (nc->getNode()))
                sourceNode = m;

    return dynamic_cast<ModulationSourceNode*> (sourceNode.get());
}

void ModulationSourceBaseComponent::resized()
{
    const int c = juce::jmin (getWidth(), getHeight());
    handleIcon.scaleToFit (4.0f, 4.0f, (float) juce::jmax (c - 8, 0), (float) juce::jmax (getHeight() - 8, 0), true);

    const int c2 = juce::jmin (getWidth() - c, getHeight());
    unscaledIcon.scaleToFit ((float) (getWidth() - c2 + 4), 4.0f, (float) juce::jmax (c2 - 8, 0), (float) juce::jmax (getHeight() - 8, 0), true);

    getProperties().set ("circleOffsetX", (double) juce::jmax (c - 8, 0) * 0.5 + 4.0 - (double) (getWidth() / 2));
    getProperties().set ("circleOffsetY", (double) getHeight() * -0.5 - 3.0);
}

bool ModulationSourceBaseComponent::textFits (const juce::String& text, float areaWidth)
{
    return juce::Font (14.0f).getStringWidthFloat (text) < 0.8f * areaWidth;
}

void ModulationSourceBaseComponent::paintHandle (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, juce::String text) const
{
    area = area.reduced (1.0f);
    area.setSize (juce::jmax (0.0f, area.getWidth()), juce::jmax (0.0f, area.getHeight()));

    g.setColour (colour);
    g.drawRoundedRectangle (area, area.getHeight() * 0.5f, 1.0f);
    g.setFont (juce::Font (14.0f));
    g.fillPath (handleIcon);

    if (auto* s = getSourceNodeFromParent(); s != nullptr && ! s->usesScaledModulation())
        g.fillPath (unscaledIcon);

    if (text.isEmpty())
        text = getDefaultText();

    if (textFits (text, area.getWidth()))
        g.drawText (text, area, juce::Justification::centred, true);
}

void ModulationSourceBaseComponent::paint (juce::Graphics& g)
{
    auto colour = juce::Colour (0xff717171);
    auto brighter = [] (juce::Colour c) { return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * 1.4f)); };

    if (isMouseOverOrDragging (true))
        colour = brighter (colour);

    for (auto& s : juce::Desktop::getInstance().getMouseSources())
        if (auto* under = s.getComponentUnderMouse(); under != nullptr && (under == this || isParentOf (under)) && s.isDragging())
        {
            colour = brighter (colour);
            break;
        }

    paintHandle (g, getLocalBounds().toFloat(), colour, getHandleText());
}

void ModulationSourceBaseComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        return;

    if (auto* s = getSourceNodeFromParent())
    {
        auto* editor = new MacroPropertyEditor (s, s->getValueTree(), ConnectionIds::ModulationTargets);
        editor->setName ("Edit Modulation Targets");
        showPopupInViewport (this, editor);
    }
}

void ModulationSourceBaseComponent::mouseDrag (const juce::MouseEvent& e)
{
    auto* s = getSourceNodeFromParent();

    if (s == nullptr || e.mods.isRightButtonDown())
        return;

    auto* graph = findParentComponentOfClass<DspNetworkGraph>();
    auto* container = graph != nullptr ? dynamic_cast<juce::DragAndDropContainer*> (graph->getRootComponent()) : nullptr;

    if (container == nullptr)
        return;

    if (! container->isDragAndDropActive())
        container->startDragging (createDragDescriptionFor (*s), this,
                                  juce::ScaledImage (createHandleImage (false), 1.0), false);

    if (! graph->overlay.enabled)
    {
        graph->overlay.enabled = true;
        graph->overlay.startTimer (30);
    }

    graph->repaint();
}

juce::var ModulationSourceBaseComponent::createDragDescriptionFor (ModulationSourceNode& source) const
{
    return createDragDescription (source.getId(), {}, true);
}

void ModulationSourceBaseComponent::mouseUp (const juce::MouseEvent&)
{
    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
    {
        if (graph->overlay.enabled)
        {
            graph->overlay.enabled = false;
            graph->overlay.startTimer (30);
        }

        graph->repaint();
    }
}

juce::Image ModulationSourceBaseComponent::createHandleImage (bool withIcon)
{
    double scale = 1.0;

    if (auto* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale = d->scale;

    const int size = juce::roundToInt (28.0 * scale);
    juce::Image img (juce::Image::ARGB, size, size, true);

    if (withIcon)
    {
        juce::Graphics g (img);
        auto p = createHandleIcon();
        p.scaleToFit (0.0f, 0.0f, (float) size, (float) size, true);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
        g.fillPath (p);
    }

    return img;
}

juce::MouseCursor ModulationSourceBaseComponent::createHandleCursor()
{
    return juce::MouseCursor (juce::ScaledImage (createHandleImage (true), 1.0), { 14, 14 });
}
} // namespace scriptnode
