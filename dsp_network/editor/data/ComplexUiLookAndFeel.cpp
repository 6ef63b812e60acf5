/*
 * Paints the data editors inside node boxes: tables, slider packs, filter graphs, audio
 * thumbnails, analysers and envelopes. The draw methods work out the accent colour and the size of
 * a physical pixel from the component they are given, and the class keeps no state of its own.
 * Apart from the thumbnail's, the panels share one dark background, and filter, analyser and
 * inactive envelope curves share one response painter. The table grid depends on call order,
 * because it is filled in the colour that the background call left in the graphics context.
 */
#include "dsp_network/editor/data/ComplexUiLookAndFeel.h"

#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

namespace scriptnode::data::ui::pimpl
{
juce::Colour complex_ui_laf::getNodeColour (const juce::Component& c)
{
    return getNodeColourOf (c, juce::Colour (0xffdadada));
}

// Limits the square by the area's width alone: in an area 12 wide an end point gets a 12 by 12
// square, while an inner point keeps its 10.
juce::Rectangle<float> complex_ui_laf::getPointSquare (juce::Rectangle<float> area, bool isEdge)
{
    const float size = juce::jmin (isEdge ? 15.0f : 10.0f, area.getWidth());
    return juce::Rectangle<float> (size, size).withCentre (area.getCentre());
}

// Inverts the component's overall scale, so at a scale of 2 a physical pixel is 0.5 units wide.
// Callers multiply line widths by it to keep them equally thin at every zoom. A scale of zero or
// less yields 1, which avoids a division by zero.
float complex_ui_laf::getOnePixel (const juce::Component& c)
{
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (&c);
    return scale > 0.0f ? 1.0f / scale : 1.0f;
}

void complex_ui_laf::drawEditorBackground (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (juce::Colour (0xff262626));
    g.fillRect (area);
    // This has to stay the last colour set here, since drawTablePath fills its grid without
    // choosing one.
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
        // Rounds to whole physical pixels so that the grid lines stay sharp. In an area that
        // starts at 0 and is 101 wide, at a scale of 2, the first line falls at 25.25, which is
        // 50.5 pixels, rounds to 51 and lands at 25.5.
        const float x = std::round ((area.getX() + area.getWidth() * (float) i / 4.0f) / px) * px;
        const float y = std::round ((area.getY() + area.getHeight() * (float) i / 4.0f) / px) * px;
        g.fillRect (x, area.getY(), px, area.getHeight());
        g.fillRect (area.getX(), y, area.getWidth(), px);
    }

    float alpha = 0.8f;

    // The button counts only while the mouse is over the editor or one of its children: alpha is
    // 0.8 when idle, 0.9 on hover and 1.0 when pressed.
    if (editor.isMouseOver (true))
        alpha = editor.isMouseButtonDown (true) ? 1.0f : 0.9f;

    const auto c = getNodeColour (editor).withBrightness (1.0f).withAlpha (alpha);
    juce::Path dashed;
    const float dashes[] = { 4.0f * px, 4.0f * px };
    // The dashed stroke comes back as an outline of the dashes, so it is filled below and not
    // stroked. Dashes and gaps are 4 physical pixels long.
    juce::PathStrokeType (2.0f * px).createDashedStroke (dashed, path, dashes, 2);
    g.setColour (c);
    g.fillPath (dashed);
    // The shades of path and points follow the mouse, so the editor must repaint when it enters,
    // leaves or clicks; otherwise they would go stale.
    editor.setRepaintsOnMouseActivity (true);
}

void complex_ui_laf::drawTablePoint (juce::Graphics& g, mivo::TableEditor& editor, juce::Rectangle<float> tablePoint, bool isEdge,
                                     bool isHover, bool isDragged)
{
    const float px = getOnePixel (editor);
    float brightness = 0.81f;

    // Hovering anywhere in the editor brightens every point, whereas isHover and isDragged only
    // decide whether this one point is filled.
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
    // The band is 20 wide and centred on the ruler position: at a width of 200 and a position of
    // 0.5 it covers 90 to 110, with the line at 100.
    const float x = area.getWidth() * (float) rulerPosition - 10.0f;
    // The cast selects the overload that takes alpha from 0 to 255, so 5 is about 2 percent and
    // not a fraction above 1.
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

    // A pack without sliders keeps its plain panel and leaves before the division by n.
    if (n <= 0)
        return;

    const float px = getOnePixel (pack);
    const float w = (float) pack.getWidth() / (float) n;
    g.setColour (juce::Colour (0xff060609));

    // Separators sit one unit left of each slider's start. With 4 sliders in a width of 100 they
    // fall at -1, 24, 49 and 74; the limit of 98 leaves out the one at 99, at the right edge. A
    // width of 0 makes the step 0, but the loop then never starts, as -1 is not below -2.
    for (float x = -1.0f; x < (float) pack.getWidth() - 2.0f; x += w)
        g.fillRect (x, 0.0f, px, (float) pack.getHeight());
}

