/*
 * Renders popup menu rows, menu bars and raised bars into images, and checks which parent
 * component a popup menu gets for different device types. Rows are drawn into a fresh image for
 * each combination of flags, so a region can be compared with and without a feature. Exact colour
 * predicates find undimmed text and ticks, and looser limits serve where scaling or blending
 * shifts the values. The current device type is shared state, so it is changed through a scope
 * object that puts the old type back.
 */
#include "toolkit/lookandfeel/DeviceTypes.h"
#include "ui/DrawActionTestHelpers.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/WidgetWindow.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
// Passes no text and paints no menu background, so the pixels that appear belong to the icon,
// tick, arrow or highlight and the rest stay transparent.
juce::Image drawMenuRow(PopupLookAndFeel& laf, bool active, bool highlighted, bool ticked, bool subMenu,
                        const juce::Drawable* icon, const juce::Colour* textColour = nullptr, int height = 24)
{
    juce::Image image(juce::Image::ARGB, 200, height, true);
    juce::Graphics g(image);
    laf.drawPopupMenuItem(g, { 0, 0, 200, height }, false, active, highlighted, ticked, subMenu, {}, {}, icon, textColour);
    return image;
}

// The icon column of a 24-pixel row: the row reduced by 1 is 22 high, its column 27 wide, less 3 a side.
const juce::Rectangle<int> iconArea(4, 4, 21, 16);

// Sets the shared device type for one scope and puts the earlier one back on exit, also when a
// fatal assertion returns early. Scopes may nest, as each restores what it found.
struct DeviceScope
{
    // The old type is read in the initialiser list, before the body changes it; the other way
    // round, the destructor would restore the new type.
    explicit DeviceScope(int type) : previous(getCurrentDeviceType()) { setCurrentDeviceType(type); }
    ~DeviceScope() { setCurrentDeviceType(previous); }
    int previous;
};
} // namespace

TEST(PopupLookAndFeel, PathIconsTakeTheTextColourImagesKeepTheirOwnAndATickNeedsNoIcon)
{
    PopupLookAndFeel laf;

    juce::DrawablePath pathIcon;
    juce::Path square;
    square.addRectangle(0.0f, 0.0f, 10.0f, 10.0f);
    pathIcon.setPath(square);
    // Red differs from both text colours, so a fill that escaped the tinting would be counted by
    // isRed.
    pathIcon.setFill(juce::Colours::red);

    juce::Image red(juce::Image::ARGB, 8, 8, false);
    // The image is created without clearing, so this call is what gives its pixels a defined
    // colour.
    red.clear(red.getBounds(), juce::Colours::red);
    juce::DrawableImage imageIcon(red);

    const auto isRed = [](juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getAlpha() > 200; };
    // The two text predicates match one exact value and so count fully covered pixels, not
    // antialiased edges. isRed has a margin, as an image may be resampled when it is fitted to the
    // column.
    const auto isText = [](juce::Colour c) { return c.getARGB() == 0xFFAAAAAAu; };
    const auto isHighlightText = [](juce::Colour c) { return c.getARGB() == 0xFF333333u; };

    // A path icon is tinted like the text, also on the highlight.
    EXPECT_GT(test::countPixels(drawMenuRow(laf, true, false, false, false, &pathIcon), iconArea, isText), 100);
    EXPECT_EQ(test::countPixels(drawMenuRow(laf, true, false, false, false, &pathIcon), iconArea, isRed), 0);
    EXPECT_GT(test::countPixels(drawMenuRow(laf, true, true, false, false, &pathIcon), iconArea, isHighlightText), 100);

    // An image icon keeps its colours; with an icon, a tick is not drawn.
    EXPECT_GT(test::countPixels(drawMenuRow(laf, true, false, true, false, &imageIcon), iconArea, isRed), 30);
    EXPECT_EQ(test::countPixels(drawMenuRow(laf, true, false, true, false, &imageIcon), iconArea, isText), 0);

    // Without an icon, a ticked item shows the tick in the text colour; a given colour wins.
    EXPECT_GT(test::countPixels(drawMenuRow(laf, true, false, true, false, nullptr), iconArea, isText), 10);
    // With neither tick nor icon the column holds no text colour, which proves that the pixels
    // counted above are the tick.
    EXPECT_EQ(test::countPixels(drawMenuRow(laf, true, false, false, false, nullptr), iconArea, isText), 0);
    const juce::Colour green(0xff00ff00);
    EXPECT_GT(test::countPixels(drawMenuRow(laf, true, false, true, false, nullptr, &green), iconArea,
                         [](juce::Colour c) { return c.getARGB() == 0xff00ff00u; }),
              10);
}

