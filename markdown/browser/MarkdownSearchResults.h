#pragma once

#include "markdown/browser/MarkdownPreviewTopbar.h"

namespace mivo
{
/** The popup below the browser's search field. It searches the page shown (matches are boxed,
    and a counter steps through them) and the database (one row per matching item, highest
    weight first, at most 50; a click on a row opens its page). */
class MarkdownPreview::Topbar::SearchResults : public juce::Component,
                                               public juce::Timer,
                                               public juce::Button::Listener
{
public:
    static constexpr int maxRows = 50;
    static constexpr int maxListHeight = 350;
    static constexpr int counterHeight = 32;
    static constexpr int searchDelayMilliseconds = 200;

    /** One matching item: its first keyword and its rendered summary. */
    class ItemComponent : public juce::Component
    {
    public:
        explicit ItemComponent(const MarkdownDataBase::Item& item);

        /** Computed once; later widths give the first height. */
        int getHeightForWidth(int width);

        /** Opens the item's page in the enclosing preview and closes the popup afterwards. */
        void gotoLink();

        void paint(juce::Graphics& g) override;
        void mouseEnter(const juce::MouseEvent& e) override;
        void mouseExit(const juce::MouseEvent& e) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;

        bool hover = false;
        bool down = false;
        juce::Rectangle<int> titleArea;
        MarkdownRenderer renderer;
        int cachedHeight = 0;
        MarkdownDataBase::Item item;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ItemComponent)
    };

    explicit SearchResults(Topbar& topbar);
    ~SearchResults() override;

    /** Searches for the text 200 ms after the last change. */
    void setSearchString(const juce::String& text);
    const juce::String& getSearchString() const noexcept { return searchString; }

    void timerCallback() override;

    /** Moves the keyboard selection one row down or up, wrapping at the ends. */
    void selectNextItem(bool down);

    /** The selected row, if any, opens its page. */
    void gotoSelection();

    void buttonClicked(juce::Button* b) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    int getNumRows() const noexcept { return itemComponents.size(); }
    ItemComponent* getRow(int index) const { return itemComponents[index]; }
    ItemComponent* getSelectedRow() const { return currentSelection.getComponent(); }
    int getCurrentPageMatchIndex() const noexcept { return currentPageMatchIndex; }
    const juce::Array<juce::Rectangle<float>>& getPageMatches() const noexcept { return textSearchMatches; }
    juce::String getCounterText() const { return textSearchLabel.getText(); }
    juce::Component& getContent() noexcept { return content; }

    MivoShapeButton& getNextButton() noexcept { return nextButton; }
    MivoShapeButton& getPrevButton() noexcept { return prevButton; }

private:
    void rebuildItems();
    void refreshTextResultLabel();

    juce::String searchString;
    juce::Array<ItemComponent*> itemComponents;
    juce::OwnedArray<ItemComponent> exactMatches;
    juce::Viewport viewport;
    juce::Component content;
    juce::DropShadower shadow;
    TopbarPaths factory;
    MivoShapeButton nextButton;
    MivoShapeButton prevButton;
    juce::Label textSearchLabel;
    int currentPageMatchIndex = -1;
    int currentItemIndex = 0;
    juce::Component::SafePointer<ItemComponent> currentSelection;
    juce::Array<juce::Rectangle<float>> textSearchMatches;
    Topbar& topbar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SearchResults)
};
} // namespace mivo
