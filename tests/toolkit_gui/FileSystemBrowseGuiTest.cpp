// The script FileSystem's dialogs in a real window: they open after the script call has
// returned, and the script hears only about a confirmed choice, on its own thread.

#include "toolkit_gui/GuiTestSupport.h"

#include "scripting/api/ScriptingApiFileSystem.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/objects/ObjectScriptRig.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// Searches depth first and tests parent itself before its children, so the first match in child
// order wins. An empty matches accepts any component of type T. parent must not be null, because
// its children are read without a check; nullptr comes back when the whole tree has no match.
template <typename T>
T* findComponent(juce::Component* parent, const std::function<bool(T&)>& matches = {})
{
    if (auto* c = dynamic_cast<T*>(parent); c != nullptr && (! matches || matches(*c)))
        return c;

    for (auto* child : parent->getChildren())
        if (auto* found = findComponent<T>(child, matches))
            return found;

    return nullptr;
}

// Walks JUCE's list of top-level windows, since the script call gives the test no handle to its
// dialog. A box that is hidden but not yet deleted is passed over, so nullptr after a click means
// the dialog has been dismissed.
juce::FileChooserDialogBox* findOpenDialog()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (box->isShowing())
                return box;

    return nullptr;
}

juce::TextButton* findButton(juce::Component* dialog, const juce::String& text)
{
    return findComponent<juce::TextButton>(dialog, [&](juce::TextButton& b) { return b.getButtonText() == text; });
}

// Scripts reach the probe under the name probe, so probe.mark() in a callback leaves a call count
// and a thread name that the test can read. The counted pointer keeps the probe alive for those
// reads.
struct BrowseRig : public ActiveObjectScriptRig
{
    BrowseRig()
    {
        probe = new ThreadProbe(processor);
        expose("probe", probe.get());
    }

    juce::ReferenceCountedObjectPtr<ThreadProbe> probe;
};
} // namespace

TEST(FileSystemBrowseGui, TheSaveDialogOpensAfterTheCallAndHandsTheChosenFileToTheScript)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    BrowseRig rig;
    const auto desktop = juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
    ASSERT_TRUE(desktop.createDirectory());

    // The callback stores chosen before it marks the probe, so once the count reaches 1 the path
    // is there to compare.
    ASSERT_TRUE(rig.run("var chosen = \"\"; FileSystem.browse(FileSystem.Desktop, true, \"*.txt\","
                        " function(f) { chosen = f.toString(0); probe.mark(); });")
                    .wasOk());
    EXPECT_EQ(findOpenDialog(), nullptr) << "the call returns before the dialog opens";

    ASSERT_TRUE(pumpUntil([] { return findOpenDialog() != nullptr; }, 5000));
    auto* dialog = findOpenDialog();
    EXPECT_EQ(dialog->getName(), juce::String(ScriptingApi::FileSystem::saveTitle));

    auto* browser = findComponent<juce::FileBrowserComponent>(dialog);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->getRoot(), desktop) << "the dialog starts in the location's folder";
    EXPECT_TRUE(browser->isSaveMode());

    browser->setFileName("picked.txt");
    auto* save = findButton(dialog, "Save");
    ASSERT_NE(save, nullptr);
    // triggerClick posts the click as a message instead of running it here, so it takes effect
    // while the wait below pumps messages.
    save->triggerClick();

    ASSERT_TRUE(pumpUntil([&] { return rig.probe->calls.load() == 1; }, 5000));
    EXPECT_EQ(rig.probe->lastThreadName, juce::String(JavascriptThreadPool::threadName));
    EXPECT_EQ(rig.get("chosen").toString(), desktop.getChildFile("picked.txt").getFullPathName());
    EXPECT_TRUE(pumpUntil([] { return findOpenDialog() == nullptr; }, 5000));
}

TEST(FileSystemBrowseGui, ACancelledFolderDialogNeverCallsTheScript)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    BrowseRig rig;
    ScopedTempFolder temp;
    // The start folder travels as a ScriptFile object here, where the save test passes the
    // FileSystem.Desktop constant.
    rig.exposeValue("start", juce::var(new ScriptingObjects::ScriptFile(rig.processor, temp.folder)));

    ASSERT_TRUE(rig.run("FileSystem.browseForDirectory(start, function(f) { probe.mark(); });").wasOk());
    ASSERT_TRUE(pumpUntil([] { return findOpenDialog() != nullptr; }, 5000));
    auto* dialog = findOpenDialog();
    EXPECT_EQ(dialog->getName(), juce::String(ScriptingApi::FileSystem::directoryTitle));

    auto* browser = findComponent<juce::FileBrowserComponent>(dialog);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->getRoot(), temp.folder);
    EXPECT_FALSE(browser->isSaveMode());

    auto* cancel = findButton(dialog, "Cancel");
    ASSERT_NE(cancel, nullptr);
    cancel->triggerClick();

    // Waiting for the dialog to close puts the check of the count after the point where a cancel
    // could have queued a callback.
    ASSERT_TRUE(pumpUntil([] { return findOpenDialog() == nullptr; }, 5000));
    // Long enough for a queued callback to have run on the scripting thread.
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(rig.probe->calls.load(), 0);
}
