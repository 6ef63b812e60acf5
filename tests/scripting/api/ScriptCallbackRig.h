#pragma once

#include "common/TestHelpers.h"
#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "scripting/interpreter/RootObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

namespace mivo::test
{
/** A script owner whose callback jobs may be queued from any thread and run on the test's
    thread when it asks, as the scripting thread would run them. */
struct QueuedScriptOwner : public ScriptEngineOwner
{
    using Task = std::function<juce::Result(ScriptEngineOwner*)>;

    explicit QueuedScriptOwner(const juce::String& code)
    {
        engine = std::make_unique<MivoJavascriptEngine>(this);
        const auto r = engine->execute(code, true, "onInit");
        EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
    }

    MivoJavascriptEngine* getScriptEngine() const override { return engine.get(); }
    bool acceptsCallbackJobs() const override { return true; }

    bool addCallbackJob(bool highPriority, Task job) override
    {
        const std::lock_guard<std::mutex> sl(lock);
        jobs.push_back({ highPriority, std::move(job) });
        return true;
    }

    /** Runs the queued jobs; returns how many ran. */
    int runJobs()
    {
        std::vector<Job> toRun;

        {
            const std::lock_guard<std::mutex> sl(lock);
            toRun.swap(jobs);
        }

        for (auto& j : toRun)
        {
            const auto r = j.task(this);
            EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
        }

        return (int) toRun.size();
    }

    /** Runs jobs and the message loop until the predicate holds or the time-out passes. */
    bool runUntil(const std::function<bool()>& predicate, int timeoutMs)
    {
        return pumpUntil([&] {
            runJobs();
            return predicate();
        }, timeoutMs);
    }

    juce::var get(const juce::String& name) const { return engine->getRootObject()->getProperty(name); }
    juce::var function(const juce::String& name) const { return get(name); }

    struct Job
    {
        bool highPriority;
        Task task;
    };

    std::mutex lock;
    std::vector<Job> jobs;
    std::unique_ptr<MivoJavascriptEngine> engine;
};
} // namespace mivo::test
