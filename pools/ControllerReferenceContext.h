#pragma once

#include "pools/PoolReference.h"

namespace mivo
{
class FileHandlerBase;

/** Resolves pool references from the folders of an engine controller: the product's file
    handler (its sub-directory table) and the product's application-data folder.

    Expansion packs answer through an ExpansionLookup; without one, expansions count as off.
    Every answer reads the handler's folders at the time of the call.
*/
class ControllerReferenceContext : public PoolReferenceContext
{
public:
    /** What the expansion handler knows; it installs one when it exists. */
    struct ExpansionLookup
    {
        virtual ~ExpansionLookup() = default;
        virtual bool isEnabled() const = 0;
        virtual juce::File getExpansionFolder() const = 0;

        /** The root folder of the installed expansion with that "Name", or nothing. */
        virtual std::optional<juce::File> getExpansionRoot(const juce::String& name) const = 0;

        /** The "Name" of the installed expansion with this root folder, or nothing. */
        virtual std::optional<juce::String> getNameOfRoot(const juce::File& root) const = 0;

        /** The folder of a type inside an expansion; by default the root joined with the folder name. */
        virtual juce::File getSubDirectory(const juce::File& root, SubDirectoryType type) const;
    };

    /** The handler must outlive the context. */
    explicit ControllerReferenceContext(FileHandlerBase& productHandler);

    /** Not owned; nullptr switches expansions off. */
    void setExpansionLookup(const ExpansionLookup* lookup) noexcept { expansions = lookup; }

    FileHandlerBase& getProductHandler() const noexcept { return handler; }

    juce::File getProductSubDirectory(SubDirectoryType type) const override;
    juce::File getAudioFileDirectory() const override;
    bool areExpansionsEnabled() const override;
    juce::File getExpansionFolder() const override;
    std::optional<juce::File> getExpansionSubDirectoryForWildcard(const juce::String& text,
                                                                  SubDirectoryType type) const override;
    std::optional<juce::String> getInstalledExpansionName(const juce::File& expansionRoot) const override;

    /** The name inside a text beginning "{EXP::name}", or the empty text. */
    static juce::String getExpansionNameFromWildcard(const juce::String& text);

private:
    FileHandlerBase& handler;
    const ExpansionLookup* expansions = nullptr;
};
} // namespace mivo
