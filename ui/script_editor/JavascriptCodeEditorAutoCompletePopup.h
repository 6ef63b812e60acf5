#pragma once

#include "ui/script_editor/JavascriptCodeEditor.h"

namespace mivo
{
/** The completions under the caret: the help of the selected row on top, the rows that match
    the typed token below. It never takes the focus; the editor hands it every key first, so
    typing goes on in the editor while the list narrows. */
class JavascriptCodeEditor::AutoCompletePopup : public juce::ListBoxModel,
                                                public juce::Component,
                                                public ApiProviderBase::ApiComponentBase,
                                                public ComponentWithDocumentation
{
public:
    /** One candidate. */
    struct RowInfo : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<RowInfo>;

        ~RowInfo() override { masterReference.clear(); }

        juce::AttributedString description;
        juce::String codeToInsert;
        juce::String name;
        juce::String typeName;
        juce::String value;
        juce::String category;
        juce::Identifier classId;
        int type = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE(RowInfo)
    };

    /** The help text of the selected row with its type badge. */
    struct InfoBox : public juce::Component
    {
        void setInfo(RowInfo* row);
        void paint(juce::Graphics& g) override;

        juce::WeakReference<RowInfo> info;
        juce::AttributedString text;
    };

    /** Sends the focus back to the editor whatever asks for it. */
    struct AllToTheEditorTraverser : public juce::KeyboardFocusTraverser
    {
        explicit AllToTheEditorTraverser(juce::Component* e) : editor(e) {}
        juce::Component* getDefaultComponent(juce::Component*) override { return editor.getComponent(); }
        juce::Component* getNextComponent(juce::Component*) override { return editor.getComponent(); }
        juce::Component* getPreviousComponent(juce::Component*) override { return editor.getComponent(); }

        juce::Component::SafePointer<juce::Component> editor;
    };

    /** The type number of API method rows. */
    static constexpr int apiMethodType = 41;
    static constexpr int popupWidth = 456;

    AutoCompletePopup(int fontHeight, JavascriptCodeEditor* editor, ApiProviderBase::Holder* holder, const juce::String& token);
    ~AutoCompletePopup() override;

    /** Collects every candidate for the token (templates, debug entries, objects, API classes). */
    void createRows(const juce::String& token);

    /** Keeps the rows whose name contains the text (ignoring case) and resizes the popup. */
    void rebuildVisibleItems(const juce::String& text);

    void selectRowInfo(int index);

    /** True when the key was used up here; other keys refilter the list ahead of the editor. */
    bool handleEditorKeyPress(const juce::KeyPress& key);

    const juce::ReferenceCountedArray<RowInfo>& getAllRows() const noexcept { return allInfo; }
    juce::StringArray getVisibleNames() const;
    RowInfo* getVisibleRow(int index) const;
    int getSelectedIndex() const noexcept { return currentlySelectedBox; }
    const juce::String& getCurrentInput() const noexcept { return currentInput; }
    juce::ListBox& getListBox() noexcept { return listbox; }
    InfoBox& getInfoBox() noexcept { return infoBox; }

    // juce::ListBoxModel
    int getNumRows() override { return visibleInfo.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override { selectRowInfo(row); }
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override;

    // juce::Component
    void paint(juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    MarkdownLinkRecord getDocumentationLink() const override { return link; }

private:
    void addRowFromDebugInformation(DebugInformationBase* info, int depth);
    void addRowsForAllClasses(const juce::ValueTree& apiTree, const juce::String& token, bool withObjects);
    void addRowsForToken(const juce::ValueTree& apiTree, const juce::String& token, const juce::String& templateClass);
    void addRowsFromApiClass(const juce::ValueTree& classTree, const juce::String& search, bool useTemplate, const juce::String& token);
    void addRowsFromObject(DebugableObjectBase* object, const juce::String& objectName, const juce::ValueTree& tree);

    juce::String currentInput;
    juce::ReferenceCountedArray<RowInfo> allInfo;
    juce::Array<juce::WeakReference<RowInfo>> visibleInfo;
    int fontHeight;
    int currentlySelectedBox = -1;
    InfoBox infoBox;
    juce::ListBox listbox;
    juce::Component::SafePointer<JavascriptCodeEditor> editor;
    MarkdownLinkRecord link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AutoCompletePopup)
};
} // namespace mivo
