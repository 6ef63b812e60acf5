/*
 * Fills, draws and edits one list of files or folders. refreshList() drives it:
 * ListBox::updateContent() calls the model's getNumRows(), which reads the disk into entries, and
 * painting, clicks and buttons then address those entries by row. A new parent folder, search
 * text, a tag choice, a star click and the timer lead to such a refresh. Row clicks and the return
 * key go to the Listener, while Add, Rename and Delete open a question in the browser; a confirmed
 * Add comes back through addEntry().
 */
#include "ui/preset_browser/PresetBrowserColumn.h"

#include "controller/MainController.h"
#include "controller/presets/UserPresetHandler.h"
#include "presets/UserPresetIO.h"
#include "toolkit/lookandfeel/DeviceTypes.h"
#include "ui/preset_browser/ExpansionColumnModel.h"
#include "ui/preset_browser/PresetBrowser.h"
#include "ui/preset_browser/PresetBrowserModalWindow.h"

#include <filesystem>

namespace mivo
{
namespace
{
/** Calls f with every file below the folder, recursively. The directory entries tell files from
    folders, so nothing is asked of the file system per file: a search keystroke walks the tree. */
template <typename F>
void forEachFileBelow(const juce::File& folder, F&& f)
{
    namespace fs = std::filesystem;
    // Errors land in ec and do not throw: a failure to open or to advance ends the walk with the
    // files found so far, and a missing folder yields none.
    std::error_code ec;
    fs::recursive_directory_iterator it(folder.getFullPathName().toStdString(),
                                        fs::directory_options::skip_permission_denied, ec);

    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec))
            f(it->path());
}

// A list that is too short gives 0, so an empty or partial offset list moves nothing it does not
// name.
int intAt(const juce::Array<juce::var>& list, int i)
{
    return i < list.size() ? (int) list[i] : 0;
}
} // namespace

// Model -----------------------------------------------------------------------------------

PresetBrowserColumn::ColumnListModel::ColumnListModel(juce::Component* browser, int columnIndex, Listener* l)
    : PresetBrowserChildComponentBase(browser), listener(l), index(columnIndex)
{
}

PresetBrowser* PresetBrowserColumn::ColumnListModel::getBrowser() const
{
    return dynamic_cast<PresetBrowser*>(browserComponent.get());
}

MainController* PresetBrowserColumn::ColumnListModel::getController() const
{
    auto* b = getBrowser();
    return b != nullptr ? b->getMainController() : nullptr;
}

// Rebuilds entries and returns their number, so each call reads the disk again. With neither
// search text nor tags it lists one folder; otherwise it walks the tree under totalRoot and keeps
// the matching presets, whatever root or listsFolders say. Code that changes a filter has to call
// refreshList() afterwards, or rows and files no longer agree.
int PresetBrowserColumn::ColumnListModel::getNumRows()
{
    auto* mc = getController();
    UserPresetContext* context = mc != nullptr ? &mc->getUserPresetHandler() : nullptr;
    // In columns other than 2 the favourites flag still widens the listing to the total root, but
    // drops no entry.
    const bool presetColumnFavorites = favoritesOnly && index == 2;

    // Cleared before the early exit, so a folder that has vanished shows no rows of the previous
    // one.
    entries.clearQuick();

    if (searchText.isEmpty() && selectedTags.isEmpty())
    {
        const auto folder = favoritesOnly ? totalRoot : root;

        if (!folder.isDirectory())
        {
            empty = true;
            return 0;
        }

        entries = UserPresetIO::listFolder(folder, listsFolders, recursive || favoritesOnly, context);
    }
    else if (totalRoot.isDirectory())
    {
        // Without a controller there is no tag cache, and the tag test is then left out.
        const bool useTags = !selectedTags.isEmpty() && mc != nullptr;
        auto* cache = useTags ? &mc->getUserPresetHandler().getTagCache() : nullptr;

        const juce::String extension(UserPresetIO::fileExtension);
        // Only the part below the presets folder is searched: where that folder lies says nothing of a preset.
        const auto rootLength = totalRoot.getFullPathName().length();

        forEachFileBelow(totalRoot,
                         [&](const std::filesystem::path& p)
                         {
                             const juce::String path(juce::CharPointer_UTF8(p.c_str()));

                             // With the total root /a/Presets, 10 characters long, the file
                             // /a/Presets/Bass/Deep is searched as /Bass/Deep plus its extension:
                             // typing bass finds it through its folder, typing presets does not.
                             if (searchText.isNotEmpty() && !path.substring(rootLength).containsIgnoreCase(searchText))
                                 return;

                             // The cache knows a preset by the 64-bit hash of its full path, and
                             // its selection is the one setSelectedTags() stored there.
                             if (cache != nullptr && !cache->matchesSelection(path.hashCode64()))
                                 return;

                             // No dot files (hidden on this system) and only the exact extension.
                             const auto name = path.fromLastOccurrenceOf("/", false, false);

                             if (name.startsWithChar('.') || !name.endsWith(extension))
                                 return;

                             entries.add(juce::File(path));
                         });

        // The directory walk promises no order, so the sort keeps rows in place between refreshes.
        UserPresetIO::sortPresetFiles(entries);
    }

    if (presetColumnFavorites)
        entries.removeIf([this](const juce::File& f) { return !UserPresetIO::isFavorite(database, f); });

    empty = entries.isEmpty();
    return entries.size();
}

