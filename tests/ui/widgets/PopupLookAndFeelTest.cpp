/*
 * Paints single look-and-feel elements into transparent off-screen images and reads pixels back,
 * so menus, shaded boxes, knobs, badges and cables are checked without a window. Each Graphics
 * object ends before its image is examined. Exact colours are compared where a pixel is fully
 * covered; where gradients, blending or antialiasing vary the result, the tests use tolerances or
 * count the pixels that match a predicate. Colour tables, fonts and small geometry helpers are
 * checked directly, next to the drawing that uses such values.
 */
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/DrawActionTestHelpers.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/NumberTag.h"
#include "ui/widgets/PresetBrowserLookAndFeelMethods.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
using test::countPixels;

// Judges by alpha alone, so a colour painted with zero alpha still counts as nothing drawn.
bool isEmpty(const juce::Image& image)
{
    return countPixels(image, image.getBounds(), [](juce::Colour c) { return c.getAlpha() != 0; }) == 0;
}
} // namespace

TEST(PopupLookAndFeel, MenuColoursAndFont)
{
    PopupLookAndFeel laf;

    struct Case
    {
        int id;
        juce::uint32 argb;
    };

    // The highlighted pair is the normal pair swapped: 0xFF333333 and 0xFFAAAAAA change places.
    for (auto c : { Case { juce::PopupMenu::backgroundColourId, 0xFF333333 },
                    Case { juce::PopupMenu::textColourId, 0xFFAAAAAA },
                    Case { juce::PopupMenu::headerTextColourId, 0xFFAAAAAA },
                    Case { juce::PopupMenu::highlightedBackgroundColourId, 0xFFAAAAAA },
                    Case { juce::PopupMenu::highlightedTextColourId, 0xFF333333 } })
        EXPECT_EQ(laf.findColour(c.id).getARGB(), c.argb) << c.id;

    EXPECT_FLOAT_EQ(laf.getPopupMenuFont().getHeight(), 14.0f);
    // Compares typeface pointers, so the font has to use the built-in typeface object itself, not
    // a look-alike with the same name.
    EXPECT_EQ(laf.getPopupMenuFont().getTypefacePtr(), BuiltInTypefaces::sansBold.get());
}

// Draws one row the way a menu built with the look does, and reads its colours back.
TEST(PopupLookAndFeel, HighlightedRowsAreAGradientWithInvertedText)
{
    PopupLookAndFeel laf;
    const juce::Rectangle<int> area(0, 0, 200, 24);

    for (bool highlighted : { true, false })
    {
        juce::Image image(juce::Image::ARGB, 200, 24, true);
        {
            juce::Graphics g(image);
            laf.drawPopupMenuBackground(g, 200, 24);
            // The flags are separator, active, highlighted, ticked and submenu. A run of wide
            // letters gives plenty of fully covered pixels, which the count below needs because
            // antialiased edges miss the exact text colour.
            laf.drawPopupMenuItem(g, area, false, true, highlighted, false, false, "WWWWWWWWWWWW", {}, nullptr,
                                  nullptr);
        }

        // Brightness x1.4 at the top falling to x1.1 at the bottom of the highlight; the plain
        // background is the menu colour x1.1 to x0.9, outlined in 0xff555555.
        const auto top = image.getPixelAt(195, 2);
        const auto bottom = image.getPixelAt(195, 21);
        // Read in both passes, so the highlight has to stay inside the one-pixel outline and not
        // paint over it.
        EXPECT_EQ(image.getPixelAt(0, 12).getARGB(), 0xFF555555u);

        if (highlighted)
        {
            // 0.667 is the brightness of 0xAA, 170 / 255. The highlight is 22 pixels high and
            // starts at row 1, so row 2 is 1/22 of the way down: 0.667 x (1.4 x 21/22 + 1.1/22) is
            // about 0.925.
            EXPECT_NEAR(top.getBrightness(), 0.667f * 1.4f * (1.0f - 1.0f / 22.0f) + 0.667f * 1.1f / 22.0f, 0.05f);
            // Row 21 is 20/22 of the way down, about 0.752, which the tolerance of 0.03 around the
            // end value 0.734 allows for.
            EXPECT_NEAR(bottom.getBrightness(), 0.667f * 1.1f, 0.03f);
        }
        else
        {
            EXPECT_GT(top.getBrightness(), bottom.getBrightness());
        }

        const auto text = highlighted ? 0xFF333333u : 0xFFAAAAAAu;
        EXPECT_GT(countPixels(image, { 0, 0, 150, 24 }, [&](juce::Colour c) { return c.getARGB() == text; }), 20)
            << highlighted;
    }
}

