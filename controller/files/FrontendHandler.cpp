#include "controller/files/FrontendHandler.h"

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

juce::File lookUpAppDataDirectory()
{
    const auto company = FileHandlerBase::getPlainChildFile(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory),
                                                            FrontendHandler::companyName);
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