void complex_ui_laf::drawSliderPackFlashOverlay (juce::Graphics& g, mivo::SliderPack& pack, int, juce::Rectangle<int> sliderBounds,
                                                 float intensity)
{
    // An intensity of 1 gives 10 percent white, and the clamp keeps larger or negative intensities
    // within the valid alpha range.
    g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, 0.1f * intensity)));
    g.fillRect (sliderBounds.getX(), 0, sliderBounds.getWidth(), pack.getHeight());
}

void complex_ui_laf::drawFilterBackground (juce::Graphics& g, mivo::FilterGraph& graph)
{
    drawEditorBackground (g, graph.getLocalBounds().toFloat());
}

namespace
{
/** Fills and strokes a response path inside the component, off a 4-pixel band on each edge. */
void drawResponsePath (juce::Graphics& g, const juce::Component& c, const juce::Path& path, float strokeWidth)
{
    // Restores the clip region and colour on return, so the exclusions below do not cut into
    // whatever is painted next.
    juce::Graphics::ScopedSaveState ss (g);
    const auto b = c.getLocalBounds();

    // Keeps the response off the panel's edges.
    g.excludeClipRegion ({ b.getX() - 2, b.getY(), 4, b.getHeight() });
    // Each band straddles its edge, so only half of it lies inside: at a width of 100 this one
    // covers 98 to 102 and the curve ends at 98.
    g.excludeClipRegion ({ b.getRight() - 2, b.getY(), 4, b.getHeight() });
    g.excludeClipRegion ({ b.getX(), b.getY() - 2, b.getWidth(), 4 });
    g.excludeClipRegion ({ b.getX(), b.getBottom() - 2, b.getWidth(), 4 });

    const auto colour = complex_ui_laf::getNodeColour (c);
    g.setColour (colour.withAlpha ((juce::uint8) 26));
    g.fillPath (path);
    g.setColour (colour.withAlpha (1.0f));
    g.strokePath (path, juce::PathStrokeType (strokeWidth));
}
} // namespace

void complex_ui_laf::drawFilterPath (juce::Graphics& g, mivo::FilterGraph& graph, const juce::Path& path)
{
    drawResponsePath (g, graph, path, 1.5f);
}

void complex_ui_laf::drawFilterGridLines (juce::Graphics& g, mivo::FilterGraph& graph, const juce::Path& gridPath)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
    g.strokePath (gridPath, juce::PathStrokeType (getOnePixel (graph)));
}

void complex_ui_laf::drawThumbnailBackground (juce::Graphics& g, mivo::MivoAudioThumbnail&, bool, juce::Rectangle<int> area)
{
    const auto c = juce::Colours::black.withAlpha ((juce::uint8) 76);
    g.setColour (c);
    g.fillRect (area);
    // The frame goes over the translucent fill in the same colour, so it looks darker: one layer
    // of 76 out of 255 covers about 30 percent, two about 51.
    g.drawRect (area, 2);
}

void complex_ui_laf::drawThumbnailPath (juce::Graphics& g, mivo::MivoAudioThumbnail& thumbnail, bool areaIsEnabled, const juce::Path& path)
{
    const float px = getOnePixel (thumbnail);
    const auto c = getNodeColour (thumbnail).withBrightness (1.0f);

    g.setColour (c.withAlpha (areaIsEnabled ? 0.3f : 0.1f));
    g.fillPath (path);

    // An enabled area gets a solid outline one physical pixel wide; a disabled one falls through
    // to a fainter dashed outline.
    if (areaIsEnabled)
    {
        g.setColour (c.withAlpha (1.0f));
        g.strokePath (path, juce::PathStrokeType (px));
        return;
    }

    juce::Path dashed;
    const float dashes[] = { 4.0f * px, 4.0f * px };
    juce::PathStrokeType (2.0f * px).createDashedStroke (dashed, path, dashes, 2);
    g.setColour (c.withAlpha ((juce::uint8) 102));
    g.fillPath (dashed);
}