// Looks in the entries of the last getNumRows() call, so the list has to be refreshed before a new
// file can be found. Case is ignored, the first match wins and -1 means not listed.
int PresetBrowserColumn::ColumnListModel::getIndexOfFile(const juce::File& f) const
{
    const auto path = f.getFullPathName();

    for (int i = 0; i < entries.size(); ++i)
        if (entries.getReference(i).getFullPathName().equalsIgnoreCase(path))
            return i;

    return -1;
}

bool PresetBrowserColumn::ColumnListModel::isMouseHover(int row) const
{
    auto* b = getBrowser();

    if (b == nullptr)
        return false;

    // The hover point holds indices, not pixels: x is the column and y the row.
    const auto info = b->getMouseHoverInformation();
    return info.x == index && info.y == row;
}

void PresetBrowserColumn::ColumnListModel::paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height,
                                                            bool rowIsSelected)
{
    if (!juce::isPositiveAndBelow(rowNumber, entries.size()))
        return;

    getPresetBrowserLookAndFeel().drawPresetBrowserListItem(
        g, index, rowNumber, UserPresetIO::getNameOfEntry(entries[rowNumber]),
        { 0, 1, width, juce::jmax(0, height - 2) }, rowIsSelected, editMode, isMouseHover(rowNumber));
}

juce::Component* PresetBrowserColumn::ColumnListModel::refreshComponentForRow(int rowNumber, bool, juce::Component* existing)
{
    // The list box hands over ownership of the old component. A fresh overlay is made each time
    // because its row number is set at construction, and a reused one could act on another preset.
    delete existing;
    auto* b = getBrowser();

    if (index == 2 && b != nullptr && b->showsFavoriteIcons())
        return new FavoriteOverlay(*this, rowNumber);

    return nullptr;
}

void PresetBrowserColumn::ColumnListModel::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    // In edit mode the right end of a row, as wide as the row is high, asks for deletion. In a row
    // 150 wide and 34 high that is a press beyond x = 116.
    if (editMode && e.getMouseDownX() > e.eventComponent->getWidth() - e.eventComponent->getHeight())
    {
        if (auto* b = getBrowser())
            b->openModalAction(3, {}, entries[row], index, row);

        return;
    }

    // A press that turned into a drag was a scroll and selects nothing.
    if (listener != nullptr && !e.mouseWasDraggedSinceMouseDown())
        listener->selectionChanged(index, row, entries[row], false);
}

void PresetBrowserColumn::ColumnListModel::returnKeyPressed(int row)
{
    if (listener != nullptr)
        listener->selectionChanged(index, row, entries[row], false);
}

void PresetBrowserColumn::ColumnListModel::setSelectedTags(const juce::StringArray& tags)
{
    selectedTags.clearQuick();

    // juce::Identifier does not accept an empty string, so blank tags are skipped.
    for (const auto& t : tags)
        if (t.isNotEmpty())
            selectedTags.add(juce::Identifier(t));

    // getNumRows() tests files against the selection held in this cache, so it has to be passed on
    // before the list is refreshed.
    if (auto* mc = getController())
        mc->getUserPresetHandler().getTagCache().setSelection(selectedTags);
}

// Row -1 is allowed: juce::Array gives a default value outside its range, so the listener then
// gets an empty File.
void PresetBrowserColumn::ColumnListModel::sendSelection(int row)
{
    if (listener != nullptr)
        listener->selectionChanged(index, row, entries[row], false);
}

