#pragma once

#include "ui/widgets/PopupLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
/** A property row that edits a folder or file path held in a value: a text field and a
    "Browse" button. Typed text is taken only when it names something that exists. */
class FileNameValuePropertyComponent : public juce::PropertyComponent
{
public:
    /** Mode 1 chooses folders; any other mode chooses files. */
    static constexpr int folderMode = 1;

    /** The text field and the Browse button of the row. */
    class MyFunkyFilenameComponent : public juce::Component,
                                     public juce::TextEditor::Listener,
                                     public juce::Button::Listener
    {
    public:
        MyFunkyFilenameComponent(FileNameValuePropertyComponent& owner, int mode);
        ~MyFunkyFilenameComponent() override;

        void resized() override;

        void textEditorReturnKeyPressed(juce::TextEditor&) override { updateFromText(); }
        void textEditorFocusLost(juce::TextEditor&) override { updateFromText(); }

        /** Opens the chooser; its answer goes to applyChosenFiles. */
        void buttonClicked(juce::Button*) override;

        /** Takes the field's text when it is empty or names an existing folder (or, in file
            mode, an existing file); anything else leaves the value and the typed text alone. */
        void updateFromText();

        /** The chooser's answer: the first file's full path (empty when the list is), nothing
            when cancelled. */
        void applyChosenFiles(const juce::Array<juce::File>& results, bool confirmed);

        /** The title and flags of the chooser a mode opens. */
        static juce::String getChooserTitle(int mode);
        static int getChooserFlags(int mode);

        int mode;
        FileNameValuePropertyComponent& owner;
        juce::TextEditor editor;
        juce::TextButton browseButton { "Browse" };

    private:
        AlertWindowLookAndFeel buttonLookAndFeel;
        std::unique_ptr<juce::FileChooser> chooser;

        JUCE_DECLARE_WEAK_REFERENCEABLE(MyFunkyFilenameComponent)
        JUCE_DECLARE_NON_COPYABLE(MyFunkyFilenameComponent)
    };

    FileNameValuePropertyComponent(const juce::String& name, const juce::Value& value, int mode);

    /** Shows the value's text in the field, without notification. */
    void refresh() override;

    juce::Value value;
    MyFunkyFilenameComponent component;
};
} // namespace mivo
