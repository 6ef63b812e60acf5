/*
 * Fills a panel and then strokes its outline on top, either as a pill or as a plain rectangle.
 */
#include "ui/widgets/DarkBackground.h"

namespace mivo
{
void drawDarkBackground(juce::Graphics& g, juce::Rectangle<float> area, bool rounded)
{
    const juce::Colour fill(0xff262626);
    const juce::Colour outline(0xff060609);

    if (rounded)
    {
        const auto corner = area.getHeight() * 0.5f;
        g.setColour(fill);
        g.fillRoundedRectangle(area, corner);

        // The outline sits on the pixel centres inside the area.
        const auto inner = juce::Rectangle<float>(area.getX() + 0.5f, area.getY() + 0.5f,
                                                  juce::jmax(0.0f, area.getWidth() - 1.0f),
                                                  juce::jmax(0.0f, area.getHeight() - 1.0f));
        // A 100 by 20 area gives a 99 by 19 path, so the one-pixel stroke stays inside the area; a
        // side shorter than one pixel becomes 0, not negative.
        g.setColour(outline);
        g.drawRoundedRectangle(inner, corner, 1.0f);
        return;
    }

    g.setColour(fill);
    g.fillRect(area);
    g.setColour(outline);
    g.drawRect(area, 1.0f);
}
} // namespace mivo
