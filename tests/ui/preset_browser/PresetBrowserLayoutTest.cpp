/*
 * Checks where the preset browser puts its parts, which columns it shows and what those columns
 * list. Each test creates a rig, opens a browser from it, hands over an Options value through
 * setOptions and then reads bounds, texts or row models back. Layout expectations are exact
 * pixels, so a changed margin or gap in the browser shows up here. The last test also writes files
 * under the rig's root and drives the columns through selectionChanged.
 */
#include "tests/ui/preset_browser/PresetBrowserRig.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// Wraps each double in a juce::var, keeping order and count. The count matters to the tests:
// ratios are matched against the number of columns, and bounds need four values.
juce::Array<juce::var> numbers(std::initializer_list<double> values)
{
    juce::Array<juce::var> a;

    for (auto v : values)
        a.add(v);

    return a;
}
} // namespace

TEST(PresetBrowserLayout, DefaultOptionsPlaceTheTopRowAndTheContent)
{
    PresetBrowserRig rig;
    auto& b = rig.open();
    b.setOptions({});

    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(0, 0, 810, 500));
    EXPECT_EQ(b.getMoreButton().getBounds(), juce::Rectangle<int>(3, 6, 100, 30));
    EXPECT_EQ(b.getFavoriteButton().getBounds(), juce::Rectangle<int>(103, 6, 30, 30));
    // The row is fixed from both ends: 707 + 100 leaves a 3 px margin at 810. The search bar fills
    // the rest, from 143 (10 px after the favorite button) to 707, hence 564.
    EXPECT_EQ(b.getSaveButton().getBounds(), juce::Rectangle<int>(707, 6, 100, 30));
    EXPECT_EQ(b.getSearchBar().getBounds(), juce::Rectangle<int>(143, 6, 564, 30));
    EXPECT_EQ(b.getMoreButton().getButtonText(), "More");

    // The content starts at 40: the note band (40 px), then the columns (no tags declared).
    EXPECT_EQ(b.getNoteLabel().getBounds(), juce::Rectangle<int>(6, 45, 798, 30));
    EXPECT_EQ(b.getBankColumn().getY(), 82);
    // The modal window spans the whole browser even while hidden.
    EXPECT_EQ(b.getModalWindow().getBounds(), b.getLocalBounds());
    EXPECT_FALSE(b.getModalWindow().isVisible());
}

TEST(PresetBrowserLayout, ColumnCountIsClamped)
{
    // Requests are held to 1..3. With two columns the category is the one dropped, and with one
    // the bank goes too.
    const struct { int requested, shown; bool bank, category; } cases[] = {
        { 0, 1, false, false }, { 1, 1, false, false }, { 2, 2, true, false }, { 3, 3, true, true }, { 7, 3, true, true },
    };

    for (const auto& c : cases)
    {
        // A new rig per case keeps one column count from influencing the next.
        PresetBrowserRig rig;
        auto& b = rig.open();
        PresetBrowser::Options o;
        o.numColumns = c.requested;
        b.setOptions(o);

        // The streamed request names the failing case, since all cases share these lines.
        EXPECT_EQ(b.getNumColumns(), c.shown) << c.requested;
        EXPECT_EQ(b.getBankColumn().isVisible(), c.bank) << c.requested;
        EXPECT_EQ(b.getCategoryColumn().isVisible(), c.category) << c.requested;
    }
}

TEST(PresetBrowserLayout, WidthRatiosGiveTheSlotsWhenTheirCountMatches)
{
    PresetBrowserRig rig;
    auto& b = rig.open(1000, 500);
    PresetBrowser::Options o;
    o.columnWidthRatios = numbers({ 0.2, 0.3, 0.5 });
    b.setOptions(o);

    EXPECT_EQ(b.getBankColumn().getX(), 5);
    // The ratio applies to the full width: 0.2 * 1000 is a 200 px slot starting at 3, and a 2 px
    // inset on each side leaves x 5 and width 196.
    EXPECT_EQ(b.getBankColumn().getWidth(), 196);
    EXPECT_EQ(b.getCategoryColumn().getX(), 205);
    EXPECT_EQ(b.getCategoryColumn().getWidth(), 296);
    // The last column takes what is left of the 994 pixels.
    EXPECT_EQ(b.getPresetColumn().getX(), 505);
    // 994 - 200 - 300 leaves a 494 px slot, 490 after the insets.
    EXPECT_EQ(b.getPresetColumn().getWidth(), 490);

    // Two ratios for three columns: an equal split of the width.
    o.columnWidthRatios = numbers({ 0.2, 0.8 });
    b.setOptions(o);
    // 1000 / 3 gives slots of 333, so 329 after the insets.
    EXPECT_EQ(b.getBankColumn().getWidth(), 329);
    EXPECT_EQ(b.getCategoryColumn().getX(), 3 + 333 + 2);
}

