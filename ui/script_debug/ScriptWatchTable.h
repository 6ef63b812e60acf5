#pragma once

#include "scripting/interpreter/debug/ApiProviderBase.h"
#include "toolkit/notifications/SuspendableTimer.h"
#include "ui/widgets/MivoShapeButton.h"
#include "toolkit/graphics/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace mivo
{
/** The variable table of the script editor: the running script's variables, constants,
    namespaces and objects as a tree of rows with type, name and live value. The user pins,
    expands, logs and filters entries; those choices are the view state, which can be saved
    as a JSON file. Runs on the message thread; other threads only trigger a rebuild. */
class ScriptWatchTable : public juce::Component,
                         public juce::TableListBoxModel,
                         public juce::Timer,
                         public juce::TextEditor::Listener,
                         public juce::Button::Listener,
                         public ApiProviderBase::ApiComponentBase
{
public:
    enum ColumnId
    {
        Indicator = 1,
        TypeBadge,
        DataType,
        Name,
        Value
    };

    /** One row of the tree, mirroring one debug entry; its name (indentation included) is its
        identity in the view state. */
    struct Info : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Info>;
        using List = juce::ReferenceCountedArray<Info>;

        /** Entries deeper than this get no children. */
        static constexpr int maxDepth = 10;

        Info(DebugInformationBase::Ptr source, Info* parent, int depth);
        ~Info() override { masterReference.clear(); }

        /** Calls f on this entry and (when expanded or includeCollapsed) its subtree until f
            returns true; true when it did. */
        bool visit(const std::function<bool(Ptr)>& f, bool includeCollapsed);

        /** The value text, read from the source once. */
        juce::String getCachedValue();

        /** True when the source's value text differs from the cached one (which it then replaces). */
        bool checkValueChanged();

        int type = 0;
        juce::String typeName;
        juce::String name;
        DebugInformationBase::Ptr source;
        int depth = 0;
        bool expanded = false;
        List children;
        juce::WeakReference<Info> parent;
        bool valueCached = false;
        juce::String cachedValue;

        JUCE_DECLARE_WEAK_REFERENCEABLE(Info)
    };

    /** What the user chose to see: pinned, expanded and logged entries, the root, the data
        types and two display flags. */
    struct ViewState
    {
        enum ListIndex
        {
            Logged = 0,
            Pinned,
            Expanded
        };

        struct DataType
        {
            int id;
            juce::String name;
            bool enabled;
        };

        explicit ViewState(ScriptWatchTable& owner);

        juce::var toVar() const;

        /** toVar() as the text of a configuration file: multi-line, "\n" line ends. */
        juce::String toJSONText() const;

        /** The value of a configuration file's text; void for text that is not JSON or nests
            deeper than any configuration does (which would exhaust the parser's stack). */
        static juce::var parseConfigurationText(const juce::String& text);

        /** restoreFromVar() with the value of a configuration file's text. */
        void restoreFromText(const juce::String& text) { restoreFromVar(parseConfigurationText(text)); }

        static constexpr int maxConfigurationNesting = 32;
        void restoreFromVar(const juce::var& value);
        void reset() { restoreFromVar({}); }

        void exportToFile();
        void importFromFile();

        void toggleEntry(const Info::Ptr& entry, int listIndex);
        void clearList(int listIndex);
        bool contains(const Info* entry, int listIndex) const;
        bool isListNotEmpty(int listIndex) const { return !getList(listIndex).isEmpty(); }

        void setRoot(const Info::Ptr& entry);
        bool isRoot(const Info* entry) const { return entry != nullptr && entry->name == root; }
        bool isUnderRoot(const Info* entry) const;
        bool isTypeEnabled(const Info* entry) const;

        void toggleExpandAll();
        void setShowPinnedOnly(bool shouldShowPinnedOnly);
        bool getFlag(int index) const { return index == 0 ? expandAll : showPinnedOnly; }

        void addDataTypeItems(juce::PopupMenu& menu) const;
        bool handleDataTypeMenuResult(int result);

        juce::StringArray& getList(int listIndex);
        const juce::StringArray& getList(int listIndex) const;

        ScriptWatchTable& owner;
        juce::StringArray loggedEntries, pinnedEntries, expandedEntries;
        juce::String root;
        std::vector<DataType> dataTypes;
        bool expandAll = false;
        bool showPinnedOnly = false;

    private:
        std::unique_ptr<juce::FileChooser> chooser;
    };

    /** The full text of a cell that does not fit, shown after a delay in a bubble. */
    struct TooltipInfo : public juce::Timer
    {
        static constexpr int delayMilliseconds = 800;

        explicit TooltipInfo(ScriptWatchTable& parent);
        void timerCallback() override;
        void draw(juce::Graphics& g) const;

        ScriptWatchTable& parent;
        juce::String text;
        int column = 0;
        int row = -1;
        juce::Rectangle<int> area;
        bool active = false;
    };

    /** Builds the table's icons by name. */
    struct Icons : public PathFactory
    {
        juce::Path createPath(const juce::String& id) const override;
    };

    using PopupCallback = std::function<void(juce::Component*, juce::Component*, juce::Point<int>)>;

    static constexpr int topBarHeight = 24;
    static constexpr int expansionAreaWidth = 30;
    static constexpr int minRowHeight = 24;
    static constexpr int maxRowHeight = 60;

    // Menu ids of the row menu and the settings menu.
    enum MenuIds
    {
        ExportView = 1,
        ImportView = 2,
        ResetView = 4,
        OnlyOnCompilation = 49,
        LogValue = 1000,
        ClearLogged = 1001,
        PinValue = 1010,
        ClearPinned = 1011,
        ViewInPopup = 10000,
        SetAsRoot = 10001,
        DataTypeBase = 70000,
        ToggleAllTypes = 80000
    };

    explicit ScriptWatchTable(ApiProviderBase::Holder* holder);
    ~ScriptWatchTable() override;

    /** Rebuilds the entry tree from the provider, then refresh(). Skips (and retries on the
        next tick) while the provider rebuilds its debug list. */
    void rebuild();

    /** Recomputes the displayed rows from the tree and the view state. */
    void refresh();

    /** Re-reads the displayed values; logs and highlights the changed ones. */
    void updateValues();

    void restartRefreshTimer();

    /** A rebuild on the message thread, triggered from any thread. */
    void triggerAsyncRebuild() noexcept { asyncRebuild.triggerAsyncUpdate(); }

    juce::String getTextForColumn(int columnId, const Info* entry, bool fullText) const;
    DebugInformationBase::Ptr getDebugInformationForRow(int row) const;
    juce::ReferenceCountedArray<Info> getSelectedEntries() const;

    const Info::List& getRows() const noexcept { return rows; }
    const Info::List& getAllEntries() const noexcept { return allEntries; }
    ViewState& getViewState() noexcept { return viewState; }
    juce::TableListBox& getTable() noexcept { return table; }
    juce::TextEditor& getSearchEditor() noexcept { return searchEditor; }
    const juce::BigInteger& getChangedRows() const noexcept { return changedRows; }
    const TooltipInfo* getTooltip() const noexcept { return tooltip.get(); }
    MivoShapeButton& getMenuButton() noexcept { return menuButton; }
    MivoShapeButton& getExpandAllButton() noexcept { return expandAllButton; }
    MivoShapeButton& getShowPinnedOnlyButton() noexcept { return showPinnedOnlyButton; }
    MivoShapeButton& getRebuildButton() noexcept { return rebuildButton; }

    /** The message of an empty table. */
    juce::String getEmptyText() const;

    void setValueChangeLogger(std::function<void(const juce::String&)> f) { valueChangeLogger = std::move(f); }
    void setPopupCallback(PopupCallback f) { popupCallback = std::move(f); }
    void setFitHeightToContent(bool shouldFit) { fitHeightToContent = shouldFit; }

    /** Handles a settings-menu result (refresh rates, data types, configuration). */
    void handleSettingsMenuResult(int result);

    /** Handles a row-menu result for the entries selected when the menu opened. */
    void handleRowMenuResult(int result, const juce::ReferenceCountedArray<Info>& selection, juce::Point<int> popupPosition);

    juce::PopupMenu createSettingsMenu() const;
    juce::PopupMenu createRowMenu(const juce::ReferenceCountedArray<Info>& selection, bool hasPopupContent) const;

    /** Off: rows are painted fill by fill and badges path by path, the way the composed colours
        and the badge images are made. */
    bool useComposedPainting = true;
    int valueRefreshInterval = 100;
    int listRefreshMultiple = 0;
    juce::Colour backgroundColour { 0xff262626 };

    // juce::Component
    void resized() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;

    // juce::TableListBoxModel
    int getNumRows() override { return rows.size(); }
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void selectedRowsChanged(int) override {}

    void timerCallback() override;
    void textEditorTextChanged(juce::TextEditor&) override { refresh(); }
    void buttonClicked(juce::Button* b) override;

    // ApiProviderBase::ApiComponentBase; a holder on another thread is carried over to the
    // message thread before the entry lists are touched.
    void providerWasRebuilt() override;
    void providerCleared() override;

private:
    struct AsyncRebuild : public LockfreeAsyncUpdater
    {
        explicit AsyncRebuild(ScriptWatchTable& t) : table(t) {}
        void handleAsyncUpdate() override { table.rebuild(); }
        ScriptWatchTable& table;
    };

    juce::Font getCellFont() const { return cellFont; }
    void setRowHeight(int h);
    Info* getEntry(int row) const { return juce::isPositiveAndBelow(row, rows.size()) ? rows.getObjectPointerUnchecked(row) : nullptr; }
    void showRowMenu(const juce::MouseEvent& e, int rowUnderMouse);

    Info::List allEntries, rows;
    ViewState viewState;

    // The row menu's popup view: ours until the menu hands it to the popup callback.
    std::unique_ptr<juce::Component> pendingPopupContent;
    int refreshCounter = 0;
    juce::BigInteger changedRows;
    std::function<void(const juce::String&)> valueChangeLogger;
    PopupCallback popupCallback;
    bool fitHeightToContent = false;

    Icons iconFactory;

    // Fonts and icons of the cells, made once: a tick repaints every visible cell.
    juce::Path expandIcon, pinnedIcon, searchIcon;
    juce::Font labelFont, boldFont, cellFont;

    /** Draws the type badge, 18 x 18 centred in the badge cell of a row. On whole pixels of an
        unscaled context the badge comes from an opaque image of the same drawing over the same
        row background, made once per colour, letter and kind of row: a rounded outline is the
        dearest thing a row paints. */
    void drawTypeBadge(juce::Graphics& g, int row, bool selected, juce::Colour colour, char letter, int w, int h);
    void paintTypeBadge(juce::Graphics& g, juce::Colour colour, char letter, juce::Rectangle<float> badge) const;

    /** True while rows lie over this component's opaque background alone. */
    bool hasPlainRowBackground() const;
    /** The row's fills over the background as one opaque colour, blended once by the renderer
        itself so it gives the very pixels of the separate fills. */
    juce::Colour getComposedRowColour(int rowKind);
    static int getRowKind(bool pinned, bool odd, bool selected) { return (pinned ? 1 : 0) | (odd ? 2 : 0) | (selected ? 4 : 0); }

    juce::uint32 composedFor = 0;
    std::array<juce::Colour, 8> composedRowColours;
    std::array<bool, 8> composedRowColourKnown {};

    struct BadgeImage
    {
        juce::uint32 colour = 0;
        char letter = 0;
        int rowKind = 0;
        juce::Image image;
    };
    juce::Array<BadgeImage> badgeImages;

    juce::TableListBox table;
    juce::TextEditor searchEditor;
    MivoShapeButton rebuildButton, showPinnedOnlyButton, expandAllButton, menuButton;
    std::unique_ptr<TooltipInfo> tooltip;
    AsyncRebuild asyncRebuild { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScriptWatchTable)
};
} // namespace mivo
