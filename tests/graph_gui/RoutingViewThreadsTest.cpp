/*
 * Lets two threads create cable and signal slots while the message thread keeps pumping, then
 * checks that two node editors and the debug viewer show them all. The views exist before the
 * threads start, so every slot reaches them as a change to a growing list.
 */
#include "dsp_network/editor/routing/GlobalCableNodeEditor.h"
#include "dsp_network/editor/routing/GlobalRoutingNodeEditor.h"
#include "dsp_network/editor/routing/GlobalRoutingDebugComponent.h"
#include "dsp_network/routing/RoutingTestHelpers.h"

#include <gtest/gtest.h>

namespace scriptnode::test
{
// The slot lists change on whatever thread creates a slot: the views only take the news there
// and rebuild on the message thread.
TEST (RoutingViewThreads, SlotsMadeOnOtherThreadsReachTheViewsOnTheMessageThread)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { node ("routing.global_cable", "cab"),
                                                                           node ("routing.global_send", "snd") })));
    auto manager = Manager::getOrCreate (&rig.mc);
    auto* cableNode = dynamic_cast<routing::GlobalCableNode*> (rig.network->getNodeWithId ("cab"));
    auto* sendNode = dynamic_cast<routing::GlobalRoutingNodeBase*> (rig.network->getNodeWithId ("snd"));
    ASSERT_NE (cableNode, nullptr);
    ASSERT_NE (sendNode, nullptr);

    routing::GlobalCableNode::Editor cableEditor (cableNode, nullptr);
    routing::GlobalRoutingNodeBase::Editor sendEditor (sendNode, nullptr);
    Manager::DebugComponent viewer (manager);

    constexpr int numSlots = 20;
    // All targets are created before the threads start, so the vector does not grow while the
    // cable thread reads from it.
    std::vector<std::unique_ptr<RecordingTarget>> targets;

    for (int i = 0; i < numSlots; ++i)
        targets.push_back (std::make_unique<RecordingTarget> ("t" + juce::String (i)));

    // Counts the threads still at work. Each one decrements it as its last step, which ends the
    // pumping loop below.
    std::atomic<int> running { 2 };

    std::thread cables ([&]
    {
        // Each cable gets exactly one target, hence the "(1 connection)" expected in the viewer.
        for (int i = 0; i < numSlots; ++i)
            dynamic_cast<Manager::Cable*> (manager->getSlotBase ("c" + juce::String (i), SlotType::Cable).get())->addTarget (targets[(size_t) i].get());

        --running;
    });

    std::thread signals ([&]
    {
        for (int i = 0; i < numSlots; ++i)
            manager->getSlotBase ("s" + juce::String (i), SlotType::Signal);

        --running;
    });

    // The message thread keeps rebuilding while the lists grow.
    while (running.load() > 0)
        mivo::test::pumpMessages (1);

    // The counter can reach 0 just before a thread has returned, and destroying a std::thread that
    // was not joined would terminate the program.
    cables.join();
    signals.join();

    // News of the last slots may still be waiting when the threads end, so pumping goes on until
    // all four lists are full.
    ASSERT_TRUE (mivo::test::pumpUntil ([&]
    {
        return cableEditor.slotSelector.getNumItems() == numSlots && sendEditor.slotSelector.getNumItems() == numSlots
               && viewer.getNumCableItems() == numSlots && viewer.getNumSignalItems() == numSlots;
    }));

    for (int i = 0; i < numSlots; ++i)
    {
        // The order must be that of creation: sorting by text would put "c10" before "c2".
        EXPECT_EQ (cableEditor.slotSelector.getItemText (i), "c" + juce::String (i));
        EXPECT_EQ (sendEditor.slotSelector.getItemText (i), "s" + juce::String (i));
        EXPECT_EQ (viewer.getCableItem (i)->getText(), "c" + juce::String (i) + " (1 connection)");
    }
}
} // namespace scriptnode::test
