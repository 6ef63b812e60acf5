// Input: mode byte, then a file from a user's or an expansion's folder. Mode bit 0: 0 a user
// preset (".preset" XML) loaded through the user-preset handler of a plug-in instance built
// from the embedded product data, with its notes, tags and root attributes read as the preset
// browser does; 1 an expansion's "expansion_info.xml" read as the expansion handler does, and as
// a reference to a file of a not yet installed expansion names it.
// Mode bit 1 (before bit 0): an ".mxi" info file (XML or a binary tree) whose name the sample
// export writes into its metadata.

#include "FuzzProductSupport.h"

#include "controller/files/FrontendHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "frontend/FrontendProcessor.h"
#include "pools/PoolReference.h"
#include "pools/expansion/Expansion.h"
#include "presets/UserPresetIO.h"
#include "ui/dialogs/SampleArchiveExporter.h"

namespace
{
/** Expansions below a folder of the run, none of them installed. */
struct RunExpansionContext : public mivo::PoolReferenceContext
{
    explicit RunExpansionContext(juce::File f) : folder(std::move(f)) {}
    juce::File getProductSubDirectory(mivo::SubDirectoryType) const override { return {}; }
    juce::File getAudioFileDirectory() const override { return {}; }
    bool areExpansionsEnabled() const override { return true; }
    juce::File getExpansionFolder() const override { return folder; }
    std::optional<juce::File> getExpansionSubDirectoryForWildcard(const juce::String&, mivo::SubDirectoryType) const override
    {
        return std::nullopt;
    }
    std::optional<juce::String> getInstalledExpansionName(const juce::File&) const override { return std::nullopt; }
    juce::File folder;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    ScopedRunFolder run;

    if ((input.mode & 2) != 0)
    {
        const auto info = run.folder.getChildFile("info.mxi");
        writeFile(info, input.data, input.size);
        juce::ignoreUnused(SampleArchiveExporter::readInfoFileName(info));
        return 0;
    }

    if ((input.mode & 1) != 0)
    {
        const auto root = run.folder.getChildFile("Expansion");
        root.createDirectory();
        writeFile(Expansion::getInfoFile(root), input.data, input.size);
        const auto info = Expansion::readInfoFileWithResult(root);

        if (info.tree.isValid())
            juce::ignoreUnused(Expansion::toInfoFileText(info.tree));

        const RunExpansionContext context(run.folder);
        const PoolReference reference(context, root.getChildFile("AudioFiles/a.wav").getFullPathName(), SubDirectoryType::AudioFiles);
        juce::ignoreUnused(reference.getReferenceString());

        return 0;
    }

    auto& processor = getSharedProcessor();
    auto& handler = processor.getUserPresetHandler();
    const auto folder = FrontendHandler::getUserPresetDirectory().getChildFile("Fuzz").getChildFile("Input");
    folder.createDirectory();
    const auto file = folder.getChildFile("Fuzz.preset");
    writeFile(file, input.data, input.size);

    juce::ignoreUnused(UserPresetIO::getNotes(file), UserPresetIO::getTags(file),
                       UserPresetIO::readRootAttribute(file, "Version"),
                       UserPresetIO::areRequiredExpansionsAvailable(handler, file));
    UserPresetIO::loadUserPreset(handler, file);
    dispatchPendingMessages();

    file.deleteFile();
    return 0;
}
