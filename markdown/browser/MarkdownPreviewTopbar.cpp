/*
 * Runs the browser's top bar: its buttons drive the preview and its renderer, and its search field
 * feeds the results popup. Opening the field's editor registers this class as the editor's text
 * and key listener and shows the popup; each change of the text is then passed on to it. Keys are
 * handled here because focus stays in the editor, so arrows, Return and Tab are forwarded to the
 * popup. The popup is owned by the preview and can be closed from elsewhere, so it is looked up
 * anew for each use.
 */
#include "markdown/browser/MarkdownPreviewTopbar.h"

#include "markdown/browser/MarkdownDatabaseTreeview.h"
#include "markdown/browser/MarkdownPreviewContent.h"
#include "markdown/browser/MarkdownSearchResults.h"

namespace mivo
{
MarkdownPreview::Topbar::Topbar(MarkdownPreview& p)
    : preview(p),
      tocButton("TOC", this, factory),
      homeButton("Home", this, factory),
      backButton("Back", this, factory),
      forwardButton("Forward", this, factory),
      lightSchemeButton("Sun", this, factory, "Night"),
      selectButton("Select", this, factory, "Drag"),
      refreshButton("Rebuild", this, factory),
      editButton("Edit", this, factory, "Lock")
{
    searchPath = factory.createPath("Search");
    preview.getHolder().addDatabaseListener(this);

    selectButton.enableToggleMode();
    editButton.enableToggleMode();
    lightSchemeButton.setClickingTogglesState(true);

    addAndMakeVisible(homeButton);
    addAndMakeVisible(tocButton);
    addAndMakeVisible(backButton);
    addAndMakeVisible(forwardButton);
    addAndMakeVisible(lightSchemeButton);
    addAndMakeVisible(searchBar);
    addAndMakeVisible(selectButton);
    addAndMakeVisible(editButton);
    addAndMakeVisible(refreshButton);

    searchBar.setColour(juce::Label::backgroundColourId, juce::Colour(0x22000000));
    const auto& style = preview.getStyleData();
    searchBar.setFont(style.font.withHeight(style.fontSize));
    // A single click opens the editor, and losing focus keeps the typed text instead of discarding
    // it, which ends in labelTextChanged.
    searchBar.setEditable(true, false, false);
    searchBar.setColour(juce::Label::textColourId, juce::Colours::white);
    searchBar.setColour(juce::Label::textWhenEditingColourId, juce::Colours::white);
    searchBar.setColour(juce::CaretComponent::caretColourId, juce::Colours::white);
    searchBar.setColour(juce::TextEditor::highlightColourId, juce::Colour(0xff90ffb1));
    searchBar.setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    searchBar.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xff90ffb1));
    searchBar.addListener(this);

    // The holder may have been empty before this listener was added, so the check made after a
    // rebuild is also made once at the start.
    databaseWasRebuilt();
}

MarkdownPreview::Topbar::~Topbar()
{
    preview.getHolder().removeDatabaseListener(this);
    searchBar.removeListener(this);
}

MarkdownPreview::Topbar::SearchResults* MarkdownPreview::Topbar::getSearchResults() const
{
    // The preview stores the popup as a plain component; the cast gives null when none is open.
    return dynamic_cast<SearchResults*>(preview.currentSearchResults.get());
}

juce::String MarkdownPreview::Topbar::getSearchText() const
{
    // The label takes over the text only when its editor closes, so during typing the editor has
    // to be asked.
    if (auto* ed = searchBar.getCurrentTextEditor())
        return ed->getText();

    return searchBar.getText();
}

void MarkdownPreview::Topbar::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff444444));
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xb2));
    g.fillPath(searchPath);
}

