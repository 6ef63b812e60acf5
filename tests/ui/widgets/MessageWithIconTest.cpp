/*
 * Checks how a message panel takes its icon, text style and size from a look-and-feel, and which
 * methods paint it. The panel gets the look-and-feel when it is built and fixes icon and text
 * style there, while the painting depends on whether it sits in an alert window. Type numbers
 * outside the four known ones, such as 4, serve as a panel with no icon. The look-and-feel is
 * declared before the panels that use it, so it outlives them.
 */
#include "ui/DrawActionTestHelpers.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/MessageWithIcon.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A look-and-feel with message methods of its own: a small green icon, a larger text and a
    count of the paint calls. */
struct OwnMessageLookAndFeel : juce::LookAndFeel_V4, MessageWithIcon::LookAndFeelMethods
{
    void paintMessage(MessageWithIcon&, juce::Graphics& g) override
    {
        ++paintCalls;
        g.fillAll(juce::Colours::magenta);
    }

    MarkdownStyleData getAlertWindowMarkdownStyleData() override
    {
        // Starting from the default style changes the font size alone and keeps the other values.
        auto style = MessageWithIcon::LookAndFeelMethods::getAlertWindowMarkdownStyleData();
        style.fontSize = 22.0f;
        return style;
    }

    juce::Image createIcon(int) override
    {
        juce::Image image(juce::Image::ARGB, 10, 10, true);
        // The icon is smaller than the default 48 by 48 and has one plain colour, so both its
        // bounds and a pixel show whose icon the panel uses.
        image.clear(image.getBounds(), juce::Colours::green);
        return image;
    }

    int paintCalls = 0;
};

juce::Image paintPanel(MessageWithIcon& panel)
{
    // The image starts transparent, so a pixel with alpha above zero was painted by the panel or
    // its children.
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    juce::Graphics g(image);
    panel.paintEntireComponent(g, true);
    return image;
}
} // namespace

TEST(MessageWithIcon, DefaultStyleAndIcons)
{
    MessageWithIcon::LookAndFeelMethods methods;
    const auto style = methods.getAlertWindowMarkdownStyleData();
    EXPECT_FLOAT_EQ(style.fontSize, 14.0f);
    EXPECT_EQ(style.textColour.getARGB(), 0xccffffffu);

    for (int type = MessageWithIcon::Info; type <= MessageWithIcon::Error; ++type)
        EXPECT_EQ(methods.createIcon(type).getBounds(), juce::Rectangle<int>(0, 0, 48, 48)) << type;

    // A type just outside the range on either side gives an invalid image instead of an icon.
    EXPECT_FALSE(methods.createIcon(4).isValid());
    EXPECT_FALSE(methods.createIcon(-1).isValid());
}

TEST(MessageWithIcon, ThePanelSizesItselfToTheTextBesideTheIcon)
{
    GlobalMivoLookAndFeel laf;
    const juce::String shortText = "Saved.";
    MessageWithIcon withIcon(MessageWithIcon::Warning, &laf, shortText);
    MessageWithIcon withoutIcon(4, &laf, shortText);

    // With the same text in both panels, the difference in width is the icon alone. The height is
    // that of the taller part, here the icon.
    EXPECT_EQ(withIcon.getWidth() - withoutIcon.getWidth(), MessageWithIcon::iconSize);
    EXPECT_EQ(withIcon.getHeight(), MessageWithIcon::iconSize) << "one line of text is lower than the icon";
    EXPECT_GT(withoutIcon.getHeight(), 0);
    EXPECT_LT(withoutIcon.getHeight(), MessageWithIcon::iconSize);

    // A long text is broken into lines at most 600 wide.
    const auto longText = juce::String::repeatedString("A sample folder could not be found on this computer. ", 12);
    MessageWithIcon longMessage(4, &laf, longText);
    EXPECT_EQ(longMessage.getWidth(), MessageWithIcon::maxTextWidth);
    EXPECT_GT(longMessage.getHeight(), 2 * withoutIcon.getHeight());
}

TEST(MessageWithIcon, TheDefaultPaintsTheIconAtTheCornerAndTheTextBesideIt)
{
    GlobalMivoLookAndFeel laf;
    MessageWithIcon panel(MessageWithIcon::Error, &laf, "Something failed.");
    const auto image = paintPanel(panel);
    const auto& icon = panel.getIcon();

    // The middle and a pixel near the corner both match the icon at the same coordinates, so it is
    // drawn at 0, 0 and not scaled.
    EXPECT_EQ(image.getPixelAt(24, 24), icon.getPixelAt(24, 24));
    EXPECT_EQ(image.getPixelAt(2, 2), icon.getPixelAt(2, 2));

    int textPixels = 0;

    // The count starts right of the icon, so its own pixels cannot pass for text.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = icon.getWidth(); x < image.getWidth(); ++x)
            textPixels += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT(textPixels, 0);

    // Without an icon the text starts at the left edge.
    MessageWithIcon noIcon(4, &laf, "Something failed.");
    const auto plain = paintPanel(noIcon);
    int leftPixels = 0;

    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < 12; ++x)
            leftPixels += plain.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT(leftPixels, 0);
}

TEST(MessageWithIcon, TheWindowsLookAndFeelSuppliesIconStyleAndPainting)
{
    OwnMessageLookAndFeel own;
    MessageWithIcon panel(MessageWithIcon::Info, &own, "Hello");

    EXPECT_EQ(panel.getIcon().getBounds(), juce::Rectangle<int>(0, 0, 10, 10));
    EXPECT_FLOAT_EQ(panel.getRenderer().getStyleData().fontSize, 22.0f);

    // Outside an alert window the default methods paint.
    auto image = paintPanel(panel);
    // The panel has taken icon and font size from this look-and-feel, yet its paintMessage() is
    // not called until the panel is inside a window that uses it.
    EXPECT_EQ(own.paintCalls, 0);
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colours::green);

    juce::AlertWindow window("Title", {}, juce::MessageBoxIconType::NoIcon);
    window.setLookAndFeel(&own);
    window.addAndMakeVisible(panel);
    image = paintPanel(panel);
    EXPECT_EQ(own.paintCalls, 1);
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colours::magenta);
    // The panel is a local object that the window does not own. It is taken out, and the
    // look-and-feel detached, while all three still exist.
    window.removeChildComponent(&panel);
    window.setLookAndFeel(nullptr);
}
