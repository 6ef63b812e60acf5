/*
 * Builds the preset browser: columns for banks, categories and presets, an optional expansion
 * column, and search, tags, favourites, notes and dialogs around them. A click in a column arrives
 * in selectionChanged, which stores the chosen folder, fills the columns to its right, and for a
 * preset file loads it. The root folder, its favourites database and the list of all presets
 * belong together and are exchanged together when the expansion changes. Renaming, deleting and
 * saving change the files first and then rebuild the lists from disk. The layout in resized
 * depends on the filter state, so that has to be updated before it runs.
 */
#include "ui/preset_browser/PresetBrowser.h"

#include "controller/MainController.h"
#include "controller/files/FileHandlerBase.h"
#include "controller/files/FrontendHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "presets/UserPresetIO.h"
#include "scripting/api/ScriptValueConverters.h"
#include "toolkit/lookandfeel/DeviceTypes.h"
#include "toolkit/text/CheckedText.h"
#include "ui/preset_browser/ExpansionColumnModel.h"
#include "ui/preset_browser/PresetBrowserModalWindow.h"
#include "ui/dialogs/PresetCollections.h"
#include "ui/widgets/PopupLookAndFeel.h"

namespace mivo
{
namespace
{
constexpr const char* databaseFileName = "db.json";

// A plus sign made of two 3 by 20 bars, turned by 45 degrees into a cross. Both bars are centred
// on the origin, so the rotation does not shift the shape.
juce::Path createCloseIcon()
{
    juce::Path p;
    p.addRectangle(-1.5f, -10.0f, 3.0f, 20.0f);
    p.addRectangle(-10.0f, -1.5f, 20.0f, 3.0f);
    p.applyTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::pi * 0.25f));
    return p;
}

bool isDesktop()
{
    return getCurrentDeviceType() == (int) DeviceType::Desktop;
}

/** Bounds from an option array when it converts cleanly. */
bool readBounds(const juce::Array<juce::var>& bounds, juce::Rectangle<int>& result)
{
    // On an empty or unreadable array the result keeps its old value and false is returned, which
    // lets resized fall back to its own slot.
    if (bounds.isEmpty())
        return false;

    auto r = juce::Result::ok();
    const auto rect = ScriptValueHelpers::varToIntRectangle(juce::var(bounds), &r);

    if (r.failed())
        return false;

    result = rect;
    return true;
}

juce::Rectangle<int> columnBounds(int x, int y, int w, int h)
{
    // Leaves a gap of 2 pixels on each side: a slot at x = 3 with width 200 becomes x = 5 with
    // width 196. Slots narrower than 4 pixels get width 0.
    return { x + 2, y + 2, juce::jmax(0, w - 4), juce::jmax(0, h - 4) };
}
} // namespace

PresetBrowser::PresetBrowser(MainController* mc, int width, int height) : ControlledObject(mc)
{
    setName("Preset Browser");
    // May be null when no expansion handler exists, so its uses are guarded by a null test.
    expansionHandler = mc->getExpansionHandlerIfCreated();
    auto& handler = mc->getUserPresetHandler();

    rootFile = FrontendHandler::getUserPresetDirectory();
    handler.getTagCache().setRootDirectory(rootFile);
    presetDatabase = loadPresetDatabase(rootFile);
    handler.addListener(this);
    handler.addSaveFlow(this);

    bankColumn = std::make_unique<PresetBrowserColumn>(mc, this, 0, rootFile, this);
    categoryColumn = std::make_unique<PresetBrowserColumn>(mc, this, 1, rootFile, this);
    presetColumn = std::make_unique<PresetBrowserColumn>(mc, this, 2, rootFile, this);
    searchBar = std::make_unique<PresetBrowserSearchBar>(this);

    for (auto* c : { (juce::Component*) bankColumn.get(), (juce::Component*) categoryColumn.get(),
                     (juce::Component*) presetColumn.get(), (juce::Component*) searchBar.get() })
        addAndMakeVisible(c);

    closeButton = std::make_unique<juce::ShapeButton>("Close", juce::Colours::white.withAlpha((juce::uint8) 0x80),
                                                      juce::Colours::white.withAlpha((juce::uint8) 0xcc), juce::Colours::white);
    addChildComponent(*closeButton);

    noteLabel = std::make_unique<BetterLabel>(this);
    addAndMakeVisible(*noteLabel);
    // Opens on a single or a double click; the last argument keeps the typed note when the focus
    // is lost.
    noteLabel->setEditable(true, true, false);
    noteLabel->setWhiteTextColours();
    noteLabel->setJustificationType(juce::Justification::centred);
    noteLabel->addListener(this);

    tagList = std::make_unique<TagList>(mc, this);
    addAndMakeVisible(*tagList);

    favoriteButton = std::make_unique<juce::ShapeButton>("Show Favorites", juce::Colours::white, juce::Colours::white,
                                                         juce::Colours::white);
    addAndMakeVisible(*favoriteButton);

    modalInputWindow = std::make_unique<ModalWindow>(this);
    addChildComponent(*modalInputWindow);

    favoriteButton->addListener(this);
    closeButton->addListener(this);
    closeButton->setShape(createCloseIcon(), true, true, true);

    // The search text has two listeners: the browser switches its layout and the preset column
    // receives the text for its own list. The destructor removes both.
    searchBar->getLabel().addListener(this);
    searchBar->getLabel().addListener(presetColumn.get());
    tagList->addTagListener(presetColumn.get());
    tagList->addTagListener(this);
    // A change of root replaces this model, and selectionChanged sets the flag again on the new
    // one.
    presetColumn->getModel().recursive = true;
    presetColumn->refreshList();

    saveButton = std::make_unique<juce::TextButton>("Save Preset");
    manageButton = std::make_unique<juce::TextButton>(isDesktop() ? "More" : "Sync");

    for (auto* b : { saveButton.get(), manageButton.get() })
    {
        addAndMakeVisible(b);
        b->addListener(this);
    }

    // This has to come after the two buttons are created. It triggers resized, which tests only
    // for the preset column and the modal window and then places the buttons without a null test.
    setSize(width, height);

    // Remembered before an expansion can replace rootFile below. Comparing the two later tells
    // whether the browser shows an expansion's folder.
    defaultRoot = rootFile;

    // With an expansion already current, the browser opens in that expansion's preset folder, and
    // the columns made above are moved over to its database and root.
    if (expansionHandler != nullptr)
        if (auto* e = expansionHandler->getCurrentExpansion())
        {
            rootFile = e->getSubDirectory(FileHandlerBase::UserPresets);
            currentExpansion = e;
            presetDatabase = loadPresetDatabase(rootFile);
            presetColumn->getModel().database = presetDatabase;
            bankColumn->getModel().database = presetDatabase;
            categoryColumn->getModel().database = presetDatabase;
            for (auto* c : { bankColumn.get(), categoryColumn.get(), presetColumn.get() })
                c->getModel().setTotalRoot(rootFile);
        }

    bankColumn->setNewRootDirectory(rootFile);
    // The order counts: rebuildAllPresets finds the index of the loaded preset, and
    // showLoadedPreset does nothing while that index is -1.
    rebuildAllPresets();
    showLoadedPreset();

    updateFavoriteButton();
    setOpaque(false);
    setLookAndFeel(&laf);

    if (expansionHandler != nullptr && expansionHandler->isEnabled())
        expansionHandler->addListener(this);
}