void MarkdownPreview::Topbar::resized()
{
    for (auto* b : { &tocButton, &lightSchemeButton, &selectButton })
        b->setColours(juce::Colours::white.withAlpha((juce::uint8) 0xcc), juce::Colours::white, juce::Colours::white);

    homeButton.setVisible(false);

    const auto h = getHeight();
    int left = 0, right = getWidth();

    // Gives a button a square cell as wide as the bar is high, taken from the left or the right
    // end of the free space, and insets it by 12 pixels. Hidden buttons take no space, so the
    // others close up. In a bar 48 high the first button lies at x 12 with size 24, and left moves
    // on to 48.
    auto place = [&](juce::Button& b, bool shown, bool fromRight) {
        b.setVisible(shown);

        if (! shown)
            return;

        const auto s = juce::jmin(right - left, h);
        int x;

        if (fromRight)
        {
            right -= s;
            x = right;
        }
        else
        {
            x = left;
            left += s;
        }

        b.setBounds(x + 12, 12, juce::jmax(0, s - 24), juce::jmax(0, h - 24));
    };

    place(tocButton, preview.isShown(ViewOptions::tableOfContents), false);
    place(refreshButton, preview.isShown(ViewOptions::editTools), false);
    place(backButton, preview.isShown(ViewOptions::backForward), false);
    place(forwardButton, preview.isShown(ViewOptions::backForward), false);
    // Either of the two options is enough to show this button.
    place(lightSchemeButton, preview.isShown(ViewOptions::themeButton) || preview.isShown(ViewOptions::topbar), false);
    place(selectButton, true, false);
    place(editButton, preview.isShown(ViewOptions::editTools), true);

    if (preview.isShown(ViewOptions::search))
    {
        // The field takes what the buttons leave. With all parts shown in a bar of 600 by 48, six
        // cells on the left and one on the right leave 288 to 552: the icon starts at x 300, the
        // field at 341 with width 206, ending 5 pixels before the edit button.
        const auto remaining = right - left;
        const auto s = juce::jmin(remaining, h);
        const juce::Rectangle<float> iconArea((float) (left + 12), 12.0f, (float) juce::jmax(0, s - 24), (float) juce::jmax(0, h - 24));

        // Made afresh on each layout, because the branch for a hidden search field clears the
        // path.
        searchPath = factory.createPath("Search");

        // An empty area would scale the icon down to nothing, so the transform is skipped.
        if (! iconArea.isEmpty())
            searchPath.applyTransform(searchPath.getTransformToScaleToFit(iconArea, true, juce::Justification::centred));

        searchBar.setVisible(true);
        searchBar.setBounds(left + s + 5, 5, juce::jmax(0, remaining - s - 10), juce::jmax(0, h - 10));
    }
    else
    {
        searchBar.setVisible(false);
        searchPath.clear();
    }

    repaint();
}

void MarkdownPreview::Topbar::buttonClicked(juce::Button* b)
{
    if (b == &refreshButton)
    {
        preview.requestDatabaseRebuild();
    }
    else if (b == &editButton)
    {
        preview.enableEditing(editButton.getToggleState());
    }
    else if (b == &forwardButton)
    {
        preview.renderer.stepHistory(false);
    }
    else if (b == &backButton)
    {
        preview.renderer.stepHistory(true);
    }
    else if (b == &tocButton)
    {
        // Showing or hiding the tree does not move its neighbours, so the preview is laid out
        // again by hand.
        preview.toc->setVisible(! preview.toc->isVisible());
        preview.resized();
    }
    else if (b == &lightSchemeButton)
    {
        // The click has already flipped the toggle state, so it is the new state that is read
        // here.
        const auto on = lightSchemeButton.getToggleState();
        // A reference to the page's own style, so that page and renderer go on with the same one.
        auto& style = preview.internalComponent->styleData;
        style = on ? MarkdownStyleData::makeLightStyle() : MarkdownStyleData();
        preview.renderer.setStyleData(style);
        preview.repaint();
        lightSchemeButton.setToggleStateAndUpdateIcon(on, true);
    }
    else if (b == &selectButton)
    {
        preview.enableTextSelection(selectButton.getToggleState());
    }
}

void MarkdownPreview::Topbar::labelTextChanged(juce::Label* label)
{
    const auto text = label->getText();

    // Other texts are search terms, which the popup has already received while they were typed.
    if (text.startsWith("/"))
        preview.renderer.gotoLink(MarkdownLinkRecord(preview.getHolder().getDatabaseRootDirectory(), text));
}