// Favourite star ----------------------------------------------------------------------------

PresetBrowserColumn::ColumnListModel::FavoriteOverlay::FavoriteOverlay(ColumnListModel& model, int row)
    : parent(model), index(row)
{
    const auto text = parent.getPresetBrowserLookAndFeel().textColour;
    b = std::make_unique<juce::ShapeButton>("Favorite", juce::Colours::white.withAlpha((juce::uint8) 0x33),
                                            text.withAlpha((juce::uint8) 0xcc), text);
    addAndMakeVisible(*b);
    refreshShape();
    b->addListener(this);
    // Clicks beside the star pass through the overlay to the row.
    setInterceptsMouseClicks(false, true);
    b->setWantsKeyboardFocus(false);
}

PresetBrowserColumn::ColumnListModel::FavoriteOverlay::~FavoriteOverlay()
{
    b->removeListener(this);
}

// Reads the flag from the database again, so picture, colours and toggle state agree with what is
// stored. buttonClicked() needs that state to know which way to switch.
void PresetBrowserColumn::ColumnListModel::FavoriteOverlay::refreshShape()
{
    auto& laf = parent.getPresetBrowserLookAndFeel();
    const bool on = UserPresetIO::isFavorite(parent.database, parent.getFileForIndex(index));
    b->setShape(laf.createPresetBrowserIcons(on ? "favorite_on" : "favorite_off"), false, true, true);
    const auto text = laf.textColour;
    b->setColours(text.withAlpha((juce::uint8) (on ? 0x80 : 0x33)), text.withAlpha((juce::uint8) 0xcc), text);
    b->setToggleState(on, juce::dontSendNotification);
}

void PresetBrowserColumn::ColumnListModel::FavoriteOverlay::buttonClicked(juce::Button*)
{
    UserPresetIO::setFavorite(parent.database, parent.getFileForIndex(index), !b->getToggleState());
    refreshShape();

    if (auto* browser = parent.getBrowser())
        browser->favoritesChanged();

    // Kept as the last step: the refresh can pass this overlay to refreshComponentForRow(), which
    // deletes it.
    if (auto* column = findParentComponentOfClass<PresetBrowserColumn>())
        column->refreshList();
}

void PresetBrowserColumn::ColumnListModel::FavoriteOverlay::resized()
{
    const auto f = (int) parent.getPresetBrowserLookAndFeel().font.getHeight();
    // With a font height of 16 the star is 24 pixels square, and in a row 40 high it starts at 20
    // - 16 + 4 = 8, which centres it. A font height of 4 or less gives size 0.
    const auto side = juce::jmax(2 * f - 8, 0);
    b->setBounds(4, getHeight() / 2 - f + 4, side, side);
}

// Column ------------------------------------------------------------------------------------

PresetBrowserColumn::PresetBrowserColumn(MainController* controller, juce::Component* browser, int columnIndex,
                                         const juce::File& totalRoot, ColumnListModel::Listener* listener)
    : PresetBrowserChildComponentBase(browser), mc(controller), index(columnIndex)
{
    addButton = std::make_unique<juce::TextButton>("Add");
    renameButton = std::make_unique<juce::TextButton>("Rename");
    deleteButton = std::make_unique<juce::TextButton>("Delete");

    for (auto* b : { addButton.get(), renameButton.get(), deleteButton.get() })
    {
        addChildComponent(b);
        b->addListener(this);
    }

    listModel = std::make_unique<ColumnListModel>(browser, index, listener);

    if (auto* pb = dynamic_cast<PresetBrowser*>(browser))
        listModel->database = pb->getPresetDatabase();

    listModel->setTotalRoot(totalRoot);
    startTimer(4000);
    listModel->listsFolders = index != 2;

    listbox = std::make_unique<juce::ListBox>(juce::String(), listModel.get());
    addAndMakeVisible(*listbox);
    listbox->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listbox->setWantsKeyboardFocus(true);

    // Away from the desktop a row is selected on release, so that a finger can start a scroll
    // without choosing something.
    if (getCurrentDeviceType() != (int) DeviceType::Desktop)
        listbox->setRowSelectedOnMouseDown(false);

    listbox->getViewport()->setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::all);
    // Presses land on the rows, not on this component; listening to nested children as well is
    // what makes touch-and-hold work there.
    listbox->addMouseListener(this, true);
    // Sets off resized(), which uses the buttons and the list box, so they have to exist by now.
    setSize(150, 300);
    setWantsKeyboardFocus(true);
}

