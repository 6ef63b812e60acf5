/*
 * Plays whole user flows through the preset browser: saving, replacing, renaming, deleting,
 * searching, tagging, marking favourites and exporting. Each test builds a rig with its own preset
 * folder, usually loads a preset, then sends clicks and keys to a window and checks the files on
 * disk, the handler's current preset and the browser's columns. Questions are held as a stack of
 * actions in the browser's modal window, so many checks look at its title, its text and the number
 * of actions left. Work that is posted to the message thread shows its result only after the
 * messages have been pumped.
 */
#include "tests/ui/preset_browser/PresetBrowserRig.h"
#include "toolkit_gui/GuiTestSupport.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
// A file that can't be read gives an empty block, which differs from the contents of any written
// preset, so a lost file fails the comparison too.
juce::MemoryBlock bytesOf(const juce::File& f)
{
    juce::MemoryBlock mb;
    f.loadFileAsData(mb);
    return mb;
}

/** Opens the browser at the bank, category and preset of a file, with the file loaded. */
void selectLoaded(PresetBrowserRig& rig, const juce::File& preset)
{
    // The order matters: the preset must be loaded and the list rebuilt from disk before the
    // browser can find the loaded one in it. The rig's browser has to be open already.
    rig.load(preset);
    rig.browser->rebuildAllPresets();
    rig.browser->showLoadedPreset();
    pumpMessages(20);
}

// Keeps one entry for each selection change, with the tags joined by commas, so that the order of
// the notifications can be checked as well as their contents.
struct TagRecorder : public TagList::Listener
{
    void tagSelectionChanged(const juce::StringArray& tags) override { selections.add(tags.joinIntoString(",")); }
    void presetTagsChanged() override { ++changes; }

    juce::StringArray selections;
    int changes = 0;
};
} // namespace

TEST(PresetBrowserFlows, DeletingAPresetAsksFirstAndOkRemovesTheFile)
{
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2);
    rig.writePreset("Bank/Pads/Cold Pad", 0.3);
    auto& b = rig.openInWindow();
    b.setOptions({});
    selectLoaded(rig, warm);

    auto& presets = b.getPresetColumn();
    ASSERT_EQ(presets.getModel().getNumRows(), 2);
    // Looked up by file, since the category holds two presets and the test should not depend on
    // their order.
    const auto row = presets.getModel().getIndexOfFile(warm);
    rig.clickRow(presets, row);
    ASSERT_TRUE(presets.getDeleteButton().isVisible());

    rig.click(presets.getDeleteButton());
    auto& modal = b.getModalWindow();
    ASSERT_TRUE(modal.isVisible());
    EXPECT_EQ(modal.getTitleText(), "Delete User Preset");
    EXPECT_EQ(modal.getCommand(), "Are you sure you want to delete the file Warm Pad?");
    EXPECT_FALSE(modal.getInputLabel().isVisible());
    EXPECT_TRUE(warm.existsAsFile());

    rig.click(modal.getOkButton());
    EXPECT_FALSE(warm.existsAsFile());
    EXPECT_FALSE(modal.isVisible());
    EXPECT_EQ(b.getAllPresets().size(), 1);
    EXPECT_EQ(presets.getModel().getNumRows(), 1);
}

TEST(PresetBrowserFlows, SavingOverTheLoadedPresetAsksAndCancelKeepsTheFile)
{
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2, "soft and wide", "Lead");
    auto& b = rig.openInWindow();
    b.setOptions({});
    selectLoaded(rig, warm);
    // The contents before the save are what a cancelled replace has to leave behind, byte for
    // byte.
    const auto before = bytesOf(warm);
    const auto temp = warm.getSiblingFile(PresetBrowser::temporaryFileName);

    // Makes the new state differ from the stored 0.2, so the file shows whether it was replaced.
    rig.setKnob(0.75);
    rig.click(b.getSaveButton());
    auto& modal = b.getModalWindow();
    ASSERT_TRUE(modal.isVisible());
    EXPECT_EQ(modal.getTitleText(), "Replace ");
    EXPECT_EQ(modal.getCommand(), "Are you sure you want to replace the file Warm Pad?");
    // Nobody was told about the temporary file: it is no current preset.
    EXPECT_EQ(rig.handler().getCurrentPresetFile(), warm);

    rig.click(modal.getCancelButton());
    EXPECT_FALSE(modal.isVisible());
    EXPECT_EQ(bytesOf(warm), before);
    EXPECT_FALSE(temp.exists());

    // The same question again, now confirmed. The new knob value replaces the old one, while the
    // notes and tags are taken over from the file being replaced.
    rig.click(b.getSaveButton());
    rig.click(modal.getOkButton());
    EXPECT_FALSE(temp.exists());
    EXPECT_DOUBLE_EQ(PresetBrowserRig::storedKnob(warm), 0.75);
    EXPECT_EQ(UserPresetIO::getNotes(warm), "soft and wide");
    EXPECT_EQ(UserPresetIO::getTags(warm), juce::StringArray("Lead"));
    EXPECT_EQ(rig.handler().getCurrentPresetFile(), warm);
}