void complex_ui_laf::drawThumbnailText (juce::Graphics& g, mivo::MivoAudioThumbnail& thumbnail, const juce::String& text,
                                        juce::Rectangle<float> area)
{
    // Dividing by the scale keeps the label's size on screen when zoomed in: at a scale of 2 an
    // area of 100 by 20 gives a box of 50 by 12.5 and a 7 point font. Below a scale of 1 the label
    // shrinks with the component.
    const float scale = juce::jmax (1.0f, juce::Component::getApproximateScaleFactorForComponent (&thumbnail));
    juce::Rectangle<float> box (area.getWidth() / scale, (area.getHeight() + 5.0f) / scale);

    // A drop hint sits in the middle; other notes go to the top right.
    if (text.contains ("Drop"))
        box = box.withCentre (area.getCentre());
    else
        box = box.withPosition ((float) thumbnail.getWidth() - 10.0f - box.getWidth(), area.getY());

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
    g.fillRoundedRectangle (box, box.getHeight() * 0.5f);
    g.setColour (getNodeColour (thumbnail).withBrightness (1.0f));
    g.setFont (mivo::getBuiltInBoldFont (juce::Font (14.0f / scale)));
    g.drawText (text, box, juce::Justification::centred, true);
}

void complex_ui_laf::drawAnalyserBackground (juce::Graphics& g, mivo::RingBufferComponentBase&, juce::Rectangle<float> area)
{
    drawEditorBackground (g, area);
}

void complex_ui_laf::drawAnalyserPath (juce::Graphics& g, mivo::RingBufferComponentBase& display, const juce::Path& path)
{
    drawResponsePath (g, display, path, 1.0f);
}

float complex_ui_laf::getTrailAlpha (int lineIndex)
{
    static constexpr float alphas[] = { 1.0f, 0.5f, 0.25f, 0.125f, 0.075f, 0.03f };
    // The range check guards the array access, and its 6 must match the number of alphas, as must
    // the check in drawGridLines. Index 2 gives 0.25, index 6 gives 0.
    return juce::isPositiveAndBelow (lineIndex, 6) ? alphas[lineIndex] : 0.0f;
}

void complex_ui_laf::drawGridLines (juce::Graphics& g, mivo::RingBufferComponentBase& display, const juce::RectangleList<float>& rectangles,
                                    int lineIndex)
{
    if (! juce::isPositiveAndBelow (lineIndex, 6))
        return;

    g.setColour (getNodeColour (display).withAlpha (getTrailAlpha (lineIndex)));
    g.fillRectList (rectangles);
}

void complex_ui_laf::drawAnalyserGrid (juce::Graphics& g, mivo::RingBufferComponentBase& display, const juce::Path& grid)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
    g.strokePath (grid, juce::PathStrokeType (getOnePixel (display)));
}

void complex_ui_laf::drawAhdsrBackground (juce::Graphics& g, mivo::AhdsrGraph& graph)
{
    // The graph is handed on as a ring buffer display, so envelopes get the same panel as the
    // analysers.
    drawAnalyserBackground (g, graph, graph.getLocalBounds().toFloat());
}

void complex_ui_laf::drawAhdsrPath (juce::Graphics& g, mivo::AhdsrGraph& graph, const juce::Path& path, bool isActive)
{
    // The active part gets only a faint fill of about 5 percent; returning here keeps the response
    // painter's outline off it.
    if (isActive)
    {
        g.setColour (getNodeColour (graph).withAlpha ((juce::uint8) 13));
        g.fillPath (path);
        return;
    }

    drawAnalyserPath (g, graph, path);
}

void complex_ui_laf::drawAhdsrBall (juce::Graphics& g, mivo::AhdsrGraph& graph, juce::Point<float> ballPosition)
{
    g.setColour (getNodeColour (graph).withAlpha (1.0f));
    g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (ballPosition));
}
} // namespace scriptnode::data::ui::pimpl
