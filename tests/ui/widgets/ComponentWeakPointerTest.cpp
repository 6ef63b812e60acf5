/*
 * Checks that callbacks tied to a component run only while it exists. One test posts calls from a
 * worker thread and deletes a target before the messages are delivered. The other deletes a
 * broadcaster's listener between two messages.
 */
#include "common/TestHelpers.h"
#include "ui/widgets/ComponentWeakPointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

TEST(SafeAsyncCall, CallOnMessageThreadSkipsDeadComponents)
{
    juce::Component here;
    bool calledHere = false;
    mivo::callOnMessageThread(&here, [&](juce::Component&) { calledHere = true; });
    EXPECT_TRUE(calledHere); // before returning

    auto dying = std::make_unique<juce::Label>();
    juce::Label alive;
    std::atomic<int> deadCalls { 0 };
    bool aliveCalledOnMessageThread = false;

    std::thread worker([&] {
        mivo::callOnMessageThread(dying.get(), [&](juce::Label&) { ++deadCalls; });
        mivo::callOnMessageThread(&alive, [&](juce::Label&) {
            aliveCalledOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
    });
    worker.join();
    // join only waits for the posting. Delivery needs the message loop, which has not run yet, so
    // the component dies with its call still pending.
    dying.reset();

    ASSERT_TRUE(mivo::test::pumpUntil([&] { return aliveCalledOnMessageThread; }));
    // The call for alive was posted second, so once it has run, the earlier one has had its turn.
    EXPECT_EQ(deadCalls.load(), 0);
}

TEST(SafeLambda, AComponentListenerIsHeldThroughItsSafePointer)
{
    static_assert(std::is_same_v<mivo::WeakPointerTo<juce::Label>, juce::Component::SafePointer<juce::Label>>);

    mivo::LambdaBroadcaster<int> b;
    auto label = std::make_unique<juce::Label>();
    int calls = 0;
    b.addListener(*label, [&](juce::Label& l, int v) { l.setText(juce::String(v), juce::dontSendNotification); ++calls; }, false);

    b.sendMessage(juce::sendNotificationSync, 7);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(label->getText(), "7");

    label.reset();
    b.sendMessage(juce::sendNotificationSync, 8);
    EXPECT_EQ(calls, 1) << "a deleted component is skipped";
}