PresetBrowserColumn::~PresetBrowserColumn()
{
    stopTimer();
    listbox->removeMouseListener(this);
    // The list box goes before the model, since it keeps a plain pointer to it.
    listbox = nullptr;
    listModel = nullptr;
}

// Points column and model at the same folder. The selection is dropped because its row number
// would stand for another entry after the new listing.
void PresetBrowserColumn::setNewRootDirectory(const juce::File& newRoot)
{
    currentRoot = newRoot;
    listModel->setRootDirectory(newRoot);
    listbox->deselectAllRows();
    refreshList();
    repaint();
    updateButtonVisibility(false);
}

void PresetBrowserColumn::refreshList()
{
    // Calls getNumRows(), so this is a disk read and not a mere redraw.
    listbox->updateContent();
    listbox->repaint();
}

// Highlights a file that is already listed; one that is not leaves the highlight and currentFile
// as they were. With notification the listener is called in both cases, with row -1 and an empty
// File for the second.
void PresetBrowserColumn::setSelectedFile(const juce::File& file, juce::NotificationType notification)
{
    const auto row = listModel->getIndexOfFile(file);

    if (row != -1)
    {
        if (auto* e = dynamic_cast<ExpansionColumnModel*>(listModel.get()))
            e->setSelectedIndex(row);

        currentFile = file;
        listbox->selectRow(row, true, true);
        listbox->repaint();
    }

    updateButtonVisibility(false);

    if (notification != juce::dontSendNotification)
        listModel->sendSelection(row);
}

// In the preset column a free name is saved straight away, while a taken one is saved to a
// temporary file beside it and put to the user as a question. A result of ok can therefore mean
// that the question is open, not that the target was written.
juce::Result PresetBrowserColumn::addEntry(const juce::String& name)
{
    if (!currentRoot.isDirectory())
        return juce::Result::fail("Choose a folder first");

    // Typed names never leave the folder: one with a separator or ".." is refused.
    if (auto r = UserPresetIO::checkName(name); r.failed())
        return r;

    auto result = juce::Result::ok();

    if (index == 2)
    {
        const auto target = UserPresetIO::getPresetFileForName(currentRoot, name.trim());
        auto& handler = mc->getUserPresetHandler();

        if (!target.existsAsFile())
        {
            result = UserPresetIO::writeUserPreset(handler, target, true);

            if (result.wasOk())
            {
                setNewRootDirectory(currentRoot);

                if (auto* pb = dynamic_cast<PresetBrowser*>(getBrowserComponent()))
                {
                    pb->rebuildAllPresets();
                    pb->showLoadedPreset();
                }
            }
        }
        else
        {
            // A stale file of an earlier crash is no state the user chose: it is replaced
            // without asking, and the save tells nobody until the user confirms.
            const auto temp = target.getSiblingFile(PresetBrowser::temporaryFileName);
            temp.deleteFile();
            result = UserPresetIO::writeUserPreset(handler, temp, false);

            if (result.wasOk())
                if (auto* pb = dynamic_cast<PresetBrowser*>(getBrowserComponent()))
                    pb->confirmReplacementForwarder(temp, target);
        }
    }
    else
    {
        const auto folder = UserPresetIO::getSubFolderForName(currentRoot, name.trim());
        const auto row = listbox->getSelectedRow(0);
        // Remembered before the listing is rebuilt, which clears the selection and can renumber
        // the rows.
        const auto selected = row >= 0 ? listModel->getFileForIndex(row) : juce::File();

        // createDirectory() also succeeds for a folder that already exists, so a repeated name is
        // no error.
        const auto made = folder.createDirectory();

        // The new folder is listed beside the one that stays highlighted, whose presets the
        // next column keeps showing.
        if (made.wasOk())
        {
            setNewRootDirectory(currentRoot);
            setSelectedFile(selected, juce::dontSendNotification);
        }
        else
            result = juce::Result::fail("The folder " + folder.getFullPathName() + " could not be made: "
                                        + made.getErrorMessage());
    }

    updateButtonVisibility(false);
    return result;
}

juce::File PresetBrowserColumn::getChildDirectory(const juce::File& folder, int, int index)
{
    if (!folder.isDirectory())
        return {};

    auto folders = folder.findChildFiles(juce::File::findDirectories, false, "*");
    // Hidden folders go before the index is applied: with .cache, Bass and Keys inside, two
    // remain, and index 2 gives an empty File.
    folders.removeIf([](const juce::File& f) { return f.isHidden() || f.getFileName().startsWithChar('.'); });
    UserPresetIO::sortPresetFiles(folders);
    return folders[index];
}

