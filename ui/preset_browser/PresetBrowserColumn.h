/*
 * Declares a list column and the row model it owns, which together turn a folder into rows and
 * rows into selections. The column holds layout, buttons and input; the model holds the filters
 * and the files behind the rows. Changing a filter field does nothing by itself: refreshList() has
 * to follow, which makes the model read the disk again. The browser hears of clicks through the
 * Listener, and the column turns to the browser for questions and favourites.
 */
#pragma once

#include "ui/preset_browser/TagList.h"
#include "ui/widgets/TouchAndHoldComponent.h"

namespace mivo
{
class MainController;
class PresetBrowser;

/** One list of the preset browser: banks (0), categories (1), presets (2) or expansions (-1),
    with its Add, Rename and Delete buttons. The preset column also filters by search text,
    tags and favourites, and then lists matches from the whole tree. */
class PresetBrowserColumn : public juce::Component,
                            public PresetBrowserChildComponentBase,
                            public TouchAndHoldComponent,
                            public juce::Button::Listener,
                            public juce::Label::Listener,
                            public TagList::Listener,
                            public juce::Timer
{
public:
    // Turns the current folder, or the whole tree under the total root, into rows. The file list
    // is a snapshot of the last getNumRows() call, and a row number may stand for another file
    // after the next one.
    class ColumnListModel : public juce::ListBoxModel,
                            public PresetBrowserChildComponentBase
    {
    public:
        /** The browser: what a selection or an edit of a column means. */
        class Listener
        {
        public:
            virtual ~Listener() = default;

            // When a selection is sent for a file that is not listed, rowIndex is -1 and file is
            // empty. The calls made by this model pass false for doubleClick.
            virtual void selectionChanged(int columnIndex, int rowIndex, const juce::File& file, bool doubleClick) = 0;
            virtual void deleteEntry(int columnIndex, const juce::File& file) = 0;
            // The modal window passes a blank newName on, so it has to mean no change.
            virtual void renameEntry(int columnIndex, int rowIndex, const juce::String& newName) = 0;
        };

        /** The star on a preset row: shows and toggles the preset's favourite flag. */
        class FavoriteOverlay : public juce::Component,
                                public juce::Button::Listener
        {
        public:
            FavoriteOverlay(ColumnListModel& model, int row);
            ~FavoriteOverlay() override;

            void refreshShape();
            void buttonClicked(juce::Button* b) override;
            void resized() override;

            juce::ShapeButton& getButton() noexcept { return *b; }

            // The model has to outlive the overlay, which reads the file and the database from it
            // on each click.
            ColumnListModel& parent;
            // The row, not the column. Nothing here updates it; refreshComponentForRow() makes a
            // new overlay instead.
            int index;

        private:
            std::unique_ptr<juce::ShapeButton> b;
        };

        ColumnListModel(juce::Component* browser, int columnIndex, Listener* listener);

        void update() override {}

        int getNumRows() override;
        void paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        juce::Component* refreshComponentForRow(int rowNumber, bool isRowSelected, juce::Component* existing) override;
        void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
        void returnKeyPressed(int row) override;

        void setSelectedTags(const juce::StringArray& tags);
        void sendSelection(int row);

        /** True when the browser's hover test names this column and row. */
        bool isMouseHover(int row) const;

        // Search, tags and favourites look below the total root, plain browsing in root.
        void setTotalRoot(const juce::File& f) { totalRoot = f; }
        const juce::File& getTotalRoot() const noexcept { return totalRoot; }
        void setRootDirectory(const juce::File& f) { root = f; }
        const juce::File& getRootDirectory() const noexcept { return root; }

        // Gives an empty File for a row out of range, -1 included.
        juce::File getFileForIndex(int row) const { return entries[row]; }
        int getIndexOfFile(const juce::File& f) const;
        int getColumnIndex() const noexcept { return index; }
        const juce::Array<juce::File>& getEntries() const noexcept { return entries; }

        juce::String searchText;
        juce::var database;
        juce::Array<juce::Identifier> selectedTags;
        bool recursive = false;
        // Toggled by touch-and-hold; while set, a press at the right end of a row asks to delete
        // it.
        bool editMode = false;
        // Set by the last getNumRows(), after all filters; the text of an empty column depends on
        // it.
        bool empty = false;
        // Lists the total root with its sub-folders; the preset column also drops what is not a
        // favourite.
        bool favoritesOnly = false;
        // Counts for plain listings; a search or tag match gives preset files either way.
        bool listsFolders = true;

    protected:
        PresetBrowser* getBrowser() const;
        MainController* getController() const;

        Listener* listener;
        juce::Array<juce::File> entries;
        juce::File root;
        const int index;
        juce::File totalRoot;
    };

    class ExpansionColumnModel;

    PresetBrowserColumn(MainController* mc, juce::Component* browser, int columnIndex, const juce::File& totalRoot,
                        ColumnListModel::Listener* listener);
    ~PresetBrowserColumn() override;

    void setNewRootDirectory(const juce::File& newRoot);
    const juce::File& getCurrentRoot() const noexcept { return currentRoot; }

    void setSelectedFile(const juce::File& file, juce::NotificationType notification = juce::dontSendNotification);
    /** Adds a folder, or saves a preset, of the typed name; fails with the reason when the
        name is refused or nothing could be written. */
    juce::Result addEntry(const juce::String& name);

    /** The index-th visible sub-folder of the folder, sorted; empty when there is none. */
    static juce::File getChildDirectory(const juce::File& folder, int level, int index);

    void updateButtonVisibility(bool isFilterActive);
    void setShowButton(int buttonId, bool shouldBeShown);
    // Takes ownership of newModel; a reference from getModel() must not be used afterwards.
    void setModel(ColumnListModel* newModel, const juce::File& totalRoot);
    void setRowPadding(double padding);
    void setEditButtonOffset(int offset);
    void setButtonsInsideBorder(bool inside);
    // Up to four numbers, added to x, y, width and height of the list area; missing ones count as
    // 0.
    void setListAreaOffset(const juce::Array<juce::var>& offset);
    juce::Array<juce::var> getListAreaOffset() const { return listAreaOffset; }
    // Stores the flag and no more: title, empty text and buttons follow when they are next asked
    // for or updated.
    void setShowingSearchResults(bool showing) { showingSearchResults = showing; }
    bool isShowingSearchResults() const noexcept { return showingSearchResults; }

    void refreshList();
    void update() override;

    ColumnListModel& getModel() noexcept { return *listModel; }
    juce::ListBox& getListBox() noexcept { return *listbox; }
    int getColumnIndex() const noexcept { return index; }
    juce::TextButton& getAddButton() noexcept { return *addButton; }
    juce::TextButton& getRenameButton() noexcept { return *renameButton; }
    juce::TextButton& getDeleteButton() noexcept { return *deleteButton; }
    juce::Rectangle<int> getListArea() const noexcept { return listArea; }

    /** The title shown above the rows and the text of an empty column. */
    juce::String getTitle() const;
    juce::String getEmptyText() const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* b) override;
    void labelTextChanged(juce::Label* l) override;
    void tagSelectionChanged(const juce::StringArray& tags) override;
    void presetTagsChanged() override {}
    void timerCallback() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void onTouchAndHold(juce::Point<int> pressPosition) override;

private:
    MainController* mc;
    const int index;
    bool showingSearchResults = false;
    // An empty File means that no parent is chosen: addEntry() refuses and the buttons stay
    // hidden.
    juce::File currentRoot;
    juce::File currentFile;

    std::unique_ptr<juce::TextButton> addButton, renameButton, deleteButton;
    std::unique_ptr<ColumnListModel> listModel;
    std::unique_ptr<juce::ListBox> listbox;

    bool showEditButtons = true;
    bool showAddButton = true, showRenameButton = true, showDeleteButton = true;
    bool buttonsInsideBorder = false;
    int editButtonOffset = 10;
    double rowPadding = 0.0;
    juce::Array<juce::var> listAreaOffset;
    juce::Rectangle<int> listArea;
};
} // namespace mivo