PresetBrowser::~PresetBrowser()
{
    // The handler outlives a closed browser, so both registrations have to go before anything is
    // torn down.
    getMainController()->getUserPresetHandler().removeListener(this);
    getMainController()->getUserPresetHandler().removeSaveFlow(this);

    // A root folder that has vanished in the meantime is not created again just for the database.
    if (rootFile.isDirectory())
        savePresetDatabase(rootFile, presetDatabase);

    // The listeners are removed while the search bar, the tag list and the preset column still
    // exist, since each call needs both sides alive.
    searchBar->getLabel().removeListener(this);
    searchBar->getLabel().removeListener(presetColumn.get());
    tagList->removeTagListener(presetColumn.get());
    tagList->removeTagListener(this);
    tagList = nullptr;
    closeButton->removeListener(this);
    modalInputWindow = nullptr;
    searchBar = nullptr;
    expansionColumn = nullptr;
    bankColumn = nullptr;
    categoryColumn = nullptr;
    presetColumn = nullptr;
    // The laf member is destroyed after this body, and a component must not still refer to a
    // look-and-feel at that point.
    setLookAndFeel(nullptr);

    if (expansionHandler != nullptr)
        expansionHandler->removeListener(this);
}

// Database --------------------------------------------------------------------------------

juce::var PresetBrowser::loadPresetDatabase(const juce::File& folder)
{
    CheckedText::Limits limits;
    // The limit is derived from the one for preset files, one byte lower.
    limits.maxBytes = (size_t) UserPresetIO::maxPresetFileSize - 1;
    return CheckedText::parseJsonObjectFile(folder.getChildFile(databaseFileName), limits);
}

