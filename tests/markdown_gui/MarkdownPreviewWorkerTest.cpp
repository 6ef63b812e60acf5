#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "markdown_gui/PreviewRig.h"

using namespace mivo;
using namespace mivo::test;

// No window: the browser's parts work without a peer.
TEST(MarkdownPreviewWorker, ARebuildOnAWorkerReachesTheBrowserOnTheMessageThread)
{
    ScopedTempFolder temp;
    writeDocumentationPages(temp.folder);
    FolderDocHolder holder(temp.folder);
    holder.setForceCachedDataUse(false);

    MarkdownPreview preview(holder);
    preview.setSize(1000, 600);
    ASSERT_TRUE(pumpUntil([&] { return preview.toc->getRootItem() != nullptr; }));

    temp.folder.getChildFile("delta.md").replaceWithText("---\nkeywords: Delta\nsummary: New\n---\n\n# Delta\n\nDelta text.\n");

    struct Rebuilder : juce::Thread
    {
        explicit Rebuilder(MarkdownDatabaseHolder& h) : juce::Thread("rebuild"), holder(h) {}
        void run() override
        {
            holder.rebuildDatabase();
            done = true;
        }
        MarkdownDatabaseHolder& holder;
        std::atomic<bool> done { false };
    } worker(holder);

    // The holder hands the processors and listeners to the message thread while the worker waits.
    worker.startThread();
    ASSERT_TRUE(pumpUntil([&] { return worker.done.load(); }, 5000));
    worker.stopThread(1000);

    // The tree is built again (posted), and the new page opens through the new resolvers.
    const MarkdownLinkRecord delta(temp.folder, "/delta");
    ASSERT_TRUE(pumpUntil([&] {
        auto* root = preview.toc->getRootItem();
        return root != nullptr && root->findItemForLink(delta) != nullptr;
    }));
    preview.gotoLink("/delta");
    EXPECT_TRUE(preview.renderer.getCurrentText().contains("Delta text."));
    EXPECT_EQ(preview.rootDirectory, temp.folder);

    // The preview was sized without a window: the page is laid out all the same.
    EXPECT_GT(preview.internalComponent->getHeight(), 0);
    EXPECT_LE(preview.internalComponent->getWidth(), 800);
}

TEST(MarkdownPreviewWorker, CallsPostedByADeletedBrowserDoNothing)
{
    ScopedTempFolder temp;
    writeDocumentationPages(temp.folder);
    temp.folder.getChildFile("cache").createDirectory();

    // A holder that reads its empty cache folder: the top bar posts a rebuild request.
    FolderDocHolder holder(temp.folder);
    holder.rebuildDatabase();
    ASSERT_TRUE(holder.shouldUseCachedData());
    ASSERT_TRUE(holder.nothingInHere());

    struct Counting : MarkdownPreview
    {
        Counting(MarkdownDatabaseHolder& h, int& c) : MarkdownPreview(h), count(c) {}
        void requestDatabaseRebuild() override { ++count; }
        int& count;
    };

    int requests = 0;

    {
        Counting kept(holder, requests);
        ASSERT_TRUE(pumpUntil([&] { return requests == 1; }));
    }

    // Gone before its tree rebuild and the top bar's request ran: neither reaches it.
    requests = 0;
    auto gone = std::make_unique<Counting>(holder, requests);
    holder.rebuildDatabase();
    gone = nullptr;
    pumpMessages(100);
    EXPECT_EQ(requests, 0);
}
