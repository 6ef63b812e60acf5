#pragma once

#include "controller/ControllerTestHelpers.h"
#include "scripting/processor/ScriptProcessorRig.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <atomic>

namespace mivo::test
{
/** A compiled script processor whose script gets native objects as globals, the way the engine's
    factory functions hand them out. */
struct ObjectScriptRig : public ScriptRig
{
    ObjectScriptRig()
    {
        const auto compiled = compile(scriptText("var r;"));
        EXPECT_TRUE(compiled.r.wasOk()) << compiled.r.getErrorMessage();
    }

    MivoJavascriptEngine* engine() const { return processor->getScriptEngine(); }

    void expose(const juce::String& name, ConstScriptingObject* object) { exposeValue(name, juce::var(object)); }
    void exposeValue(const juce::String& name, const juce::var& value) { engine()->setRootProperty(name, value); }

    /** A zeroed buffer of that size as a global. */
    juce::VariantBuffer* exposeBuffer(const juce::String& name, int size)
    {
        auto* b = new juce::VariantBuffer(size);
        exposeValue(name, juce::var(b));
        return b;
    }

    /** Runs code as a callback would, on the calling (message) thread. */
    juce::Result run(const juce::String& code) { return engine()->execute(code, false, "onControl"); }

    /** The value of a script expression; a failed run gives a void value and a test failure. */
    juce::var eval(const juce::String& expression)
    {
        const auto result = run("r = " + expression + ";");
        EXPECT_TRUE(result.wasOk()) << expression << ": " << result.getErrorMessage();
        return get("r");
    }

    juce::String json(const juce::String& expression) { return juce::JSON::toString(eval(expression), true); }
};

/** A rig whose kill state is active, as in a running plug-in: deferred script calls then go to the
    scripting thread instead of running at once on the message thread. */
struct ActiveObjectScriptRig : public ObjectScriptRig
{
    ActiveObjectScriptRig() : audio("audio", [this]() { mc.getKillStateHandler().handleKillState(); })
    {
        audio.startThread();
        EXPECT_TRUE(pumpUntil([this]() { return mc.getKillStateHandler().isActive(); }));
    }

    ~ActiveObjectScriptRig() { audio.stopThread(2000); }

    CallbackThread audio;
};

/** A global with "mark()", which notes the thread it was called on, "threadName()" and "sleep(ms)". */
struct ThreadProbe : public ConstScriptingObject
{
    explicit ThreadProbe(ScriptEngineOwner* owner) : ConstScriptingObject(owner, 0)
    {
        addFunction0("mark", [](ApiClass* o) -> juce::var {
            auto* self = static_cast<ThreadProbe*>(o);
            auto* t = juce::Thread::getCurrentThread();
            self->lastThreadName = t != nullptr ? t->getThreadName() : juce::String("message thread");
            self->onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++self->calls;
            return juce::var::undefined();
        });
        addFunction0("threadName", [](ApiClass*) -> juce::var {
            auto* t = juce::Thread::getCurrentThread();
            return t != nullptr ? t->getThreadName() : juce::String("message thread");
        });
        addFunction1("sleep", [](ApiClass*, juce::var ms) -> juce::var {
            juce::Thread::sleep((int) ms);
            return juce::var::undefined();
        });
    }

    juce::Identifier getObjectName() const override { return "ThreadProbe"; }

    juce::String lastThreadName;
    std::atomic<bool> onMessageThread { false };
    std::atomic<int> calls { 0 };
};
} // namespace mivo::test
