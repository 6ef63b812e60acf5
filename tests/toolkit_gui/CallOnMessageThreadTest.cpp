// A call for a component runs on the message thread, at once when already there, and never
// for a component that died before it ran.

#include "common/TestHelpers.h"
#include "toolkit/notifications/LambdaBroadcaster.h"
#include "ui/widgets/ComponentWeakPointer.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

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
    dying.reset();

    ASSERT_TRUE(mivo::test::pumpUntil([&] { return aliveCalledOnMessageThread; }));
    EXPECT_EQ(deadCalls.load(), 0);
}