TEST(PresetBrowserLayout, CustomBoundsReplaceTheDefaultPlaces)
{
    PresetBrowserRig rig;
    auto& b = rig.open();
    PresetBrowser::Options o;
    o.searchBarBounds = numbers({ 12, 1, 227, 30 });
    o.saveButtonBounds = numbers({ 500, 2, 80, 20 });
    o.showFavoriteIcons = false;
    b.setOptions(o);

    EXPECT_EQ(b.getSearchBar().getBounds(), juce::Rectangle<int>(12, 1, 227, 30));
    EXPECT_EQ(b.getSaveButton().getBounds(), juce::Rectangle<int>(500, 2, 80, 20));
    EXPECT_FALSE(b.getFavoriteButton().isVisible());

    // Three numbers are no bounds: the default layout holds.
    o.searchBarBounds = numbers({ 12, 1, 227 });
    // The same browser gets the edited options, so this also covers replacing a custom place set
    // earlier.
    b.setOptions(o);
    EXPECT_NE(b.getSearchBar().getBounds(), juce::Rectangle<int>(12, 1, 227, 30));
}

TEST(PresetBrowserLayout, EmptyColumnsSayWhatToDo)
{
    PresetBrowserRig rig;
    auto& b = rig.open();
    b.setOptions({});

    // Nothing below the root: the bank column asks for a bank.
    EXPECT_EQ(b.getBankColumn().getEmptyText(), "Add a Bank");
    EXPECT_EQ(b.getCategoryColumn().getEmptyText(), "Select a Bank");
    EXPECT_EQ(b.getPresetColumn().getEmptyText(), "Select a Column");
    EXPECT_EQ(b.getBankColumn().getTitle(), "Bank");
    EXPECT_EQ(b.getCategoryColumn().getTitle(), "Category");
    EXPECT_EQ(b.getPresetColumn().getTitle(), "Preset");
}

TEST(PresetBrowserLayout, ColumnsListTheTreeAndFollowSelections)
{
    PresetBrowserRig rig;
    rig.writePreset("Bank A/Keys/Soft", 0.1);
    rig.writePreset("Bank A/Pads/Warm Pad", 0.2);
    rig.writePreset("Bank B/Leads/Saw", 0.3);
    // Neither this dot file nor the text file may be counted: the total stays 3 and the Keys
    // folder lists one row.
    rig.root.getChildFile("Bank A/Keys/.hidden.preset").replaceWithText("x");
    rig.root.getChildFile("Bank A/Keys/notes.txt").replaceWithText("x");

    auto& b = rig.open();
    b.setOptions({});
    EXPECT_EQ(b.getAllPresets().size(), 3);

    auto& banks = b.getBankColumn();
    // ASSERT stops the test here on a wrong count, before rows are read by index.
    ASSERT_EQ(banks.getModel().getNumRows(), 2);
    EXPECT_EQ(banks.getModel().getFileForIndex(0).getFileName(), "Bank A");

    // The first argument is the column: 0 for the bank, 1 for the category below. Picking a bank
    // fills the categories, while the preset column keeps its prompt until a category is picked.
    b.selectionChanged(0, 0, banks.getModel().getFileForIndex(0), false);
    ASSERT_EQ(b.getCategoryColumn().getModel().getNumRows(), 2);
    EXPECT_EQ(b.getCategoryColumn().getModel().getFileForIndex(1).getFileName(), "Pads");
    EXPECT_EQ(b.getPresetColumn().getEmptyText(), "Select a Column");

    b.selectionChanged(1, 0, b.getCategoryColumn().getModel().getFileForIndex(0), false);
    ASSERT_EQ(b.getPresetColumn().getModel().getNumRows(), 1);
    EXPECT_EQ(b.getPresetColumn().getModel().getFileForIndex(0).getFileNameWithoutExtension(), "Soft");
}
