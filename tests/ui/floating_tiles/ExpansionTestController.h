/*
 * Builds a product folder on disk that an expansion handler can scan, and offers that handler to
 * tiles through the controller. The constructor writes the files first, then sets up the handler
 * and scans once, so a test starts with the scan done. The destructor deletes the whole folder
 * again.
 */
#pragma once

#include "tests/ui/floating_tiles/TileTestRig.h"
#include "pools/expansion/ExpansionHandler.h"

namespace mivo::test
{
/** A controller whose product folder holds the folder expansions "Alpha" and "Beta": each with
    a user preset "Bank/Cat/<name> Preset", Alpha with a 10-byte "AudioFiles/a.wav". The handler's
    messages are recorded by title. */
struct ExpansionTestController : public TileController
{
    struct Product : public FileHandlerBase
    {
        explicit Product(const juce::File& r) : FileHandlerBase(nullptr), root(r) {}
        juce::File getRootFolder() const override { return root; }
        juce::File root;
    };

    ExpansionTestController()
    {
        for (auto* name : { "Alpha", "Beta" })
        {
            const auto folder = folderRoot.getChildFile("Expansions").getChildFile(name);
            folder.getChildFile("AudioFiles").createDirectory();
            folder.getChildFile("UserPresets/Bank/Cat").createDirectory();
            folder.getChildFile("UserPresets/Bank/Cat/" + juce::String(name) + " Preset.preset").replaceWithText("<Preset/>");
            folder.getChildFile(Expansion::infoFileName)
                .replaceWithText("<ExpansionInfo Name=\"" + juce::String(name) + "\" Version=\"1.0.0\"/>");
        }

        folderRoot.getChildFile("Expansions/Alpha/AudioFiles/a.wav").replaceWithData("0123456789", 10);
        // Both functions are set before the scan, so messages raised while scanning are recorded
        // too.
        handler.setCreateFunctionForFolderExpansions();
        handler.setMessageBoxFunction([this](const juce::String& title, const juce::String&, int) { messages.add(title); });
        handler.scanExpansionFolder();
    }

    ~ExpansionTestController() override { folderRoot.deleteRecursively(); }

    ExpansionHandler* getExpansionHandlerIfCreated() override { return &handler; }

    // The order of these members matters: product copies its root from folderRoot, and handler is
    // constructed with product. Swapping them would read members that are not constructed yet.
    juce::File folderRoot { juce::File::createTempFile("product") };
    Product product { folderRoot };
    ExpansionHandler handler { this, product };
    juce::StringArray messages;
};
} // namespace mivo::test
