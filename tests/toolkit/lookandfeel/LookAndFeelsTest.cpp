/*
 * Exercises two JUCE look-and-feel classes through the colours, fonts and images they hand out.
 * The popup menu look is asked for its colours and font, then draws a row into an image whose
 * pixels are read back. The text button look is created twice, to show that both instances share
 * their tick images and that the images have the expected shape.
 */
#include "toolkit/lookandfeel/LookAndFeels.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

#include <gtest/gtest.h>

namespace
{
TEST(PopupLookAndFeel, MenuColoursAndFont)
{
    mivo::PopupLookAndFeel laf;

    struct Case
    {
        int id;
        juce::uint32 argb;
    };

    for (auto c : { Case { juce::PopupMenu::backgroundColourId, 0xFF333333 },
                    Case { juce::PopupMenu::textColourId, 0xFFAAAAAA },
                    Case { juce::PopupMenu::headerTextColourId, 0xFFAAAAAA },
                    Case { juce::PopupMenu::highlightedBackgroundColourId, 0xFFAAAAAA },
                    Case { juce::PopupMenu::highlightedTextColourId, 0xFF333333 } })
        EXPECT_EQ(laf.findColour(c.id).getARGB(), c.argb) << c.id;

    EXPECT_FLOAT_EQ(laf.getPopupMenuFont().getHeight(), 14.0f);
    // The typeface pointers are compared, so the font has to use this very typeface object; one
    // with the same name would not do.
    EXPECT_EQ(laf.getPopupMenuFont().getTypefacePtr(), mivo::BuiltInTypefaces::sansBold.get());
}

// Draws one row the way a menu built with the look does, and reads its colours back.
TEST(PopupLookAndFeel, HighlightedRowsAreInverted)
{
    mivo::PopupLookAndFeel laf;
    const juce::Rectangle<int> area(0, 0, 200, 24);

    for (bool highlighted : { true, false })
    {
        juce::Image image(juce::Image::ARGB, 200, 24, true);
        {
            // The Graphics object gets a block of its own so that it is destroyed, and its drawing
            // finished, before the pixels are read.
            juce::Graphics g(image);
            laf.drawPopupMenuBackground(g, 200, 24);
            laf.drawPopupMenuItem(g, area, false, true, highlighted, false, false, "WWWWWWWWWWWW", {}, nullptr,
                                  nullptr);
        }

        const auto background = highlighted ? 0xFFAAAAAAu : 0xFF333333u;
        const auto text = highlighted ? 0xFF333333u : 0xFFAAAAAAu;

        // Column 195 lies to the right of the 150 columns scanned for text below, so it shows the
        // row's background and no letter.
        EXPECT_EQ(image.getPixelAt(195, 12).getARGB(), background) << highlighted;

        int textPixels = 0;

        // Only pixels with exactly the text colour count. The blended edges of the letters don't,
        // which is why the bound is a low 20 for twelve wide letters.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 150; ++x)
                textPixels += image.getPixelAt(x, y).getARGB() == text ? 1 : 0;

        EXPECT_GT(textPixels, 20) << highlighted;
    }
}

TEST(BlackTextButtonLookAndFeel, SharedTickImages)
{
    mivo::BlackTextButtonLookAndFeel a, b;

    // Equal pixel data means one buffer behind both images: a juce::Image is a counted reference,
    // so copying one copies no pixels.
    EXPECT_EQ(a.ticked.getPixelData(), b.ticked.getPixelData());
    EXPECT_EQ(a.unticked.getPixelData(), b.unticked.getPixelData());
    EXPECT_NE(a.ticked.getPixelData(), a.unticked.getPixelData());
    EXPECT_EQ(a.textColour.getARGB(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(a.f.getHeight(), 14.0f);

    for (auto* image : { &a.ticked, &a.unticked })
    {
        EXPECT_EQ(image->getWidth(), 18);
        EXPECT_EQ(image->getHeight(), 18);
        EXPECT_EQ(image->getFormat(), juce::Image::ARGB);
        // A white box: its left edge is drawn, its corners outside are clear.
        EXPECT_EQ(image->getPixelAt(2, 9).getARGB() | 0xFF000000u, 0xFFFFFFFFu);
        // The line above forces the alpha to 255 and so compares red, green and blue alone; the
        // alpha is tested here, with room for a soft edge.
        EXPECT_GT(image->getPixelAt(2, 9).getAlpha(), 100);
        EXPECT_EQ(image->getPixelAt(9, 0).getAlpha(), 0);
    }

    int tickedPixels = 0, untickedPixels = 0;

    // Rows and columns 4 to 13 are the inside of the box, away from its frame. For the tick a
    // pixel has to be more than half opaque to count, while in the empty box the faintest one
    // does.
    for (int y = 4; y < 14; ++y)
        for (int x = 4; x < 14; ++x)
        {
            tickedPixels += a.ticked.getPixelAt(x, y).getAlpha() > 128 ? 1 : 0;
            untickedPixels += a.unticked.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        }

    EXPECT_GT(tickedPixels, 10); // the tick
    EXPECT_EQ(untickedPixels, 0); // empty inside
}
} // namespace
