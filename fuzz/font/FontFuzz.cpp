// Input: custom font data as a product or a preset embeds it (a font file in memory). It is
// checked and registered as the engine does, then a text is measured and drawn with it.

#include "FuzzSupport.h"

#include "controller/fonts/FontRegistry.h"

#include <juce_graphics/juce_graphics.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    FontRegistry registry;

    if (registry.addCustomFont(data, size, "Fuzz").failed())
        return 0;

    juce::Image image(juce::Image::ARGB, 200, 60, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);

    juce::String text;

    for (juce::juce_wchar c = 32; c < 127; ++c)
        text += juce::String::charToString(c);

    text += juce::String(juce::CharPointer_UTF8(" \xc3\xa4\xc3\xa9\xc3\x9f \xe2\x82\xac \xef\xac\x81"));

    for (const auto height : { 1.5f, 7.0f, 13.0f, 19.0f, 61.0f, 150.0f })
    {
        const auto font = registry.getFontByName("Fuzz", height);
        juce::ignoreUnused(font.getStringWidthFloat(text));
        g.setFont(font);
        g.drawText(text, image.getBounds(), juce::Justification::centred);
        g.drawFittedText(text, image.getBounds().reduced(3), juce::Justification::topLeft, 2);
        g.drawSingleLineText(text, -7, (int) height);
        g.drawMultiLineText(text, 2, 5, 90, juce::Justification::right);

        // Glyph outlines, as the look-and-feels draw rotated and scaled labels.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, text, 0.0f, height);
        juce::Path outline;
        glyphs.createPath(outline);
        g.fillPath(outline, juce::AffineTransform::rotation(0.3f).scaled(1.7f, 0.6f));

        // JUCE makes a scaled glyph's table whatever the clip: the glyphs that land outside the
        // image would only repeat that work for each input, drawing nothing.
        const auto half = juce::AffineTransform::scale(0.5f);

        for (int i = glyphs.getNumGlyphs(); --i >= 0;)
            if (! glyphs.getGlyph(i).getBounds().transformedBy(half).intersects(image.getBounds().toFloat()))
                glyphs.removeRangeOfGlyphs(i, 1);

        glyphs.draw(g, half);
    }

    return 0;
}