TEST(PresetBrowserFlows, AStaleTemporaryFileIsReplacedWithoutAQuestion)
{
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2);
    const auto stale = warm.getSiblingFile(PresetBrowser::temporaryFileName);
    stale.replaceWithText("left over by a crash");
    juce::StringArray boxes;
    // Answers yes to each message box and keeps its title. A question about the leftover file
    // would not block the test, but it would show up in the list.
    ScopedMessageBoxHook hook([&](const MessageBoxRequest& r) { boxes.add(r.title); return juce::var(true); });

    auto& b = rig.openInWindow();
    b.setOptions({});
    selectLoaded(rig, warm);
    rig.setKnob(0.5);
    rig.click(b.getSaveButton());
    rig.click(b.getModalWindow().getOkButton());
    pumpMessages(20);

    EXPECT_TRUE(boxes.isEmpty()) << boxes.joinIntoString(", ");
    EXPECT_FALSE(stale.exists());
    EXPECT_DOUBLE_EQ(PresetBrowserRig::storedKnob(warm), 0.5);
}

TEST(PresetBrowserFlows, AddingAnExistingNameAsksToReplaceAndMakesItCurrent)
{
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2);
    const auto lead = rig.writePreset("Bank/Pads/Lead", 0.9, "keep me");
    auto& b = rig.openInWindow();
    b.setOptions({});
    selectLoaded(rig, warm);

    auto& presets = b.getPresetColumn();
    ASSERT_TRUE(presets.getAddButton().isVisible());
    rig.click(presets.getAddButton());
    auto& modal = b.getModalWindow();
    EXPECT_EQ(modal.getTitleText(), "Add new User Preset");
    EXPECT_EQ(modal.getCommand(), "Enter the name");
    EXPECT_EQ(modal.getInputLabel().getText(), "New Preset");

    // A name that would leave the folder is refused: nothing is written anywhere, and the
    // question stays, with the reason, until the user cancels it.
    modal.getInputLabel().setText("../../Escaped", juce::dontSendNotification);
    rig.click(modal.getOkButton());
    // From Bank/Pads the typed name leads up to the root folder itself. The folder above is
    // checked too, in case the path is resolved from one level higher.
    EXPECT_FALSE(rig.root.getChildFile("Escaped.preset").exists());
    EXPECT_FALSE(rig.root.getParentDirectory().getChildFile("Escaped.preset").exists());
    EXPECT_TRUE(modal.isVisible());
    EXPECT_TRUE(modal.getCommand().contains("another folder")) << modal.getCommand();
    rig.click(modal.getCancelButton());
    EXPECT_FALSE(modal.isVisible());

    // This value marks the state to be saved: Lead holds 0.9 until the replacement is confirmed
    // and 0.4 after it.
    rig.setKnob(0.4);
    rig.click(presets.getAddButton());
    modal.getInputLabel().setText("Lead", juce::dontSendNotification);
    rig.click(modal.getOkButton());
    ASSERT_TRUE(modal.isVisible());
    EXPECT_EQ(modal.getCommand(), "Are you sure you want to replace the file Lead?");
    // While the question is open, nothing has been decided: the handler still has the old preset
    // as the current one.
    EXPECT_EQ(rig.handler().getCurrentPresetFile(), warm);

    rig.click(modal.getOkButton());
    EXPECT_DOUBLE_EQ(PresetBrowserRig::storedKnob(lead), 0.4);
    EXPECT_EQ(UserPresetIO::getNotes(lead), "keep me");
    EXPECT_EQ(rig.handler().getCurrentPresetFile(), lead);
    EXPECT_FALSE(lead.getSiblingFile(PresetBrowser::temporaryFileName).exists());

    // A new name is saved at once and listed.
    rig.click(presets.getAddButton());
    modal.getInputLabel().setText("Fresh", juce::dontSendNotification);
    rig.click(modal.getOkButton());
    EXPECT_TRUE(warm.getSiblingFile("Fresh.preset").existsAsFile());
    // Warm Pad, Lead and Fresh. The replacement added no entry of its own.
    EXPECT_EQ(b.getAllPresets().size(), 3);
}

TEST(PresetBrowserFlows, RenameStaysInsideTheFolder)
{
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2);
    auto& b = rig.openInWindow();
    b.setOptions({});
    selectLoaded(rig, warm);

    // A step up, a subfolder, the parent folder itself and no name at all. Each would move the
    // file out of its folder or leave it nameless, so the rename does nothing.
    for (const auto* name : { "../Outside", "a/b", "..", "" })
    {
        b.renameEntry(2, 0, name);
        EXPECT_TRUE(warm.existsAsFile()) << name;
    }

    b.renameEntry(2, 0, "Hot Pad");
    const auto hot = warm.getSiblingFile("Hot Pad.preset");
    EXPECT_FALSE(warm.exists());
    EXPECT_TRUE(hot.existsAsFile());
    // The renamed preset was the loaded one, so the handler's current file has to follow it to the
    // new name.
    EXPECT_EQ(rig.handler().getCurrentPresetFile(), hot);

    // Renaming a bank onto an existing folder does nothing.
    rig.root.getChildFile("Other").createDirectory();
    // The first argument is the column, so 0 means a bank. Bank sorts before Other and stays in
    // row 0, which the next two renames rely on.
    b.renameEntry(0, 0, "Other");
    EXPECT_TRUE(rig.root.getChildFile("Bank").isDirectory());
    b.renameEntry(0, 0, "../Up");
    EXPECT_TRUE(rig.root.getChildFile("Bank").isDirectory());
    b.renameEntry(0, 0, "Renamed");
    EXPECT_TRUE(rig.root.getChildFile("Renamed/Pads/Hot Pad.preset").existsAsFile());
}

