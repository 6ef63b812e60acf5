// Cost of Effect.setAttribute called from a script: a script function sets an attribute of a
// gain effect 1000 times through the effect handle. Peers do the same work: the same function in
// juce::JavascriptEngine calling a native method of a juce::DynamicObject that sets the same
// attribute, and a C++ loop calling Processor::setAttribute directly. Each reports ns per call.
#include "bench/BenchCommon.h"

#include "modules/effects/GainEffect.h"
#include "scripting/interpreter/RootObject.h"
#include "scripting/processor/ScriptMidiProcessor.h"

#include <juce_events/juce_events.h>

namespace
{
using namespace mivo;

constexpr int callsPerRun = 1000;
// The scripts compute in double and the attribute keeps a float: the C++ loop does the same.
inline float valueOf(int i) { return (float) (double(i) * 0.0005); }

const char* const loopBody = "for (var i = 0; i < 1000; i++) fx.setAttribute(2, i * 0.0005);";

enum class Side
{
    script,
    juceScript,
    direct
};

/** A controller with a gain effect on its root and a script processor that holds its handle. */
struct HandleBench
{
    HandleBench()
    {
        gain = new GainEffect(&mc, "Gain1");
        mc.root.getEffectChain()->getHandler()->add(gain, nullptr);
        script = new JavascriptMidiProcessor(&mc, "Interface");
        mc.root.getMidiChain()->getHandler()->add(script, nullptr);
        mc.root.prepareToPlay(48000.0, 512);
    }

    ~HandleBench() { mc.getScriptThread()->stop(); }

    bool compile()
    {
        const juce::String text = juce::String("const var fx = Synth.getEffect(\"Gain1\");\nfunction run()\n{\n\t") + loopBody
                                  + "\n}\nfunction onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
                                    "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n";
        script->splitScriptIntoSnippets(text);
        return script->runCompilation().r.wasOk();
    }

    bool callScript()
    {
        auto* engine = script->getScriptEngine();
        auto result = juce::Result::ok();
        engine->callFunction(engine->getRootObject()->getProperty("run"), juce::var::NativeFunctionArgs({}, nullptr, 0), &result);
        return result.wasOk();
    }

    bench::Controller<> mc;
    GainEffect* gain = nullptr;
    JavascriptMidiProcessor* script = nullptr;
};

/** The same loop in juce::JavascriptEngine; fx is a plain object with one native method. */
struct JuceEngineSide
{
    explicit JuceEngineSide(Processor& target)
    {
        auto* fx = new juce::DynamicObject();
        juce::WeakReference<Processor> module(&target);

        fx->setMethod("setAttribute", [module](const juce::var::NativeFunctionArgs& a) -> juce::var {
            if (auto* p = module.get(); p != nullptr && a.numArguments == 2)
                p->setAttribute((int) a.arguments[0], (float) (double) a.arguments[1], juce::sendNotification);

            return juce::var::undefined();
        });

        engine.maximumExecutionTime = juce::RelativeTime::seconds(60);
        engine.registerNativeObject("fx", fx);
        engine.execute(juce::String("function run() { ") + loopBody + " }");
    }

    bool call()
    {
        auto result = juce::Result::ok();
        engine.callFunction("run", juce::var::NativeFunctionArgs({}, nullptr, 0), &result);
        return result.wasOk();
    }

    juce::JavascriptEngine engine;
};

void runDirect(GainEffect& gain)
{
    for (int i = 0; i < callsPerRun; ++i)
        gain.setAttribute(GainEffect::Width, valueOf(i), juce::sendNotification);
}

void effectSetAttribute(benchmark::State& state, Side side)
{
    juce::ScopedJuceInitialiser_GUI gui;

    {
        HandleBench b;

        if (! b.compile())
        {
            state.SkipWithError(b.script->getLastErrorMessage().toRawUTF8());
            return;
        }

        JuceEngineSide peer(*b.gain);

        // Every side must leave the same value behind before anything is timed.
        for (auto s : { Side::script, Side::juceScript, Side::direct })
        {
            b.gain->setAttribute(GainEffect::Width, 1.0f, juce::dontSendNotification);

            const bool ok = s == Side::script ? b.callScript() : s == Side::juceScript ? peer.call() : (runDirect(*b.gain), true);

            if (! ok || b.gain->getAttribute(GainEffect::Width) != valueOf(callsPerRun - 1))
            {
                state.SkipWithError("the sides disagree on the attribute they set");
                return;
            }
        }

        for (auto _ : state)
        {
            switch (side)
            {
                case Side::script: b.callScript(); break;
                case Side::juceScript: peer.call(); break;
                case Side::direct: runDirect(*b.gain); break;
            }

            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed(state.iterations() * callsPerRun);
        // Seconds per call (shown with an SI prefix, "n" for nanoseconds).
        state.counters["per_call"] = benchmark::Counter(callsPerRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}
} // namespace

BENCHMARK_CAPTURE(effectSetAttribute, Script, Side::script)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(effectSetAttribute, JuceJavascriptEngine, Side::juceScript)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(effectSetAttribute, DirectProcessorSetAttribute, Side::direct)->Unit(benchmark::kMicrosecond);
