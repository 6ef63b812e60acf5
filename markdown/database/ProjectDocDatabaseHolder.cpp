/*
 * Sets up how the project's documentation is looked up: where its folder lies, which item
 * generator is added and which resolvers and image providers a content processor gets. The folder
 * comes from one replaceable function, and the database root in the header goes through the same
 * getter, so both follow it. registerContentProcessor() then adds the handlers by priority.
 */
#include "ProjectDocDatabaseHolder.h"

#include "DatabaseCrawler.h"
#include "DirectoryItemGenerator.h"
#include "FileBasedImageProvider.h"
#include "FileLinkResolver.h"
#include "MarkdownContentProcessor.h"
#include "URLImageProvider.h"
#include "controller/files/FrontendHandler.h"

namespace mivo
{
// Called anew for each request, so a replacement counts from the next call on; resolvers and
// providers already registered keep the folder they were given.
std::function<juce::File()> ProjectDocDatabaseHolder::documentationFolder = []
{
    return FrontendHandler::getAppDataDirectory().getChildFile("Documentation");
};

ProjectDocDatabaseHolder::ProjectDocDatabaseHolder(MainController* mc) : ControlledObject(mc)
{
    database.createFooter = false;
}

juce::File ProjectDocDatabaseHolder::getCachedDocFolder() const
{
    return documentationFolder();
}

void ProjectDocDatabaseHolder::registerItemGenerators()
{
    if (! shouldUseCachedData())
        addItemGenerator(new MarkdownDataBase::DirectoryItemGenerator(getDatabaseRootDirectory(), juce::Colours::white));
}

// The processor must not be null, as both lambdas write straight into its lists.
void ProjectDocDatabaseHolder::registerContentProcessor(MarkdownContentProcessor* processor)
{
    // Highest priority first.
    auto addResolver = [processor](MarkdownParser::LinkResolver* r)
    {
        int i = 0;

        // Passing over equal priorities keeps handlers of the same rank in the order they were
        // added: with 5, 3, 3, 1 in the list, a new 3 goes to index 3, before the 1. This relies
        // on the list being sorted already.
        while (i < processor->linkResolvers.size() && processor->linkResolvers[i]->getPriority() >= r->getPriority())
            ++i;

        processor->linkResolvers.insert(i, r);
    };

    auto addProvider = [processor](MarkdownParser::ImageProvider* p)
    {
        int i = 0;

        while (i < processor->imageProviders.size() && processor->imageProviders[i]->getPriority() >= p->getPriority())
            ++i;

        processor->imageProviders.insert(i, p);
    };

    addResolver(new MarkdownParser::DefaultLinkResolver(nullptr));

    if (shouldUseCachedData())
    {
        addResolver(new DatabaseCrawler::Resolver(getCachedDocFolder()));
        addProvider(new DatabaseCrawler::Provider(getCachedDocFolder(), nullptr));
    }
    else
    {
        addResolver(new MarkdownParser::FileLinkResolver(getDatabaseRootDirectory()));
        addProvider(new MarkdownParser::FileBasedImageProvider(nullptr, getDatabaseRootDirectory()));
        addProvider(new MarkdownParser::URLImageProvider(getDatabaseRootDirectory().getChildFile("images/web/"), nullptr));
    }
}
} // namespace mivo
