// A host that takes an instance apart on a thread of its own while the plug-in's message thread
// or its scripting thread runs interface-script work (a panel timer's callback listing a bank's
// maps): the work ends before the teardown begins.

#include <gtest/gtest.h>

#include "common/HostileChild.h"
#include "common/TestHelpers.h"
#include "frontend/InterfaceProduct.h"
#include "scripting/processor/JavascriptThreadPool.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
using Kind = JavascriptThreadPool::Kind;
using KSH = MainController::KillStateHandler;

enum class Where
{
    messageThread,  // nothing prepared the engine: a request runs at once where it is made
    scriptingThread // queued for the instance's scripting thread
};

/** In a child: a task of the interface runs where asked and sleeps while the host's thread deletes
    the instance. 0 when the task ended before the teardown shut the instance's kill state down. */
int deleteWhileAScriptTaskRuns(Where where)
{
    limitHostileChild(size_t(2) << 30, 60);

    const InterfaceProduct product("Content.makeFrontInterface(600, 300);");
    auto instance = product.create();
    auto* script = InterfaceProduct::interfaceOf(*instance);
    auto& pool = JavascriptThreadPool::getFor(*instance);
    auto& ksh = instance->getKillStateHandler();

    std::atomic<bool> started { false };
    std::atomic<int> stateAtEnd { -1 };

    const JavascriptThreadPool::Function task = [&](Processor*) {
        started = true;

        // Long enough for the host's thread to be well inside the teardown.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stateAtEnd = (int) ksh.getState();
        return juce::Result::ok();
    };

    std::thread host([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);

        while (! started && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();

        instance.reset();
    });

    if (where == Where::messageThread)
        pool.addJob(Kind::HighPriorityCallback, script, task);
    else
        pool.pushTask(Kind::HighPriorityCallback, script, task);

    host.join();

    // What the plug-in's timers left to the message thread.
    pumpMessages(100);

    return stateAtEnd.load() >= 0 && stateAtEnd.load() != (int) KSH::ShutDown ? 0 : 1;
}
} // namespace

TEST(InstanceTeardownDeathTest, AScriptTaskRunningWhenTheHostDeletesTheInstanceEndsBeforeTheTeardown)
{
    // A child forked from a process whose earlier tests left threads running can inherit a lock one
    // of them held; a fresh run of this test alone cannot.
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    for (const auto where : { Where::messageThread, Where::scriptingThread })
    {
        SCOPED_TRACE(where == Where::messageThread ? "on the message thread" : "on the scripting thread");
        EXPECT_EXIT(std::_Exit(deleteWhileAScriptTaskRuns(where)), ::testing::ExitedWithCode(0), "");
    }
}

namespace
{
/** A wrapper's controller as the processor's listener: a change it is told of on the message
    thread takes a while, as a host's restart call may. */
struct SlowListener : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override
    {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ++calls;
        finished = true;
    }

    std::atomic<bool> entered { false }, finished { false };
    std::atomic<int> calls { 0 };
};
} // namespace

TEST(InstanceTeardown, ARemovedListenerIsNoLongerBeingToldOfAChangeWhenTheRemovalReturns)
{
    const InterfaceProduct product("Content.makeFrontInterface(600, 300);");
    auto instance = product.create();
    SlowListener listener;
    instance->addListener(&listener);

    std::atomic<bool> finishedAtRemoval { false };

    // The host terminates its controller on its own thread while the message thread tells it of
    // a change.
    std::thread host([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);

        while (! listener.entered && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();

        instance->removeListener(&listener);
        finishedAtRemoval = listener.finished.load();
    });

    instance->updateHostDisplay(juce::AudioProcessor::ChangeDetails().withParameterInfoChanged(true));
    host.join();

    EXPECT_TRUE(finishedAtRemoval.load()) << "the removal waited for the running call";

    instance->updateHostDisplay(juce::AudioProcessor::ChangeDetails().withParameterInfoChanged(true));
    EXPECT_EQ(listener.calls.load(), 1) << "a removed listener hears nothing";
}

namespace
{
/** In a child: an instance whose scripting thread runs, then what JUCE's shutdown does first
    (a VST3 host's last component takes JUCE down while a controller still holds the processor).
    0 when the thread ended before the message manager would go. */
int shutDownJuceWhileAnInstanceLives()
{
    limitHostileChild(size_t(2) << 30, 60);

    const InterfaceProduct product("Content.makeFrontInterface(600, 300);");
    auto instance = product.create();
    auto& pool = JavascriptThreadPool::getFor(*instance);
    auto* script = InterfaceProduct::interfaceOf(*instance);

    juce::WaitableEvent ran;
    pool.pushTask(Kind::HighPriorityCallback, script, [&](Processor*) {
        ran.signal();
        return juce::Result::ok();
    });
    pool.notify();

    if (! ran.wait(10000) || ! pool.isThreadRunning())
        return 2;

    juce::DeletedAtShutdown::deleteAll();
    return pool.isThreadRunning() ? 1 : 0;
}
} // namespace

TEST(InstanceTeardownDeathTest, JuceShuttingDownStopsTheScriptingThreadOfAnInstanceThatLivesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(shutDownJuceWhileAnInstanceLives()), ::testing::ExitedWithCode(0), "");
}
