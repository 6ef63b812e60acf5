#pragma once

#include "common/FileTimes.h"
#include "common/TestHelpers.h"
#include "pools/expansion/ExpansionHandler.h"

#include <gtest/gtest.h>


namespace mivo::test::expansions
{
/** A product file handler whose application-data folder is a fresh temporary folder. */
struct TempProductHandler : public FileHandlerBase
{
    explicit TempProductHandler(const juce::File& rootFolder) : FileHandlerBase(nullptr), root(rootFolder)
    {
        root.createDirectory();
    }

    juce::File getRootFolder() const override { return root; }

    juce::File root;
};

/** Answers every question with Cancel, so nothing waits for a dialog. */
struct SilentPrompts : public FileHandlerBase::UserPrompts
{
    void askOkCancel(const juce::String&, const juce::String&, int, std::function<void(bool)> f) override { f(false); }
    void chooseFolder(const juce::String&, std::function<void(juce::File)> f) override { f({}); }
};

/** Records what the handler tells its listeners. */
struct RecordingExpansionListener : public ExpansionHandler::Listener
{
    void currentExpansionChanged(Expansion* e) override
    {
        ++numCurrentChanged;
        lastCurrent = e;
    }

    void expansionListChanged(Expansion* e) override
    {
        ++numListChanged;
        ExpansionHandler::Listener::expansionListChanged(e);
    }

    void messageLogged(const juce::String& m, bool critical) override
    {
        messages.add(m);
        lastCritical = critical;
    }

    int numCurrentChanged = 0;
    int numListChanged = 0;
    juce::WeakReference<Expansion> lastCurrent;
    juce::StringArray messages;
    bool lastCritical = true;
};

/** A product folder below a temporary folder, a handler for folder expansions and helpers to
    make expansion folders. */
struct ExpansionFixture : public ::testing::Test
{
    ExpansionFixture()
    {
        FileHandlerBase::setUserPrompts(&prompts);
        handler.setCreateFunctionForFolderExpansions();
        handler.setMessageBoxFunction([this](const juce::String& title, const juce::String& text, int icon)
                                      { boxes.add(title + "|" + text + "|" + juce::String(icon)); });
    }

    ~ExpansionFixture() override { FileHandlerBase::setUserPrompts(nullptr); }

    juce::File expansions() const { return product.root.getChildFile("Expansions"); }

    /** A folder below the expansions folder with an info file of that text (no file for a null text). */
    juce::File makeExpansionFolder(const juce::String& folderName, const char* infoText = "")
    {
        auto folder = expansions().getChildFile(folderName);
        folder.createDirectory();

        if (infoText != nullptr)
            folder.getChildFile("expansion_info.xml").replaceWithText(infoText, false, false, "\n");

        return folder;
    }

    juce::File makeNamedExpansion(const juce::String& folderName, const juce::String& name,
                                  const juce::String& extraAttributes = {})
    {
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExpansionInfo Name=\"" + name + "\" "
                          + extraAttributes + "/>\n";
        return makeExpansionFolder(folderName, text.toRawUTF8());
    }

    ScopedTempFolder temp;
    SilentPrompts prompts;
    TempProductHandler product { temp.folder.getChildFile("Product") };
    ExpansionHandler handler { nullptr, product };
    juce::StringArray boxes;
};
} // namespace mivo::test::expansions