TEST(PresetBrowserFlows, TypingASearchTextFiltersTheWholeTree)
{
    PresetBrowserRig rig;
    rig.writePreset("Pads/Soft/Airy", 0.1);
    rig.writePreset("Keys/Soft/Warm pad", 0.2);
    rig.writePreset("Keys/Hard/Bright", 0.3);
    auto& b = rig.openInWindow();
    b.setOptions({});

    auto& label = b.getSearchBar().getLabel();
    // The click opens the label's text editor, which then receives the typed keys.
    rig.click(label);
    ASSERT_NE(label.getCurrentTextEditor(), nullptr);
    rig.window->input.type("pad");
    rig.window->input.key(juce::KeyPress(juce::KeyPress::returnKey));
    pumpMessages(20);

    EXPECT_TRUE(b.isFilterActive());
    EXPECT_EQ(b.getWildcard(), "*pad*");
    EXPECT_FALSE(b.getBankColumn().isVisible());
    EXPECT_FALSE(b.getCategoryColumn().isVisible());
    EXPECT_EQ(b.getPresetColumn().getTitle(), "Search results");
    // With the two folder columns hidden, the results take the full width: 810 - 6 - 4 = 800.
    EXPECT_EQ(b.getPresetColumn().getWidth(), 810 - 6 - 4);

    // "Airy" matches through its bank folder "Pads".
    auto& model = b.getPresetColumn().getModel();
    ASSERT_EQ(model.getNumRows(), 2);
    // Ordered by path and not by name: Keys/Soft/Warm pad comes before Pads/Soft/Airy, although
    // Airy sorts first by name alone.
    EXPECT_EQ(model.getFileForIndex(0).getFileNameWithoutExtension(), "Warm pad");
    EXPECT_EQ(model.getFileForIndex(1).getFileNameWithoutExtension(), "Airy");
    EXPECT_FALSE(b.getPresetColumn().getAddButton().isVisible());

    // Setting the text with a synchronous notification filters at once, without an editor or any
    // pumping.
    label.setText("zzz", juce::sendNotificationSync);
    EXPECT_EQ(model.getNumRows(), 0);
    EXPECT_EQ(b.getPresetColumn().getEmptyText(), "No results");

    label.setText({}, juce::sendNotificationSync);
    EXPECT_FALSE(b.isFilterActive());
    EXPECT_EQ(b.getWildcard(), "*");
    EXPECT_TRUE(b.getBankColumn().isVisible());
    EXPECT_TRUE(b.getCategoryColumn().isVisible());
}

TEST(PresetBrowserFlows, TagsFilterAndEditTheLoadedPreset)
{
    PresetBrowserRig rig;
    // The tag list is set before the browser opens, so that the tag buttons exist when it is
    // built.
    rig.handler().setTagList({ "Bass", "Lead" });
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2, {}, "Lead");
    rig.writePreset("Bank/Pads/Both", 0.2, {}, "Bass;Lead");
    rig.writePreset("Bank/Pads/Deep", 0.2, {}, "Bass");
    rig.load(warm);

    auto& b = rig.openInWindow();
    b.setOptions({});
    auto& tags = b.getTagList();
    ASSERT_EQ(tags.getNumTags(), 2);
    // Outside a filter the active state shows the tags of the loaded preset: Warm Pad carries Lead
    // but not Bass.
    EXPECT_FALSE(tags.getTag(0)->active);
    EXPECT_TRUE(tags.getTag(1)->active);
    EXPECT_TRUE(tags.getEditButton().isVisible());

    TagRecorder recorder;
    tags.addTagListener(&recorder);
    rig.click(*tags.getTag(0));
    rig.click(*tags.getTag(1));

    // Both tags: only the preset that carries both is listed, from the whole tree.
    EXPECT_TRUE(b.isFilterActive());
    auto& model = b.getPresetColumn().getModel();
    ASSERT_EQ(model.getNumRows(), 1);
    EXPECT_EQ(model.getFileForIndex(0).getFileNameWithoutExtension(), "Both");

    rig.click(*tags.getTag(0));
    // One entry for each click: Bass on, Lead on, Bass off. Lead alone then matches Warm Pad and
    // Both, which gives the two rows.
    EXPECT_EQ(recorder.selections, juce::StringArray({ "Bass", "Bass,Lead", "Lead" }));
    EXPECT_EQ(model.getNumRows(), 2);

    rig.click(*tags.getTag(1));
    EXPECT_FALSE(b.isFilterActive());

    rig.click(tags.getEditButton());
    EXPECT_TRUE(tags.isEditMode());
    rig.click(*tags.getTag(0));
    // In edit mode a click changes the preset's file and not the filter. The new tag is added at
    // the end, hence Lead before Bass although the list names Bass first.
    EXPECT_EQ(UserPresetIO::readRootAttribute(warm, "Tags"), "Lead;Bass");
    EXPECT_TRUE(tags.getTag(0)->active);
    EXPECT_EQ(recorder.changes, 1);
    rig.click(*tags.getTag(0));
    EXPECT_EQ(UserPresetIO::readRootAttribute(warm, "Tags"), "Lead");
    EXPECT_FALSE(tags.getTag(0)->active);

    rig.click(tags.getEditButton());
    EXPECT_FALSE(tags.isEditMode());
    EXPECT_FALSE(tags.isBlinking());
    // The recorder is declared after the rig and destroyed before it, so it has to be removed
    // while the tag list still exists.
    tags.removeTagListener(&recorder);
}

