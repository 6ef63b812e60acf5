/*
 * Gives broadcaster tests a compiled interface script to run code in, plus C++ classes for both
 * ends of a broadcaster: a target that counts its calls and a source with preset messages. Script
 * code runs on the calling thread, and its results come back through the script globals r and log.
 * Errors posted by a broadcaster are collected separately and have to be waited for while the
 * message loop is pumped. Message boxes end up in a locked list.
 */
#pragma once

#include "common/RealtimeGuard.h"
#include "controller/ControllerTestHelpers.h"
#include "scripting/broadcaster/BroadcasterListenerBase.h"
#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/broadcaster/ScriptBroadcaster.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/processor/ScriptProcessorRig.h"

#include <atomic>
#include <mutex>

namespace mivo::test
{
/** A controller whose message boxes are recorded instead of shown. */
struct DialogRecordingController : public RootController
{
    void showMessageBox(const juce::String& title, const juce::String& text, int iconType) override
    {
        std::lock_guard<std::mutex> sl(lock);
        // Each box becomes one "title|text|icon" string, so a test can compare it whole.
        boxes.add(title + "|" + text + "|" + juce::String(iconType));
    }

    // Returns a copy made under the lock, so the caller can go through it while further boxes are
    // added.
    juce::StringArray getBoxes() const
    {
        std::lock_guard<std::mutex> sl(lock);
        return boxes;
    }

    mutable std::mutex lock;
    juce::StringArray boxes;
};

/** An interface script with two knobs and a log; broadcasters are made for its processor and handed
    to the script as globals, the way the engine's factory will. */
struct BroadcasterRig : public ScriptRigOf<DialogRecordingController>
{
    // eval() writes to r and logText() reads log, so an init script of a test's own has to declare
    // both if it uses them.
    static juce::String defaultInit()
    {
        return "Content.makeFrontInterface(600, 500);\n"
               "const k1 = Content.addKnob(\"K1\", 0, 0);\n"
               "const k2 = Content.addKnob(\"K2\", 0, 50);\n"
               "var log = [];\n"
               "var r;\n";
    }

    // onControl is the script text for the control callback. A script that does not compile is
    // recorded as a test failure, and the constructor still completes.
    explicit BroadcasterRig(const juce::String& init = defaultInit(), const juce::String& onControl = {})
    {
        const auto compiled = compile(scriptText(init, {}, {}, {}, {}, onControl));
        EXPECT_TRUE(compiled.r.wasOk()) << compiled.r.getErrorMessage();
    }

    MivoJavascriptEngine* engine() const { return processor->getScriptEngine(); }

    /** A broadcaster the script makes with Engine.createBroadcaster, reachable under that name. */
    ScriptingObjects::ScriptBroadcaster* make(const juce::String& name, const juce::var& creationValue)
    {
        // The creation value is pasted into the code as JSON, so it can hold only what JSON can
        // express.
        const auto made = engine()->execute("var " + name + " = Engine.createBroadcaster(" + juce::JSON::toString(creationValue, true) + ");");
        EXPECT_TRUE(made.wasOk()) << made.getErrorMessage();
        // The script's global holds the object and the returned pointer does not own it. Giving
        // the same name to another broadcaster can end the first one. If the global is no
        // broadcaster, the test fails and the result is null.
        auto* b = dynamic_cast<ScriptingObjects::ScriptBroadcaster*>(engine()->getRootObject()->getProperty(name).getObject());
        EXPECT_NE(b, nullptr) << name;
        return b;
    }

    ScriptingObjects::ScriptBroadcaster* make(const juce::String& name, const char* json)
    {
        return make(name, juce::JSON::fromString(json));
    }

    /** Runs code as a callback would, on the calling (message) thread. */
    juce::Result run(const juce::String& code) { return engine()->execute(code, false, "onControl"); }

