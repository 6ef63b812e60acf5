#pragma once

#include "controller/ControlledObject.h"
#include "MarkdownDatabaseHolder.h"

namespace mivo
{
/** The project's documentation, always read from the cache files in the product's
    "Documentation" folder. */
class ProjectDocDatabaseHolder : public MarkdownDatabaseHolder, public ControlledObject
{
public:
    explicit ProjectDocDatabaseHolder(MainController* mc);

    bool shouldUseCachedData() const override { return true; }
    juce::File getCachedDocFolder() const override;
    juce::File getDatabaseRootDirectory() const override { return getCachedDocFolder(); }
    void registerItemGenerators() override;
    void registerContentProcessor(MarkdownContentProcessor* processor) override;
    juce::URL getBaseURL() const override { return baseURL; }

    juce::URL baseURL;

    /** Where the folder lies; the product's application-data folder unless a test moves it. */
    static std::function<juce::File()> documentationFolder;
};
} // namespace mivo