TEST(PresetBrowserFlows, WithoutALoadedPresetTheTagsStartAtTheLeft)
{
    PresetBrowserRig rig;
    rig.handler().setTagList({ "Bass", "Lead" });
    auto& b = rig.open();
    b.setOptions({});

    EXPECT_FALSE(b.getTagList().getEditButton().isVisible());
    // The edit button is hidden without a loaded preset and takes up no room, so the first tag
    // starts at the left edge.
    EXPECT_EQ(b.getTagList().getTag(0)->getX(), 5);
}

TEST(PresetBrowserFlows, FavouritesAreWrittenAtOnceAndSurviveARootChangeAndARestart)
{
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2);
    rig.writePreset("Other/Keys/Soft", 0.1);
    // Lies beside the preset folder and not inside it, so its presets are no part of the tree and
    // it has to be deleted separately at the end.
    const auto expansion = rig.root.getSiblingFile("SomeExpansion");
    expansion.getChildFile("UserPresets/B/C").createDirectory();

    {
        // The references to the browser, its list and the star stay inside this block, because the
        // browser is destroyed after it.
        auto& b = rig.openInWindow();
        b.setOptions({});
        selectLoaded(rig, warm);

        auto& list = b.getPresetColumn().getListBox();
        auto* star = dynamic_cast<PresetBrowserColumn::ColumnListModel::FavoriteOverlay*>(list.getComponentForRowNumber(0));
        ASSERT_NE(star, nullptr);
        rig.click(star->getButton());
        EXPECT_TRUE(UserPresetIO::isFavorite(b.getPresetDatabase(), warm));

        // Written at once: a crash keeps it.
        EXPECT_TRUE(UserPresetIO::isFavorite(PresetBrowser::loadPresetDatabase(rig.root), warm));

        // Favourites only: the favourites of the whole tree.
        rig.click(b.getFavoriteButton());
        EXPECT_TRUE(b.isFilterActive());
        ASSERT_EQ(b.getPresetColumn().getModel().getNumRows(), 1);
        rig.click(b.getFavoriteButton());

        // Column -1 is the expansion column. The browser moves to the expansion's own preset
        // folder and its own database, where Warm Pad is no favourite.
        b.selectionChanged(-1, 0, expansion, false);
        EXPECT_EQ(b.getRootFolder(), expansion.getChildFile("UserPresets"));
        EXPECT_FALSE(UserPresetIO::isFavorite(b.getPresetDatabase(), warm));
        // Row -1 and no file mean that no expansion is chosen, which brings back the first root
        // folder and its favourites.
        b.selectionChanged(-1, -1, {}, false);
        EXPECT_EQ(b.getRootFolder(), rig.root);
        EXPECT_TRUE(UserPresetIO::isFavorite(b.getPresetDatabase(), warm));
    }

    // The window shows the browser, so it has to go first. The browser opened afterwards can know
    // the favourite only from disk.
    rig.window = nullptr;
    rig.browser = nullptr;
    auto& again = rig.open();
    EXPECT_TRUE(UserPresetIO::isFavorite(again.getPresetDatabase(), warm));
    expansion.deleteRecursively();
}

TEST(PresetBrowserFlows, ModalKeysAndStacking)
{
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2);
    auto& b = rig.openInWindow();
    b.setOptions({});
    auto& modal = b.getModalWindow();
    EXPECT_FALSE(modal.isVisible());
    EXPECT_FALSE(modal.hasKeyboardFocus(true));

    // Two questions at once: the one opened last is shown, and the delete question waits beneath
    // it.
    modal.confirmDelete(2, warm);
    b.openModalAction(1, "Warm Pad", warm, 2, 0);
    EXPECT_EQ(modal.getNumActions(), 2);
    EXPECT_EQ(modal.getTitleText(), "Rename User Preset");
    EXPECT_TRUE(modal.getInputLabel().isVisible());

    // Escape cancels the top question alone, and the one below comes back with its own title.
    EXPECT_TRUE(modal.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    pumpMessages(30);
    EXPECT_EQ(modal.getNumActions(), 1);
    EXPECT_EQ(modal.getTitleText(), "Delete User Preset");
    // A key the question has no use for is reported as not handled, and nothing is confirmed or
    // cancelled by it.
    EXPECT_FALSE(modal.keyPressed(juce::KeyPress('a')));

    EXPECT_TRUE(modal.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    pumpMessages(30);
    EXPECT_FALSE(warm.exists());
    EXPECT_FALSE(modal.isVisible());
}

TEST(PresetBrowserFlows, TheMoreMenuAndTheMouseProperties)
{
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2);
    rig.writePreset("Bank/Pads/A", 0.2);
    rig.writePreset("Bank/Pads/B", 0.2);
    auto& b = rig.openInWindow();
    b.setOptions({});

    juce::StringArray items;

    const auto menu = b.createMoreMenu();

    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (!it.getItem().isSeparator)
            items.add(juce::String(it.getItem().itemID) + " " + it.getItem().text);

    // With nothing selected, the items speak of all presets and the collection items are offered
    // too.
    EXPECT_EQ(items, juce::StringArray({ "1 Show Preset Folder", "2 Import all presets from Clipboard",
                                         "4 Export all presets to Clipboard", "3 Import all presets from Collection",
                                         "5 Export all presets as Collection" }));

    selectLoaded(rig, warm);
    EXPECT_TRUE(b.createMoreMenu().containsAnyActiveItems());
    // Separators count as entries in this walk, so the import item is the third one here, while it
    // is second in the list above, which skips them.
    const auto categoryMenu = b.createMoreMenu();
    juce::PopupMenu::MenuItemIterator it(categoryMenu);
    it.next();
    it.next();
    it.next();
    EXPECT_EQ(it.getItem().text, "Import presets in Pads from Clipboard");

    auto& list = b.getPresetColumn().getListBox();
    auto* rowComponent = list.getComponentForRowNumber(2);
    ASSERT_NE(rowComponent, nullptr);
    // Built by hand with the row as its component, since the properties are worked out from the
    // component under the mouse.
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             rowComponent, rowComponent, juce::Time(), {}, juce::Time(), 1, false);
    juce::var obj(new juce::DynamicObject());
    b.attachAdditionalMouseProperties(e, obj);
    EXPECT_EQ(obj["target"].toString(), "listItem");
    EXPECT_EQ((int) obj["rowIndex"], 2);
    EXPECT_EQ((int) obj["columnIndex"], 2);
    // Row 2 is Warm Pad because A and B sort before it.
    EXPECT_EQ(obj["file"].toString(), warm.getFullPathName());
}

