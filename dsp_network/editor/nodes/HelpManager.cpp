#include "dsp_network/editor/nodes/HelpManager.h"

#include "dsp_network/network/NodeColours.h"

namespace scriptnode
{
HelpManager::HelpManager (NodeBase& n, juce::ValueTree tree) : node (n)
{
    propertyListener.setCallback (tree, { GraphIds::Comment, GraphIds::NodeColour }, mivo::valuetree::AsyncMode::Asynchronous,
                                  [this] (const juce::Identifier& id, const juce::var& v) { onNodePropertyChange (id, v); });
}

HelpManager::~HelpManager() = default;

HelpManager& HelpManager::getFor (NodeBase& n)
{
    if (auto* h = dynamic_cast<HelpManager*> (n.editorState.get()))
        return *h;

    auto* h = new HelpManager (n, n.getValueTree());
    n.editorState.reset (h);
    return *h;
}

void HelpManager::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    for (auto& w : listeners)
        if (w.get() == l)
            return;

    listeners.add (l);
    l->helpChanged (width + 30.0f, height + 20.0f);
}

void HelpManager::removeListener (Listener* l)
{
    listeners.removeAllInstancesOf (l);
}

juce::Rectangle<float> HelpManager::getHelpBounds() const
{
    return { 0.0f, 0.0f, height > 0.0f ? width + 30.0f : 0.0f, height + 20.0f };
}

void HelpManager::onNodePropertyChange (const juce::Identifier& id, const juce::var& value)
{
    if (id == GraphIds::NodeColour)
    {
        const auto c = getColourFromVar (value);
        highlightColour = juce::Colour (c < 0x01000000u ? 0xff90ffb1u : c);

        if (renderer != nullptr)
        {
            auto style = renderer->getStyleData();
            style.headlineColour = highlightColour;
            renderer->setStyleData (style);
            renderer->setText (markdownText);
            renderer->parse();

            auto copy = listeners;

            for (auto& l : copy)
                if (auto* listener = l.get())
                    listener->repaintHelp();
        }

        return;
    }

    markdownText = value.toString();

    const juce::Font f (14.0f);
    float w = 0.0f;

    for (auto& line : juce::StringArray::fromLines (markdownText))
        w = juce::jmax (w, f.getStringWidthFloat (line) + 10.0f);

    width = markdownText.isEmpty() ? 0.0f : juce::jmin (maxWidth, w);
    rebuild();
}

void HelpManager::rebuild()
{
    if (markdownText.isNotEmpty())
    {
        renderer = std::make_unique<mivo::MarkdownRenderer> (markdownText);
        auto style = renderer->getStyleData();
        style.headlineColour = highlightColour;
        style.fontSize = 15.0f;
        renderer->setStyleData (style);
        renderer->parse();
        height = renderer->getHeightForWidth (width);
    }
    else
    {
        renderer = nullptr;
        height = 0.0f;
    }

    node.commentSize = { height > 0.0f ? width : 0.0f, height };

    auto copy = listeners;

    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->helpChanged (width + 30.0f, height + 20.0f);
}

void HelpManager::paintHelp (juce::Graphics& g, juce::Rectangle<float> area) const
{
    if (renderer == nullptr || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    area.removeFromLeft (juce::jmin (area.getWidth(), 10.0f));

    if (area.getWidth() <= 0.0f)
        return;

    g.setColour (juce::Colour (0x1a000000));
    g.fillRoundedRectangle (area, 2.0f);

    auto inner = area.reduced (10.0f);

    if (inner.getWidth() > 0.0f && inner.getHeight() > 0.0f)
        renderer->draw (g, inner);
}
} // namespace scriptnode
