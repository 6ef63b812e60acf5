#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <set>

namespace mivo
{
class MainController;

/** Knows where the files of one body of content lie: a root folder, thirteen typed
    sub-folders below it and the redirection of a sub-folder through a "LinkWindows" file.

    The product's own content is served by FrontendHandler; every expansion is another handler.
*/
class FileHandlerBase
{
public:
    enum SubDirectories
    {
        AudioFiles = 0,
        Images,
        SampleMaps,
        MidiFiles,
        UserPresets,
        Samples,
        Scripts,
        Binaries,
        Presets,
        XmlPresetBackups,
        AdditionalSourceCode,
        Documentation,
        DspNetworks,
        numSubDirectories,
        NoSubDirectory = numSubDirectories // pools and references use it for "no folder"
    };

    struct SubDirectoryEntry
    {
        int type = -1;
        bool isReference = false;
        juce::File file;
    };

    /** The questions a handler may ask the user. They never block: the answer arrives through
        the callback, on the message thread. The default ones are the interface library's
        asynchronous alert window and folder chooser, which it registers; without them (the
        engine alone) every question is answered Cancel and no folder is chosen. Tests install
        their own.
    */
    struct UserPrompts
    {
        virtual ~UserPrompts() = default;
        virtual void askOkCancel(const juce::String& title, const juce::String& text, int messageType,
                                 std::function<void(bool)> onAnswer) = 0;
        virtual void chooseFolder(const juce::String& title, std::function<void(juce::File)> onChosen) = 0;
    };

    /** Replaces the prompts used by every handler (nullptr restores the default ones). */
    static void setUserPrompts(UserPrompts* prompts) noexcept;

    /** Sets the prompts used while none are set (the interface library's dialogs); answers the
        ones set before. */
    static UserPrompts* setDefaultUserPrompts(UserPrompts* prompts) noexcept;

    /** Asks through the prompts in use (the ones set, else the default ones). */
    static void askUser(const juce::String& title, const juce::String& text, int messageType, std::function<void(bool)> onAnswer);

    explicit FileHandlerBase(MainController* mc);
    virtual ~FileHandlerBase();

    MainController* getMainController() const noexcept { return mainController; }

    /** The sub-folder of a type as found by the last checkSubDirectories(); empty when none. */
    virtual juce::File getSubDirectory(int type) const;
    virtual juce::ValueTree getEmbeddedNetwork(const juce::String& networkId);
    virtual juce::File getRootFolder() const = 0;
    virtual juce::Array<int> getSubDirectoryIds() const;
    virtual juce::String getDefaultUserPreset() const { return {}; }

    static juce::String getSubDirectoryName(int type);
    static juce::String getWildcardForFiles(int type);

    /** The sub-folder of a type after following its link file.

        A link to a missing folder is never followed: the question about it is posted to the
        message thread, and the plain sub-folder rules answer in the meantime. So it is safe
        to call from any thread.
    */
    juce::File getFolderOrRedirect(int type);

    /** Every file below the sub-folder of the type that matches its pattern, without dot files. */
    juce::Array<juce::File> getFileList(int type) const;

    /** Rebuilds the sub-folder list from the root folder. */
    void checkSubDirectories();

    /** Writes the link of a type's sub-folder. */
    void createLinkFileForSubDirectory(int type, const juce::File& target);
    void createLinkFileForSampleFolder(const juce::File& target) { createLinkFileForSubDirectory(Samples, target); }

    static juce::File getLinkFile(const juce::File& folder);

    /** folder.getChildFile(name) for a plain name (no separator, not "." or "..", no leading
        "~"): the name is joined to the folder's path, which is parsed already, instead of parsing
        the whole path again. Other names, and a folder without a path, go through getChildFile. */
    static juce::File getPlainChildFile(const juce::File& folder, juce::StringRef name);

    /** Points a folder's link file at a target folder, or removes it when the target is no folder.
        Replacing a different link asks first, but only on the message thread (asynchronously);
        on any other thread the link is replaced.
    */
    static void createLinkFile(const juce::File& folder, const juce::File& target);

    /** The folder named by the folder's link file when that is an existing folder, else the folder. */
    static juce::File resolveLinkFile(const juce::File& folder);

    /** The link text as a folder on this system: only an absolute path to an existing folder. */
    static juce::File getExistingFolderFromLinkText(const juce::String& text);

    static bool isAbsolutePathCrossPlatform(const juce::String& path);

    /** The portable reference of a sample path: parent folder and name, or the name alone. */
    static juce::String getFileReference(const juce::String& path);

    /** Replaces a text file through a temporary file: UTF-8 without BOM, no carriage returns. */
    static bool replaceTextFile(const juce::File& file, const juce::String& text);

    static constexpr const char* linkFileName = "LinkWindows";
    static constexpr const char* globalSampleFolderWildcard = "{GLOBAL_SAMPLE_FOLDER}";

protected:
    /** The product's sample folder, for links holding the global-sample-folder wildcard. */
    virtual juce::File getGlobalSampleFolder() const;

    juce::Array<SubDirectoryEntry> subDirectories;

private:
    void askForMissingFolder(int type, const juce::String& missingPath);

    MainController* const mainController;
    std::set<int> pendingMissingFolderQuestions;

    JUCE_DECLARE_WEAK_REFERENCEABLE(FileHandlerBase)
    JUCE_DECLARE_NON_COPYABLE(FileHandlerBase)
};

/** Writes a value tree as one zlib stream (level 9) of its binary form, replacing the file. */
bool writeValueTreeAsFile(const juce::ValueTree& tree, const juce::String& filePath);

/** Reads such data back; an invalid tree for data that is not a compressed value tree. */
juce::ValueTree readValueTreeFromCompressedData(const void* data, size_t numBytes);
} // namespace mivo