TEST(PresetBrowserLabels, EditorIndentsAndBackground)
{
    PresetBrowserRig rig;
    auto& b = rig.openInWindow();
    PresetBrowser::Options o;
    o.highlightColour = juce::Colours::red;
    b.setOptions(o);

    auto& note = b.getNoteLabel();
    // The highlight colour is used very faintly: 0x1a is 26 of 255, about a tenth.
    EXPECT_EQ(note.findColour(juce::Label::backgroundColourId), juce::Colours::red.withAlpha((juce::uint8) 0x1a));

    note.showEditor();
    auto* editor = note.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getLeftIndent(), 4);
    EXPECT_EQ(editor->getTopIndent(), 7);
}

TEST(PresetBrowserLabels, ReturnWithoutAChangeStillWritesTheNote)
{
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2, "first");
    auto& b = rig.openInWindow();
    b.setOptions({});
    selectLoaded(rig, warm);

    auto& note = b.getNoteLabel();
    note.setText("first", juce::dontSendNotification);
    // Another writer changed the file meanwhile: the unchanged Return writes the label's text again.
    UserPresetIO::setNotes(warm, "changed elsewhere");
    // juce::Label reports a change only if its text differs after editing. Here it is the same
    // before and after, so Return must cause the write in some other way.
    note.showEditor();
    ASSERT_NE(note.getCurrentTextEditor(), nullptr);
    rig.window->input.key(juce::KeyPress(juce::KeyPress::returnKey));
    pumpMessages(20);
    EXPECT_EQ(UserPresetIO::getNotes(warm), "first");
}

TEST(PresetBrowserFlows, TheMoreMenuExportsTheSelectedCategory)
{
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2);
    // Two presets in Pads and one in Keys: a count of 2 in the final message shows that just the
    // selected category was exported.
    rig.writePreset("Bank/Pads/Cold", 0.3);
    rig.writePreset("Bank/Keys/Other", 0.4);
    juce::StringArray boxes;
    ScopedMessageBoxHook hook([&](const MessageBoxRequest& r) { boxes.add(r.title + ": " + r.text); return juce::var(true); });

    auto& b = rig.openInWindow();
    b.setOptions({});
    selectLoaded(rig, warm);
    // Item 4 is the export to the clipboard. It first asks and then reports, which makes the two
    // message boxes expected below.
    b.performMoreMenuItem(4);
    pumpMessages(60);

    ASSERT_EQ(boxes.size(), 2) << boxes.joinIntoString("\n");
    EXPECT_EQ(boxes[0], "Export Presets: Export all presets from the Category Bank/Pads?");
    EXPECT_EQ(boxes[1], "Success: 2 presets were compressed and stored to the clipboard");
    EXPECT_TRUE(juce::SystemClipboard::getTextFromClipboard().startsWith("[START_PRESETS]"));
}