TEST(PopupLookAndFeel, InactiveRowsAreDrawnAtThirtyPercentAndSubMenusGetAnArrow)
{
    PopupLookAndFeel laf;

    // Inactive and highlighted: the highlight gradient is drawn in full before the dimming, and
    // what follows (the text) at opacity 0.3.
    const auto row = [&](bool active) {
        juce::Image image(juce::Image::ARGB, 200, 24, true);
        juce::Graphics g(image);
        laf.drawPopupMenuItem(g, { 0, 0, 200, 24 }, false, active, true, false, false, "WWWWWWWW", {}, nullptr, nullptr);
        return image;
    };
    const auto active = row(true);
    const auto inactive = row(false);
    EXPECT_EQ(inactive.getPixelAt(190, 12).getARGB(), active.getPixelAt(190, 12).getARGB());

    const auto darkText = [](juce::Colour c) { return c.getARGB() == 0xFF333333u; };
    EXPECT_GT(test::countPixels(active, { 30, 0, 150, 24 }, darkText), 20);
    // At 0.3 opacity the text blends with the light highlight, so no pixel reaches the exact dark
    // colour any more.
    EXPECT_EQ(test::countPixels(inactive, { 30, 0, 150, 24 }, darkText), 0);
    EXPECT_GT(test::countPixels(inactive, { 30, 0, 150, 24 }, [&](juce::Colour c) {
                  return c.getBrightness() < active.getPixelAt(190, 12).getBrightness() - 0.05f;
              }),
              20)
        << "the text still shows, faintly";

    // The arrow sits in a strip at the right of the row, pointing right.
    const auto withArrow = drawMenuRow(laf, true, false, false, true, nullptr);
    const auto without = drawMenuRow(laf, true, false, false, false, nullptr);
    // The last 20 pixels of the row. They are empty without the submenu flag, so what is found
    // with it has to be the arrow.
    const juce::Rectangle<int> strip(180, 0, 20, 24);
    const auto lit = [](juce::Colour c) { return c.getAlpha() > 100; };
    EXPECT_GT(test::countPixels(withArrow, strip, lit), 10);
    EXPECT_EQ(test::countPixels(without, strip, lit), 0);
}

TEST(PopupLookAndFeel, MenuBarsRaisedBarsAndTheParentOfMenusOnTablets)
{
    PopupLookAndFeel laf;
    juce::MenuBarComponent bar;

    // One row taller than the bar, which is drawn with height 20: the light line lands on y 20,
    // just past the bar's last row.
    juce::Image background(juce::Image::ARGB, 100, 21, true);
    {
        juce::Graphics g(background);
        laf.drawMenuBarBackground(g, 100, 20, false, bar);
    }
    EXPECT_EQ(background.getPixelAt(50, 0).getARGB(), 0xff282828u);
    EXPECT_GT(background.getPixelAt(50, 20).getBrightness(), 0.4f) << "the light line along the bottom edge";
    EXPECT_GT(background.getPixelAt(50, 2).getBrightness(), background.getPixelAt(50, 17).getBrightness());

    juce::Image item(juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g(item);
        // The item has no text, so the pixel read below shows the highlight alone.
        laf.drawMenuBarItem(g, 60, 20, 0, {}, true, false, true, bar);
    }
    EXPECT_GT(item.getPixelAt(30, 2).getBrightness(), 0.8f) << "the hovered item is highlighted";

    juce::Image raised(juce::Image::ARGB, 50, 10, true);
    {
        juce::Graphics g(raised);
        PopupLookAndFeel::drawRaisedBar(g, { 0, 0, 50, 10 });
    }
    // Two white layers with alphas 6 and 16 combine to 6 + 16 - 6 x 16 / 255, about 22. Both are
    // white, so the brightness stays close to 1.
    EXPECT_NEAR(raised.getPixelAt(25, 0).getAlpha(), juce::Colour(0x06ffffff).overlaidWith(juce::Colour(0x10ffffff)).getAlpha(), 3);
    EXPECT_GT(raised.getPixelAt(25, 0).getBrightness(), 0.9f);
    EXPECT_GE(raised.getPixelAt(25, 9).getAlpha(), 0x58);
    EXPECT_LE(raised.getPixelAt(25, 9).getAlpha(), 0x58 + 0x10);
    EXPECT_LT(raised.getPixelAt(25, 9).getBrightness(), 0.1f);

    // On a tablet plug-in a menu with a target but no parent opens inside the target's window.
    test::WidgetWindow window(200, 100);
    juce::Component target;
    window.add(target, { 10, 10, 50, 20 });
    const auto options = juce::PopupMenu::Options().withTargetComponent(&target);

    struct Case
    {
        int device;
        juce::Component* parent;
    };

    // Of the types tried, 2 and 4 place the menu in the window's content; 0, 1 and 3 leave it
    // without a parent.
    for (auto c : { Case { 0, nullptr }, Case { 1, nullptr }, Case { 2, &window.content }, Case { 3, nullptr },
                    Case { 4, &window.content } })
    {
        DeviceScope device(c.device);
        EXPECT_EQ(laf.getParentComponentForMenuOptions(options), c.parent) << c.device;
    }

    DeviceScope tablet(2);
    // A parent given in the options wins over the target's window. Without a target, in the line
    // after, there is no window to find and the result is null even on a tablet.
    EXPECT_EQ(laf.getParentComponentForMenuOptions(options.withParentComponent(&target)), &target);
    EXPECT_EQ(laf.getParentComponentForMenuOptions(juce::PopupMenu::Options()), nullptr);
}
