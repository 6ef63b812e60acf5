/*
 * Destroys cables and their targets in either order and checks what the survivor sees. A target
 * that goes first has to vanish from each cable it joined, and one that outlives its cable must
 * not reach back into it. Targets owned by a cable are deleted by it and have to be off its list
 * by then.
 */
#include "dsp_network/routing/RoutingTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** Notes, as it goes, whether its cable still listed it. */
struct WatchedTarget : public RecordingTarget
{
    WatchedTarget (Manager::Cable& c, bool& stillListed) : cable (c), listed (stillListed) {}
    // Runs ahead of the base class destructors, so an entry that only those would take off still
    // counts as listed here.
    ~WatchedTarget() override { listed = cable.containsTarget (this); }

    Manager::Cable& cable;
    bool& listed;
};
} // namespace

TEST (CableTargets, ATargetDeletedWhileConnectedLeavesEveryCableAndReadsNull)
{
    Manager::Cable::Ptr a = new Manager::Cable ("a");
    Manager::Cable::Ptr b = new Manager::Cable ("b");

    auto t = std::make_unique<RecordingTarget>();
    juce::WeakReference<Manager::SelectableTargetBase> weak (t.get());
    a->addTarget (t.get());
    b->addTarget (t.get());
    EXPECT_EQ (a->getNumTargets() + b->getNumTargets(), 2);

    t.reset();

    EXPECT_EQ (weak.get(), nullptr);
    EXPECT_EQ (a->getNumTargets(), 0);
    EXPECT_EQ (b->getNumTargets(), 0);
    a->sendValue (nullptr, 0.5); // nothing dead is called
    EXPECT_TRUE (a->cleanup());
}

TEST (CableTargets, ATargetOutlivingItsCableDoesNotTouchIt)
{
    auto t = std::make_unique<RecordingTarget>();

    {
        Manager::Cable::Ptr c = new Manager::Cable ("c");
        c->addTarget (t.get());
        c->sendValue (nullptr, 0.25);
    }

    EXPECT_EQ (t->last.load(), 0.25);
    t.reset(); // the cable is gone: its weak reference reads null
}

TEST (CableTargets, OwnedTargetsLeaveTheListBeforeTheyAreDeleted)
{
    Manager::Cable::Ptr c = new Manager::Cable ("c");
    // All start as true, so a false later proves that the destructor ran and found its target off
    // the list.
    bool firstListed = true, secondListed = true, thirdListed = true;

    c->addOwnedTarget (std::make_unique<WatchedTarget> (*c, firstListed));
    c->addOwnedTarget (std::make_unique<WatchedTarget> (*c, secondListed));
    c->addOwnedTarget (std::make_unique<WatchedTarget> (*c, thirdListed));
    EXPECT_EQ (c->getNumOwnedTargets(), 3);
    EXPECT_EQ (c->getNumTargets(), 3);

    int n = 0;
    // The counter matches on the second target visited alone: of three owned targets one is
    // removed and two stay.
    EXPECT_EQ (c->removeOwnedTargets ([&n] (Manager::CableTargetBase&) { return n++ == 1; }), 1);
    EXPECT_FALSE (secondListed);
    EXPECT_EQ (c->getNumTargets(), 2);
    EXPECT_FALSE (c->cleanup()) << "a cable with owned targets stays in use";

    c->sendValue (nullptr, 0.75);
    c = nullptr; // the cable deletes the rest, each off the list first
    EXPECT_FALSE (firstListed);
    EXPECT_FALSE (thirdListed);
}