TEST(PresetBrowserFlows, TheSaveFlowAsksForBankCategoryAndNameAndACancelEndsIt)
{
    PresetBrowserRig rig;
    auto& b = rig.openInWindow();
    b.setOptions({});
    auto& modal = b.getModalWindow();

    // Nothing chosen: the bank first, then the category, then the name, each with its own text.
    ASSERT_TRUE(rig.handler().startSaveFlow());
    // All three questions are stacked from the start with the bank on top, and each OK uncovers
    // the next one.
    ASSERT_EQ(modal.getNumActions(), 3);
    EXPECT_EQ(modal.getTitleText(), "Add new Bank");
    EXPECT_EQ(modal.getInputLabel().getText(), "New Bank");
    modal.getInputLabel().setText("Mine", juce::dontSendNotification);
    rig.click(modal.getOkButton());
    // The bank just created is also selected, so the category is created inside it; the same goes
    // for the category and the preset after it.
    EXPECT_EQ(b.getCurrentBank(), rig.root.getChildFile("Mine"));
    EXPECT_EQ(modal.getTitleText(), "Add new Category");
    EXPECT_EQ(modal.getInputLabel().getText(), "New Category");
    modal.getInputLabel().setText("Kits", juce::dontSendNotification);
    rig.click(modal.getOkButton());
    EXPECT_EQ(b.getCurrentCategory(), rig.root.getChildFile("Mine/Kits"));
    EXPECT_EQ(modal.getTitleText(), "Add new User Preset");
    modal.getInputLabel().setText("One", juce::dontSendNotification);
    rig.click(modal.getOkButton());

    const auto one = rig.root.getChildFile("Mine/Kits/One.preset");
    EXPECT_TRUE(one.existsAsFile());
    EXPECT_EQ(rig.handler().getCurrentPresetFile(), one);
    EXPECT_FALSE(modal.isVisible());
    EXPECT_EQ(b.getPresetColumn().getModel().getNumRows(), 1) << "listed at once";

    // Changed since the save, and no longer once saved again.
    EXPECT_FALSE(rig.handler().isCurrentPresetChanged());
    rig.setKnob(0.77);
    EXPECT_TRUE(rig.handler().isCurrentPresetChanged());
    // Written without the browser's save button: the comparison value for "changed" has to be
    // renewed by the write itself.
    ASSERT_TRUE(UserPresetIO::writeUserPreset(rig.handler(), one, true).wasOk());
    EXPECT_FALSE(rig.handler().isCurrentPresetChanged());

    // With a current preset only the name is asked for, starting from the current one's.
    ASSERT_TRUE(rig.handler().startSaveFlow());
    EXPECT_EQ(modal.getNumActions(), 1);
    EXPECT_EQ(modal.getInputLabel().getText(), "One");
    rig.click(modal.getCancelButton());
    EXPECT_FALSE(modal.isVisible());

    // A cancelled bank ends the flow: no category or name is asked for after it.
    b.selectionChanged(-1, -1, {}, false);
    // Clearing the selection alone does not bring back the bank and category questions while a
    // preset is current; the case below clears both.
    ASSERT_TRUE(rig.handler().startSaveFlow());
    EXPECT_EQ(modal.getNumActions(), 1) << "the current preset's bank and category are chosen again";
    rig.click(modal.getCancelButton());

    rig.handler().setCurrentPresetFile({});
    b.selectionChanged(-1, -1, {}, false);
    ASSERT_TRUE(rig.handler().startSaveFlow());
    EXPECT_EQ(modal.getNumActions(), 3);
    // One Cancel empties the whole stack here, because a category or name is of no use without its
    // bank. Questions opened independently are cancelled one at a time.
    rig.click(modal.getCancelButton());
    EXPECT_EQ(modal.getNumActions(), 0);
    EXPECT_FALSE(modal.isVisible());
}

TEST(PresetBrowserFlows, ABrowserWithoutASaveButtonLeavesTheSaveFlowToAnother)
{
    PresetBrowserRig rig;
    auto& b = rig.openInWindow();
    PresetBrowser::Options o;
    o.showSaveButton = false;
    b.setOptions(o);
    // The answer is false because no browser took on the flow, so the caller knows that nobody
    // will ask for a name.
    EXPECT_FALSE(rig.handler().startSaveFlow());
    EXPECT_EQ(b.getModalWindow().getNumActions(), 0);
}

TEST(PresetBrowserFlows, ASaveFlowAskedForFromAScriptThreadStartsOnTheMessageThread)
{
    PresetBrowserRig rig;
    auto& b = rig.openInWindow();
    b.setOptions({});
    auto& modal = b.getModalWindow();

    // A script's callback runs on its own thread: the browser is asked only once the message
    // thread runs, never from the script's thread.
    bool answer = false;
    std::thread script([&] { answer = rig.handler().startSaveFlow(); });
    // The message thread is blocked here until the script's thread ends, so a save flow that
    // waited for the message thread would hang. The join also makes it correct to read the answer
    // without a lock.
    script.join();
    EXPECT_TRUE(answer) << "a browser is there to ask";
    EXPECT_EQ(modal.getNumActions(), 0) << "the browser was asked from the script's thread";
    // Pumping runs the posted request, and the three questions appear as they do when the flow is
    // started from the message thread.
    EXPECT_TRUE(pumpUntil([&] { return modal.getNumActions() == 3; }));
    EXPECT_TRUE(modal.isVisible());
    rig.click(modal.getCancelButton());
    EXPECT_EQ(modal.getNumActions(), 0);

    // Without a browser that can ask, the script hears so at once.
    PresetBrowser::Options o;
    o.showSaveButton = false;
    b.setOptions(o);
    // Takes this browser off the handler's list, so that no browser is left to ask.
    rig.handler().removeSaveFlow(&b);
    std::thread again([&] { answer = rig.handler().startSaveFlow(); });
    again.join();
    EXPECT_FALSE(answer);
    // Gives a request that was posted by mistake the chance to arrive before the check that there
    // is none.
    pumpMessages(20);
    EXPECT_EQ(modal.getNumActions(), 0);
}

