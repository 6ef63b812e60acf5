/*
 * Changes small juce::ValueTree trees and compares what the listeners' callbacks recorded with the
 * expected calls. A test binds a listener with setCallback; where binding itself reports the
 * current state, the record is cleared before the change under test. Synchronous calls are checked
 * right after the change, since they run inside the tree operation. Asynchronous and coalesced
 * calls arrive only while the message loop is pumped, so those tests wait for the calls first and,
 * where surplus calls matter, pump a little longer before comparing.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "toolkit/notifications/ValueTreeListeners.h"

#include <vector>

using namespace mivo::valuetree;
using juce::Identifier;
using juce::ValueTree;

namespace
{
// idC serves as an id that no listener watches, so a write to it must stay silent.
const Identifier idA("a"), idB("b"), idC("c"), node("Node"), parameter("Parameter");

// One recorded callback. The id is kept as text so that it can be compared with plain literals.
struct PropertyCall
{
    juce::String id;
    juce::var value;
};
} // namespace

TEST(PropertyListener, SynchronousDropsRepeatedValuesAcrossIds)
{
    ValueTree tree("Tree");
    PropertyListener l;
    std::vector<PropertyCall> calls;
    l.setCallback(tree, { idA, idB }, AsyncMode::Synchronous,
                  [&](const Identifier& id, const juce::var& v) { calls.push_back({ id.toString(), v }); });

    // The initial notification: every watched id at once, in order.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, "a");
    EXPECT_EQ(calls[1].id, "b");
    // The tree has no properties yet, so the value handed over for a missing one is void.
    EXPECT_TRUE(calls[0].value.isVoid());
    calls.clear();

    // The listener remembers one last value for all its ids, not one for each. a = 1 passes, b = 1
    // equals it and is dropped although b itself did change, and b = 2 differs and passes: five
    // writes, two calls.
    tree.setProperty(idA, 1, nullptr);
    tree.setProperty(idA, 1, nullptr); // JUCE sends nothing for an unchanged value
    tree.setProperty(idB, 1, nullptr); // same as the last value passed on: dropped
    tree.setProperty(idC, 5, nullptr); // not watched
    tree.setProperty(idB, 2, nullptr);

    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, "a");
    EXPECT_EQ((int) calls[0].value, 1);
    EXPECT_EQ(calls[1].id, "b");
    EXPECT_EQ((int) calls[1].value, 2);
}

TEST(PropertyListener, TheFirstChangeToAFalseLikeValueIsPassedOn)
{
    // Values that an empty var compares equal to.
    const juce::var values[] = { false, 0, 0.0, juce::String() };

    // Four starting values times four targets. Tree and listener are new in each of the 16 rounds,
    // so no remembered value carries over from one round to the next.
    for (const auto& start : { juce::var(true), juce::var(1), juce::var(0.5), juce::var("x") })
        for (const auto& v : values)
        {
            ValueTree tree("Tree");
            tree.setProperty(idA, start, nullptr);
            PropertyListener l;
            std::vector<PropertyCall> calls;
            l.setCallback(tree, { idA }, AsyncMode::Synchronous,
                          [&](const Identifier& id, const juce::var& value) { calls.push_back({ id.toString(), value }); });
            calls.clear();

            // An empty var as the remembered value would compare equal to v and swallow this
            // change, so exactly one call is required.
            tree.setProperty(idA, v, nullptr);
            ASSERT_EQ(calls.size(), 1u) << start.toString() << " to " << v.toString();
            // Plain equality would let 0 pass for false; the type has to arrive unchanged as well.
            EXPECT_TRUE(calls[0].value.equalsWithSameType(v));
        }

    // Moved to another tree: what was passed on for the old one is no reason to drop a change.
    ValueTree first("Tree"), second("Tree");
    second.setProperty(idA, 2, nullptr);
    PropertyListener l;
    int calls = 0;
    l.setCallback(first, { idA }, AsyncMode::Synchronous, [&](const Identifier&, const juce::var&) { ++calls; });
    first.setProperty(idA, 1, nullptr);
    l.setCallback(second, { idA }, AsyncMode::Synchronous, [&](const Identifier&, const juce::var&) { ++calls; });
    calls = 0;
    // The last value passed on for the first tree was 1, and this write is 1 again. Only a
    // listener that forgets the old value when it is bound anew reports it. The counter was reset
    // just before because binding to the second tree reports at once.
    second.setProperty(idA, 1, nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(PropertyListener, AsynchronousAndCoalescedDeliveries)
{
    // The expected ids for each mode, first for the delivery that follows binding, then for the
    // one that follows the three writes.
    struct Case
    {
        AsyncMode mode;
        std::vector<juce::String> initial, afterChanges;
    };

    // The asynchronous mode makes one call for each changed id. The coalesced mode makes a single
    // call for the whole batch, with a fixed text in place of an id, which has to match letter for
    // letter.
    const std::vector<Case> cases {
        { AsyncMode::Asynchronous, { "a", "b" }, { "a", "b" } },
        { AsyncMode::Coalesced, { "Coallescated" }, { "Coallescated" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE((int) c.mode);
        ValueTree tree("Tree");
        PropertyListener l;
        std::vector<PropertyCall> calls;
        l.setCallback(tree, { idA, idB }, c.mode,
                      [&](const Identifier& id, const juce::var& v) { calls.push_back({ id.toString(), v }); });
        // In both modes setCallback returns before anything is delivered.
        EXPECT_TRUE(calls.empty());

        ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! calls.empty(); }));
        // pumpUntil stops at the first call. Pumping on gives surplus calls time to arrive, so
        // that the comparison of the ids would show them.
        mivo::test::pumpMessages(10);
        std::vector<juce::String> ids;
        for (auto& call : calls)
            ids.push_back(call.id);
        EXPECT_EQ(ids, c.initial);
        calls.clear();

        // a is written twice around b. The asynchronous listener still makes two calls, a then b,
        // and the first carries 3, not the 1 that triggered it.
        tree.setProperty(idA, 1, nullptr);
        tree.setProperty(idB, 2, nullptr);
        tree.setProperty(idA, 3, nullptr);

        ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! calls.empty(); }));
        mivo::test::pumpMessages(10);
        ids.clear();
        for (auto& call : calls)
            ids.push_back(call.id);
        EXPECT_EQ(ids, c.afterChanges);

        if (c.mode == AsyncMode::Asynchronous)
        {
            EXPECT_EQ((int) calls[0].value, 3); // the tree's value at delivery time
            EXPECT_EQ((int) calls[1].value, 2);
        }
        else
        {
            // The one call stands for several changes, so it carries no value; a callback in this
            // mode has to read the tree itself.
            EXPECT_TRUE(calls[0].value.isVoid());
        }
    }
}

TEST(PropertyListener, DestroyedWithAPendingDeliveryCallsNothing)
{
    ValueTree tree("Tree");
    int calls = 0;
    {
        // No message is pumped inside this scope, so the listener is destroyed before any of its
        // notifications could be delivered.
        PropertyListener l;
        l.setCallback(tree, { idA }, AsyncMode::Coalesced, [&](const Identifier&, const juce::var&) { ++calls; });
        tree.setProperty(idA, 1, nullptr);
    }
    // The tree outlives the listener. This write would reach a destroyed object if the listener
    // had not unregistered from the tree.
    tree.setProperty(idA, 2, nullptr);
    mivo::test::pumpMessages(30);
    EXPECT_EQ(calls, 0);
}

TEST(PropertyListener, LinkedListenerHearsAcceptedChanges)
{
    ValueTree tree("Tree");
    PropertyListener first, second;
    std::vector<juce::String> log;
    first.setCallback(tree, { idA }, AsyncMode::Synchronous, [&](const Identifier&, const juce::var&) { log.push_back("first"); });
    second.setCallback(tree, { idA }, AsyncMode::Synchronous, [&](const Identifier&, const juce::var&) { log.push_back("second"); });
    first.setLinkedListener(&second);
    second.setLinkedListener(&first); // a loop must not recurse
    // Binding both listeners has already logged entries, which must not count towards the change
    // below.
    log.clear();

    tree.setProperty(idA, 1, nullptr);
    // Each hears the change once: the linked pass-on makes the direct notification a repeat.
    EXPECT_EQ(std::count(log.begin(), log.end(), "first"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "second"), 1);

    log.clear();
    // Once removed, the property reads as void, which differs from the 1 passed on before, so this
    // is no repeat. How many entries it leaves is not fixed here.
    tree.removeProperty(idA, nullptr);
    EXPECT_FALSE(log.empty());
}

TEST(ChildListener, ModesReportChildrenAsTheyShould)
{
    ValueTree tree("Tree");
    // All three blocks share this tree, and each builds on what the one before left. The first
    // ends with Existing alone, the second adds X and Y for good, so the third starts with three
    // children.
    tree.appendChild(ValueTree("Existing"), nullptr);

    // Synchronous: existing children at once, then each change.
    {
        ChildListener l;
        std::vector<std::pair<juce::String, bool>> calls;
        l.setCallback(tree, AsyncMode::Synchronous,
                      [&](ValueTree c, bool added) { calls.emplace_back(c.getType().toString(), added); });
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], std::make_pair(juce::String("Existing"), true));

        ValueTree child("Child");
        tree.appendChild(child, nullptr);
        child.appendChild(ValueTree("Grandchild"), nullptr); // not a direct child
        tree.removeChild(child, nullptr);
        // One initial report plus the addition and the removal of Child.
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[1], std::make_pair(juce::String("Child"), true));
        EXPECT_EQ(calls[2], std::make_pair(juce::String("Child"), false));
        // Existing holds index 0, so Child stood at index 1 when it was taken out.
        EXPECT_EQ(l.getLastRemovedIndex(), 1);
        EXPECT_EQ(l.getLastParent(), tree);
    }

    // Coalesced: two additions record the watched tree twice; each record reports every child.
    {
        ChildListener l;
        std::vector<juce::String> calls;
        l.setCallback(tree, AsyncMode::Coalesced, [&](ValueTree c, bool added) {
            EXPECT_TRUE(added);
            calls.push_back(c.getType().toString());
        });
        ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! calls.empty(); }));
        EXPECT_EQ(calls, std::vector<juce::String> { "Existing" });
        calls.clear();

        tree.appendChild(ValueTree("X"), nullptr);
        tree.appendChild(ValueTree("Y"), nullptr);
        // Two records times three children make six calls. Both additions are in the tree before
        // the first record is delivered, so the first round lists Y too.
        ASSERT_TRUE(mivo::test::pumpUntil([&] { return calls.size() >= 6; }));
        mivo::test::pumpMessages(10);
        EXPECT_EQ(calls, (std::vector<juce::String> { "Existing", "X", "Y", "Existing", "X", "Y" }));
    }

    // Asynchronous: one record per distinct change.
    {
        ChildListener l;
        std::vector<std::pair<juce::String, bool>> calls;
        l.setCallback(tree, AsyncMode::Asynchronous,
                      [&](ValueTree c, bool added) { calls.emplace_back(c.getType().toString(), added); });
        // Waits for the initial reports of Existing, X and Y, so that none of them is mistaken for
        // a change below.
        mivo::test::pumpUntil([&] { return calls.size() == 3; });
        calls.clear();

        ValueTree z("Z");
        tree.appendChild(z, nullptr);
        // Added and removed before the loop runs: the two changes must not cancel out, and they
        // arrive in the order they happened. z keeps the node alive after the tree has let it go.
        tree.removeChild(z, nullptr);
        ASSERT_TRUE(mivo::test::pumpUntil([&] { return calls.size() == 2; }));
        EXPECT_EQ(calls[0], std::make_pair(juce::String("Z"), true));
        EXPECT_EQ(calls[1], std::make_pair(juce::String("Z"), false));
    }
}

TEST(RecursiveTypedChildListener, HearsWatchedTypesAtAnyDepth)
{
    ValueTree root("Network");
    ValueTree level1("Node"), level2("Nodes");
    root.appendChild(level1, nullptr);
    level1.appendChild(level2, nullptr);

    RecursiveTypedChildListener l;
    l.watchChildType(node);
    std::vector<juce::String> calls;
    // An entry reads sign, type, colon, name; a child without a name gives "+Node:" with nothing
    // after the colon.
    l.setCallback(root, AsyncMode::Synchronous, [&](ValueTree c, bool added) {
        calls.push_back((added ? "+" : "-") + c.getType().toString() + ":" + c.getProperty("name").toString());
    });
    // Only level1 is found: the type Nodes of level2 is not Node, as types are compared whole.
    EXPECT_EQ(calls, std::vector<juce::String> { "+Node:" }); // the initial walk
    // -1 is the index before any removal has been heard.
    EXPECT_EQ(l.getLastRemovedIndex(), -1);
    calls.clear();

    ValueTree deepNode("Node"), deepParameter("Parameter");
    deepNode.setProperty("name", "deep", nullptr);
    level2.appendChild(deepNode, nullptr);
    level2.appendChild(deepParameter, nullptr);
    level2.removeChild(deepNode, nullptr);

    // The events happened inside level2, two levels below the bound root. The Parameter child
    // leaves no entry because its type is not watched.
    EXPECT_EQ(calls, (std::vector<juce::String> { "+Node:deep", "-Node:deep" }));
    EXPECT_EQ(l.getLastParent(), level2);
}

TEST(ParentListener, HearsParentChanges)
{
    for (const auto mode : { AsyncMode::Synchronous, AsyncMode::Asynchronous })
    {
        ValueTree parent("Parent"), child("Child");
        ParentListener l;
        int calls = 0;
        // Binding makes no call of its own here: the counter is not reset, and the synchronous
        // case still expects exactly 1 after the append.
        l.setCallback(child, mode, [&] { ++calls; });
        parent.appendChild(child, nullptr);

        if (mode == AsyncMode::Synchronous)
            EXPECT_EQ(calls, 1);
        else
            EXPECT_TRUE(mivo::test::pumpUntil([&] { return calls == 1; }));
    }
}

TEST(RecursivePropertyListener, ReportsTreeAndIdAtAnyDepth)
{
    ValueTree root("Root"), child("Child");
    root.appendChild(child, nullptr);

    RecursivePropertyListener sync, async, coalesced;
    std::vector<juce::String> syncCalls, asyncCalls;
    int coalescedCalls = 0;
    sync.setCallback(root, { idA }, AsyncMode::Synchronous,
                     [&](ValueTree t, const Identifier& id) { syncCalls.push_back(t.getType() + "." + id); });
    async.setCallback(root, { idA }, AsyncMode::Asynchronous,
                      [&](ValueTree t, const Identifier& id) { asyncCalls.push_back(t.getType() + "." + id); });
    coalesced.setCallback(root, { idA }, AsyncMode::Coalesced, [&](ValueTree, const Identifier&) { ++coalescedCalls; });

    // Four writes, three of them to the watched id; the one to b must not show up in any list.
    child.setProperty(idA, 1, nullptr);
    child.setProperty(idA, 2, nullptr);
    root.setProperty(idB, 1, nullptr);
    root.setProperty(idA, 1, nullptr);

    const std::vector<juce::String> expected { "Child.a", "Child.a", "Root.a" };
    EXPECT_EQ(syncCalls, expected);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return asyncCalls.size() == 3; }));
    // Each event stays queued by itself, so the second write to the child is reported again,
    // unlike in PropertyListener, which merges writes to the same id.
    EXPECT_EQ(asyncCalls, expected); // duplicates kept
    // The loop has run for the asynchronous calls by now, and the coalesced listener has still
    // made none.
    EXPECT_EQ(coalescedCalls, 0);
}

TEST(RemoveListener, FiresWhenTheTargetOrAnAncestorLeaves)
{
    ValueTree root("Root"), x("X"), p("P"), target("Target");
    root.appendChild(x, nullptr);
    x.appendChild(p, nullptr);
    p.appendChild(target, nullptr);

    RemoveListener l;
    std::vector<ValueTree> removed;
    l.setCallback(target, [&](ValueTree t) { removed.push_back(t); });
    // The target already has a parent, so binding takes effect at once, without pumping.
    ASSERT_TRUE(l.isBound());

    x.removeChild(p, nullptr); // the target's parent leaves: the listener receives the parent
    // The callback runs inside removeChild; no message is needed.
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], p);

    // Unrelated removals are not reported.
    ValueTree other("Other");
    x.appendChild(other, nullptr);
    x.removeChild(other, nullptr);
    EXPECT_EQ(removed.size(), 1u);
}

TEST(RemoveListener, ATreeWithoutParentIsBoundOnceItHasOne)
{
    ValueTree root("Root"), mid("Mid"), target("Target");
    root.appendChild(mid, nullptr);

    RemoveListener l;
    int calls = 0;
    l.setCallback(target, [&](ValueTree) { ++calls; });
    // Without a parent there is nothing to listen to yet, so the binding is put off.
    EXPECT_FALSE(l.isBound());

    mid.appendChild(target, nullptr);
    // Gaining a parent only posts the binding. A removal before the loop has run would go unheard,
    // which is why the test waits here.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return l.isBound(); }));
    mid.removeChild(target, nullptr);
    EXPECT_EQ(calls, 1);

    // A listener that dies before the posted binding runs is left alone.
    auto dying = std::make_unique<RemoveListener>();
    ValueTree loose("Loose");
    dying->setCallback(loose, [&](ValueTree) { ++calls; });
    // The listener goes while its tree still has no parent. The append then gives that tree one,
    // and neither this nor the pumped messages may reach the dead object. The count stays at the 1
    // from the target above.
    dying.reset();
    mid.appendChild(loose, nullptr);
    mivo::test::pumpMessages(50);
    mid.removeChild(loose, nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(PropertySyncer, SyncsBothWaysWithoutEcho)
{
    ValueTree a("A"), b("B");
    PropertySyncer syncer;
    juce::UndoManager undo;
    syncer.syncProperties(a, b, { idA }, &undo);

    int changesOfA = 0;
    PropertyListener counter;
    counter.setCallback(a, { idA }, AsyncMode::Synchronous, [&](const Identifier&, const juce::var&) { ++changesOfA; });
    // Binding the counter has already counted one initial notification.
    changesOfA = 0;

    undo.beginNewTransaction();
    // The value crosses to B inside this call. B's own change then notifies the syncer in turn,
    // and A must not report a second change because of it.
    a.setProperty(idA, 5, &undo);
    EXPECT_EQ((int) b[idA], 5);
    EXPECT_EQ(changesOfA, 1); // no echo back to A

    // The other direction, this time with a write that is not undoable.
    b.setProperty(idA, 6, nullptr);
    EXPECT_EQ((int) a[idA], 6);

    a.setProperty(idB, 1, nullptr);
    EXPECT_FALSE(b.hasProperty(idB)); // not synced
}
