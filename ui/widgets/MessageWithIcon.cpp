/*
 * Builds and paints a message panel whose icon, text style and painting can come from the
 * look-and-feel. The constructor picks icon and style, gives the style to the renderer and derives
 * the panel size from the measured text. Painting looks up the look-and-feel again through the
 * enclosing alert window, because the one passed to the constructor is not kept. Both steps fall
 * back on the panel's own default methods.
 */
#include "ui/widgets/MessageWithIcon.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
namespace
{
// Cache keys of the four icons: every look-and-feel shares one copy of each.
constexpr juce::int64 iconHashBase = 0x6d69766f49636f00LL;

// The type indexes both tables below, so it must be 0 to 3; createIcon checks this before calling.
juce::Image drawIcon(int type)
{
    constexpr auto size = (float) MessageWithIcon::iconSize;
    const juce::Colour colours[] = { juce::Colour(0xff6a9fd8), juce::Colour(0xffe8b33b), juce::Colour(0xff7fc47f),
                                     juce::Colour(0xffd85a5a) };
    const char* glyphs[] = { "i", "!", "?", "x" };

    // The image starts out transparent, so the corners around the shape let the window show
    // through.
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
    // Trimming 4 pixels off the top moves the glyph's centre down by 2, from 24 to 26.
    g.drawText(glyphs[type], area.withTrimmedTop(4.0f), juce::Justification::centred, false);
    return image;
}
} // namespace

void MessageWithIcon::LookAndFeelMethods::paintMessage(MessageWithIcon& panel, juce::Graphics& g)
{
    const auto& image = panel.getIcon();

    if (image.isValid())
        g.drawImageAt(image, 0, 0);

    // Limiting the text's start to the panel width keeps the remaining width from going negative
    // in a panel narrower than its icon.
    const int textX = juce::jmin(panel.getWidth(), image.isValid() ? image.getWidth() : 0);
    g.setColour(juce::Colour(0xff999999));
    panel.getRenderer().draw(g, juce::Rectangle<int>(textX, 0, panel.getWidth() - textX, panel.getHeight()).toFloat());
}

MarkdownStyleData MessageWithIcon::LookAndFeelMethods::getAlertWindowMarkdownStyleData()
{
    MarkdownStyleData style;
    style.fontSize = 14.0f;
    style.textColour = juce::Colour(0xccffffff);
    return style;
}

juce::Image MessageWithIcon::LookAndFeelMethods::createIcon(int type)
{
    if (type < Info || type > Error)
        return {};

    // The cache may have dropped an icon that nobody holds any more, so a miss is normal at any
    // time and the icon is drawn again.
    auto image = juce::ImageCache::getFromHashCode(iconHashBase + type);

    if (!image.isValid())
    {
        image = drawIcon(type);
        juce::ImageCache::addImageToCache(image, iconHashBase + type);
    }

    return image;
}

MessageWithIcon::MessageWithIcon(int typeToUse, juce::LookAndFeel* lookAndFeel, const juce::String& message)
    : renderer(message), type(typeToUse)
{
    icon = defaultMethods.createIcon(type);
    auto style = defaultMethods.getAlertWindowMarkdownStyleData();

    if (lookAndFeel != nullptr)
    {
        style.font = lookAndFeel->getAlertWindowMessageFont();
        style.boldFont = lookAndFeel->getAlertWindowTitleFont();
        style.useSpecialBoldFont = true;
    }

    // This comes after the font setup on purpose: a look-and-feel with these methods replaces the
    // whole style, including the fonts taken from it just above.
    if (auto* methods = dynamic_cast<LookAndFeelMethods*>(lookAndFeel))
    {
        style = methods->getAlertWindowMarkdownStyleData();
        icon = methods->createIcon(type);
    }

    // The renderer needs the final style before it is asked for a height, or the panel would be
    // sized for other fonts.
    renderer.setStyleData(style);

    const auto textFont = style.font.withHeight(style.fontSize);
    // The width is measured on the raw message, markdown signs included. Text 200 wide gives 230,
    // and 278 with a 48 pixel icon; text 900 wide is held at 600 and wraps.
    const auto w = juce::jmin((float) maxTextWidth, textFont.getStringWidthFloat(message) + 30.0f);
    const auto h = renderer.getHeightForWidth(w);

    if (icon.isValid())
        setSize(juce::roundToInt(w) + icon.getWidth(), juce::jmax(juce::roundToInt(h), icon.getHeight()));
    else
        setSize(juce::roundToInt(w), juce::roundToInt(h));
}

void MessageWithIcon::paint(juce::Graphics& g)
{
    // The window's look-and-feel, the first one set on it or its parents, paints the message.
    if (auto* window = findParentComponentOfClass<juce::AlertWindow>())
    {
        if (auto* methods = dynamic_cast<LookAndFeelMethods*>(&window->getLookAndFeel()))
        {
            methods->paintMessage(*this, g);
            return;
        }
    }

    defaultMethods.paintMessage(*this, g);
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
