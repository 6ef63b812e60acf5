#pragma once

#include "controller/ControlledObject.h"
#include "controller/presets/UserPresetHandler.h"
#include "pools/expansion/ExpansionHandler.h"
#include "ui/dialogs/QuasiModalComponent.h"
#include "ui/preset_browser/BetterLabel.h"
#include "ui/preset_browser/PresetBrowserColumn.h"
#include "ui/preset_browser/PresetBrowserSearchBar.h"
#include "ui/widgets/ComponentWithAdditionalMouseProperties.h"

namespace mivo
{
/** The user-preset browser: bank, category and preset columns (and optionally the expansions)
    over the ".preset" files of a root folder, with search, tags, notes, favourites, save and the
    folder menu. Message thread only. */
class PresetBrowser : public juce::Component,
                      public ControlledObject,
                      public QuasiModalComponent,
                      public juce::Button::Listener,
                      public ComponentWithAdditionalMouseProperties,
                      public PresetBrowserColumn::ColumnListModel::Listener,
                      public juce::Label::Listener,
                      public UserPresetListener,
                      public TagList::Listener,
                      public ExpansionHandler::Listener,
                      public UserPresetHandler::SaveFlow
{
public:
    /** The option set the preset-browser tile fills from its properties. */
    struct Options
    {
        juce::Colour highlightColour { 0x00000000 };
        juce::Colour backgroundColour { 0x00000000 };
        juce::Colour textColour { 0x00000000 };
        juce::Font font;
        int numColumns = 3;
        juce::Array<juce::var> columnWidthRatios;
        bool showNotesLabel = true;
        bool showEditButtons = true;
        bool showAddButton = true;
        bool showRenameButton = true;
        bool showDeleteButton = true;
        bool buttonsInsideBorder = false;
        int editButtonOffset = 10;
        juce::Array<juce::var> listAreaOffset;
        juce::Array<juce::var> columnRowPadding;
        juce::Array<juce::var> searchBarBounds;
        juce::Array<juce::var> favoriteButtonBounds;
        juce::Array<juce::var> moreButtonBounds;
        juce::Array<juce::var> saveButtonBounds;
        bool showSaveButton = true;
        bool showFolderButton = true;
        bool showFavoriteIcons = true;
        bool showExpansions = false;
    };

    class ModalWindow;

    /** The name of the file a save writes first, before the user confirms the replacement. */
    static constexpr const char* temporaryFileName = "tempFileBeforeMove.preset";

    PresetBrowser(MainController* mc, int width = 810, int height = 500);
    ~PresetBrowser() override;

    // Options and layout
    void setOptions(const Options& newOptions);
    void setHighlightColourAndFont(juce::Colour highlight, juce::Colour background, juce::Font font);
    void setNumColumns(int newNumColumns);
    void setShowButton(int buttonId, bool newValue);
    void setShowNotesLabel(bool shouldBeShown);
    void setShowEditButtons(int buttonId, bool show);
    void setEditButtonOffset(int offset);
    void setButtonsInsideBorder(bool inside);
    void setShowFavoriteIcons(bool shouldShow);
    void setColumnRowPadding(const juce::Array<juce::var>& padding);
    void setListAreaOffset(const juce::Array<juce::var>& offset);

    void rebuildAllPresets();
    void showLoadedPreset();

    /** The save of the interface's own save button: asks for the name of a new preset in the
        chosen bank and category (first for a bank and a category when none is chosen, the
        current preset's when there is one); an existing name asks before it is replaced.
        False for a browser without a save button. */
    bool startSaveFlow() override;

    /** Chooses the folder an add of the save flow just made in the bank (0) or category (1)
        column; false when there is none of that name. */
    bool chooseAddedFolder(int columnIndex, const juce::String& name);
    void openModalAction(int mode, const juce::String& text, const juce::File& file, int columnIndex, int rowIndex);
    juce::Point<int> getMouseHoverInformation() const;
    bool isReadOnly(const juce::File&) const { return false; }
    void confirmReplacementForwarder(const juce::File& source, const juce::File& target);
    PresetBrowserLookAndFeelMethods& getPresetBrowserLookAndFeel();
    void updateFavoriteButton();

    /** "db.json" of a folder: an empty object when it is missing or no object. */
    static juce::var loadPresetDatabase(const juce::File& folder);

    /** Writes the database through a temporary file; false when nothing could be written. */
    static bool savePresetDatabase(const juce::File& folder, const juce::var& database);

    // Column listener
    void selectionChanged(int columnIndex, int rowIndex, const juce::File& file, bool doubleClick) override;
    void deleteEntry(int columnIndex, const juce::File& file) override;
    void renameEntry(int columnIndex, int rowIndex, const juce::String& newName) override;

    /** The favourites changed (a star click): written at once, so a crash keeps them. */
    void favoritesChanged();

    // Other listeners
    void buttonClicked(juce::Button* b) override;
    void labelTextChanged(juce::Label* l) override;
    void presetChanged(const juce::File& newPreset) override;
    void presetListUpdated() override { rebuildAllPresets(); }
    void tagSelectionChanged(const juce::StringArray& newSelection) override;
    void presetTagsChanged() override {}
    void expansionListChanged(Expansion*) override;
    void currentExpansionChanged(Expansion* e) override;
    void attachAdditionalMouseProperties(const juce::MouseEvent& e, juce::var& eventObject) override;

    /** The folder menu; the chosen item runs at once (the tests and the button share it). */
    juce::PopupMenu createMoreMenu() const;
    void performMoreMenuItem(int result);

    void lookAndFeelChanged() override { updateFavoriteButton(); }
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Access
    const juce::File& getRootFolder() const noexcept { return rootFile; }
    const juce::File& getCurrentBank() const noexcept { return currentBankFile; }
    const juce::File& getCurrentCategory() const noexcept { return currentCategoryFile; }
    const juce::Array<juce::File>& getAllPresets() const noexcept { return allPresets; }
    int getCurrentIndex() const noexcept { return currentlySelectedIndex; }
    int getNumColumns() const noexcept { return numColumns; }
    bool isFilterActive() const noexcept { return filterActive; }
    const juce::String& getWildcard() const noexcept { return currentWildcard; }
    bool showsFavoriteIcons() const noexcept { return showFavoritesButton; }
    const juce::var& getPresetDatabase() const noexcept { return presetDatabase; }

    PresetBrowserColumn* getExpansionColumn() noexcept { return expansionColumn.get(); }
    PresetBrowserColumn& getBankColumn() noexcept { return *bankColumn; }
    PresetBrowserColumn& getCategoryColumn() noexcept { return *categoryColumn; }
    PresetBrowserColumn& getPresetColumn() noexcept { return *presetColumn; }
    PresetBrowserSearchBar& getSearchBar() noexcept { return *searchBar; }
    BetterLabel& getNoteLabel() noexcept { return *noteLabel; }
    TagList& getTagList() noexcept { return *tagList; }
    ModalWindow& getModalWindow() noexcept { return *modalInputWindow; }
    juce::Button& getFavoriteButton() noexcept { return *favoriteButton; }
    juce::Button& getSaveButton() noexcept { return *saveButton; }
    juce::Button& getMoreButton() noexcept { return *manageButton; }
    juce::Button& getCloseButton() noexcept { return *closeButton; }

private:
    juce::File getFolderOfPresetColumn() const;
    juce::File getCurrentPresetOrEmpty() const;
    void updateFilterState(bool hasSearchText);
    void switchRoot(const juce::File& newRoot);
    PresetBrowserColumn* getColumnAt(juce::Point<int> browserPosition) const;

    /** Opens the name editor once the browser shows (a page that shows it may still be hidden). */
    void focusModalWhenShowing(int triesLeft);

    ExpansionHandler* expansionHandler = nullptr;
    DefaultPresetBrowserLookAndFeel laf;
    int numColumns = 3;
    juce::Array<juce::var> columnWidthRatios;
    juce::Array<juce::var> searchBarBounds, favoriteButtonBounds, saveButtonBounds, moreButtonBounds;
    juce::File defaultRoot, rootFile, currentBankFile, currentCategoryFile;

    std::unique_ptr<PresetBrowserSearchBar> searchBar;
    std::unique_ptr<PresetBrowserColumn> expansionColumn, bankColumn, categoryColumn, presetColumn;
    std::unique_ptr<BetterLabel> noteLabel;
    std::unique_ptr<TagList> tagList;
    std::unique_ptr<juce::ShapeButton> closeButton;
    std::unique_ptr<juce::ShapeButton> favoriteButton;
    std::unique_ptr<ModalWindow> modalInputWindow;
    std::unique_ptr<juce::TextButton> saveButton, manageButton;

    juce::Array<juce::File> allPresets;
    int currentlySelectedIndex = -1;
    bool showFavoritesButton = true;
    bool filterActive = false;
    juce::String currentWildcard = "*";
    juce::StringArray currentTagSelection;
    juce::WeakReference<Expansion> currentExpansion;
    juce::var presetDatabase;

};
} // namespace mivo
