#include "ui/widgets/MivoAudioThumbnail.h"

#include "ui/widgets/GlobalMivoLookAndFeel.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
using ThumbnailMethods = MivoAudioThumbnail::LookAndFeelMethods;

void ThumbnailMethods::drawThumbnailBackground(juce::Graphics& g, MivoAudioThumbnail& th, bool areaIsEnabled,
                                      juce::Rectangle<int> area)
{
    const auto bg = findColourOr(th, MivoAudioThumbnail::bgColour, juce::Colours::grey);
    g.setColour(areaIsEnabled ? bg : bg.withMultipliedAlpha(0.5f));
    g.fillRect(area);

    if (th.options.drawHorizontalLines)
    {
        g.setColour(findColourOr(th, MivoAudioThumbnail::outlineColour, juce::Colours::grey).withMultipliedAlpha(0.3f));
        g.drawHorizontalLine(area.getY() + area.getHeight() / 4, (float) area.getX(), (float) area.getRight());
        g.drawHorizontalLine(area.getY() + area.getHeight() * 3 / 4, (float) area.getX(), (float) area.getRight());
    }
}

void ThumbnailMethods::drawThumbnailPath(juce::Graphics& g, MivoAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path)
{
    const auto alpha = areaIsEnabled ? 1.0f : 0.5f;
    g.setColour(findColourOr(th, MivoAudioThumbnail::fillColour, juce::Colours::grey).withMultipliedAlpha(alpha));
    g.fillPath(path);
    g.setColour(findColourOr(th, MivoAudioThumbnail::outlineColour, juce::Colours::grey).withMultipliedAlpha(alpha));
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

void ThumbnailMethods::drawThumbnailRectList(juce::Graphics& g, MivoAudioThumbnail& th, bool areaIsEnabled,
                                    const juce::RectangleList<float>& rectangles)
{
    g.setColour(findColourOr(th, MivoAudioThumbnail::fillColour, juce::Colours::grey).withMultipliedAlpha(areaIsEnabled ? 1.0f : 0.5f));
    g.fillRectList(rectangles);
}

void ThumbnailMethods::drawThumbnailText(juce::Graphics& g, MivoAudioThumbnail& th, const juce::String& text,
                                juce::Rectangle<float> area)
{
    g.setColour(findColourOr(th, MivoAudioThumbnail::outlineColour, juce::Colours::grey));
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    g.drawText(text, area, juce::Justification::centred, true);
}

void ThumbnailMethods::drawThumbnailRange(juce::Graphics& g, MivoAudioThumbnail&, juce::Rectangle<float> area, int,
                                 juce::Colour rangeColour, bool rangeEnabled)
{
    g.setColour(rangeColour.withMultipliedAlpha(rangeEnabled ? 1.0f : 0.4f));
    g.fillRect(area);
}

void ThumbnailMethods::drawThumbnailRuler(juce::Graphics& g, MivoAudioThumbnail& th, int xPosition)
{
    const auto h = (float) th.getHeight();
    g.setColour(juce::Colour(0xffd3d3d3).withAlpha((juce::uint8) 0x0d));
    g.fillRect(juce::Rectangle<float>((float) xPosition, 0.0f, xPosition != 0 ? 10.0f : 5.0f, h));
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x99));
    g.drawLine((float) xPosition, 0.0f, (float) xPosition, h, 0.5f);
}

MivoAudioThumbnail::RenderOptions ThumbnailMethods::getThumbnailRenderOptions(MivoAudioThumbnail&,
                                                                     const RenderOptions& defaultOptions)
{
    return defaultOptions;
}
} // namespace mivo
