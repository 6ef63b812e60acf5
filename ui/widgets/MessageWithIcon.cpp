#include "ui/widgets/MessageWithIcon.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
namespace
{
// Cache keys of the four icons: every look-and-feel shares one copy of each.
constexpr juce::int64 iconHashBase = 0x6d69766f49636f00LL;

juce::Image drawIcon(int type)
{
    constexpr auto size = (float) MessageWithIcon::iconSize;
    const juce::Colour colours[] = { juce::Colour(0xff6a9fd8), juce::Colour(0xffe8b33b), juce::Colour(0xff7fc47f),
                                     juce::Colour(0xffd85a5a) };
    const char* glyphs[] = { "i", "!", "?", "x" };

    juce::Image image(juce::Image::ARGB, (int) size, (int) size, true);
    juce::Graphics g(image);
    const auto area = juce::Rectangle<float>(0.0f, 0.0f, size, size).reduced(4.0f);

    if (type == MessageWithIcon::Warning)
    {
        juce::Path triangle;
        triangle.addTriangle(area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(),
                             area.getBottom());
        g.setColour(colours[type]);
        g.fillPath(triangle);
    }
    else
    {
        g.setColour(colours[type]);
        g.fillEllipse(area);
    }

    g.setColour(juce::Colours::white);
    g.setFont(BuiltInTypefaces::sansBold.withHeight(26.0f));
    g.drawText(glyphs[type], area.withTrimmedTop(4.0f), juce::Justification::centred, false);
    return image;
}
} // namespace

juce::Image MessageWithIcon::LookAndFeelMethods::createIcon(int type)
{
    if (type < Info || type > Error)
        return {};

    auto image = juce::ImageCache::getFromHashCode(iconHashBase + type);

    if (!image.isValid())
    {
        image = drawIcon(type);
        juce::ImageCache::addImageToCache(image, iconHashBase + type);
    }

    return image;
}

juce::String MessageWithIcon::getTypeName(int type)
{
    switch (type)
    {
        case Info: return "Info";
        case Warning: return "Warning";
        case Question: return "Question";
        case Error: return "Error";
        default: return {};
    }
}
} // namespace mivo
