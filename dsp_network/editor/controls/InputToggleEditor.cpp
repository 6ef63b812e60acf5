/*
 * Shows which of two inputs a toggle passes on, as two bars of which the active one is opaque,
 * with a drag handle above them. paint() reads the node's state directly, while the bar geometry
 * is kept in the static getBarAreas(), which needs no node.
 */
#include "dsp_network/editor/controls/InputToggleEditor.h"

#include "dsp_network/editor/NodeEditorFactory.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::InputToggleEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    return new control::input_toggle_editor (static_cast<control::input_toggle*> (object), updater);
}

namespace control
{
input_toggle_editor::input_toggle_editor (input_toggle* t, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<input_toggle> (t, updater), dragger (updater)
{
    setSize (300, 59);
    addAndMakeVisible (dragger);
}

std::pair<juce::Rectangle<float>, juce::Rectangle<float>> input_toggle_editor::getBarAreas (juce::Rectangle<float> area)
{
    const auto h = area.getHeight();
    // Each removal shrinks the area: after a third is gone, half of the rest is again a third. At
    // 300 x 59 the bars are 94 x 5, at x = 103 and 203 and y = 44.
    area.removeFromLeft (area.getWidth() / 3.0f);
    auto first = area.removeFromLeft (area.getWidth() * 0.5f);
    auto second = area;

    const auto strip = juce::jmin (h, 25.0f);

    auto bar = [&] (juce::Rectangle<float> box)
    {
        box = box.removeFromBottom (strip).reduced (3.0f, 0.0f);
        return box.withTrimmedTop (10.0f).withTrimmedBottom (10.0f).withHeight (juce::jmax (0.0f, strip - 20.0f));
    };

    return { bar (first), bar (second) };
}

void input_toggle_editor::paint (juce::Graphics& g)
{
    auto* t = getObject();

    if (t == nullptr)
        return;

    const auto c = getNodeColourOf (*this, juce::Colour (0xFFADADAD));
    const auto [first, second] = getBarAreas (getLocalBounds().toFloat());

    // The inactive bar keeps an alpha of 0x33, a fifth of full, so both stay visible.
    g.setColour (c.withAlpha ((juce::uint8) (t->useFirst ? 0xFF : 0x33)));
    g.fillRoundedRectangle (first, first.getHeight() * 0.5f);
    g.setColour (c.withAlpha ((juce::uint8) (t->useFirst ? 0x33 : 0xFF)));
    g.fillRoundedRectangle (second, second.getHeight() * 0.5f);
}

void input_toggle_editor::resized()
{
    const int top = juce::jmin (getHeight(), 10);
    // At the default height the handle ends at y = 34, where the 25 pixel strip of the bars
    // begins.
    dragger.setBounds (0, top, getWidth(), juce::jmin (getHeight() - top, 24));
}
} // namespace control
} // namespace scriptnode