bool PresetBrowser::savePresetDatabase(const juce::File& folder, const juce::var& database)
{
    if (!folder.isDirectory())
        return false;

    const auto target = folder.getChildFile(databaseFileName);
    // The text goes to a temporary file beside the target and replaces it only once it is
    // completely written. A failed write therefore leaves the previous database as it was.
    juce::TemporaryFile temp(target);
    // Line ends are made the same on all platforms; numbers keep up to 15 decimal places.
    const auto text = juce::JSON::toString(database, false, 15).replace("\r\n", "\n");

    if (!temp.getFile().replaceWithText(text, false, false, "\n"))
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

void PresetBrowser::favoritesChanged()
{
    // Saved at once, so a favourite does not depend on the browser being closed in an orderly way.
    if (rootFile.isDirectory())
        savePresetDatabase(rootFile, presetDatabase);
}

// Lists -----------------------------------------------------------------------------------

void PresetBrowser::rebuildAllPresets()
{
    allPresets.clearQuick();

    if (rootFile.isDirectory())
        allPresets = rootFile.findChildFiles(juce::File::findFiles, true, "*.preset");

    // Names starting with a dot are dropped by their own test, since not every file system marks
    // them as hidden.
    allPresets.removeIf([](const juce::File& f)
                        {
                            return (!f.isDirectory() && f.isHidden()) || f.getFileName().startsWithChar('.')
                                   || f.getFileExtension() != UserPresetIO::fileExtension;
                        });

    // The index is found by path, ignoring case. It stays -1 when nothing is loaded or the loaded
    // preset lies outside the current root.
    const auto current = getMainController()->getUserPresetHandler().getCurrentPresetFile().getFullPathName();
    currentlySelectedIndex = -1;

    for (int i = 0; i < allPresets.size(); ++i)
        if (allPresets.getReference(i).getFullPathName().equalsIgnoreCase(current))
        {
            currentlySelectedIndex = i;
            break;
        }

    // A single column has no bank or category click that would fill it, so it is filled here. With
    // more columns the chosen folder decides what the preset column shows.
    if (numColumns == 1)
    {
        presetColumn->setNewRootDirectory(rootFile);
        presetColumn->refreshList();
        bankColumn->refreshList();
        presetColumn->setSelectedFile(getCurrentPresetOrEmpty(), juce::dontSendNotification);
        presetColumn->updateButtonVisibility(filterActive);
    }
}

juce::File PresetBrowser::getCurrentPresetOrEmpty() const
{
    // An index of -1, or one beyond a list that has become shorter, gives an empty file, so
    // callers need no range check.
    return juce::isPositiveAndBelow(currentlySelectedIndex, allPresets.size()) ? allPresets[currentlySelectedIndex]
                                                                              : juce::File();
}

juce::File PresetBrowser::getFolderOfPresetColumn() const
{
    // The preset column shows the deepest folder chosen: the category with three columns, the bank
    // with two, the root with one. With two or three columns the result is an empty file until a
    // folder has been chosen.
    if (numColumns == 3)
        return currentCategoryFile;

    if (numColumns == 2)
        return currentBankFile;

    return rootFile;
}

void PresetBrowser::showLoadedPreset()
{
    if (currentlySelectedIndex == -1)
        return;

    const auto preset = getCurrentPresetOrEmpty();
    const auto category = preset.getParentDirectory();
    // With three columns, Root/Bass/Deep/A.preset gives the category Deep and the bank Bass. With
    // two columns the file is Root/Bass/A.preset, so its parent is already the bank.
    const auto bank = numColumns == 2 ? category : category.getParentDirectory();

    // The columns are set from left to right without notification: a notification would run
    // selectionChanged, which clears the columns further right.
    bankColumn->setSelectedFile(bank, juce::dontSendNotification);
    categoryColumn->setNewRootDirectory(bank);
    categoryColumn->setSelectedFile(category, juce::dontSendNotification);
    presetColumn->setNewRootDirectory(numColumns == 1 ? rootFile : (numColumns == 2 ? bank : category));
    presetColumn->setSelectedFile(preset, juce::dontSendNotification);

    // Only folders that have a column in the present layout are remembered, because
    // getFolderOfPresetColumn and the save dialogs rely on them.
    if (numColumns >= 2)
        currentBankFile = bank;

    if (numColumns == 3)
        currentCategoryFile = category;

    saveButton->setEnabled(true);

    if (expansionColumn != nullptr && currentExpansion != nullptr)
        expansionColumn->setSelectedFile(currentExpansion->getRootFolder(), juce::dontSendNotification);
}

bool PresetBrowser::startSaveFlow()
{
    // Refuses when the interface has hidden the save button. A missing root folder is created
    // here, so the very first preset can be saved.
    if (!saveButton->isVisible() || (!rootFile.isDirectory() && !rootFile.createDirectory()))
        return false;

    // Dialogs that are still waiting are kept; a second call only brings them to the front again.
    if (modalInputWindow->getNumActions() == 0)
    {
        const auto current = getMainController()->getUserPresetHandler().getCurrentPresetFile();

        // Unless the user chose other folders, the new preset goes next to the current one.
        if (!getFolderOfPresetColumn().isDirectory() && current.isAChildOf(rootFile))
        {
            rebuildAllPresets();
            showLoadedPreset();
        }

        const auto name = current.existsAsFile() ? current.getFileNameWithoutExtension() : juce::String("New Preset");
        const int mode = ModalWindow::Add;
        modalInputWindow->addActionToStack(mode, name, 2, -1, true);

        // The steps show last first: the bank is asked for before the category.
        if (!getFolderOfPresetColumn().isDirectory())
        {
            if (numColumns == 3)
                modalInputWindow->addActionToStack(mode, "New Category", 1, -1, true);

            // With three columns and a chosen bank only the category is asked for, then the preset
            // name. With no bank chosen all three are asked for. Two columns have no category, so
            // an unset folder there means the bank is missing.
            if (numColumns >= 2 && (numColumns == 2 || !currentBankFile.isDirectory()))
                modalInputWindow->addActionToStack(mode, "New Bank", 0, -1, true);
        }
    }

    // The page that holds the browser may be shown a while later (an interface script sets it
    // visible in the same click); on a busy machine that takes seconds, not a few messages.
    focusModalWhenShowing(400);
    return true;
}

void PresetBrowser::focusModalWhenShowing(int triesLeft)
{
    if (isShowing())
    {
        toFront(false);
        modalInputWindow->refreshModalWindow();
        return;
    }

    // With 400 tries at 25 ms the browser waits about ten seconds and then gives up; the dialogs
    // stay on the stack.
    if (triesLeft <= 0)
        return;

    // The browser can be deleted while the delayed call is pending.
    juce::Component::SafePointer<PresetBrowser> safe(this);
    juce::Timer::callAfterDelay(25, [safe, triesLeft] {
        if (safe != nullptr)
            safe->focusModalWhenShowing(triesLeft - 1);
    });
}

bool PresetBrowser::chooseAddedFolder(int columnIndex, const juce::String& name)
{
    auto& column = columnIndex == 0 ? *bankColumn : *categoryColumn;
    // A bank is created under the root, a category under the chosen bank.
    const auto parent = columnIndex == 0 ? rootFile : currentBankFile;
    const auto folder = UserPresetIO::getSubFolderForName(parent, name.trim());

    // An empty file stands for a name that gives no usable folder. The folder must also exist
    // already, as this method only selects it.
    if (folder == juce::File() || !folder.isDirectory())
        return false;

    column.setNewRootDirectory(parent);
    // The notification has to be synchronous: selectionChanged stores the folder during this call,
    // and the next line checks whether it arrived.
    column.setSelectedFile(folder, juce::sendNotificationSync);
    return columnIndex == 0 ? currentBankFile == folder : currentCategoryFile == folder;
}

void PresetBrowser::presetChanged(const juce::File& newPreset)
{
    // No preset is loaded any more: the mark in the list is cleared and the folders stay as
    // chosen.
    if (newPreset == juce::File())
    {
        presetColumn->setSelectedFile(newPreset, juce::dontSendNotification);
        return;
    }

    // The lists go to the loaded preset also when it is the one they last showed (an arrow that
    // steps onto the only preset of its category): they may show another folder meanwhile.
    if (numColumns == 3)
    {
        // Bank before category before preset, because the bank's notification clears the category
        // and empties the preset column.
        const auto category = newPreset.getParentDirectory();
        bankColumn->setSelectedFile(category.getParentDirectory(), juce::sendNotificationSync);
        categoryColumn->setSelectedFile(category, juce::sendNotificationSync);
    }
    else if (numColumns == 2)
    {
        bankColumn->setSelectedFile(newPreset.getParentDirectory(), juce::sendNotificationSync);
    }

    presetColumn->setSelectedFile(newPreset, juce::dontSendNotification);
    // The index is looked up again and stays -1 if the preset is not in the list built last.
    currentlySelectedIndex = -1;

    for (int i = 0; i < allPresets.size(); ++i)
        if (allPresets.getReference(i).getFullPathName().equalsIgnoreCase(newPreset.getFullPathName()))
            currentlySelectedIndex = i;

    saveButton->setEnabled(true);
    // This comes after the column notifications, since selectionChanged empties the note field for
    // a bank or category.
    noteLabel->setText(UserPresetIO::getNotes(newPreset), juce::dontSendNotification);
}

// Column listener ---------------------------------------------------------------------------

void PresetBrowser::switchRoot(const juce::File& newRoot)
{
    // The favourites of the old root are written before the new root's database replaces them.
    if (rootFile.isDirectory())
        savePresetDatabase(rootFile, presetDatabase);

    rootFile = newRoot;
}

void PresetBrowser::selectionChanged(int columnIndex, int, const juce::File& file, bool)
{
    auto& handler = getMainController()->getUserPresetHandler();

    // Column -1 stands for the expansions. A file switches to that expansion's presets, an empty
    // one returns to the default root. Bank and category belong to the old root and are forgotten
    // first.
    if (columnIndex == -1)
    {
        currentBankFile = juce::File();
        currentCategoryFile = juce::File();
        // Only a passing value when the root changes: rebuildAllPresets at the end of this branch
        // searches for the loaded preset again.
        currentlySelectedIndex = 0;

        if (file != juce::File())
        {
            // The root already lies inside this expansion, so database and models need no
            // reloading.
            if (rootFile.isAChildOf(file))
                return;

            switchRoot(file.getChildFile("UserPresets"));
            currentExpansion = expansionHandler != nullptr ? expansionHandler->getExpansionFromRootFile(file) : nullptr;
        }
        else
        {
            switchRoot(defaultRoot);
            currentExpansion = nullptr;
        }

        if (expansionColumn != nullptr)
            expansionColumn->repaint();

        // From here on rootFile is the new root. Loading the database any earlier would make
        // switchRoot write the new favourites into the old folder.
        handler.getTagCache().setRootDirectory(rootFile);
        presetDatabase = loadPresetDatabase(rootFile);

        bankColumn->setModel(new PresetBrowserColumn::ColumnListModel(this, 0, this), rootFile);
        bankColumn->getModel().database = presetDatabase;
        bankColumn->setNewRootDirectory(rootFile);
        categoryColumn->setModel(new PresetBrowserColumn::ColumnListModel(this, 1, this), rootFile);
        categoryColumn->getModel().database = presetDatabase;
        // The category is empty at this point, so this column has nothing to show until a bank is
        // chosen.
        categoryColumn->setNewRootDirectory(currentCategoryFile);

        // Read before setModel replaces the model and put back afterwards, so a search, the
        // selected tags and the favourites filter stay in effect across a change of expansion.
        const auto searchText = presetColumn->getModel().searchText;
        const auto tags = presetColumn->getModel().selectedTags;
        const bool favoritesOnly = presetColumn->getModel().favoritesOnly;
        presetColumn->setModel(new PresetBrowserColumn::ColumnListModel(this, 2, this), rootFile);
        auto& presetModel = presetColumn->getModel();
        presetModel.listsFolders = false;
        presetModel.recursive = true;
        presetModel.searchText = searchText;
        presetModel.selectedTags = tags;
        presetModel.favoritesOnly = favoritesOnly;
        presetModel.database = presetDatabase;
        // One column can show the new root at once; otherwise the list waits for a bank or
        // category.
        presetColumn->setNewRootDirectory(numColumns == 1 ? rootFile : juce::File());
        rebuildAllPresets();
        return;
    }

    if (columnIndex == 0)
    {
        currentBankFile = file;

        if (numColumns == 3)
        {
            // A new bank makes the old category invalid, so the category list is filled from the
            // bank and the preset list is emptied.
            categoryColumn->setNewRootDirectory(currentBankFile);
            currentCategoryFile = juce::File();
            presetColumn->setNewRootDirectory(juce::File());
            categoryColumn->refreshList();
            presetColumn->refreshList();
        }
        else
        {
            // Without a category column the presets follow directly: those of the bank with two
            // columns, those of the root with one. The loaded preset is then marked again if it is
            // known.
            presetColumn->setNewRootDirectory(numColumns == 2 ? currentBankFile : rootFile);
            presetColumn->refreshList();
            presetColumn->setSelectedFile(getCurrentPresetOrEmpty(), juce::dontSendNotification);
            bankColumn->refreshList();
            presetColumn->updateButtonVisibility(filterActive);
        }

        bankColumn->updateButtonVisibility(filterActive);
        // The note belongs to a preset, and a click on a folder does not select one.
        noteLabel->setText({}, juce::dontSendNotification);
        return;
    }

    if (columnIndex == 1)
    {
        // Stored before the preset column is filled, since saving, importing and renaming take the
        // target folder from this member.
        currentCategoryFile = file;
        presetColumn->setNewRootDirectory(currentCategoryFile);
        presetColumn->refreshList();
        presetColumn->setSelectedFile(getCurrentPresetOrEmpty(), juce::dontSendNotification);
        bankColumn->refreshList();
        categoryColumn->updateButtonVisibility(filterActive);
        presetColumn->updateButtonVisibility(filterActive);
        noteLabel->setText({}, juce::dontSendNotification);
        return;
    }

    // Only a browser that offers the expansions chooses one: without the column the interface
    // chooses them, and a preset of the product's own must not clear its choice.
    if (expansionHandler != nullptr && expansionColumn != nullptr)
        expansionHandler->setCurrentExpansion(currentExpansion.get(), juce::sendNotificationSync);

    // The expansion was made current above, so the preset loads with its own expansion in place. A
    // folder or an empty file loads nothing.
    if (file != juce::File() && !file.isDirectory())
    {
        UserPresetIO::loadUserPreset(handler, file);
        currentlySelectedIndex = allPresets.indexOf(file);
        noteLabel->setText(UserPresetIO::getNotes(file), juce::dontSendNotification);
        saveButton->setEnabled(true);
    }

    bankColumn->refreshList();
    categoryColumn->refreshList();
    presetColumn->updateButtonVisibility(filterActive);
}

void PresetBrowser::renameEntry(int columnIndex, int, const juce::String& newName)
{
    const auto name = newName.trim();

    if (columnIndex == 0 && numColumns >= 2)
    {
        // A typed name never reaches outside the bank's folder.
        const auto target = UserPresetIO::getSubFolderForName(currentBankFile.getParentDirectory(), name);

        // The move comes last in the condition, after the checks for a usable name, a free target
        // and an existing source. An existing folder is thus not overwritten, and when a check or
        // the move fails the browser keeps its old bank.
        if (name.isNotEmpty() && target != juce::File() && !target.exists() && currentBankFile.isDirectory()
            && currentBankFile.moveFileTo(target))
        {
            // All paths below the old folder are invalid after the move. The category and the
            // preset column are therefore cleared, while the renamed bank stays selected.
            currentBankFile = target;
            bankColumn->setNewRootDirectory(rootFile);
            bankColumn->setSelectedFile(target, juce::dontSendNotification);
            categoryColumn->setNewRootDirectory(target);
            presetColumn->setNewRootDirectory(juce::File());
            currentCategoryFile = juce::File();
        }

        // allPresets holds full paths, so it is read again from disk.
        rebuildAllPresets();
        return;
    }

    if (columnIndex == 1 && numColumns == 3)
    {
        const auto target = UserPresetIO::getSubFolderForName(currentBankFile, name);

        if (name.isNotEmpty() && target != juce::File() && !target.exists() && currentCategoryFile.isDirectory()
            && currentCategoryFile.moveFileTo(target))
        {
            currentCategoryFile = target;
            categoryColumn->setNewRootDirectory(currentBankFile);
            categoryColumn->setSelectedFile(target, juce::dontSendNotification);
            // The presets moved along with their category, so their column is filled from the new
            // folder.
            presetColumn->setNewRootDirectory(target);
        }

        rebuildAllPresets();
        return;
    }

    auto& handler = getMainController()->getUserPresetHandler();
    // What gets renamed here is the loaded preset, whichever row was passed. It keeps its folder
    // and only the name changes.
    const auto current = handler.getCurrentPresetFile();

    if (!current.existsAsFile() || name.isEmpty())
        return;

    const auto target = UserPresetIO::getPresetFileForName(current.getParentDirectory(), name);

    // The name gives no usable file in this folder.
    if (target == juce::File())
        return;

    if (!target.existsAsFile())
    {
        if (current.moveFileTo(target))
        {
            // The handler has to know the new path before rebuildAllPresets runs, as that looks
            // for the handler's current file. Otherwise the index would be -1 and showLoadedPreset
            // would leave the columns unselected.
            handler.setCurrentPresetFile(target);
            handler.getTagCache().markDirty();
        }

        presetColumn->setNewRootDirectory(getFolderOfPresetColumn());
        rebuildAllPresets();
        showLoadedPreset();
    }
    else if (target != current)
    {
        modalInputWindow->confirmReplacement(current, target);
    }
}

void PresetBrowser::deleteEntry(int columnIndex, const juce::File& file)
{
    if (columnIndex == 0 && numColumns >= 2)
    {
        // isAChildOf is false for the root itself and for anything outside it, so a recursive
        // deletion stays below the root.
        if (file.isAChildOf(rootFile))
            file.deleteRecursively();

        bankColumn->setNewRootDirectory(rootFile);
        // The columns to the right showed the content of the deleted bank and are emptied; the
        // same goes for the remembered folders.
        categoryColumn->setNewRootDirectory(juce::File());
        presetColumn->setNewRootDirectory(juce::File());
        currentBankFile = currentCategoryFile = juce::File();
    }
    else if (columnIndex == 1 && numColumns == 3)
    {
        if (file.isAChildOf(rootFile))
            file.deleteRecursively();

        categoryColumn->setNewRootDirectory(currentBankFile);
        // The bank stays chosen; only its category is gone.
        presetColumn->setNewRootDirectory(juce::File());
        currentCategoryFile = juce::File();
    }
    else
    {
        if (file.existsAsFile())
            file.deleteFile();

        presetColumn->setNewRootDirectory(getFolderOfPresetColumn());
    }

    // The loaded preset went with it: nothing is loaded from a file any more, and the bar and the
    // browser say so instead of showing a name that no file has.
    auto& handler = getMainController()->getUserPresetHandler();
    const auto current = handler.getCurrentPresetFile();

    // This covers the preset itself and one inside a deleted folder. The last test keeps it loaded
    // when the deletion failed and the file is still there.
    if (current != juce::File() && (current == file || current.isAChildOf(file)) && !current.exists())
    {
        handler.setCurrentPresetFile({});
        tagList->setCurrentPresetFile({});
        noteLabel->setText({}, juce::dontSendNotification);
    }

    // Comes after the files have changed, and the list is then rebuilt without the deleted
    // entries.
    handler.getTagCache().markDirty();
    rebuildAllPresets();
}

void PresetBrowser::openModalAction(int mode, const juce::String& text, const juce::File& file, int columnIndex,
                                    int rowIndex)
{
    // A deletion needs the file itself for its question, while the other actions work with a text
    // and a row.
    if (mode == ModalWindow::Delete)
        modalInputWindow->confirmDelete(columnIndex, file);
    else
        modalInputWindow->addActionToStack(mode, text, columnIndex, rowIndex);
}

void PresetBrowser::confirmReplacementForwarder(const juce::File& source, const juce::File& target)
{
    modalInputWindow->confirmReplacement(source, target);
}

// Buttons, labels, tags -------------------------------------------------------------------------

void PresetBrowser::buttonClicked(juce::Button* b)
{
    if (b == saveButton.get())
    {
        auto& handler = getMainController()->getUserPresetHandler();
        const auto current = handler.getCurrentPresetFile();

        // Replacing needs a loaded preset that still exists as a file; otherwise this button does
        // nothing here.
        if (current.getFullPathName().isNotEmpty() && current.existsAsFile())
        {
            // A left-over file of an earlier crash is replaced without asking.
            const auto temp = current.getSiblingFile(temporaryFileName);
            temp.deleteFile();

            // The present state is written beside the loaded preset first, and the dialog gets
            // that file as the source. The loaded preset is not touched here, and a failed write
            // opens no dialog.
            if (UserPresetIO::writeUserPreset(handler, temp, false).wasOk())
                modalInputWindow->confirmReplacement(temp, current);
        }
    }
    else if (b == manageButton.get())
    {
        // The menu draws as the browser does (as a combo box's menu draws as its box): a
        // look-and-feel the interface gives the browser draws this menu like its other ones.
        juce::Component::SafePointer<PresetBrowser> safe(this);
        auto menu = createMoreMenu();
        menu.setLookAndFeel(&manageButton->getLookAndFeel());
        // The result arrives after this method has returned, when the browser may be gone. Closing
        // the menu without a choice gives 0, which performMoreMenuItem ignores.
        PopupLookAndFeel::showAtComponent(menu, manageButton.get(), true, [safe](int result) {
            if (safe != nullptr)
                safe->performMoreMenuItem(result);
        });
    }
    else if (b == closeButton.get())
    {
        destroy();
    }
    else if (b == favoriteButton.get())
    {
        // Toggled by hand before updateFavoriteButton, which reads the new state for the icon, the
        // filter and the layout.
        favoriteButton->setToggleState(!favoriteButton->getToggleState(), juce::dontSendNotification);
        updateFavoriteButton();
    }
}

juce::PopupMenu PresetBrowser::createMoreMenu() const
{
    // The wording shows how far an import or export reaches: with a category named Deep it says
    // presets in Deep, otherwise all presets.
    const auto subject = currentCategoryFile.isDirectory()
                             ? "presets in " + UserPresetIO::getNameOfEntry(currentCategoryFile)
                             : juce::String("all presets");
    juce::PopupMenu m;

    if (isDesktop())
    {
        // The item numbers are the cases of performMoreMenuItem and have to be changed in both
        // places.
        m.addItem(1, "Show Preset Folder");
        m.addSeparator();
        m.addItem(2, "Import " + subject + " from Clipboard");
        m.addItem(4, "Export " + subject + " to Clipboard");
        m.addSeparator();
        m.addItem(3, "Import " + subject + " from Collection");
        m.addItem(5, "Export " + subject + " as Collection");
    }
    else if (currentCategoryFile.isDirectory())
    {
        m.addItem(2, "Import " + subject + " from Clipboard");
        m.addItem(4, "Export " + subject + " to Clipboard");
    }
    else
    {
        // A disabled line that only explains; its number has no case in performMoreMenuItem.
        m.addItem(8, "You have to select a category for import / export", false);
    }

    return m;
}

void PresetBrowser::performMoreMenuItem(int result)
{
    auto* mc = getMainController();

    switch (result)
    {
        case 1: rootFile.revealToUser(); break;
        // Without a chosen category the second argument is an empty file, matching the menu text
        // that speaks of all presets.
        case 2: PresetCollections::importFromClipboard(rootFile, currentCategoryFile, mc); break;
        case 3: PresetCollections::importFromFile(rootFile, currentCategoryFile, mc); break;
        case 4: PresetCollections::exportToClipboard(rootFile, currentCategoryFile, mc); break;
        case 5: PresetCollections::exportToFile(rootFile, currentCategoryFile, mc); break;
        default: break;
    }
}

void PresetBrowser::updateFilterState(bool hasSearchText)
{
    // One source is enough: a selected tag, a search text or the favourites button. Clearing the
    // search therefore leaves the result list open while a tag is still selected.
    filterActive = !currentTagSelection.isEmpty() || hasSearchText || favoriteButton->getToggleState();
}

void PresetBrowser::updateFavoriteButton()
{
    if (favoriteButton == nullptr || presetColumn == nullptr)
        return;

    // Must come before resized at the end, which chooses between the columns and the single result
    // list by this state.
    updateFilterState(currentWildcard != "*");
    const bool on = favoriteButton->getToggleState();
    favoriteButton->setShape(getPresetBrowserLookAndFeel().createPresetBrowserIcons(on ? "favorite_on" : "favorite_off"),
                             false, true, true);
    presetColumn->getModel().favoritesOnly = on;
    presetColumn->refreshList();
    resized();
}

void PresetBrowser::labelTextChanged(juce::Label* l)
{
    if (l == noteLabel.get())
    {
        const auto f = getCurrentPresetOrEmpty();

        // The note is stored in the selected preset's file; without such a file there is nowhere
        // to write it.
        if (f.existsAsFile())
            UserPresetIO::setNotes(f, l->getText());

        return;
    }

    if (l == &searchBar->getLabel())
    {
        // While typing, the text is the editor's.
        const auto text = l->getText(true);
        updateFilterState(text.isNotEmpty());
        currentWildcard = filterActive ? "*" + text + "*" : juce::String("*");
        resized();
    }
}

void PresetBrowser::tagSelectionChanged(const juce::StringArray& newSelection)
{
    // Stored first, because updateFilterState looks at this member. The layout then follows the
    // new state.
    currentTagSelection = newSelection;
    updateFilterState(currentWildcard != "*");
    resized();
}

void PresetBrowser::expansionListChanged(Expansion*)
{
    // Only the optional column shows the expansions, so without it there is nothing to refresh.
    if (expansionColumn != nullptr)
        expansionColumn->update();
}

void PresetBrowser::currentExpansionChanged(Expansion* e)
{
    // An expansion chosen elsewhere is followed only if the browser has a column for it. In the
    // other cases the browser goes back to the default root, unless it is there already.
    if (expansionColumn != nullptr && e != nullptr)
        selectionChanged(-1, -1, e->getRootFolder(), false);
    else if (rootFile != defaultRoot) // already there: the chosen bank and category stay
        selectionChanged(-1, -1, juce::File(), false);
}

// Look and mouse ----------------------------------------------------------------------------------

PresetBrowserLookAndFeelMethods& PresetBrowser::getPresetBrowserLookAndFeel()
{
    // The look-and-feel in effect is the first one set at or above the browser.
    if (auto* m = dynamic_cast<PresetBrowserLookAndFeelMethods*>(&getLookAndFeel()))
        return *m;

    return laf;
}

juce::Point<int> PresetBrowser::getMouseHoverInformation() const
{
    // The first visible column under the mouse answers, going from left to right. The optional
    // expansion column may be null.
    for (auto* c : { expansionColumn.get(), bankColumn.get(), categoryColumn.get(), presetColumn.get() })
    {
        if (c == nullptr || !c->isVisible())
            continue;

        const auto p = c->getMouseXYRelative();

        if (!c->getLocalBounds().contains(p))
            continue;

        auto& list = const_cast<PresetBrowserColumn*>(c)->getListBox();
        // The row lookup expects a position relative to the list, which need not start at the
        // column's top left corner.
        const auto lp = list.getMouseXYRelative();
        return { c->getColumnIndex(), list.getRowContainingPosition(lp.x, lp.y) };
    }

    // No column or row has this number, so a comparison with a real row fails. It differs from -1,
    // which is the expansion column's index.
    return { -9000, -9000 };
}

void PresetBrowser::attachAdditionalMouseProperties(const juce::MouseEvent& e, juce::var& eventObject)
{
    auto* obj = eventObject.getDynamicObject();

    // Properties can only be added to an object; any other value is left as it is.
    if (obj == nullptr)
        return;

    if (auto* list = e.eventComponent != nullptr ? e.eventComponent->findParentComponentOfClass<juce::ListBox>() : nullptr)
    {
        obj->setProperty("target", "listItem");
        int row = -1;

        // The event may come from a row's own component (the favourite star) inside the row.
        for (auto* c = e.eventComponent; c != nullptr && c != list && row < 0; c = c->getParentComponent())
            row = list->getRowNumberOfComponent(c);

        obj->setProperty("rowIndex", row);

        if (auto* column = list->findParentComponentOfClass<PresetBrowserColumn>())
        {
            obj->setProperty("columnIndex", column->getModel().getColumnIndex());
            obj->setProperty("file", column->getModel().getFileForIndex(row).getFullPathName());
        }

        return;
    }

    if (e.eventComponent == favoriteButton.get())
    {
        obj->setProperty("target", "favoriteButton");
        obj->setProperty("buttonState", favoriteButton->getToggleState());
    }
    else if (e.eventComponent == saveButton.get())
    {
        obj->setProperty("target", "saveButton");
    }
}

void PresetBrowser::paint(juce::Graphics& g)
{
    getPresetBrowserLookAndFeel().drawPresetBrowserBackground(g, this);
}

// Options and layout ------------------------------------------------------------------------------

void PresetBrowser::setOptions(const Options& o)
{
    // The column is made anew on each call, so its buttons, offsets and padding have to be set
    // again further down. showLoadedPreset marks the current expansion in it.
    if (o.showExpansions)
    {
        const auto folder = expansionHandler != nullptr ? expansionHandler->getExpansionFolder() : juce::File();
        expansionColumn = std::make_unique<PresetBrowserColumn>(getMainController(), this, -1, folder, this);
        addAndMakeVisible(*expansionColumn);
        expansionColumn->setModel(new PresetBrowserColumn::ExpansionColumnModel(this), folder);
        expansionColumn->update();
        showLoadedPreset();
    }
    else
    {
        expansionColumn = nullptr;

        // Without the column nothing leads to another root, and a change of the current
        // expansion returns to the product's folder: so does a browser opened while one is current.
        if (rootFile != defaultRoot)
        {
            selectionChanged(-1, -1, juce::File(), false);
            showLoadedPreset();
        }
    }

    // Colours and font come before the update calls below, because a child such as BetterLabel
    // copies them from the look-and-feel in its update.
    setHighlightColourAndFont(o.highlightColour, o.backgroundColour, o.font);
    getPresetBrowserLookAndFeel().textColour = o.textColour;
    setNumColumns(o.numColumns);

    // These arrays are only stored here and take effect in resized.
    columnWidthRatios = o.columnWidthRatios;
    searchBarBounds = o.searchBarBounds;
    favoriteButtonBounds = o.favoriteButtonBounds;
    moreButtonBounds = o.moreButtonBounds;
    saveButtonBounds = o.saveButtonBounds;

    setShowButton(0, o.showFolderButton);
    setShowButton(1, o.showSaveButton);

    // The button numbers mean: 0 all edit buttons, 1 add, 2 rename, 3 delete.
    setShowEditButtons(0, o.showEditButtons);
    setShowEditButtons(1, o.showAddButton);
    setShowEditButtons(2, o.showRenameButton);
    setShowEditButtons(3, o.showDeleteButton);
    setButtonsInsideBorder(o.buttonsInsideBorder);
    setEditButtonOffset(o.editButtonOffset);

    setListAreaOffset(o.listAreaOffset);
    setColumnRowPadding(o.columnRowPadding);
    setShowNotesLabel(o.showNotesLabel);
    setShowFavoriteIcons(o.showFavoriteIcons);

    if (expansionColumn != nullptr)
        expansionColumn->update();

    searchBar->update();

    for (auto* c : { bankColumn.get(), categoryColumn.get(), presetColumn.get() })
        c->update();

    noteLabel->update();
    tagList->update();
    modalInputWindow->update();
    // One last layout with all options in place, since some setters, such as setShowFavoriteIcons,
    // only store their value.
    resized();
}

void PresetBrowser::setHighlightColourAndFont(juce::Colour highlight, juce::Colour background, juce::Font font)
{
    auto& m = getPresetBrowserLookAndFeel();
    m.backgroundColour = background;
    m.highlightColour = highlight;
    m.font = font;
    // The three values are the opacity at rest, under the mouse and while pressed: about 70, 50
    // and 60 percent.
    favoriteButton->setColours(highlight.withAlpha((juce::uint8) 0xb2), highlight.withAlpha((juce::uint8) 0x80),
                               highlight.withAlpha((juce::uint8) 0x99));
    // An opaque component promises to cover its whole area, so even a slightly transparent
    // background has to turn this off.
    setOpaque(background.getAlpha() == 0xff);
}

void PresetBrowser::setNumColumns(int newNumColumns)
{
    // Values outside the range are limited: 0 becomes 1 and 7 becomes 3.
    newNumColumns = juce::jlimit(1, 3, newNumColumns);

    if (newNumColumns != numColumns)
    {
        numColumns = newNumColumns;
        resized();

        // The single column lists the whole root and has to be filled now. With two or three
        // columns the next selection fills them.
        if (numColumns == 1)
            rebuildAllPresets();
    }
}

void PresetBrowser::setShowButton(int buttonId, bool newValue)
{
    // Button 0 is the menu button, button 1 the save button; another number changes no button.
    if (buttonId == 0)
        manageButton->setVisible(newValue);
    else if (buttonId == 1)
        saveButton->setVisible(newValue);

    // The height of the top row depends on which of its parts are visible.
    resized();
}

void PresetBrowser::setShowNotesLabel(bool shouldBeShown)
{
    if (noteLabel->isVisible() != shouldBeShown)
    {
        noteLabel->setVisible(shouldBeShown);
        resized();
    }
}

void PresetBrowser::setShowEditButtons(int buttonId, bool show)
{
    for (auto* c : { expansionColumn.get(), bankColumn.get(), categoryColumn.get(), presetColumn.get() })
        if (c != nullptr)
            c->setShowButton(buttonId, show);

    // Number 0 also switches the edit button of the tag list, which is not one of the columns.
    if (buttonId == 0)
        tagList->setShowEditButton(show);
}

void PresetBrowser::setEditButtonOffset(int offset)
{
    for (auto* c : { expansionColumn.get(), bankColumn.get(), categoryColumn.get(), presetColumn.get() })
        if (c != nullptr)
            c->setEditButtonOffset(offset);
}

void PresetBrowser::setButtonsInsideBorder(bool inside)
{
    for (auto* c : { expansionColumn.get(), bankColumn.get(), categoryColumn.get(), presetColumn.get() })
        if (c != nullptr)
            c->setButtonsInsideBorder(inside);
}

void PresetBrowser::setShowFavoriteIcons(bool shouldShow)
{
    // Also decides whether resized shows the favourites button in the top row.
    showFavoritesButton = shouldShow;
}

void PresetBrowser::setColumnRowPadding(const juce::Array<juce::var>& padding)
{
    // The positions are fixed: expansions, banks, categories, presets. Missing values count as 0,
    // so an array of 2 and 4 pads the expansions by 2, the banks by 4 and the rest by 0. The first
    // value is kept for the expansions even without their column.
    auto at = [&padding](int i) { return i < padding.size() ? (double) padding[i] : 0.0; };

    if (expansionColumn != nullptr)
        expansionColumn->setRowPadding(at(0));

    bankColumn->setRowPadding(at(1));
    categoryColumn->setRowPadding(at(2));
    presetColumn->setRowPadding(at(3));
}

void PresetBrowser::setListAreaOffset(const juce::Array<juce::var>& offset)
{
    for (auto* c : { expansionColumn.get(), bankColumn.get(), categoryColumn.get(), presetColumn.get() })
        if (c != nullptr)
            c->setListAreaOffset(offset);
}

void PresetBrowser::resized()
{
    // A size change may arrive before the constructor has made the children.
    if (presetColumn == nullptr || modalInputWindow == nullptr)
        return;

    const auto W = getWidth(), H = getHeight();
    modalInputWindow->setBounds(getLocalBounds());

    juce::Rectangle<int> r;
    // The search bar counts as placed only with exactly four numbers, and then takes no room from
    // the bar below.
    const bool searchBarPlaced = searchBarBounds.size() == 4;

    if (searchBarPlaced)
        searchBar->setBounds(juce::Rectangle<int>((int) searchBarBounds[0], (int) searchBarBounds[1],
                                                  (int) searchBarBounds[2], (int) searchBarBounds[3]));

    int contentY = 0;

    if (closeButton->isVisible())
    {
        closeButton->setBounds(W - 35, 5, 20, 20);
        // With a width of 600 the bar is 594 wide: the save button takes 100 on the right, the
        // menu button 100 on the left, and the search bar gets the remaining 394. The bar ends at
        // y = 65, so the content starts 5 pixels below it.
        juce::Rectangle<int> bar(3, 35, juce::jmax(0, W - 6), 30);
        saveButton->setBounds(bar.removeFromRight(100));
        manageButton->setBounds(bar.removeFromLeft(100));

        if (!searchBarPlaced)
            searchBar->setBounds(bar);

        contentY = 70;
    }
    else
    {
        juce::Rectangle<int> bar(3, 6, juce::jmax(0, W - 6), 30);

        // A button with its own bounds cuts nothing off the bar, which leaves more for the search
        // bar. Without own bounds at a width of 600, the 594 pixels lose 100, 100 and 30 for the
        // buttons and 10 as a gap, leaving 354.
        if (!readBounds(saveButtonBounds, r))
            r = bar.removeFromRight(100);

        saveButton->setBounds(r);

        if (!readBounds(moreButtonBounds, r))
            r = bar.removeFromLeft(100);

        manageButton->setBounds(r);
        favoriteButton->setVisible(showFavoritesButton);

        if (showFavoritesButton)
        {
            if (!readBounds(favoriteButtonBounds, r))
                r = bar.removeFromLeft(30);

            favoriteButton->setBounds(r);
        }

        bar.removeFromLeft(10);

        if (!searchBarPlaced)
            searchBar->setBounds(bar);

        // When nothing is left in the top row, the lists move up to the upper edge.
        const bool hasTopRow = searchBar->getHeight() > 0 || saveButton->isVisible() || manageButton->isVisible()
                               || showFavoritesButton;
        contentY = hasTopRow ? 40 : 0;
    }

    // While a filter is active the bank and category columns give way to one list of results.
    bankColumn->setVisible(!filterActive && numColumns >= 2);
    categoryColumn->setVisible(!filterActive && numColumns == 3);
    presetColumn->setShowingSearchResults(filterActive);
    presetColumn->updateButtonVisibility(filterActive);

    int C = contentY;
    // C is the top of the free area and R its height, less 3 pixels at the bottom. A height of 400
    // with C = 40 gives R = 357; the note band then leaves C = 80 and R = 317, the tag band C =
    // 110 and R = 287.
    int R = H - C - 3;

    if (noteLabel->isVisible())
    {
        // The band cannot be higher than the space left, and jmax keeps the label's height from
        // going below 0 in a very small browser.
        const auto band = juce::jmin(R, 40);
        noteLabel->setBounds(6, C + 5, juce::jmax(0, W - 12), juce::jmax(0, band - 10));
        C += band;
        R -= band;
    }

    if (tagList->getNumTags() > 0)
    {
        const auto band = juce::jmin(R, 30);
        tagList->setBounds(3, C, juce::jmax(0, W - 6), juce::jmax(0, band));
        C += band;
        R -= band;
    }

    int x = 3;
    int rest = juce::jmax(0, W - 6);

    if (filterActive)
    {
        if (expansionColumn != nullptr)
        {
            // The expansion column stays where it is, so its slot is worked out from its present
            // width. The 4 pixels are the gaps that columnBounds took off: a width of 146 came
            // from a slot of 150.
            const auto slot = juce::jmin(rest, expansionColumn->getWidth() + 4);
            x += slot;
            rest -= slot;
        }

        presetColumn->setBounds(columnBounds(x, C, rest, R));
        return;
    }

    // The order here is the order on screen from left to right, and the index also picks the entry
    // in the width ratios.
    juce::Array<PresetBrowserColumn*> visible;

    if (expansionColumn != nullptr)
        visible.add(expansionColumn.get());

    if (numColumns >= 2)
        visible.add(bankColumn.get());

    if (numColumns == 3)
        visible.add(categoryColumn.get());

    visible.add(presetColumn.get());
    const auto N = juce::jlimit(1, 4, visible.size());
    // Ratios apply only if there is exactly one for each visible column. Three ratios with two
    // columns are ignored and the columns get equal widths.
    const bool useRatios = columnWidthRatios.size() == N;

    for (int i = 0; i < visible.size(); ++i)
    {
        // Slots are measured against the full width, and jmin then limits them to what is left
        // inside the margins. With a width of 606 and three equal columns each slot is 202, but
        // only 600 pixels are available, so the columns get 202, 202 and 196.
        const auto slot = useRatios ? juce::roundToInt(juce::jlimit(0.0, 1.0, (double) columnWidthRatios[i]) * W)
                                    : juce::roundToInt((double) W / N);
        const auto width = juce::jmin(rest, slot);
        visible[i]->setBounds(columnBounds(x, C, width, R));
        x += width;
        rest -= width;
    }
}
} // namespace mivo
