/*
 * Answers folder questions for pool references from the product's file handler, FrontendHandler's
 * static audio folder and an optional expansion lookup. A wildcard reference is resolved in steps:
 * its name is cut out of the text, the lookup finds that expansion's root, and the root gives the
 * folder for the type. If a step has no answer, the result is nullopt.
 */
#include "pools/ControllerReferenceContext.h"

#include "controller/files/FileHandlerBase.h"
#include "controller/files/FrontendHandler.h"

namespace mivo
{
juce::File ControllerReferenceContext::ExpansionLookup::getSubDirectory(const juce::File& root,
                                                                        SubDirectoryType type) const
{
    // A type without a folder name gives an empty File; joining the empty name would yield the
    // root itself.
    auto name = getSubDirectoryName(type);
    return name.isEmpty() ? juce::File() : root.getChildFile(name);
}

ControllerReferenceContext::ControllerReferenceContext(FileHandlerBase& productHandler) : handler(productHandler)
{
}

juce::File ControllerReferenceContext::getProductSubDirectory(SubDirectoryType type) const
{
    return handler.getSubDirectory(type);
}

juce::File ControllerReferenceContext::getAudioFileDirectory() const
{
    return FrontendHandler::getAudioFileDirectory();
}

bool ControllerReferenceContext::areExpansionsEnabled() const
{
    return expansions != nullptr && expansions->isEnabled();
}

juce::File ControllerReferenceContext::getExpansionFolder() const
{
    return expansions != nullptr ? expansions->getExpansionFolder() : juce::File();
}

juce::String ControllerReferenceContext::getExpansionNameFromWildcard(const juce::String& text)
{
    // The closing brace is required because upToFirstOccurrenceOf returns the whole rest when it
    // finds none. "{EXP::Pack}kick.wav" gives "Pack", while "{EXP::Pack" gives the empty text.
    if (!text.startsWith(PoolReference::expansionWildcardStart) || !text.containsChar('}'))
        return {};

    return text.fromFirstOccurrenceOf(PoolReference::expansionWildcardStart, false, false)
        .upToFirstOccurrenceOf("}", false, false);
}

std::optional<juce::File> ControllerReferenceContext::getExpansionSubDirectoryForWildcard(const juce::String& text,
                                                                                          SubDirectoryType type) const
{
    // This test also covers a null lookup, which is dereferenced further down without another
    // check.
    if (!areExpansionsEnabled())
        return std::nullopt;

    auto name = getExpansionNameFromWildcard(text);

    if (name.isEmpty())
        return std::nullopt;

    if (auto root = expansions->getExpansionRoot(name))
        return expansions->getSubDirectory(*root, type);

    return std::nullopt;
}

std::optional<juce::String> ControllerReferenceContext::getInstalledExpansionName(const juce::File& expansionRoot) const
{
    // Tests the pointer but not isEnabled, so a lookup that is switched off is still asked for the
    // name.
    if (expansions == nullptr)
        return std::nullopt;

    return expansions->getNameOfRoot(expansionRoot);
}
} // namespace mivo