TEST(PopupLookAndFeel, SeparatorsAndComboBoxLabelsArePlacedByHeight)
{
    PopupLookAndFeel laf;

    struct Case
    {
        int height, lineRow;
    };

    // In both heights the line takes the upper of the two middle rows: height / 2 - 1 gives 0 for
    // 2 and 4 for 10.
    for (auto c : { Case { 2, 0 }, Case { 10, 4 } })
    {
        juce::Image image(juce::Image::ARGB, 50, c.height, true);
        {
            juce::Graphics g(image);
            laf.drawPopupMenuItem(g, { 0, 0, 50, c.height }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        }

        // Reads the whole column, so a line two pixels thick would fail on its second row.
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(image.getPixelAt(25, y).getAlpha() != 0, y == c.lineRow) << c.height << " row " << y;
    }

    // The layout changes between heights 19 and 20: below 20 the text is inset by 2 above and
    // below (19 - 4 = 15), from 20 on by 5 (20 - 10 = 10). The width loses 5 on the left and 20 on
    // the right in both.
    EXPECT_EQ(PopupLookAndFeel::getComboBoxTextArea(100, 19), juce::Rectangle<int>(5, 2, 75, 15));
    EXPECT_EQ(PopupLookAndFeel::getComboBoxTextArea(100, 20), juce::Rectangle<int>(5, 5, 75, 10));
}

TEST(PopupLookAndFeel, ShadedBoxesUseTheComponentColoursOrTheFallbacks)
{
    juce::Image image(juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g(image);
        PopupLookAndFeel::drawShadedBox(g, 0, 0, 40, 20, nullptr, false);
    }
    // The translucent white outline over the dark fallback fill.
    const auto inside = image.getPixelAt(20, 10);
    const auto edge = image.getPixelAt(0, 10);
    // The fill is a gradient between two alphas, so its middle is held to a range instead of one
    // value.
    EXPECT_GE(inside.getAlpha(), 0x66);
    EXPECT_LE(inside.getAlpha(), 0xfb);
    // Laying the outline colour over the measured inside pixel predicts the edge without knowing
    // the gradient's exact value in that row; the tolerance of 3 absorbs rounding.
    const auto expected = inside.overlaidWith(juce::Colour(0x4cffffff));
    EXPECT_NEAR(edge.getAlpha(), expected.getAlpha(), 3);
    EXPECT_NEAR(edge.getRed(), expected.getRed(), 3);
    EXPECT_GT(edge.getRed(), inside.getRed() + 20);

    juce::Component c;
    c.setColour(ComponentColourIds::componentOutlineColourId, juce::Colours::red);
    // Top and bottom get the same blue, which makes the gradient flat and lets the middle pixel be
    // compared exactly.
    c.setColour(ComponentColourIds::componentFillTopColourId, juce::Colours::blue);
    c.setColour(ComponentColourIds::componentFillBottomColourId, juce::Colours::blue);
    juce::Image own(juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g(own);
        PopupLookAndFeel::drawShadedBox(g, 0, 0, 40, 20, &c, false);
    }
    EXPECT_EQ(own.getPixelAt(0, 10).getARGB(), 0xFFFF0000u);
    EXPECT_EQ(own.getPixelAt(20, 10).getBlue(), 255);

    juce::Image zeroWidth(juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g(zeroWidth);
        // An empty box must draw nothing at all, its outline included.
        PopupLookAndFeel::drawShadedBox(g, 0, 0, 0, 20, nullptr, false);
    }
    EXPECT_TRUE(isEmpty(zeroWidth));
}

TEST(GlobalMivoLookAndFeel, EngineColourDefaultsAndKnobDrawing)
{
    juce::Component c;
    GlobalMivoLookAndFeel::setDefaultColours(c);

    struct Case
    {
        int id;
        juce::uint32 argb;
    };

    for (auto e : { Case { (int) 0xff123532, 0x00000000 }, Case { (int) 0xff123533, 0x66333333 },
                    Case { (int) 0xff123534, 0xfb111111 }, Case { (int) 0xff123535, 0x4cffffff },
                    Case { (int) 0xff123536, 0xffffffff } })
    {
        // findColour could also be answered by a look and feel, so this makes sure the colour was
        // set on the component itself.
        EXPECT_TRUE(c.isColourSpecified(e.id));
        EXPECT_EQ(c.findColour(e.id).getARGB(), e.argb) << std::hex << e.id;
    }

    // An enabled knob shows its pointer, a disabled one a grey ring at 0.4 opacity instead.
    GlobalMivoLookAndFeel laf;
    juce::Image enabled(juce::Image::ARGB, 48, 48, true), disabled(juce::Image::ARGB, 48, 48, true);
    {
        juce::Graphics g(enabled);
        laf.drawKnob(g, { 0.0f, 0.0f, 48.0f, 48.0f }, 1.0, false, false, false, true, 1.0f);
    }
    {
        juce::Graphics g(disabled);
        // The two calls differ in the enabled flag alone, so a difference between the images can
        // come from nothing else.
        laf.drawKnob(g, { 0.0f, 0.0f, 48.0f, 48.0f }, 1.0, false, false, false, false, 1.0f);
    }
    EXPECT_FALSE(mivo::test::sameImages(enabled, disabled));

    // The alpha limit keeps the faded ring out: 0.4 opacity is an alpha of about 102, well below
    // 200.
    const auto pointerish = [](juce::Colour col) { return col.getRed() > 0x90 && col.getAlpha() > 200; };
    EXPECT_GT(countPixels(enabled, enabled.getBounds(), pointerish), 5);
    EXPECT_EQ(countPixels(disabled, disabled.getBounds(), pointerish), 0);

    juce::Slider s;
    s.setRange(0.0, 10.0);
    s.setSkewFactor(2.0);
    // A skew of 2 squares the proportion: 5 is halfway through 0 to 10, and 0.5 squared is 0.25.
    // The 20 below lies beyond the range and is held at 1.
    EXPECT_DOUBLE_EQ(GlobalMivoLookAndFeel::getSkewedProportion(s, 5.0), 0.25);
    EXPECT_DOUBLE_EQ(GlobalMivoLookAndFeel::getSkewedProportion(s, 20.0), 1.0);
}

TEST(NumberTag, DrawsNothingForZeroAndABadgeInTheTopRightCorner)
{
    NumberTag::DefaultLookAndFeel laf;
    juce::Colour shadow(0xff90ffb1);

    juce::Image none(juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g(none);
        laf.drawNumberTag(g, shadow, { 0, 0, 40, 40 }, 3, 14, 0);
    }
    EXPECT_TRUE(isEmpty(none));

    juce::Image tag(juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g(tag);
        laf.drawNumberTag(g, shadow, { 0, 0, 40, 40 }, 3, 14, 2);
    }

    // The shadow colour has a red of 0x90, which is 144 and under the limit of 150, so the shadow
    // itself is not counted as part of the badge.
    const auto bright = [](juce::Colour c) { return c.getAlpha() > 60 && c.getRed() > 150; };
    // The 14-pixel badge keeps 3 pixels from the top and right edges: x is 40 - 3 - 14 = 23.
    // Without the offset, further down, x becomes 26 and y 0.
    EXPECT_GT(countPixels(tag, { 23, 3, 14, 14 }, bright), 10);
    EXPECT_EQ(countPixels(tag, { 0, 20, 20, 20 }, bright), 0);

    // Without an offset the shadow is not blurred: the badge still fills the corner.
    juce::Image flush(juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g(flush);
        laf.drawNumberTag(g, shadow, { 0, 0, 40, 40 }, 0, 14, 2);
    }
    EXPECT_GT(countPixels(flush, { 26, 0, 14, 14 }, bright), 10);
    // Accepts any alpha, not just bright pixels, so a shadow spreading to the far corner would be
    // found too.
    EXPECT_EQ(countPixels(flush, { 0, 20, 20, 20 }, [](juce::Colour c) { return c.getAlpha() > 0; }), 0);

    NumberTag component(3.0f, 14.0f, shadow);
    component.setBounds(0, 0, 40, 40);
    // Both start as true, so the false values below have to come from the call. With both false,
    // clicks pass through the tag to whatever lies under it.
    bool self = true, children = true;
    component.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
}

TEST(PresetBrowserLookAndFeelMethods, ColoursIconsAndTransparentBackground)
{
    PresetBrowserLookAndFeelMethods p;
    EXPECT_EQ(p.backgroundColour.getARGB(), 0u);
    EXPECT_EQ(p.highlightColour, juce::Colour(255, 168, 168));
    EXPECT_EQ(p.textColour.getAlpha(), 230);
    EXPECT_EQ(p.modalBackgroundColour.getAlpha(), 178);

    for (auto* id : { "searchIcon", "favorite_on", "favorite_off" })
        EXPECT_FALSE(p.createPresetBrowserIcons(id).isEmpty()) << id;

    EXPECT_TRUE(p.createPresetBrowserIcons("other").isEmpty());

    juce::Component browser;
    browser.setBounds(0, 0, 50, 50);
    juce::Image image(juce::Image::ARGB, 50, 50, true);
    {
        juce::Graphics g(image);
        p.drawPresetBrowserBackground(g, &browser);
    }
    EXPECT_TRUE(isEmpty(image));

    // A button that is off and not hovered has no background.
    juce::TextButton button;
    button.setBounds(0, 0, 50, 20);
    {
        // Reuses the image from the background check, which has just been shown to be empty, so a
        // pixel found now would come from the button.
        juce::Graphics g(image);
        p.drawPresetBrowserButtonBackground(g, button);
    }
    EXPECT_TRUE(isEmpty(image));
}

TEST(GlobalMivoLookAndFeel, CablesHangBetweenTheirPlugs)
{
    const juce::Rectangle<float> left(10.0f, 10.0f, 10.0f, 10.0f), right(110.0f, 10.0f, 10.0f, 10.0f);
    const juce::Colour hole(0xff00ff00);

    // The mid pointer is also the request: without it drawCable is told not to work out a midpoint
    // and has to return the default point.
    auto draw = [&](float alpha, juce::Rectangle<float> a, juce::Rectangle<float> b, juce::Point<float>* mid = nullptr)
    {
        juce::Image image(juce::Image::ARGB, 140, 140, true);
        juce::Graphics g(image);
        const auto p = GlobalMivoLookAndFeel::drawCable(g, a, b, juce::Colours::red, alpha, hole, mid != nullptr);

        if (mid != nullptr)
            *mid = p;
        else
            EXPECT_EQ(p, juce::Point<float>()) << "no midpoint unless asked for";

        return image;
    };

    // The curve's control point lies 100 below the plugs, halfway across: its middle is at (65, 65).
    juce::Point<float> mid, swappedMid;
    const auto image = draw(1.0f, left, right, &mid);
    // The plug centres are (15, 15) and (115, 15), which puts the control point at (65, 115).
    // Halfway along a quadratic curve, y is 15/4 + 115/2 + 15/4 = 65.
    EXPECT_NEAR(mid.x, 65.0f, 1.0f);
    EXPECT_NEAR(mid.y, 65.0f, 1.0f);
    EXPECT_EQ(image.getPixelAt(65, 64), juce::Colours::red);
    // Halfway between the plugs' level and the curve: the cable is a stroke, so the area it spans
    // stays empty.
    EXPECT_EQ(image.getPixelAt(65, 40).getAlpha(), 0);

    // The plug ring in the hole colour, beside the cable's start.
    EXPECT_EQ(image.getPixelAt(20, 15), hole);
    EXPECT_EQ(image.getPixelAt(120, 15), hole);

    // The lower plug is always the end: both orders give one cable.
    const juce::Rectangle<float> low(110.0f, 60.0f, 10.0f, 10.0f);
    draw(1.0f, left, low, &mid);
    draw(1.0f, low, left, &swappedMid);
    EXPECT_EQ(mid, swappedMid);

    // Below full alpha the plugs take the cable colour.
    const auto faded = draw(0.5f, left, right);
    EXPECT_EQ(faded.getPixelAt(20, 15).getRed(), 255);
    EXPECT_EQ(faded.getPixelAt(20, 15).getGreen(), 0);
    // Strictly between 0 and 255: the faded cable is still drawn, but translucent.
    EXPECT_LT(faded.getPixelAt(65, 64).getAlpha(), 255);
    EXPECT_GT(faded.getPixelAt(65, 64).getAlpha(), 0);
}
