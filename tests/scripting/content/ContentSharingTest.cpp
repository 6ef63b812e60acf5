/*
 * Checks what contents share and what they keep to themselves. A content with a controller queues
 * its updates on that controller's dispatcher, while one without makes its own. The script
 * functions have the same names and order in the contents compared, yet clearing them in one
 * leaves another intact.
 */
#include "scripting/content/ContentTestHarness.h"

#include "controller/services/UpdateDispatcher.h"

#include <atomic>

using namespace mivo;
using namespace mivo::test;

namespace
{
struct CountingListener : public UpdateDispatcher::Listener
{
    explicit CountingListener(UpdateDispatcher* d) : UpdateDispatcher::Listener(d) {}
    void handleUpdate() override { ++deliveries; }
    std::atomic<int> deliveries { 0 };
};
} // namespace

TEST(ContentDispatcher, AContentQueuesItsUpdatesOnTheControllersDispatcher)
{
    InterfaceController mc;
    TestInterface p(&mc);
    ASSERT_TRUE(p.compile("const var K = Content.addKnob(\"K\", 0, 0);").wasOk());

    auto* global = mc.getGlobalUIUpdater();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(&p.content().getUpdateDispatcher(), global);

    // While suspended, the dispatcher leaves requests in its queue, where they can be counted. The
    // count is compared with the one before, because compiling may have queued requests too.
    global->setSuspended(true);
    const int queuedBefore = global->getNumQueuedRequests();
    CountingListener l(&p.content().getUpdateDispatcher());
    l.requestUpdate();
    l.requestUpdate();
    EXPECT_EQ(global->getNumQueuedRequests(), queuedBefore + 1) << "one request while it is pending";

    // Delivers in spite of the suspension, and the two requests arrive as one call.
    p.deliverChanges();
    EXPECT_EQ(l.deliveries.load(), 1);
    EXPECT_FALSE(l.isUpdatePending());
    global->setSuspended(false);
}

TEST(ContentDispatcher, AContentWithoutAControllerDeliversThroughOneOfItsOwn)
{
    ScriptingApi::Content content(nullptr);
    // Without a controller the dispatcher must be made once and kept, or requests would be split
    // between several queues.
    auto& d = content.getUpdateDispatcher();
    EXPECT_EQ(&content.getUpdateDispatcher(), &d) << "made once";

    d.setSuspended(true);
    CountingListener l(&d);
    l.requestUpdate();
    EXPECT_EQ(d.getNumQueuedRequests(), 1);
    d.deliverPendingUpdates();
    EXPECT_EQ(l.deliveries.load(), 1);
}

TEST(ContentFunctions, EveryContentHasTheFunctionsInOneOrderAndClearingOneLeavesTheOthers)
{
    InterfaceController mc;
    TestInterface a(&mc, "A"), b(&mc, "B");
    ScriptingApi::Content loose(nullptr);

    // Properties are listed in the order they were added, so comparing two lists also compares the
    // order of registration.
    const auto namesOf = [](ScriptingApi::Content& c) {
        juce::StringArray names;

        for (const auto& p : c.getProperties())
            names.add(p.name.toString());

        return names;
    };

    const auto names = namesOf(a.content());
    EXPECT_EQ(names, namesOf(b.content()));
    EXPECT_EQ(names, namesOf(loose));

    for (const char* f : { "addButton", "addKnob", "addPanel", "setPropertiesFromJSON", "getComponent", "createPath",
                           "createLocalLookAndFeel", "getComponentUnderDrag", "refreshDragImage" })
        EXPECT_TRUE(a.content().getProperties()[f].isMethod()) << f;

    EXPECT_LT(names.indexOf("addButton"), names.indexOf("createPath")) << "the content's own functions come first";
    EXPECT_LT(names.indexOf("createLocalLookAndFeel"), names.indexOf("getComponentUnderDrag"));

    // names was taken before this, so it still holds the full list to compare b with.
    ASSERT_TRUE(a.compile("Content.addKnob(\"K1\"); Content.clear();").wasOk());
    EXPECT_TRUE(a.content().getProperties().isEmpty());
    EXPECT_EQ(namesOf(b.content()), names);
    ASSERT_TRUE(b.compile("const var K = Content.addKnob(\"K1\", 0, 0);").wasOk());
    EXPECT_NE(b.component("K1"), nullptr);
}
