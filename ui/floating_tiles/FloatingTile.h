#pragma once

#include "toolkit/mixins/ObjectWithDefaultProperties.h"
#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/floating_tiles/PanelTypeRegistry.h"
#include "ui/widgets/PopupLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
class MainController;
class FloatingTileContainer;
class FloatingTilePopup;

/** The unit of the dockable layout: one panel, a title bar with fold and close buttons, and the
    tile's layout values. Tiles nest through container panels; a tile without a parent container
    is a root tile, which also hosts the popups of its whole tree.

    The tile owns its panel and deletes a replaced one at once.
*/
class FloatingTile : public juce::Component
{
public:
    /** Where the tile sits (getParentContainerType). */
    enum ParentType
    {
        Root = 0,
        SideBySide, // "VerticalTile"
        Stacked,    // "HorizontalTile"
        InTabs,
        OtherContainer
    };

    static constexpr int titleHeight = 18;
    static constexpr int foldedExtent = 16;

    /** The tile's layout values, read from one JSON object on every query (a missing key, or no
        object at all, gives the default). Writing a value into no object makes one first. */
    class LayoutData : public ObjectWithDefaultProperties
    {
    public:
        enum Id
        {
            ID = 0,
            Size,
            Folded,
            Visible,
            ForceFoldButton,
            ForceShowTitle,
            MinSize,
            FocusKeyPress,
            FoldKeyPress,
            numLayoutIds
        };

        LayoutData();

        juce::var exportProperties() const override { return layoutObject; }
        void importProperties(const juce::var& object) override;
        juce::var getDefaultValue(int index) const override;
        int getNumProperties() const override { return numLayoutIds; }
        juce::Identifier getPropertyId(int index) const override;

        const juce::var& getLayoutObject() const noexcept { return layoutObject; }

        /** A fresh object with all nine defaults. */
        void reset();

        juce::Identifier getLayoutId() const;
        double getSize() const { return (double) get(Size); }
        bool isAbsolute() const { return getSize() > 0.0; }
        int getMinSize() const { return FloatingTileContent::toInt(get(MinSize)); }
        bool isVisible() const { return (bool) get(Visible); }
        bool isFolded() const { return FloatingTileContent::toInt(get(Folded)) > 0; }
        bool canBeFolded() const { return FloatingTileContent::toInt(get(Folded)) >= 0; }
        bool forcesFoldButton() const { return FloatingTileContent::toInt(get(ForceFoldButton)) != 0; }
        int getForceShowTitle() const { return FloatingTileContent::toInt(get(ForceShowTitle)); }
        juce::KeyPress getFocusKey(juce::Component* c) const;
        juce::KeyPress getFoldKey(juce::Component* c) const;

        void setSize(double newSize) { set(Size, newSize); }
        void setFolded(int newFolded) { set(Folded, newFolded); }
        void setVisible(bool shouldBeVisible) { set(Visible, shouldBeVisible); }

        /** The value of the key in the layout object, else its default (valid until the
            layout object changes). */
        const juce::var& get(int index) const;
        void set(int index, const juce::var& value);

    private:
        void adopt(juce::var newObject);

        juce::var layoutObject;

        // layoutObject's own object, cast once: every layout pass reads each tile's
        // properties several times.
        juce::DynamicObject* object = nullptr;
    };

    /** Told the component a root tile shows in its popup (null when it closes). */
    class PopupListener
    {
    public:
        virtual ~PopupListener() { masterReference.clear(); }
        virtual void popupChanged(juce::Component* newComponent) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(PopupListener)
    };

    FloatingTile(MainController* mc, FloatingTileContainer* parentContainer, const juce::var& json = {});
    ~FloatingTile() override;

    /** Replaces the panel by one made from the JSON; void gives the empty panel. */
    void setContent(const juce::var& json);

    /** Replaces the panel by a new one of the type (unknown types give the registry's first). */
    void setNewContent(const juce::Identifier& panelTypeId);

    /** Shows a panel made for this tile by its caller (panels outside the registry, such as the
        documentation's editor); null changes nothing. */
    void setReadyContent(std::unique_ptr<FloatingTileContent> newPanel);