TEST(PresetBrowserFlows, DeletingTheLoadedPresetOrItsFolderLeavesNoPresetLoaded)
{
    // The column tells what kind of entry is deleted, from 0 for a bank to 2 for a preset, and the
    // last flag whether the loaded Warm Pad disappears with it.
    struct Case { const char* name; int column; const char* deleted; bool loadedGoes; };
    const Case cases[] = { { "the preset", 2, "Bank/Pads/Warm Pad.preset", true },
                           { "its category", 1, "Bank/Pads", true },
                           { "its bank", 0, "Bank", true },
                           { "another preset", 2, "Bank/Pads/Cold Pad.preset", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PresetBrowserRig rig;
        const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2, "soft", "Lead");
        rig.writePreset("Bank/Pads/Cold Pad", 0.3);
        rig.handler().setTagList({ "Lead" });
        auto& b = rig.openInWindow();
        b.setOptions({});
        selectLoaded(rig, warm);
        ASSERT_EQ(b.getNoteLabel().getText(), "soft");
        ASSERT_TRUE(b.getTagList().getEditButton().isVisible());

        // The file is handed over directly with row -1, so no row has to be selected for the
        // question.
        b.openModalAction(PresetBrowser::ModalWindow::Delete, {}, rig.root.getChildFile(c.deleted), c.column, -1);
        rig.click(b.getModalWindow().getOkButton());
        ASSERT_FALSE(rig.root.getChildFile(c.deleted).exists());

        if (c.loadedGoes)
        {
            EXPECT_EQ(rig.handler().getCurrentPresetFile(), juce::File()) << "no file is loaded any more";
            EXPECT_EQ(b.getCurrentIndex(), -1);
            // The note and the tag editing belong to the loaded preset, so both have to go with
            // it; otherwise an edit would have no file to go to.
            EXPECT_EQ(b.getNoteLabel().getText(), "");
            EXPECT_FALSE(b.getTagList().getEditButton().isVisible());
        }
        else
        {
            EXPECT_EQ(rig.handler().getCurrentPresetFile(), warm);
            // The list has become shorter, so the index must be worked out again to still point to
            // Warm Pad.
            EXPECT_EQ(b.getAllPresets()[b.getCurrentIndex()], warm);
            EXPECT_EQ(b.getNoteLabel().getText(), "soft");
        }
    }
}

TEST(PresetBrowserFlows, ReturnInTheNameFieldConfirmsAndReturnConfirmsTheReplaceQuestion)
{
    PresetBrowserRig rig;
    const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2);
    auto& b = rig.openInWindow();
    b.setOptions({});
    selectLoaded(rig, warm);
    auto& modal = b.getModalWindow();
    auto& field = modal.getInputLabel();

    // A new name: typed and confirmed with Return alone.
    rig.setKnob(0.6);
    ASSERT_TRUE(rig.handler().startSaveFlow());
    // The editor opens only once messages are handled, so typing has to wait for it.
    ASSERT_TRUE(pumpUntil([&] { return field.getCurrentTextEditor() != nullptr; }));
    // The field starts with the current preset's name; selecting it makes the typed name replace
    // it instead of being added to it.
    field.getCurrentTextEditor()->selectAll();
    rig.window->input.type("Fresh");
    rig.window->input.key(juce::KeyPress(juce::KeyPress::returnKey));
    const auto fresh = rig.root.getChildFile("Bank/Pads/Fresh.preset");
    EXPECT_TRUE(pumpUntil([&] { return fresh.existsAsFile(); })) << "Return saved as OK does";
    EXPECT_FALSE(modal.isVisible());
    EXPECT_DOUBLE_EQ(PresetBrowserRig::storedKnob(fresh), 0.6);

    // A taken name: Return asks whether to replace, and Return again replaces.
    rig.setKnob(0.9);
    ASSERT_TRUE(rig.handler().startSaveFlow());
    ASSERT_TRUE(pumpUntil([&] { return field.getCurrentTextEditor() != nullptr; }));
    field.getCurrentTextEditor()->selectAll();
    rig.window->input.type("Warm Pad");
    rig.window->input.key(juce::KeyPress(juce::KeyPress::returnKey));
    // Warm Pad exists, so the first Return must not save but turn the name question into the
    // replace question.
    ASSERT_TRUE(pumpUntil([&] { return modal.getCurrentAction().mode == PresetBrowser::ModalWindow::Replace; }));
    EXPECT_TRUE(pumpUntil([&] { return modal.hasKeyboardFocus(true); })) << "the question takes the keys";
    rig.window->input.key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([&] { return !modal.isVisible(); }));
    EXPECT_DOUBLE_EQ(PresetBrowserRig::storedKnob(warm), 0.9);
    EXPECT_FALSE(warm.getSiblingFile(PresetBrowser::temporaryFileName).exists());
}

TEST(PresetBrowserFlows, TheSearchFiltersWhileTypingAndEscapeBringsTheColumnsBack)
{
    PresetBrowserRig rig;
    rig.writePreset("Pads/Soft/Airy", 0.1);
    rig.writePreset("Keys/Soft/Warm pad", 0.2);
    rig.writePreset("Keys/Hard/Bright", 0.3);
    auto& b = rig.openInWindow();
    b.setOptions({});
    auto& model = b.getPresetColumn().getModel();

    auto& label = b.getSearchBar().getLabel();
    rig.click(label);
    ASSERT_NE(label.getCurrentTextEditor(), nullptr);

    // Each key filters at once: "b" finds Bright only, "br" still, no Return needed.
    rig.window->input.type("b");
    pumpMessages(10);
    EXPECT_TRUE(b.isFilterActive());
    EXPECT_EQ(b.getWildcard(), "*b*");
    EXPECT_FALSE(b.getBankColumn().isVisible());
    ASSERT_EQ(model.getNumRows(), 1);
    EXPECT_EQ(model.getFileForIndex(0).getFileNameWithoutExtension(), "Bright");
    EXPECT_NE(label.getCurrentTextEditor(), nullptr) << "typing goes on";

    rig.window->input.type("z");
    pumpMessages(10);
    // The second key joins the first, which shows that filtering after "b" neither closed the
    // editor nor moved its caret.
    EXPECT_EQ(b.getWildcard(), "*bz*");
    EXPECT_EQ(model.getNumRows(), 0);

    // Where the presets folder lies is no part of a preset's name: its own folder's name finds nothing.
    ASSERT_NE(label.getCurrentTextEditor(), nullptr);
    label.getCurrentTextEditor()->selectAll();
    rig.window->input.type(rig.root.getFileName());
    pumpMessages(10);
    // The root folder's name is part of each preset's full path, so a search over whole paths
    // would list all three here.
    EXPECT_EQ(model.getNumRows(), 0) << rig.root.getFullPathName();

    // Escape drops the text: the filter with it.
    rig.window->input.key(juce::KeyPress(juce::KeyPress::escapeKey));
    pumpMessages(10);
    EXPECT_EQ(label.getText(), "");
    EXPECT_FALSE(b.isFilterActive());
    EXPECT_EQ(b.getWildcard(), "*");
    EXPECT_TRUE(b.getBankColumn().isVisible());
    EXPECT_EQ(model.searchText, "");
}

