#include "controller/files/FrontendHandler.h"

#include "controller/files/FileStatus.h"

#include <cstdlib>
#include <mutex>

namespace mivo
{
namespace
{
juce::File createdFolder(const juce::File& f)
{
    if (!f.isDirectory())
        f.createDirectory();

    return f;
}

thread_local FrontendHandler::CreationScope* currentScope = nullptr;

/** JUCE finds the user's configuration folder from HOME and the folder list "~/.config/user-dirs.dirs",
    which it reads for every lookup: each instance looks it up as it starts. The answer is kept for the
    HOME and the list's status (device, inode, size and times, or none) it was found with. */
struct KnownConfigFolder
{
    struct ListStatus
    {
        bool exists = false;
        FileStatus file;

        bool operator==(const ListStatus& o) const noexcept { return exists == o.exists && (! exists || file == o.file); }
    };

    static juce::File get()
    {
        static std::mutex lock;
        static juce::String knownHome;
        static ListStatus knownStatus;
        static juce::File knownFolder;

        const char* homeText = std::getenv("HOME");
        const juce::String home = homeText != nullptr ? juce::String::fromUTF8(homeText) : juce::String();

        // The clock file times come from, before the status: a list changed within its current tick
        // could change again without other times, so its answer is not kept.
        const auto now = FileStatus::clockNow();

        ListStatus status;
        bool settled = home.isNotEmpty();
        struct stat info {};

        if (settled && ::stat((home + "/.config/user-dirs.dirs").toRawUTF8(), &info) == 0)
        {
            status = { true, FileStatus::of(info) };
            settled = S_ISREG(info.st_mode) && status.file.settledBefore(now);
        }

        {
            const std::lock_guard<std::mutex> sl(lock);

            if (settled && knownFolder != juce::File() && home == knownHome && status == knownStatus)
                return knownFolder;
        }

        const auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);

        if (settled)
        {
            const std::lock_guard<std::mutex> sl(lock);
            knownHome = home;
            knownStatus = status;
            knownFolder = folder;
        }

        return folder;
    }
};

juce::File lookUpAppDataDirectory()
{
    const auto company = FileHandlerBase::getPlainChildFile(KnownConfigFolder::get(), FrontendHandler::companyName);
    return createdFolder(FileHandlerBase::getPlainChildFile(company, FrontendHandler::productName));
}
} // namespace

FrontendHandler::CreationScope::CreationScope() : previous(currentScope)
{
    currentScope = this;
}

FrontendHandler::CreationScope::~CreationScope()
{
    currentScope = previous;
}

juce::File FrontendHandler::getSubDirectory(int type) const
{
    switch (type)
    {
        case AudioFiles: return getAudioFileDirectory();
        case UserPresets: return getPlainChildFile(getRootFolder(), "User Presets");
        case Samples: return getSampleLocation();
        default: return {};
    }
}

juce::ValueTree FrontendHandler::getEmbeddedNetwork(const juce::String& networkId)
{
    if (networks.isValid())
        for (const auto& c : networks)
            if (c["ID"].toString() == networkId)
                return c.createCopy();

    return {};
}

juce::File FrontendHandler::getAppDataDirectory()
{
    auto* scope = currentScope;

    if (scope == nullptr)
        return lookUpAppDataDirectory();

    if (! scope->known)
    {
        scope->appDataDirectory = lookUpAppDataDirectory();
        scope->known = true;
    }

    return scope->appDataDirectory;
}

juce::File FrontendHandler::getAudioFileDirectory()
{
    return createdFolder(getPlainChildFile(getAppDataDirectory(), "AudioFiles"));
}

juce::File FrontendHandler::getUserPresetDirectory()
{
    return resolveLinkFile(getPlainChildFile(getAppDataDirectory(), "User Presets"));
}

juce::File FrontendHandler::getEngineAppDataDirectory()
{
    return createdFolder(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("MIVO"));
}

juce::File FrontendHandler::getDefaultSampleLocation()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
        .getChildFile(companyName)
        .getChildFile(productName)
        .getChildFile("Samples");
}

juce::File FrontendHandler::getSampleLocation()
{
    const auto link = getLinkFile(getAppDataDirectory());

    if (link.existsAsFile())
    {
        const auto text = link.loadFileAsString().trim();

        if (auto target = getExistingFolderFromLinkText(text); target != juce::File())
            return target;

        // A missing absolute folder is kept for the next start; anything else is repaired.
        if (text.isNotEmpty() && juce::File::isAbsolutePath(text) && !text.startsWithChar('~'))
            return createdFolder(getDefaultSampleLocation());
    }
    else if (link.exists())
    {
        // A folder where the link file belongs: nothing can be written there.
        return createdFolder(getDefaultSampleLocation());
    }

    const auto fallback = getDefaultSampleLocation();
    setSampleLocation(fallback);
    return fallback;
}

void FrontendHandler::setSampleLocation(const juce::File& folder)
{
    createdFolder(folder);
    replaceTextFile(getLinkFile(getAppDataDirectory()), folder.getFullPathName());
}
} // namespace mivo