    FloatingTileContent* getPanel() const noexcept { return panel.get(); }
    juce::Component* getCurrentContent() const noexcept { return panelComponent; }
    juce::Identifier getCurrentContentType() const;

    FloatingTileContainer* getParentContainer() const noexcept { return parentContainer; }
    int getParentContainerType() const noexcept { return parentType; }
    bool isRootTile() const noexcept { return parentContainer == nullptr; }
    FloatingTile* getRootTile();

    MainController* getController() const noexcept { return mc; }
    LayoutData& getLayoutData() noexcept { return layoutData; }
    const LayoutData& getLayoutData() const noexcept { return layoutData; }
    const PanelTypeRegistry& getPanelTypeRegistry() const noexcept { return registry; }

    bool isEmpty() const;
    bool hasContainer() const;

    bool isFolded() const { return layoutData.isFolded(); }
    bool canBeFolded() const { return layoutData.canBeFolded(); }
    void setFolded(bool shouldBeFolded);

    /** Folds or unfolds; answers the tile that changed, or null. */
    FloatingTile* toggleFold();

    bool showsTitle() const;
    bool showsFoldButton() const;
    juce::Rectangle<int> getContentBounds() const;
    juce::Path getPanelIcon() const;

    /** Lies inside a scripted interface's content view. */
    bool isInScriptInterface() const;

    // Popups ---------------------------------------------------------------------------------

    /** Shows the component over the root tile next to position (in attachedTo's coordinates),
        replacing the current popup; null closes it. Inside a popup a call-out box is used. */
    FloatingTilePopup* showComponentInRootPopup(std::unique_ptr<juce::Component> newComponent,
                                                juce::Component* attachedTo, juce::Point<int> position);

    bool isPopupShowing();
    FloatingTilePopup* getCurrentPopup();
    int getNumDetachedPopups() const noexcept { return detachedPopups.size(); }

    /** Moves the current popup to the detached ones, or a detached one back to current. */
    void togglePopupDetached(FloatingTilePopup* p);

    /** Closes a detached popup (it is deleted). */
    void removeDetachedPopup(FloatingTilePopup* p);

    void addPopupListener(PopupListener* l);
    void removePopupListener(PopupListener* l);

    // juce::Component --------------------------------------------------------------------------

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // Layout editing -------------------------------------------------------------------------

    /** Exchanges the panels of two tiles (each keeps its layout data); a tile and one of its
        ancestors cannot swap, which a box reports. Answers whether they swapped. */
    static bool swapTiles(FloatingTile* source, FloatingTile* target);

    /** Rebuilds a container panel as another container type: children reversed, each at an
        even relative share. */
    void swapContainerType(const juce::Identifier& containerTypeId);

    /** Switches the size in a resizable container between pixels and a relative share. */
    void toggleAbsoluteSize();

