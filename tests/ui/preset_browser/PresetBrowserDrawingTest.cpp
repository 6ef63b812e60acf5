/*
 * Checks what the preset browser draws, in two ways. Tags are painted into images that are
 * compared pixel by pixel, and a recording look and feel writes down as text what the browser asks
 * it to draw. Taking a snapshot of the browser paints it at once, which fills the record without a
 * visible window being needed. The recorder has to be detached before it goes out of scope,
 * because it is declared after the rig and so destroyed before the browser.
 */
#include "tests/ui/preset_browser/PresetBrowserRig.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// Each call starts from a fresh transparent image of the same size with the other flags fixed, so
// two results can differ only through the name or the selection.
juce::Image drawTag(const juce::String& name, bool selected)
{
    PresetBrowserLookAndFeelMethods laf;
    juce::Image image(juce::Image::ARGB, 120, 30, true);
    juce::Graphics g(image);
    laf.drawPresetBrowserTag(g, false, true, selected, name, { 0, 0, 120, 30 });
    return image;
}

// Walks over the size of the first image only, so both must have the same size.
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;

    return true;
}

/** A browser look that records what the browser and its children ask it to draw. */
struct RecordingLookAndFeel : public DefaultPresetBrowserLookAndFeel
{
    // Recorded as "column:text"; a column without a text gives "0:".
    void drawPresetBrowserColumnBackground(juce::Graphics&, int columnIndex, juce::Rectangle<int>, const juce::String& text) override
    {
        columns.add(juce::String(columnIndex) + ":" + text);
    }

    // Recorded as "column:row:name" with a star added for a selected row, so "2:0:Warm Pad*" is
    // the selected first row of the third column.
    void drawPresetBrowserListItem(juce::Graphics&, int columnIndex, int rowIndex, const juce::String& name,
                                   juce::Rectangle<int>, bool selected, bool, bool) override
    {
        rows.add(juce::String(columnIndex) + ":" + juce::String(rowIndex) + ":" + name + (selected ? "*" : ""));
    }

    // Title, text and both rectangles are joined with bars, so one string comparison covers the
    // whole dialog.
    void drawPresetBrowserDialog(juce::Graphics&, juce::Rectangle<int> area, juce::Rectangle<int> labelArea,
                                 const juce::String& title, const juce::String& text) override
    {
        dialogs.add(title + "|" + text + "|" + area.toString() + "|" + labelArea.toString());
    }

    juce::StringArray columns, rows, dialogs;
};
} // namespace

TEST(PresetBrowserDrawing, TheMisspeltTagIsShownCorrected)
{
    EXPECT_TRUE(samePixels(drawTag("Agressive", false), drawTag("Aggressive", false)));
    EXPECT_TRUE(samePixels(drawTag("Agressive", true), drawTag("Aggressive", true)));
    // One letter less must look different. Without this check the two comparisons above would also
    // pass if no name were drawn at all.
    EXPECT_FALSE(samePixels(drawTag("Agressive", false), drawTag("Agressiv", false)));
    EXPECT_FALSE(samePixels(drawTag("Bass", false), drawTag("Bass", true)));
}

TEST(PresetBrowserDrawing, AnOuterLookAndFeelWithTheMethodsDrawsEverything)
{
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2);
    auto& b = rig.openInWindow();
    b.setOptions({});
    rig.load(warm);

    RecordingLookAndFeel laf;
    b.setLookAndFeel(&laf);
    // The cast picks the base class part of the recorder, whose address can differ from that of
    // the whole object.
    EXPECT_EQ(&b.getPresetBrowserLookAndFeel(), static_cast<PresetBrowserLookAndFeelMethods*>(&laf));
    EXPECT_EQ(&b.getBankColumn().getPresetBrowserLookAndFeel(), static_cast<PresetBrowserLookAndFeelMethods*>(&laf));

    // Opened before the snapshot, so that the dialog is painted along with the columns.
    b.getModalWindow().confirmDelete(2, warm);
    auto snapshot = b.createComponentSnapshot(b.getLocalBounds());
    juce::ignoreUnused(snapshot);

    EXPECT_TRUE(laf.columns.contains("0:")) << laf.columns.joinIntoString(", ");
    EXPECT_TRUE(laf.rows.contains("0:0:Bank*")) << laf.rows.joinIntoString(", ");
    EXPECT_TRUE(laf.rows.contains("2:0:Warm Pad*")) << laf.rows.joinIntoString(", ");
    ASSERT_FALSE(laf.dialogs.isEmpty());
    // The dialog area is the (hidden) name field enlarged by 50 on every side; no label area.
    const auto label = b.getModalWindow().getInputLabel().getBounds();
    // An empty rectangle is expected as the label area because a delete question has no name to
    // type.
    EXPECT_EQ(laf.dialogs[0], "Delete User Preset|Are you sure you want to delete the file Warm Pad?|"
                                  + label.expanded(50).toString() + "|" + juce::Rectangle<int>().toString());
    b.setLookAndFeel(nullptr);
}

// A bank's or category's folder is named as the user typed it, dots and all: its row, its
// rename question, its delete question and the folder menu show the whole name, while a preset
// shows its name without the file's extension.
TEST(PresetBrowserDrawing, AFoldersNameWithDotsIsShownWhole)
{
    // Cutting off an extension would turn "Bank 2.0" into "Bank 2" and "Kits v1.2.3" into "Kits
    // v1.2"; the third name ends in the dot itself.
    for (const juce::String bank : { "Bank 2.0", "Kits v1.2.3", "Odd." })
    {
        SCOPED_TRACE(bank.toStdString());
        PresetBrowserRig rig;
        const juce::String category = "Pads " + bank;
        // On disk this is "Soft 1.0.preset". Only the last extension may go, so the row has to
        // read "Soft 1.0".
        const auto soft = rig.writePreset(bank + "/" + category + "/Soft 1.0", 0.2);
        auto& b = rig.openInWindow();
        b.setOptions({});
        rig.load(soft);

        RecordingLookAndFeel laf;
        b.setLookAndFeel(&laf);
        auto snapshot = b.createComponentSnapshot(b.getLocalBounds());
        juce::ignoreUnused(snapshot);
        EXPECT_TRUE(laf.rows.contains("0:0:" + bank + "*")) << laf.rows.joinIntoString(", ");
        EXPECT_TRUE(laf.rows.contains("1:0:" + category + "*")) << laf.rows.joinIntoString(", ");
        EXPECT_TRUE(laf.rows.contains("2:0:Soft 1.0*")) << laf.rows.joinIntoString(", ");
        b.setLookAndFeel(nullptr);

        auto& banks = b.getBankColumn();
        ASSERT_TRUE(banks.getRenameButton().isVisible());
        rig.click(banks.getRenameButton());
        auto& modal = b.getModalWindow();
        ASSERT_TRUE(modal.isVisible());
        EXPECT_EQ(modal.getInputLabel().getText(), bank) << "the rename question proposes the whole name";
        // Each question is closed before the next one opens, so the text read afterwards belongs
        // to the new question.
        rig.click(modal.getCancelButton());

        rig.click(b.getCategoryColumn().getDeleteButton());
        ASSERT_TRUE(modal.isVisible());
        EXPECT_EQ(modal.getCommand(), "Are you sure you want to delete the file " + category + "?");
        rig.click(modal.getCancelButton());

        juce::StringArray items;
        const auto menu = b.createMoreMenu();

        // The menu is kept in a local variable because the iterator walks through that very
        // object.
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            items.add(it.getItem().text);

        EXPECT_TRUE(items.contains("Export presets in " + category + " to Clipboard")) << items.joinIntoString(", ");
    }
}
