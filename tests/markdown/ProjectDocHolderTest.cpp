/*
 * Runs the project documentation holder against a small cache file written into a temporary
 * folder. Each test first points the static folder function at that folder, then builds a value
 * tree with one page, writes it as the cache and lets a holder load it. One test drives the holder
 * directly through rebuild and processor registration, the other goes through the controller that
 * creates it on request. A listener that counts rebuilds shows when the database was really built
 * again. The static function is shared state and gets its old value back after the controller is
 * gone.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "markdown/database/DatabaseCrawler.h"
#include "markdown/database/DocumentationCacheFile.h"
#include "markdown/database/ProjectDocDatabaseHolder.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// The smallest controller that can be created: it has no synth chain and returns null for it.
struct DocController : public MainController
{
    ~DocController() override
    {
        // The deletion flag and the shutdown state are set while the derived object still exists,
        // before the base class destructor starts to take the controller apart.
        setIsBeingDeleted();
        getKillStateHandler().setState(KillStateHandler::ShutDown);
    }

    ModulatorSynthChain* getMainSynthChain() override { return nullptr; }
    const ModulatorSynthChain* getMainSynthChain() const override { return nullptr; }
};

// Counts the rebuild messages, so a test can tell a real rebuild from a call that changed nothing.
struct DocCountingListener : MarkdownDatabaseHolder::DatabaseListener
{
    void databaseWasRebuilt() override { ++calls; }
    int calls = 0;
};

// Adds nothing but the inherited constructors, which makes a processor whose resolver list can be
// read directly.
struct DocReader : MarkdownContentProcessor
{
    using MarkdownContentProcessor::MarkdownContentProcessor;
};
} // namespace

TEST(ProjectDocHolder, ReadsTheCacheAndGivesProcessorsItsResolvers)
{
    ScopedTempFolder temp;
    // The function is copied so that it can be put back after the inner block.
    const auto saved = ProjectDocDatabaseHolder::documentationFolder;
    // The capture stores its own copy of the folder, so the function does not depend on the
    // lifetime of temp.
    ProjectDocDatabaseHolder::documentationFolder = [f = temp.folder] { return f; };

    juce::ValueTree root("Item");
    juce::ValueTree page("Item");
    page.setProperty("URL", "/intro", nullptr);
    page.setProperty("LinkType", (int) MarkdownLinkRecord::PageFile, nullptr);
    page.setProperty("TocString", "Intro", nullptr);
    page.setProperty("Content", "# Intro\n\nhello", nullptr);
    root.appendChild(page, nullptr);
    // The cache must be on disk before the holder rebuilds, because the rebuild below reads the
    // page from it.
    ASSERT_TRUE(DocumentationCacheFile::writeFile(root, temp.folder.getChildFile("content.dat")).wasOk());

    {
        // The inner block ends the holder and the controller while the folder function and the
        // temporary folder are still in place.
        DocController mc;
        auto owned = std::make_unique<ProjectDocDatabaseHolder>(&mc);
        auto* holder = owned.get();
        DocCountingListener listener;
        holder->addDatabaseListener(&listener);

        // The flag is set from the start: setting it again does not rebuild.
        holder->setForceCachedDataUse(true);
        EXPECT_EQ(listener.calls, 0);
        // An explicit rebuild reports to the listener exactly once, and after it the tree holds
        // the single page from the cache.
        holder->rebuildDatabase();
        EXPECT_EQ(listener.calls, 1);
        EXPECT_FALSE(holder->getDatabase().createFooter);
        EXPECT_FALSE(holder->nothingInHere());
        ASSERT_EQ(holder->getDatabase().rootItem.children.size(), 1u);
        EXPECT_EQ(holder->getDatabase().rootItem.children[0].tocString, "Intro");


        // Processors get the cache's resolver in front of the default one.
        DocReader reader(*holder);
        holder->addContentProcessor(&reader);
        // The order is what counts here: the cache is asked for a page before the default resolver
        // gets its turn.
        ASSERT_EQ(reader.linkResolvers.size(), 2);
        EXPECT_EQ(reader.linkResolvers[0]->getId().toString(), "CompressedDatabaseResolver");
        EXPECT_EQ(reader.linkResolvers[1]->getId().toString(), "DefaultLinkResolver");
        // The link carries another type than the PageFile stored in the cache, and the content is
        // found all the same.
        EXPECT_TRUE(reader.linkResolvers[0]->getContent(MarkdownLinkRecord("/intro", MarkdownLinkRecord::NumTypes)).contains("hello"));
        // The listener was declared after the holder and so is destroyed first. It has to be taken
        // out before that.
        holder->removeDatabaseListener(&listener);
    }

    ProjectDocDatabaseHolder::documentationFolder = saved;
}

TEST(ProjectDocHolder, TheControllerMakesItsHolderOnceAndRebuildsItOnce)
{
    ScopedTempFolder temp;
    const auto saved = ProjectDocDatabaseHolder::documentationFolder;
    ProjectDocDatabaseHolder::documentationFolder = [f = temp.folder] { return f; };

    juce::ValueTree root("Item");
    juce::ValueTree page("Item");
    page.setProperty("URL", "/intro", nullptr);
    page.setProperty("LinkType", (int) MarkdownLinkRecord::PageFile, nullptr);
    page.setProperty("TocString", "Intro", nullptr);
    root.appendChild(page, nullptr);
    ASSERT_TRUE(DocumentationCacheFile::writeFile(root, temp.folder.getChildFile("content.dat")).wasOk());

    {
        DocController mc;
        // The first call creates the holder and fills its database. No rebuild is called here, yet
        // the page must be present.
        auto* holder = mc.getDocumentationHolder();
        ASSERT_NE(holder, nullptr);

        // The first request built the database from the cache.
        EXPECT_TRUE(holder->shouldUseCachedData());
        ASSERT_EQ(holder->getDatabase().rootItem.children.size(), 1u);
        EXPECT_EQ(holder->getDatabase().rootItem.children[0].tocString, "Intro");

        // Later requests (under either name) give the same holder without a rebuild.
        DocCountingListener listener;
        // Added only after the first request, so the count covers the later requests and has to
        // stay at zero.
        holder->addDatabaseListener(&listener);
        EXPECT_EQ(mc.getDocumentationHolder(), holder);
        EXPECT_EQ(mc.getProjectDocHolder(), holder);
        EXPECT_EQ(listener.calls, 0);
        holder->removeDatabaseListener(&listener);
    }

    ProjectDocDatabaseHolder::documentationFolder = saved;
}
