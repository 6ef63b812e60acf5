#pragma once

#include "scripting/api/ScriptCallbackRig.h"
#include "modules/synths/TestSynthFixtures.h"
#include "pools/expansion/ExpansionTestHelpers.h"
#include "scripting/processor/ScriptProcessorRig.h"

namespace mivo::test
{
/** A controller with a real root chain and a handler of folder expansions below a temporary
    product folder. Questions of the file layer are answered with Cancel. */
struct ExpansionController : public RootController
{
    ExpansionController()
    {
        FileHandlerBase::setUserPrompts(&prompts);
        expansions.setCreateFunctionForFolderExpansions();
    }

    ~ExpansionController() override { FileHandlerBase::setUserPrompts(nullptr); }

    ExpansionHandler* getExpansionHandlerIfCreated() override { return &expansions; }

    juce::File expansionsFolder() const { return product.root.getChildFile("Expansions"); }

    /** An expansion folder with an info file naming it (not scanned yet). */
    juce::File makeExpansion(const juce::String& folderName, const juce::String& name) const
    {
        auto folder = expansionsFolder().getChildFile(folderName);
        folder.createDirectory();
        folder.getChildFile("expansion_info.xml")
            .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExpansionInfo Name=\"" + name + "\"/>\n",
                             false, false, "\n");
        return folder;
    }

    static void writeText(const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text, false, false, "\n");
    }

    static void writeSampleMap(const juce::File& file, const juce::String& id)
    {
        writeText(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<samplemap ID=\"" + id
                            + "\" SaveMode=\"0\"><sample Root=\"60\" FileName=\"a.wav\"/></samplemap>\n");
    }

    ScopedTempFolder temp;
    expansions::SilentPrompts prompts;
    expansions::TempProductHandler product { temp.folder.getChildFile("Product") };
    ExpansionHandler expansions { this, product };
};

/** A script whose callback jobs run on the test's thread, with the controller above; scripts
    reach the object under test through a root property. */
struct ExpansionScriptRig
{
    ExpansionScriptRig() : owner("var calls = [];") {}

    void setObject(const juce::String& name, juce::var object) { owner.engine->getRootObject()->setProperty(name, object); }

    /** Runs the code and answers the script variable r. */
    juce::var run(const juce::String& code)
    {
        const auto r = owner.engine->execute(code);
        EXPECT_TRUE(r.wasOk()) << code << ": " << r.getErrorMessage();
        return owner.get("r");
    }

    juce::String json(const juce::String& expression) { return juce::JSON::toString(run("var r = " + expression + ";"), true); }

    /** Delivers the handler's pending notification and runs the queued script calls. */
    void deliver()
    {
        mc.expansions.getNotifier().handleUpdateNowIfNeeded();
        owner.runJobs();
    }

    ExpansionController mc;
    QueuedScriptOwner owner;
    RecordingErrorSink errors;
};
} // namespace mivo::test
