/*
 * Loads a sample map browser tile from JSON and checks its exported properties, its column layout
 * and the way a chosen row feeds the neighbouring column. The tests work through a bare pointer
 * obtained from the rig, so the rig has to stay in scope for as long as the panel is used. A
 * freshly loaded browser has no columns, which is why the tests add them before they set data or
 * sizes. Rows are painted into an off-screen image, so their look can be read pixel by pixel.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "ui/floating_tiles/BrowserEntries.h"
#include "ui/floating_tiles/panels/SampleMapBrowser.h"

using namespace mivo;
using namespace mivo::test;

TEST(SampleMapBrowser, ExportsItsTwoKeysAndRestoresNothing)
{
    TileRig rig(json(R"({"Type": "SampleMapBrowser", "Title": "Stored", "SamplerId": "Sampler1",
                         "SampleList": ["a"], "ColourData": {"bgColour": "0xff112233"}})"),
                300, 200);
    auto* browser = rootPanelOf<SampleMapBrowser>(rig);
    ASSERT_NE(browser, nullptr);

    const auto exported = browser->exportProperties();
    // The layout names "Sampler1" and one sample, yet both keys come back at their empty defaults:
    // they are written on export but not taken over on import.
    EXPECT_EQ(exported["SamplerId"].toString(), "");
    ASSERT_TRUE(exported["SampleList"].isArray());
    EXPECT_EQ(exported["SampleList"].size(), 0);
    EXPECT_TRUE(browser->getPanelTitle().isEmpty()) << "the base properties stay too";
    EXPECT_EQ(browser->getPanelColour(FloatingTileContent::bgColour), juce::Colour(0xf7000000));
    EXPECT_EQ(browser->getPanelColour(FloatingTileContent::itemColour1), juce::Colour(0xff90ffb1));

    // Indices 0 to 6 are the base properties, so the panel's own two start at 7. Index 9 is one
    // past the end and gives an invalid identifier and a void default instead of failing.
    EXPECT_EQ(browser->getNumProperties(), 9);
    EXPECT_EQ(browser->getPropertyId(7).toString(), "SamplerId");
    EXPECT_EQ(browser->getPropertyId(8).toString(), "SampleList");
    EXPECT_FALSE(browser->getPropertyId(9).isValid());
    EXPECT_TRUE(browser->getDefaultValue(9).isVoid());
    EXPECT_TRUE(browser->getDefaultValue(8).isArray());
    EXPECT_EQ(browser->getNumColumns(), 0) << "it builds no columns itself";
}

TEST(SampleMapBrowser, ColumnsShareTheWidthAndAChosenRowFeedsTheNextColumn)
{
    TileRig rig(json(R"({"Type": "SampleMapBrowser"})"), 300, 200);
    auto* browser = rootPanelOf<SampleMapBrowser>(rig);
    browser->resized(); // no columns: nothing to lay out

    for (int i = 0; i < 3; ++i)
        browser->addColumn();

    // Each column gets 300 / 3 = 100 pixels and is inset by 3 on every side, which makes it 94 by
    // 194, with column 1 at x 103.
    browser->setSize(300, 200);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(browser->getColumn(i)->getBounds(), juce::Rectangle<int>(3 + i * 100, 3, 94, 194)) << i;
    EXPECT_EQ(browser->getColumn(0)->getList().getBounds(), juce::Rectangle<int>(0, 0, 94, 194));

    juce::ValueTree root("Root");
    auto piano = browserEntry("Piano", "piano");
    piano.appendChild(browserEntry("Soft", "piano_soft"), nullptr);
    piano.appendChild(browserEntry("Hard", "piano_hard"), nullptr);
    root.appendChild(browserEntry("Bass", "bass"), nullptr);
    root.appendChild(piano, nullptr);

    browser->getColumn(0)->setData(root);
    EXPECT_EQ(browser->getColumn(0)->getModel().getNumRows(), 2);
    EXPECT_EQ(browser->getColumn(1)->getModel().getNumRows(), 0);

    browser->getColumn(0)->getList().selectRow(1);
    // ValueTree equality means the same underlying node, so the next column must hold the piano
    // entry itself and not a copy of it.
    EXPECT_EQ(browser->getColumn(1)->getModel().getData(), piano);
    EXPECT_EQ(browser->getColumn(1)->getModel().getNumRows(), 2);

    // The last column has no next one; outside a script interface nobody else hears of it.
    browser->getColumn(2)->setData(piano);
    browser->getColumn(2)->getList().selectRow(0);
    EXPECT_EQ(browser->getColumn(1)->getModel().getData(), piano);

    // A tiny tile leaves the columns no negative size.
    browser->setSize(5, 4);
    // A whole-pixel share of 5 / 3 = 1 puts column 1 at 1 + 3 = 4. Its size would be 1 - 6 by 4 -
    // 6, so both are held at 0.
    EXPECT_EQ(browser->getColumn(1)->getBounds(), juce::Rectangle<int>(4, 3, 0, 0));
}

TEST(SampleMapBrowser, RowsDrawTheirNameAndTheSelection)
{
    TileRig rig(json(R"({"Type": "SampleMapBrowser"})"), 300, 200);
    auto* browser = rootPanelOf<SampleMapBrowser>(rig);
    auto& column = browser->addColumn();
    juce::ValueTree root("Root");
    root.appendChild(browserEntry("Piano", "piano"), nullptr);
    column.setData(root);

    const auto draw = [&](bool selected) {
        // The image starts out cleared, so any alpha found later was put there by
        // paintListBoxItem.
        juce::Image image(juce::Image::ARGB, 100, 20, true);
        juce::Graphics g(image);
        column.getModel().paintListBoxItem(0, g, 100, 20, selected);
        return image;
    };

    const auto plain = draw(false);
    EXPECT_EQ(plain.getPixelAt(2, 10).getAlpha(), 0) << "no fill and no outline unselected";
    // Three neighbouring pixels are summed because the font decides which of them the first letter
    // touches.
    EXPECT_GT(plain.getPixelAt(14, 10).getAlpha() + plain.getPixelAt(15, 9).getAlpha() + plain.getPixelAt(16, 10).getAlpha(), 0)
        << "the name starts at x 10";

    const auto selected = draw(true);
    EXPECT_GT(selected.getPixelAt(2, 10).getAlpha(), 0);
    EXPECT_EQ(selected.getPixelAt(50, 0).getAlpha(), 0) << "the top pixel row stays free";
}
