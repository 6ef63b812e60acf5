#include "dsp_network/editor/data/ComplexUiLookAndFeel.h"

#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"

namespace scriptnode::data::ui::pimpl
{
juce::Colour complex_ui_laf::getNodeColour (const juce::Component& c)
{
    return getNodeColourOf (c, juce::Colour (0xffdadada));
}

juce::Rectangle<float> complex_ui_laf::getPointSquare (juce::Rectangle<float> area, bool isEdge)
{
    const float size = juce::jmin (isEdge ? 15.0f : 10.0f, area.getWidth());
    return juce::Rectangle<float> (size, size).withCentre (area.getCentre());
}

float complex_ui_laf::getOnePixel (const juce::Component& c)
{
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (&c);
    return scale > 0.0f ? 1.0f / scale : 1.0f;
}

void complex_ui_laf::drawEditorBackground (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (juce::Colour (0xff262626));
    g.fillRect (area);
    g.setColour (juce::Colour (0xff060609));
    g.drawRect (area, 1.0f);
}

void complex_ui_laf::drawTableBackground (juce::Graphics& g, mivo::TableEditor&, juce::Rectangle<float> area, double)
{
    drawEditorBackground (g, area);
}

void complex_ui_laf::drawTablePath (juce::Graphics& g, mivo::TableEditor& editor, const juce::Path& path, juce::Rectangle<float> area, float)
{
    const float px = getOnePixel (editor);

    // The grid keeps the colour the background left (its outline colour).
    for (int i = 1; i < 4; ++i)
    {
        const float x = std::round ((area.getX() + area.getWidth() * (float) i / 4.0f) / px) * px;
        const float y = std::round ((area.getY() + area.getHeight() * (float) i / 4.0f) / px) * px;
        g.fillRect (x, area.getY(), px, area.getHeight());
        g.fillRect (area.getX(), y, area.getWidth(), px);
    }

    float alpha = 0.8f;

    if (editor.isMouseOver (true))
        alpha = editor.isMouseButtonDown (true) ? 1.0f : 0.9f;

    const auto c = getNodeColour (editor).withBrightness (1.0f).withAlpha (alpha);
    juce::Path dashed;
    const float dashes[] = { 4.0f * px, 4.0f * px };
    juce::PathStrokeType (2.0f * px).createDashedStroke (dashed, path, dashes, 2);
    g.setColour (c);
    g.fillPath (dashed);
    editor.setRepaintsOnMouseActivity (true);
}

void complex_ui_laf::drawTablePoint (juce::Graphics& g, mivo::TableEditor& editor, juce::Rectangle<float> tablePoint, bool isEdge,
                                     bool isHover, bool isDragged)
{
    const float px = getOnePixel (editor);
    float brightness = 0.81f;

    if (editor.isMouseOver (true))
        brightness = editor.isMouseButtonDown (true) ? 1.0f : 0.9f;

    const auto c = getNodeColour (editor).withBrightness (brightness);
    const auto square = getPointSquare (tablePoint, isEdge);

    g.setColour (c);
    g.drawRoundedRectangle (square, 3.0f * px, px);

    if (isHover || isDragged)
    {
        g.setColour (c.withAlpha ((juce::uint8) 178));
        g.fillRoundedRectangle (square, 3.0f * px);
    }
}

void complex_ui_laf::drawTableRuler (juce::Graphics& g, mivo::TableEditor& editor, juce::Rectangle<float> area, float, double rulerPosition)
{
    const float px = getOnePixel (editor);
    const float x = area.getWidth() * (float) rulerPosition - 10.0f;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 5));
    g.fillRect (x, 0.0f, 20.0f, area.getHeight());
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 178));
    g.fillRect (x + 10.0f, 0.0f, px, area.getHeight());
}

void complex_ui_laf::drawTableValueLabel (juce::Graphics& g, mivo::TableEditor& editor, juce::Font f, const juce::String& text,
                                          juce::Rectangle<int> textBox)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 102));
    g.fillRoundedRectangle (textBox.toFloat(), (float) textBox.getHeight() * 0.5f);
    g.setColour (getNodeColour (editor));
    g.setFont (f);
    g.drawText (text, textBox, juce::Justification::centred, true);
}

void complex_ui_laf::drawSliderPackBackground (juce::Graphics& g, mivo::SliderPack& pack)
{
    drawEditorBackground (g, pack.getLocalBounds().toFloat());

    const int n = pack.getNumSliders();

    if (n <= 0)
        return;

    const float px = getOnePixel (pack);
    const float w = (float) pack.getWidth() / (float) n;
    g.setColour (juce::Colour (0xff060609));

    for (float x = -1.0f; x < (float) pack.getWidth() - 2.0f; x += w)
        g.fillRect (x, 0.0f, px, (float) pack.getHeight());
}

void complex_ui_laf::drawSliderPackFlashOverlay (juce::Graphics& g, mivo::SliderPack& pack, int, juce::Rectangle<int> sliderBounds,
                                                 float intensity)
{
    g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, 0.1f * intensity)));
    g.fillRect (sliderBounds.getX(), 0, sliderBounds.getWidth(), pack.getHeight());
}

void complex_ui_laf::drawFilterBackground (juce::Graphics& g, mivo::FilterGraph& graph)
{
    drawEditorBackground (g, graph.getLocalBounds().toFloat());
}

void complex_ui_laf::drawFilterPath (juce::Graphics& g, mivo::FilterGraph& graph, const juce::Path& path)
{
    juce::Graphics::ScopedSaveState ss (g);
    const auto b = graph.getLocalBounds();

    // Keeps the response off the panel's edges.
    g.excludeClipRegion ({ b.getX() - 2, b.getY(), 4, b.getHeight() });
    g.excludeClipRegion ({ b.getRight() - 2, b.getY(), 4, b.getHeight() });
    g.excludeClipRegion ({ b.getX(), b.getY() - 2, b.getWidth(), 4 });
    g.excludeClipRegion ({ b.getX(), b.getBottom() - 2, b.getWidth(), 4 });

    const auto c = getNodeColour (graph);
    g.setColour (c.withAlpha ((juce::uint8) 26));
    g.fillPath (path);
    g.setColour (c.withAlpha (1.0f));
    g.strokePath (path, juce::PathStrokeType (1.5f));
}

void complex_ui_laf::drawFilterGridLines (juce::Graphics& g, mivo::FilterGraph& graph, const juce::Path& gridPath)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
    g.strokePath (gridPath, juce::PathStrokeType (getOnePixel (graph)));
}
} // namespace scriptnode::data::ui::pimpl
