#pragma once

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace mivo::test
{
/** While it lives, the calling thread is one of the controller's audio threads (the message
    thread never is one). */
struct ScopedAudioThread
{
    explicit ScopedAudioThread(MainController& c) : mc(c) { mc.getKillStateHandler().addCurrentThreadAsAudioThread(); }
    ~ScopedAudioThread() { mc.getKillStateHandler().removeCurrentThreadAsAudioThread(); }
    MainController& mc;
};

/** Calls a function in a loop on its own thread, the way a host's processing thread calls the plug-in. */
class CallbackThread : public juce::Thread
{
public:
    CallbackThread(const juce::String& name, std::function<void()> cb, int sleepMs = 1)
        : juce::Thread(name), callback(std::move(cb)), pause(sleepMs)
    {
    }

    ~CallbackThread() override { stopThread(4000); }

    void run() override
    {
        while (! threadShouldExit())
        {
            callback();
            ++numCalls;

            if (pause > 0)
                juce::Thread::sleep(pause);
        }
    }

    std::atomic<int> numCalls { 0 };

private:
    std::function<void()> callback;
    int pause;
};

/** A worker that runs deferred calls in order, each holding a kill-state ticket taken when it
    was queued (what the sample loading thread does). */
class TestWorker : public juce::Thread, public MainController::KillStateHandler::WorkerQueue
{
public:
    TestWorker(MainController& controller, const juce::String& name) : juce::Thread(name), mc(controller)
    {
        startThread();
        while (getThreadId() == nullptr)
            juce::Thread::sleep(1);
    }

    ~TestWorker() override
    {
        stopThread(4000);
    }

    juce::Thread::ThreadID getWorkerThreadId() const override { return getThreadId(); }

    void addDeferredFunction(Processor* p, const SafeFunctionCall::Function& f) override
    {
        Item item { SafeFunctionCall(p, f), SuspendHelpers::ScopedTicket(&mc) };
        std::lock_guard<std::mutex> sl(lock);
        queue.push_back(std::move(item));
        notify();
    }

    /** Runs a function on this worker thread and waits for it. */
    void runHere(std::function<void()> f)
    {
        juce::WaitableEvent done;
        {
            std::lock_guard<std::mutex> sl(lock);
            plainCalls.push_back([&]() { f(); done.signal(); });
        }
        notify();
        done.wait(20000);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            std::function<void()> plain;
            Item item;
            bool hasItem = false;
            {
                std::lock_guard<std::mutex> sl(lock);

                if (! plainCalls.empty())
                {
                    plain = std::move(plainCalls.front());
                    plainCalls.pop_front();
                }
                else if (! queue.empty())
                {
                    item = std::move(queue.front());
                    queue.pop_front();
                    hasItem = true;
                }
            }

            if (plain)
                plain();
            else if (hasItem)
            {
                if (mc.getKillStateHandler().waitForSilence())
                    item.call.call();
                else
                {
                    ScopedEngineLock sl(mc, LockHelpers::AudioLock);
                    item.call.call();
                }

                item.ticket.release();
            }
            else
                wait(5);
        }
    }

private:
    struct Item
    {
        SafeFunctionCall call;
        SuspendHelpers::ScopedTicket ticket;
    };

    MainController& mc;
    std::mutex lock;
    std::deque<Item> queue;
    std::deque<std::function<void()>> plainCalls;
};
} // namespace mivo::test