    void runOk(const juce::String& code)
    {
        const auto r = run(code);
        EXPECT_TRUE(r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    // Each call overwrites r, so keep the returned value and not the variable when comparing two
    // results.
    juce::var eval(const juce::String& expression)
    {
        runOk("r = " + expression + ";");
        return get("r");
    }

    juce::String json(const juce::String& expression) { return juce::JSON::toString(eval(expression), true); }
    juce::String logText() { return juce::JSON::toString(get("log"), true); }

    ScriptingApi::Content::ScriptComponent* component(const juce::String& name)
    {
        return processor->getScriptingContent()->getComponentWithName(juce::Identifier(name));
    }
};

/** The errors a broadcaster posts, collected on the message thread. */
struct ErrorLog
{
    explicit ErrorLog(ScriptingObjects::ScriptBroadcaster& b)
    {
        // The listener lambda captures nothing and gets the log passed in as self, which ties the
        // registration to this object.
        b.errorBroadcaster.addListener(*this, [](ErrorLog& self, ScriptingObjects::ScriptBroadcaster::ItemBase*, juce::String text) {
            std::lock_guard<std::mutex> sl(self.lock);
            self.texts.add(text);
        }, false);
    }

    // Weak references to this log become null before its members are destroyed, so that none of
    // them leads to a log that is half gone.
    ~ErrorLog() { masterReference.clear(); }

    juce::StringArray get() const
    {
        std::lock_guard<std::mutex> sl(lock);
        return texts;
    }

    // contains() compares whole entries, so the text must be the complete message, prefix
    // included. The loop is pumped because the errors arrive through it.
    bool waitFor(const juce::String& text, int timeoutMs = 3000)
    {
        return pumpUntil([&] { return get().contains(text); }, timeoutMs);
    }

    mutable std::mutex lock;
    juce::StringArray texts;
    JUCE_DECLARE_WEAK_REFERENCEABLE(ErrorLog)
};

/** A C++ target that counts its calls and keeps the last first argument; it can be made to fail. */
struct CountingTarget : public ScriptingObjects::ScriptBroadcaster::TargetBase
{
    explicit CountingTarget(const juce::String& id, int priority = 0, bool shouldFail = false)
        : TargetBase(juce::var(), juce::var(), metadataFor(id, priority)), fail(shouldFail)
    {
    }

    static juce::var metadataFor(const juce::String& id, int priority)
    {
        // The var takes over the new object by reference counting, so there is nothing to delete.
        auto* o = new juce::DynamicObject();
        o->setProperty("id", id);
        o->setProperty("priority", priority);
        return juce::var(o);
    }

    juce::Identifier getItemId() const override { return "Counting"; }

    // Counts before it reports the result, so calls that are made to fail are counted as well.
    // lastFirst is -1 for an empty message, and numArgs tells that apart from a real -1.
    juce::Result callSync(const juce::Array<juce::var>& args) override
    {
        calls.fetch_add(1);
        lastFirst.store(args.isEmpty() ? -1 : (int) args.getReference(0));
        numArgs.store(args.size());
        return fail ? juce::Result::fail("failed on purpose") : juce::Result::ok();
    }

    const bool fail;
    // Atomic so that a test can read them while a call runs on another thread.
    std::atomic<int> calls { 0 }, lastFirst { -1 }, numArgs { 0 };
};

/** A source whose initial messages are given lists (any length). */
struct ListSource : public ScriptingObjects::ScriptBroadcaster::ListenerBase
{
    // Each element has to be an array itself, the argument list of one initial message; its length
    // is free.
    explicit ListSource(juce::Array<juce::var> initial) : ListenerBase(juce::var("list")), initialArgs(std::move(initial)) {}

    juce::Identifier getItemId() const override { return "ListSource"; }
    juce::Array<juce::var> getItemObjects() const override { return {}; }
    int getNumInitialCalls() const override { return initialArgs.size(); }
    // Dereferences without a check: an index out of range or an element that is no array gives a
    // null pointer here.
    juce::Array<juce::var> getInitialArgs(int index) const override { return *initialArgs[index].getArray(); }
    // Does nothing and succeeds, as only the initial messages of this source matter.
    juce::Result callItem(ScriptingObjects::ScriptBroadcaster::TargetBase*) override { return juce::Result::ok(); }

    juce::Array<juce::var> initialArgs;
};

inline juce::var list(std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var>(values);
}
} // namespace mivo::test