namespace
{
/** A look with popup colours of its own, as an interface gives the browser. */
struct DarkMenuLook : public DefaultPresetBrowserLookAndFeel
{
    // One opaque colour over the whole menu, so a single pixel is enough to recognise this look.
    void drawPopupMenuBackground(juce::Graphics& g, int, int) override { g.fillAll(juce::Colour(0xff22201d)); }
};
} // namespace

TEST(PresetBrowserFlows, TheMoreMenuDrawsWithTheBrowsersLook)
{
    PresetBrowserRig rig;
    auto& b = rig.openInWindow();
    DarkMenuLook look;
    b.setLookAndFeel(&look);
    b.setOptions({});

    rig.click(b.getMoreButton());
    juce::Component* menu = nullptr;
    // The menu opens after the click has been handled. The pointer found here is used only until
    // the menu is dismissed.
    ASSERT_TRUE(pumpUntil([&] { return (menu = findShowingPopupMenu()) != nullptr; }));
    EXPECT_EQ(&menu->getLookAndFeel(), &look);

    // Its background, left of the items' texts, is the look's colour.
    const auto shot = menu->createComponentSnapshot(menu->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(shot.getPixelAt(4, shot.getHeight() / 2), juce::Colour(0xff22201d));

    // The menu still uses the look, so it is closed first, then the look is taken off the browser,
    // and only then does the look go out of scope.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages(20);
    b.setLookAndFeel(nullptr);
}

TEST(PresetBrowserFlows, ARefusedNameSaysWhyAndKeepsWhatWasTyped)
{
    struct Case { juce::String typed; const char* why; };
    // A backslash is refused for the same reason as a slash, and the last name is refused for its
    // length, which the message states.
    const Case cases[] = { { "Drums/Kick", "can't hold \"/\"" },
                           { "..\\Up", "can't hold \"/\"" },
                           { juce::String::repeatedString("x", 300), "too long (300 characters)" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed.substring(0, 20));
        PresetBrowserRig rig;
        const auto warm = rig.writePreset("Bank/Pads/Warm Pad", 0.2);
        auto& b = rig.openInWindow();
        b.setOptions({});
        selectLoaded(rig, warm);
        auto& modal = b.getModalWindow();
        auto& field = modal.getInputLabel();

        ASSERT_TRUE(rig.handler().startSaveFlow());
        ASSERT_TRUE(pumpUntil([&] { return field.getCurrentTextEditor() != nullptr; }));
        field.getCurrentTextEditor()->selectAll();
        rig.window->input.type(c.typed);
        rig.click(modal.getOkButton());

        // Still asking, with the reason and the typed name; nothing was written anywhere.
        EXPECT_TRUE(modal.isVisible());
        EXPECT_EQ(modal.getCurrentAction().mode, (int) PresetBrowser::ModalWindow::Add);
        EXPECT_TRUE(modal.getCommand().contains(c.why)) << modal.getCommand();
        // The argument true asks for the text in the open editor, which the label itself has not
        // taken over yet.
        EXPECT_EQ(field.getText(true), c.typed);
        // Counts folders as well as files, so a folder Drums created on the way to a refused
        // Drums/Kick would be noticed, and so would a leftover temporary file.
        EXPECT_EQ(rig.root.findChildFiles(juce::File::findFilesAndDirectories, true).size(), 3) << "Bank, Pads, Warm Pad";
        EXPECT_EQ(rig.handler().getCurrentPresetFile(), warm);

        // A name that fits is taken from the same question.
        field.setText("Kick", juce::dontSendNotification);
        rig.click(modal.getOkButton());
        EXPECT_FALSE(modal.isVisible());
        EXPECT_TRUE(rig.root.getChildFile("Bank/Pads/Kick.preset").existsAsFile());

        // A rename says why just as well, and the preset keeps its name.
        const auto kick = rig.root.getChildFile("Bank/Pads/Kick.preset");
        // Column 2, row 0 is Kick, which sorts before Warm Pad. The rename is found by its row, so
        // no file is handed over.
        b.openModalAction(PresetBrowser::ModalWindow::Rename, "Kick", {}, 2, 0);
        field.setText(c.typed, juce::dontSendNotification);
        rig.click(modal.getOkButton());
        EXPECT_TRUE(modal.isVisible());
        EXPECT_EQ(modal.getCurrentAction().mode, (int) PresetBrowser::ModalWindow::Rename);
        EXPECT_TRUE(modal.getCommand().contains(c.why)) << modal.getCommand();
        EXPECT_EQ(field.getText(), c.typed);
        EXPECT_TRUE(kick.existsAsFile());
        rig.click(modal.getCancelButton());
        EXPECT_FALSE(modal.isVisible());
    }
}
