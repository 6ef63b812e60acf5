/*
 * Lets a path be edited by typing or through an asynchronous file chooser. Return or loss of focus
 * runs updateFromText, which writes only an acceptable path, while the Browse button leads to
 * applyChosenFiles, which writes the chosen one. Both write to the owner's value, and refresh
 * copies that value back into the text field.
 */
#include "ui/widgets/FileNameValuePropertyComponent.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
FileNameValuePropertyComponent::MyFunkyFilenameComponent::MyFunkyFilenameComponent(
    FileNameValuePropertyComponent& ownerToUse, int modeToUse)
    : mode(modeToUse), owner(ownerToUse)
{
    editor.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    editor.setTextToShowWhenEmpty("No folder selected", juce::Colour(0xff808080));
    editor.addListener(this);
    addAndMakeVisible(editor);

    browseButton.setLookAndFeel(&buttonLookAndFeel);
    browseButton.addListener(this);
    addAndMakeVisible(browseButton);
}

FileNameValuePropertyComponent::MyFunkyFilenameComponent::~MyFunkyFilenameComponent()
{
    // The look is declared after the button and so is destroyed first; the button must let go of
    // it here.
    browseButton.setLookAndFeel(nullptr);
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::resized()
{
    auto area = getLocalBounds();
    // The jmin calls keep the cuts within the row: width 200 gives 60 for the button, 5 for the
    // gap and 135 for the text, while width 50 gives it all to the button.
    browseButton.setBounds(area.removeFromRight(juce::jmin(area.getWidth(), 60)));
    area.removeFromRight(juce::jmin(area.getWidth(), 5));
    editor.setBounds(area);
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::updateFromText()
{
    const auto t = editor.getText();
    bool accepted = t.isEmpty();

    // The absolute-path test comes first because a juce::File must not be built from a relative
    // path such as "samples".
    if (!accepted && juce::File::isAbsolutePath(t))
    {
        const juce::File f(t);

        // A file row takes an existing file as well as a folder.
        accepted = f.isDirectory() || (mode != folderMode && f.existsAsFile());
    }

    if (accepted)
        owner.value.setValue(t);
}

juce::String FileNameValuePropertyComponent::MyFunkyFilenameComponent::getChooserTitle(int m)
{
    return m == folderMode ? "Select Folder" : "Select File";
}

int FileNameValuePropertyComponent::MyFunkyFilenameComponent::getChooserFlags(int m)
{
    return juce::FileBrowserComponent::openMode
           | (m == folderMode ? juce::FileBrowserComponent::canSelectDirectories
                              : juce::FileBrowserComponent::canSelectFiles);
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::buttonClicked(juce::Button*)
{
    // Choosers never block on this platform: the answer comes back in a later message.
    chooser = std::make_unique<juce::FileChooser>(getChooserTitle(mode), juce::File(owner.value.toString()));
    // The row can be deleted while the dialog is open, so the callback holds a weak reference and
    // does nothing once the row is gone.
    juce::WeakReference<MyFunkyFilenameComponent> safeThis(this);

    chooser->launchAsync(getChooserFlags(mode), [safeThis](const juce::FileChooser& fc) {
        if (auto* c = safeThis.get())
        {
            const auto results = fc.getResults();
            c->applyChosenFiles(results, !results.isEmpty());
        }
    });
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::applyChosenFiles(const juce::Array<juce::File>& results,
                                                                                bool confirmed)
{
    if (!confirmed)
        return;

    owner.value.setValue(results.isEmpty() ? juce::String() : results.getFirst().getFullPathName());
    owner.refresh();
}

// The juce::Value copy refers to the same source as the caller's, so edits made here reach the
// caller.
FileNameValuePropertyComponent::FileNameValuePropertyComponent(const juce::String& name, const juce::Value& v, int mode)
    : juce::PropertyComponent(name, 25), value(v), component(*this, mode)
{
    addAndMakeVisible(component);
    refresh();
}

void FileNameValuePropertyComponent::refresh()
{
    component.editor.setText(value.toString(), juce::dontSendNotification);
}
} // namespace mivo
