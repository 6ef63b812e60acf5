#pragma once

#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/widgets/PopupLookAndFeel.h"

namespace mivo
{
/** The container that shows its tiles one at a time as the pages of a tab bar: tabs are added
    with a small button, closed with a button on each tab (after a question), cycled with the
    mouse's side buttons and managed through a menu on a tab. The tiles stay owned by the
    container; the tab bar never deletes them. */
class FloatingTabComponent : public FloatingTileContainer,
                             public juce::TabbedComponent
{
public:
    enum TabPropertyId
    {
        CurrentTab = FloatingTileContainer::numContainerPropertyIds,
        CycleKeyPress,
        numTabPropertyIds
    };

    /** The menu entries of a tab. */
    enum MenuItem
    {
        RenameTab = 1,
        ExportTab,
        ReplaceTab,
        CloseAllTabs,
        MoveToFront,
        SortTabs,
        CloseOtherTabs
    };

    static constexpr int barDepth = 24;

    /** The tab bar's drawing: rounded tab shapes, names in the title font. */
    class LookAndFeel : public juce::LookAndFeel_V3
    {
    public:
        int getTabButtonBestWidth(juce::TabBarButton& b, int depth) override;
        juce::Rectangle<int> getTabButtonExtraComponentBounds(const juce::TabBarButton& b, juce::Rectangle<int>& textArea,
                                                              juce::Component& extra) override;
        void drawTabButton(juce::TabBarButton& b, juce::Graphics& g, bool isMouseOver, bool isMouseDown) override;
        void drawTabAreaBehindFrontButton(juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h) override;

        static juce::Path tabShape(juce::Rectangle<float> r);
        static juce::Font tabFont();
    };

    /** The close button on every tab. */
    class CloseButton : public juce::ShapeButton
    {
    public:
        explicit CloseButton(FloatingTabComponent& owner);

    private:
        FloatingTabComponent& owner;
    };

    explicit FloatingTabComponent(FloatingTile* parent);
    ~FloatingTabComponent() override;

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    juce::String getDefaultTitle() const override { return {}; }

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numTabPropertyIds; }
    juce::Identifier getPropertyId(int index) const override;

    juce::Rectangle<int> getContainerBounds() const override;
    void refreshLayout() override;
    void componentAdded(FloatingTile* tile) override;
    void componentRemoved(FloatingTile* tile) override;

    const juce::String& getCycleKeyPress() const noexcept { return cycleKeyPress; }

    /** The next tab becomes current (after the last: the first). The mouse's side buttons would
        do this and selectPreviousTab, but JUCE on Linux delivers no events for them. */
    void selectNextTab();

    /** The previous tab becomes current (before the first: the last). */
    void selectPreviousTab();

    /** What a menu entry does to the tab of that index. */
    void performMenuItem(int item, int tabIndex);

    /** The close button of a tab: an empty tile goes at once, any other after a question. */
    void closeTab(int tabIndex);

    juce::Button& getAddButton() noexcept { return addButton; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void currentTabChanged(int newIndex, const juce::String& name) override;
    void popupMenuClickOnTab(int tabIndex, const juce::String& name) override;

private:
    int indexOfTab(const FloatingTile* tile) const;
    void moveToFront(int tabIndex, bool animate);

    /** Orders the tabs of module-connected panels by their module index; the other tabs follow
        them in their previous order. */
    void sortTabs();

    /** Gives a new current tab's content the focus once it shows; owned, so that a pending focus
        goes with the tabs. */
    struct FocusTimer : public juce::Timer
    {
        void timerCallback() override;
        juce::Component::SafePointer<juce::Component> target;
    };

    juce::String cycleKeyPress;
    FocusTimer focusTimer;
    juce::ShapeButton addButton;
    PopupLookAndFeel menuLookAndFeel;
    LookAndFeel tabLookAndFeel;
};
} // namespace mivo