void PresetBrowserColumn::updateButtonVisibility(bool isFilterActive)
{
    // One rule for every caller: the browser's filter counts whoever asks.
    if (auto* pb = dynamic_cast<PresetBrowser*>(getBrowserComponent()))
        isFilterActive = isFilterActive || pb->isFilterActive();

    // The buttons hide while results or a filter are showing, since the rows may then lie outside
    // currentRoot, where a new entry would be made.
    const bool mayShow = showEditButtons && !showingSearchResults && currentRoot.isDirectory() && !isFilterActive;
    const bool hasSelection = listbox->getNumSelectedRows() > 0;

    addButton->setVisible(mayShow && showAddButton);
    renameButton->setVisible(mayShow && hasSelection && showRenameButton);
    deleteButton->setVisible(mayShow && hasSelection && showDeleteButton);
}

// Button 0 is the switch for the whole bar, 1 to 3 are single buttons, and other numbers change
// nothing. resized() then applies visibility as well as layout.
void PresetBrowserColumn::setShowButton(int buttonId, bool shouldBeShown)
{
    switch (buttonId)
    {
        case 0: showEditButtons = shouldBeShown; break;
        case 1: showAddButton = shouldBeShown; break;
        case 2: showRenameButton = shouldBeShown; break;
        case 3: showDeleteButton = shouldBeShown; break;
        default: break;
    }

    resized();
}

// Takes ownership of newModel. The previous model stays alive in old until the list box points at
// the new one, and is freed on return. Flags and database are not carried over.
void PresetBrowserColumn::setModel(ColumnListModel* newModel, const juce::File& totalRoot)
{
    std::unique_ptr<ColumnListModel> old(listModel.release());
    listModel.reset(newModel);
    listModel->setTotalRoot(totalRoot);
    listbox->setModel(listModel.get());
}

void PresetBrowserColumn::setRowPadding(double padding)
{
    rowPadding = padding;
    resized();
}

void PresetBrowserColumn::setEditButtonOffset(int offset)
{
    editButtonOffset = offset;
    resized();
}

void PresetBrowserColumn::setButtonsInsideBorder(bool inside)
{
    buttonsInsideBorder = inside;
    resized();
}

void PresetBrowserColumn::setListAreaOffset(const juce::Array<juce::var>& offset)
{
    listAreaOffset = offset;
    resized();
}

void PresetBrowserColumn::update()
{
    auto& laf = getPresetBrowserLookAndFeel();
    // The font height is cut to a whole number before doubling: 16.8 with a padding of 2.5 gives 2
    // * 16 + 2.5 = 34.5, so 34 pixels. The minimum of 1 guards against a large negative padding.
    const auto rowHeight = juce::jmax(1, (int) (2.0 * (int) laf.font.getHeight() + rowPadding));
    listbox->setRowHeight(rowHeight);
    listbox->getViewport()->setSingleStepSizes(20, rowHeight);
    refreshList();
    listbox->getVerticalScrollBar().setColour(juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    listbox->getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, laf.highlightColour.withAlpha((juce::uint8) 0x1a));
}

juce::String PresetBrowserColumn::getTitle() const
{
    if (showingSearchResults)
        return "Search results";

    switch (index)
    {
        case 0: return "Bank";
        case 1: return "Category";
        default: return "Preset";
    }
}

juce::String PresetBrowserColumn::getEmptyText() const
{
    if (dynamic_cast<ExpansionColumnModel*>(listModel.get()) != nullptr)
        return {};

    if (currentRoot == juce::File() && listModel->searchText.isEmpty() && listModel->selectedTags.isEmpty())
    {
        static const char* names[] = { "Expansion", "Nothing", "Bank", "Column" };
        // For the category column, index 1, this reads names[2] and says Select a Bank. The limit
        // keeps other indices within the table.
        return juce::String("Select a ") + names[juce::jlimit(0, 3, index + 1)];
    }

    if (listModel->empty)
        return showingSearchResults ? juce::String("No results") : "Add a " + getTitle();

    return {};
}

void PresetBrowserColumn::paint(juce::Graphics& g)
{
    getPresetBrowserLookAndFeel().drawPresetBrowserColumnBackground(
        g, index, buttonsInsideBorder ? getLocalBounds() : listArea, getEmptyText());
}

