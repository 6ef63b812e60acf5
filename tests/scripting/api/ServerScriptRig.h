#pragma once

#include "common/LoopbackHttpServer.h"
#include "controller/EngineLocks.h"
#include "scripting/api/GlobalServer.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/objects/ObjectScriptRig.h"

#include <mutex>

namespace mivo::test
{
/** A global "rec" whose add(a, b) and add1(a) note their arguments as JSON text and the thread
    they ran on, so that answers arriving on the scripting thread are read safely. */
struct CallRecorder : public ConstScriptingObject
{
    explicit CallRecorder(ScriptEngineOwner* owner) : ConstScriptingObject(owner, 0)
    {
        addFunction2("add", [](ApiClass* o, juce::var a, juce::var b) -> juce::var {
            static_cast<CallRecorder*>(o)->note(juce::Array<juce::var> { a, b });
            return juce::var::undefined();
        });
        addFunction1("add1", [](ApiClass* o, juce::var a) -> juce::var {
            static_cast<CallRecorder*>(o)->note(juce::Array<juce::var> { a });
            return juce::var::undefined();
        });
    }

    juce::Identifier getObjectName() const override { return "CallRecorder"; }

    void note(const juce::Array<juce::var>& args)
    {
        auto* t = juce::Thread::getCurrentThread();
        std::lock_guard<std::mutex> sl(lock);
        entries.add(juce::JSON::toString(juce::var(args), true));
        threads.add(t != nullptr ? t->getThreadName() : juce::String("message thread"));
    }

    juce::StringArray getEntries() const
    {
        std::lock_guard<std::mutex> sl(lock);
        return entries;
    }

    juce::StringArray getThreads() const
    {
        std::lock_guard<std::mutex> sl(lock);
        return threads;
    }

    int size() const { return getEntries().size(); }

    /** Pumps until n entries arrived. */
    bool waitFor(int n, int timeoutMs = 10000) const
    {
        return pumpUntil([&] { return size() >= n; }, timeoutMs);
    }

private:
    mutable std::mutex lock;
    juce::StringArray entries, threads;
};

/** A compiled interface script whose "Server" talks to a loopback HTTP server; the engine counts
    as loaded unless asked otherwise. */
struct ServerScriptRig : public ActiveObjectScriptRig
{
    explicit ServerScriptRig(bool loaded = true)
    {
        recorder = new CallRecorder(processor);
        expose("rec", recorder.get());

        if (loaded)
            server().setInitialised();

        EXPECT_TRUE(run("Server.setBaseURL(\"" + http.getBaseURL() + "\");").wasOk());
    }

    GlobalServer& server() { return JavascriptThreadPool::getFor(mc).getGlobalServer(); }

    // Under the script lock, as the scripting thread runs the answers meanwhile.
    juce::Result run(const juce::String& code)
    {
        ScopedEngineLock sl(mc, LockHelpers::ScriptLock);
        return ObjectScriptRig::run(code);
    }

    juce::var eval(const juce::String& expression)
    {
        ScopedEngineLock sl(mc, LockHelpers::ScriptLock);
        return ObjectScriptRig::eval(expression);
    }

    juce::String json(const juce::String& expression)
    {
        ScopedEngineLock sl(mc, LockHelpers::ScriptLock);
        return ObjectScriptRig::json(expression);
    }

    juce::var get(const juce::String& name) const
    {
        ScopedEngineLock sl(const_cast<ServerScriptRig*>(this)->mc, LockHelpers::ScriptLock);
        return ObjectScriptRig::get(name);
    }

    void expose(const juce::String& name, ConstScriptingObject* object)
    {
        ScopedEngineLock sl(mc, LockHelpers::ScriptLock);
        ObjectScriptRig::expose(name, object);
    }

    /** Runs the code and fails the test when it did not run. */
    void script(const juce::String& code)
    {
        const auto r = run(code);
        EXPECT_TRUE(r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    /** A file object of the script processor as the global of that name. */
    void exposeFile(const juce::String& name, const juce::File& f) { expose(name, new ScriptingObjects::ScriptFile(processor, f)); }

    LoopbackHttpServer http;
    juce::ReferenceCountedObjectPtr<CallRecorder> recorder;
};
} // namespace mivo::test
