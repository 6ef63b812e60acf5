/*
 * Declares the settings editor as a component that listens to its own buttons, to the settings
 * tree and to the settings object. Tree edits are checked and passed on, while change messages and
 * search box input rebuild the rows of the current categories. Whether the edits are kept is
 * settled when the window is destroyed.
 */
#pragma once

#include "ui/lookandfeel/LookAndFeels.h"
#include "ui/lookandfeel/ScrollbarFader.h"
#include "toolkit/notifications/SafeChangeBroadcaster.h"
#include "ui/dialogs/QuasiModalComponent.h"
#include "ui/widgets/MvPropertyPanelLookAndFeel.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
namespace MivoSettings
{
class Data;
}

/** The settings editor: one property section per category, tabs that pick groups of categories,
    and Save, Cancel and Undo. Every edit goes through the undo manager, is checked at once and,
    when valid, reaches the engine at once; Save writes the categories, Cancel and closing undo
    the edits.
*/
class SettingWindows : public juce::Component,
                       public juce::Button::Listener,
                       public QuasiModalComponent,
                       public juce::TextEditor::Listener,
                       public juce::ValueTree::Listener,
                       public SafeChangeListener
{
public:
    class TabButtonLookAndFeel : public juce::LookAndFeel_V3
    {
    public:
        void drawToggleButton(juce::Graphics& g, juce::ToggleButton& b, bool isMouseOver, bool isButtonDown) override;
    };

    class Content : public juce::Component
    {
    public:
        Content();
        ~Content() override;
        void resized() override { panel.setBounds(getLocalBounds()); }

        ScrollbarFader fader;
        MvPropertyPanelLookAndFeel laf;
        // Declared after laf so that it is destroyed before the look and feel it uses.
        juce::PropertyPanel panel;
    };

    SettingWindows(MivoSettings::Data& settings, juce::Array<juce::Identifier> ids = {});
    ~SettingWindows() override;

    void setContent(const juce::Array<juce::Identifier>& ids);
    void addCategorySection(const juce::Identifier& categoryId, juce::PropertyPanel& panel);
    // Returns a new row that the caller must hand to a property panel, which then owns it.
    juce::PropertyComponent* createPropertyComponent(const juce::ValueTree& keyNode);

    juce::ValueTree getCategoryTree(const juce::Identifier& id) const;
    static juce::String getCategoryTitle(const juce::Identifier& id);

    /** The tab toggle of that text, or null when it is not shown. */
    juce::ToggleButton* getTab(const juce::String& text);
    juce::TextButton& getButton(const juce::String& name);
    // Valid while the content exists, which is from the constructor until late in the destructor.
    juce::PropertyPanel& getPanel() noexcept { return content->panel; }
    juce::TextEditor& getSearchBox() noexcept { return searchBox; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    const juce::Array<juce::Identifier>& getCurrentIds() const noexcept { return currentIds; }

    void buttonClicked(juce::Button* b) override;
    void textEditorTextChanged(juce::TextEditor&) override { setContent(currentIds); }
    void valueTreePropertyChanged(juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child) override;
    void changeListenerCallback(SafeChangeBroadcaster*) override { setContent(currentIds); }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Array<juce::Identifier> getIdsForTab(const juce::String& text) const;

    // Held by reference: it must outlive the window, whose destructor still saves to it or reports
    // restored values.
    MivoSettings::Data& settings;
    TabButtonLookAndFeel tabLookAndFeel;
    // Used by the switches inside the rows, so it has to outlive the content.
    BlackTextButtonLookAndFeel toggleLookAndFeel;
    std::unique_ptr<juce::LookAndFeel> dialogLookAndFeel;
    juce::OwnedArray<juce::ToggleButton> tabs;
    // The categories of the "All" tab, which also decide which other tabs are made; currentIds is
    // what the panel shows now.
    juce::Array<juce::Identifier> idsToShow;
    juce::TextButton saveButton { "Save" }, cancelButton { "Cancel" }, undoButton { "Undo" };
    std::unique_ptr<Content> content;
    juce::Array<juce::Identifier> currentIds;
    juce::TextEditor searchBox;
    // Stays false unless Save is clicked, so any other way of closing rolls the edits back.
    bool saveOnDestroy = false;
    // Limits the history to about 30000 units but keeps at least 30 transactions. The rows point
    // to it, so the destructor deletes them first.
    juce::UndoManager undoManager { 30000, 30 };

    JUCE_DECLARE_NON_COPYABLE(SettingWindows)
};
} // namespace mivo