void MarkdownPreview::Topbar::editorShown(juce::Label*, juce::TextEditor& editor)
{
    editor.addListener(this);
    editor.addKeyListener(this);
    showPopup();
}

void MarkdownPreview::Topbar::editorHidden(juce::Label*, juce::TextEditor& editor)
{
    editor.removeListener(this);
}

void MarkdownPreview::Topbar::textEditorTextChanged(juce::TextEditor& editor)
{
    if (auto* popup = getSearchResults())
        popup->setSearchString(editor.getText());
}

void MarkdownPreview::Topbar::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    preview.closeSearchResults();
}

// Called before the editor handles the key itself: true keeps the key from the editor, false lets
// it through. The arrow keys thus select rows without moving the caret, and Tab does not move the
// focus.
bool MarkdownPreview::Topbar::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    const auto plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown());
    const auto code = key.getKeyCode();

    // The label hides its editor on Escape before the editor's listeners hear of it.
    if (code == juce::KeyPress::escapeKey)
    {
        preview.closeSearchResults();
        // Passed on, so that the label still closes its editor.
        return false;
    }

    if (mods.isCommandDown() && (code == 'F' || code == 'f'))
    {
        showPopup();
        return true;
    }

    if (plain && (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey))
    {
        if (auto* popup = getSearchResults())
            popup->selectNextItem(code == juce::KeyPress::downKey);

        return true;
    }

    if (plain && code == juce::KeyPress::returnKey)
    {
        const auto text = getSearchText();

        if (text.startsWith("/"))
        {
            preview.renderer.gotoLink(MarkdownLinkRecord(preview.rootDirectory, text));

            // Discarded, so that hiding it does not open the page a second time.
            searchBar.hideEditor(true);
            // Cleared without notification, so that labelTextChanged does not run for it.
            searchBar.setText({}, juce::dontSendNotification);
            preview.closeSearchResults();
        }
        else if (auto* popup = getSearchResults())
        {
            popup->gotoSelection();
        }

        return true;
    }

    if (plain && code == juce::KeyPress::tabKey)
    {
        // Tab steps to the next match in the current page, while the arrow keys move through the
        // list of database entries.
        if (auto* popup = getSearchResults())
            popup->getNextButton().triggerClick();

        return true;
    }

    return false;
}

void MarkdownPreview::Topbar::showPopup()
{
    if (preview.currentSearchResults != nullptr)
        return;

    auto popup = std::make_unique<SearchResults>(*this);
    auto* p = popup.get();
    preview.currentSearchResults = std::move(popup);
    // The preview has to be the parent, since the result rows find it by walking up their parents.
    preview.addAndMakeVisible(p);

    const auto topLeft = preview.getLocalPoint(&searchBar, searchBar.getLocalBounds().getBottomLeft());
    p->setBounds(topLeft.x, topLeft.y, searchBar.getWidth(), 24);
    p->setSearchString(searchBar.getText());
    // Run at once instead of after the search delay, and only after setBounds, because the rows
    // are measured for the popup's width.
    p->timerCallback();

    // The popup takes no keyboard focus: the label would close its editor on losing it, and
    // the typing that feeds the popup would end.
}

void MarkdownPreview::Topbar::databaseWasRebuilt()
{
    // A rebuild that left content needs nothing from the bar.
    if (! preview.getHolder().nothingInHere())
        return;

    juce::WeakReference<MarkdownDatabaseHolder> weakHolder(&preview.getHolder());
    juce::Component::SafePointer<MarkdownPreview> safePreview(&preview);

    // Deferred, because this is called from within a rebuild notification or from the constructor;
    // the request then starts after that call has ended. Holder and preview may both be gone by
    // then, so both are checked.
    juce::MessageManager::callAsync([weakHolder, safePreview] {
        if (weakHolder.get() != nullptr)
            if (auto* p = safePreview.getComponent())
                p->requestDatabaseRebuild();
    });
}
} // namespace mivo
