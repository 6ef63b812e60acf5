#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mivo
{
/** What a dialog asks the user to pick. */
struct FileChooserRequest
{
    juce::String title;
    juce::File start;
    juce::String patterns { "*" };
    bool chooseFolder = false;
    bool saveMode = false;
};

/** Answers file and folder choices instead of a person (tests): the file to pick, or an empty
    file for cancel. Installed for its lifetime. */
class ScopedFileChooserHook
{
public:
    using Hook = std::function<juce::File(const FileChooserRequest&)>;

    explicit ScopedFileChooserHook(Hook h);
    ~ScopedFileChooserHook();

private:
    Hook previous;

    JUCE_DECLARE_NON_COPYABLE(ScopedFileChooserHook)
};

/** Shows the native chooser without a modal loop; onResult gets the choice on the message thread,
    an empty file when the user cancelled. With a hook installed the hook answers at once. */
void chooseFileAsync(const FileChooserRequest& request, std::function<void(juce::File)> onResult);
} // namespace mivo
