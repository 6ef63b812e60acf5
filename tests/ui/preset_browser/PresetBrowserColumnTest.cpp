/*
 * Checks the columns of the preset browser: row heights and star buttons that follow the options,
 * the delete area of a row in edit mode, the folder menu on a mobile device and the lookup of
 * child folders by index. Each test builds its own rig with a preset folder, writes the presets it
 * needs there and then opens the browser. Clicks go through a window, while the menu and the
 * folder lookup are called directly.
 */
#include "tests/ui/preset_browser/PresetBrowserRig.h"
#include "toolkit/lookandfeel/DeviceTypes.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** Runs as another device type for its lifetime. */
struct ScopedDeviceType
{
    // The device type is global state. The old value is read in the initialiser list, before the
    // body replaces it, so the destructor can put it back even when a test returns early.
    explicit ScopedDeviceType(DeviceType t) : previous(getCurrentDeviceType()) { setCurrentDeviceType((int) t); }
    ~ScopedDeviceType() { setCurrentDeviceType(previous); }
    const int previous;
};

// Lists a menu as text without its separators: "2 Import" for an enabled item with ID 2, "8 (off)
// You have" for a disabled one with ID 8.
juce::StringArray itemsOf(const juce::PopupMenu& menu)
{
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (!it.getItem().isSeparator)
            items.add(juce::String(it.getItem().itemID) + (it.getItem().isEnabled ? " " : " (off) ") + it.getItem().text);

    return items;
}
} // namespace

TEST(PresetBrowserColumns, RowsAndStarsFollowTheFont)
{
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2);
    auto& b = rig.openInWindow();
    PresetBrowser::Options o;
    o.font = juce::Font(15.0f);
    b.setOptions(o);
    rig.load(warm);

    auto& list = b.getPresetColumn().getListBox();
    EXPECT_EQ(list.getRowHeight(), 30);
    auto* star = dynamic_cast<PresetBrowserColumn::ColumnListModel::FavoriteOverlay*>(list.getComponentForRowNumber(0));
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->getButton().getWidth(), 22);

    // Row padding adds to the height; without favourite icons there is no star.
    o.columnRowPadding = { 0, 0, 0, 6 };
    // The padding of 6 is added to the 30 pixels the font gives, which makes 36.
    o.showFavoriteIcons = false;
    b.setOptions(o);
    EXPECT_EQ(list.getRowHeight(), 36);
    // The rows are refreshed before the lookup, so that no row component made with the old option
    // is examined.
    b.getPresetColumn().refreshList();
    EXPECT_EQ(dynamic_cast<PresetBrowserColumn::ColumnListModel::FavoriteOverlay*>(list.getComponentForRowNumber(0)), nullptr);
}

TEST(PresetBrowserColumns, InEditModeTheRightEndOfARowAsksToDelete)
{
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2);
    rig.writePreset("Bank/Pads/Cold", 0.2);
    auto& b = rig.openInWindow();
    b.setOptions({});
    rig.load(warm);

    auto& column = b.getPresetColumn();
    column.getModel().editMode = true;
    auto& list = column.getListBox();
    // Looked up instead of assumed, because a second preset shares the category.
    const auto row = column.getModel().getIndexOfFile(warm);
    const auto r = list.getRowPosition(row, true);

    // Left of the square: the row is selected and loaded.
    rig.window->input.waitOutDoubleClick();
    rig.window->input.click(rig.window->content.getLocalPoint(&list, r.getCentre()).toFloat());
    pumpMessages(20);
    EXPECT_FALSE(b.getModalWindow().isVisible());

    rig.window->input.waitOutDoubleClick();
    // The delete area is a square at the right end, as wide as the row is high. Half a row height
    // in from the right edge is its centre.
    rig.window->input.click(rig.window->content.getLocalPoint(&list, juce::Point<int>(r.getRight() - r.getHeight() / 2, r.getCentreY())).toFloat());
    pumpMessages(20);
    ASSERT_TRUE(b.getModalWindow().isVisible());
    EXPECT_EQ(b.getModalWindow().getCommand(), "Are you sure you want to delete the file Warm Pad?");
}

TEST(PresetBrowserColumns, MobileDevicesSyncOnlyASelectedCategory)
{
    // Declared before the rig, so the browser is built and destroyed while the device type is
    // still iPad.
    ScopedDeviceType ipad(DeviceType::iPad);
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2);
    auto& b = rig.open();
    b.setOptions({});

    EXPECT_EQ(b.getMoreButton().getButtonText(), "Sync");
    EXPECT_EQ(itemsOf(b.createMoreMenu()), juce::StringArray("8 (off) You have to select a category for import / export"));

    // Loading the preset also selects its category Pads, and that is what turns the single
    // disabled item into the two named after it.
    rig.load(warm);
    EXPECT_EQ(itemsOf(b.createMoreMenu()), juce::StringArray({ "2 Import presets in Pads from Clipboard",
                                                               "4 Export presets in Pads to Clipboard" }));
}

TEST(PresetBrowserColumns, ChildFoldersByIndexAreSortedAndVisible)
{
    PresetBrowserRig rig;
    for (auto* name : { "b", "A", "C", ".hidden" })
        rig.root.getChildFile(name).createDirectory();

    // The order ignores case: A, b, C. Plain character order would put C before b. The folder
    // starting with a dot is not counted, so index 3 is already past the end and gives an empty
    // file, as does a missing parent.
    EXPECT_EQ(PresetBrowserColumn::getChildDirectory(rig.root, 0, 0).getFileName(), "A");
    EXPECT_EQ(PresetBrowserColumn::getChildDirectory(rig.root, 0, 1).getFileName(), "b");
    EXPECT_EQ(PresetBrowserColumn::getChildDirectory(rig.root, 0, 2).getFileName(), "C");
    EXPECT_EQ(PresetBrowserColumn::getChildDirectory(rig.root, 0, 3), juce::File());
    EXPECT_EQ(PresetBrowserColumn::getChildDirectory(rig.root.getChildFile("missing"), 0, 0), juce::File());
}