// At 150 by 300 the inner area is 148 by 298, and the button bar takes 28, leaving 270. The
// buttons sit at y = 1 + 270 - 10 + 2 = 263, each 48 wide and 24 high, from x = 3. The list area
// loses the offset of 10 and another 10, ending 250 high, and the list box lies 3 pixels inside
// it.
void PresetBrowserColumn::resized()
{
    const auto w = getWidth(), h = getHeight();
    listArea = { 1, 1, juce::jmax(0, w - 2), juce::jmax(0, h - 2) };
    updateButtonVisibility(false);

    if (showEditButtons)
    {
        const auto bh = juce::jmin(h - 2, 28);
        listArea.removeFromBottom(juce::jmax(0, bh));
        const auto y = listArea.getY() + listArea.getHeight() - editButtonOffset + 2;
        const auto bw = (listArea.getWidth() - 4) / 3;
        auto x = listArea.getX() + 2;
        auto rest = listArea.getWidth() - 4;

        for (auto* b : { addButton.get(), renameButton.get(), deleteButton.get() })
        {
            const auto thisWidth = juce::jmax(0, juce::jmin(rest, bw));
            b->setBounds(x, y, thisWidth, juce::jmax(bh - 4, 0));
            x += thisWidth;
            rest -= thisWidth;
        }

        listArea = { listArea.getX() + intAt(listAreaOffset, 0), listArea.getY() + intAt(listAreaOffset, 1),
                     juce::jmax(0, listArea.getWidth() + intAt(listAreaOffset, 2)),
                     juce::jmax(0, listArea.getHeight() - editButtonOffset + intAt(listAreaOffset, 3)) };
        listArea.setHeight(listArea.getHeight() - juce::jmin(listArea.getHeight(), 10));
    }

    listbox->setBounds(listArea.reduced(3));
}

void PresetBrowserColumn::buttonClicked(juce::Button* b)
{
    auto* pb = dynamic_cast<PresetBrowser*>(getBrowserComponent());

    if (pb == nullptr)
        return;

    if (b == addButton.get())
    {
        // Action 2 adds; below, 1 renames and 3 deletes. A new entry has no row yet, hence -1.
        pb->openModalAction(2, index == 2 ? "New Preset" : "New Directory", {}, index, -1);
        return;
    }

    const auto row = listbox->getSelectedRow(0);

    if (row < 0)
        return;

    const auto entry = listModel->getFileForIndex(row);

    if (b == renameButton.get())
        pb->openModalAction(1, UserPresetIO::getNameOfEntry(entry), entry, index, row);
    else if (b == deleteButton.get())
        pb->openModalAction(3, {}, entry, index, row);
}

void PresetBrowserColumn::labelTextChanged(juce::Label* l)
{
    // The argument true asks for the text of an open editor, so typing counts before it is
    // committed.
    listModel->searchText = l->getText(true);
    listbox->deselectAllRows();
    refreshList();
    repaint();
}

void PresetBrowserColumn::tagSelectionChanged(const juce::StringArray& tags)
{
    listModel->setSelectedTags(tags);
    listbox->deselectAllRows();
    refreshList();
    repaint();
}

void PresetBrowserColumn::timerCallback()
{
    // A column that is not on screen skips the disk read.
    if (isShowing())
    {
        refreshList();
        repaint();
    }
}

void PresetBrowserColumn::mouseDown(const juce::MouseEvent& e)
{
    // Events from the list box arrive in the coordinates of the component that was pressed, so the
    // position is converted to this column's.
    if (isHoldActive())
        beginHold(e.getEventRelativeTo(this).getPosition());
}

void PresetBrowserColumn::mouseUp(const juce::MouseEvent&)
{
    cancelHold();
}

void PresetBrowserColumn::mouseMove(const juce::MouseEvent&)
{
    // The hover state is looked up while painting, so a move has to cause a repaint.
    repaint();
    listbox->repaint();
}

void PresetBrowserColumn::onTouchAndHold(juce::Point<int>)
{
    // A hold is ignored during a scroll and while the button bar is switched on. Without the bar
    // it toggles edit mode, in which the right end of a row asks for deletion.
    if (listbox->getViewport()->isCurrentlyScrollingOnDrag() || showEditButtons)
        return;

    listModel->editMode = !listModel->editMode;
    listbox->repaint();
}
} // namespace mivo