    /** The menus of the tile: section headers on a light band, roomier items. */
    class TilePopupLookAndFeel : public PopupLookAndFeel
    {
    public:
        void drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                        const juce::String& sectionName) override;
        void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                       int& idealWidth, int& idealHeight) override;
    };

    /** Ids of the move menu (the container types use their registry options). */
    enum MoveMenuId
    {
        SwapPosition = 1,
        EditJSON = 2,
        ToHorizontalTile = 5,
        ToVerticalTile = 6,
        ToTabs = 7
    };

    /** A root tile's switch; any other tile is in layout mode while its root is, it is not
        locked and its container is dynamic. */
    bool isLayoutModeEnabled() const;

    /** Switches layout editing of the root tile's whole tree on or off. */
    void setLayoutModeEnabled(bool shouldBeEnabled);

    /** A locked tile takes no part in layout editing. */
    void setLocked(bool shouldBeLocked);
    bool isLocked() const noexcept { return locked; }

    /** The close button shows and hides the tile instead of closing it. */
    void setCloseTogglesVisibility(bool shouldToggle);

    /** The tile waits for the pick of a swap target (its tree below follows). */
    void setSwapMode(bool on, FloatingTile* source);
    bool isSwapMode() const noexcept { return swapMode; }
    FloatingTile* getSwapSource() const { return swapSource.getComponent(); }

    /** The move button's menu; its choice reaches performMoveMenuItem. */
    juce::PopupMenu createMoveMenu();
    void showMoveMenu();
    void performMoveMenuItem(int id);

    /** Opens a JSON editor of the panel in the root popup, attached to the move button. */
    FloatingTilePopup* editJSON();

    /** The panel's export as JSON text (not on one line, at most 8 decimals). */
    juce::String getContentAsJSONText() const;

    /** Replaces the content by the parsed text; text that is no JSON changes nothing. */
    void setContentFromJSONText(const juce::String& text);

    /** The resize button's icon follows the size kind. */
    void refreshResizeIcon();

    /** After a JSON edit of the panel: layout, icons and mouse handling follow it. */
    void refreshAfterPanelEdit();

    juce::Button& getMoveButton();
    juce::Button& getResizeButton();
    /** Made on first use: most tiles of a large layout never show a menu. */
    TilePopupLookAndFeel& getPopupLookAndFeel();

    /** content itself when it brings a resizable corner anywhere inside; otherwise a new
        scrolling wrapper (owned by the caller) sized for the window that holds reference. */
    static std::unique_ptr<juce::Component> wrapInViewport(juce::Component* reference,
                                                           std::unique_ptr<juce::Component> content, bool maximised);

    /** The title-bar buttons (tests press them). */
    juce::Button& getCloseButton();
    juce::Button& getFoldButton();

    /** The close button's action: a panel becomes empty, an empty tile leaves its container. */
    void closeButtonClicked();

    void setCloseHover(bool isOver);

private:
    class CloseButton;
    class FoldButton;
    class MoveButton;
    class ResizeButton;

    bool resizeRuleHolds() const;
    bool isDynamicChild() const;
    void refreshTooltips();
    void refreshTreeForLayoutMode();

    void replacePanel(std::unique_ptr<FloatingTileContent> newPanel);
    void afterContentChange(bool refreshFoldIcon);
    void refreshFoldIcon();
    void refreshMouseHandling();
    bool handleKeyInTree(const juce::KeyPress& key);
    bool treeNamesAKey() const;

    MainController* mc;
    bool closeHover = false;
    LayoutData layoutData;

    std::unique_ptr<FloatingTilePopup> currentPopup;
    juce::OwnedArray<FloatingTilePopup> detachedPopups;
    juce::Array<juce::WeakReference<PopupListener>> popupListeners;

    std::unique_ptr<juce::ShapeButton> closeButton;
    std::unique_ptr<juce::ShapeButton> foldButton;
    std::unique_ptr<juce::ShapeButton> moveButton;
    std::unique_ptr<juce::ShapeButton> resizeButton;
    std::unique_ptr<TilePopupLookAndFeel> popupLookAndFeel;

    bool locked = false;
    bool closeTogglesVisibility = false;
    bool layoutMode = false;
    bool swapMode = false;
    juce::Component::SafePointer<FloatingTile> swapSource;

    // What the panel took of the mouse before layout mode took it away.
    bool panelMouseTaken = false;
    bool panelInterceptedClicks = true, panelChildrenInterceptedClicks = true;

    std::unique_ptr<FloatingTileContent> panel;
    juce::Component* panelComponent = nullptr;

    FloatingTileContainer* parentContainer;
    int parentType = Root;                          // fixed by the parent container
    FloatingTileContainer* panelContainer = nullptr; // the panel when it is a container
    PanelTypeRegistry registry;

    int titleLeft = 0;
    int titleRight = 0;
    // Worked out when first asked after a hierarchy change: an import adds every tile's
    // subtree to its parent, level by level, and most tiles are never asked in between.
    mutable bool inScriptInterface = false, scriptInterfaceKnown = false;
    bool keysChanged = true;        // the tree's key texts may have changed since the last layout

    JUCE_DECLARE_NON_COPYABLE(FloatingTile)
};

/** Components that reach the engine through the tile tree they show. */
class ComponentWithBackendConnection
{
public:
    virtual ~ComponentWithBackendConnection() = default;
    virtual FloatingTile* getRootFloatingTile() = 0;
};
} // namespace mivo
