// Compile of a 5,000-line interface script with 200 components, from the request to the
// completion on the message thread, against the interpreter's bare compile of the same text:
// a new engine with the same content registered, its initialisation begun and ended, and
// nothing else (no scripting thread, no kill state, no value store and restore, no dispatch).
// The processor is timed with audio running (the request crosses to the scripting thread and
// back through the controller's dispatcher) and before audio runs (it compiles on the caller).
#include "bench/BenchCommon.h"

#include "modules/core/MidiProcessor.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/interpreter/RootObject.h"
#include "scripting/processor/JavascriptThreadPool.h"
#include "scripting/processor/ScriptMidiProcessor.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <optional>
#include <thread>

namespace juce
{
// JUCE's Linux message loop step, as the plug-in client's message thread uses it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace mivo;

constexpr int numComponents = 200;
constexpr int numLines = 5000;

/** onInit: the front interface, 200 components (knobs, buttons, combo boxes and labels) and
    declarations and small functions up to 5,000 lines; then the five callbacks. */
juce::String makeInterfaceScript()
{
    juce::String s;
    int lines = 0;
    const auto line = [&](const juce::String& text) {
        s << text << "\n";
        ++lines;
    };

    line("Content.makeFrontInterface(1000, 700);");

    const char* const adders[] = { "addKnob", "addButton", "addComboBox", "addLabel" };

    for (int i = 0; i < numComponents; ++i)
        line("const c" + juce::String(i) + " = Content." + adders[i % 4] + "(\"C" + juce::String(i) + "\", "
             + juce::String((i % 20) * 50) + ", " + juce::String((i / 20) * 60) + ");");

    const juce::String callbacks = "function onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
                                   "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n";
    const int callbackLines = juce::StringArray::fromLines(callbacks).size() - 1;

    for (int i = 0; lines < numLines - callbackLines - 1; ++i)
    {
        line("var v" + juce::String(i) + " = " + juce::String(i) + " * 2 + 1;");
        line("function f" + juce::String(i) + "(a, b) {");
        line("    if (a > b) return a - b; else return b + a * " + juce::String(i) + ";");
        line("}");
    }

    line("var r = c0.getValue() + 1;");
    return s + callbacks;
}

/** The least that owns a content: an engine, and the content's callbacks left undefined. */
struct BareOwner : public MidiProcessor,
                   public ScriptEngineOwner,
                   public ProcessorWithScriptingContent
{
    explicit BareOwner(MainController* mc) : MidiProcessor(mc, "Bare"), ProcessorWithScriptingContent(mc) { createContent(); }

    ~BareOwner() override
    {
        if (auto* c = getScriptingContent())
            c->releaseScriptReferences();
    }

    juce::Result compile(const juce::String& text)
    {
        auto* c = getScriptingContent();
        c->releaseScriptReferences();
        engine = std::make_unique<MivoJavascriptEngine>(this);
        engine->setRootProperty("Content", juce::var(c));
        c->beginInitialization();
        setObjectCreationAllowed(true);
        auto r = engine->execute(text, true, "onInit");
        setObjectCreationAllowed(false);
        c->endInitialization();
        return r;
    }

    Processor* getContentProcessor() override { return this; }
    ScriptEngineOwner* getContentScriptOwner() override { return this; }
    int getControlCallbackIndex() const override { return 0; }
    bool isControlCallbackDefined() const override { return false; }
    MivoJavascriptEngine* getScriptEngine() const override { return engine.get(); }
    bool addCallbackJob(bool, std::function<juce::Result(ScriptEngineOwner*)>) override { return false; }
    juce::Identifier getType() const override { return "BenchBareContentOwner"; }
    void processMivoEvent(MivoEvent&) override {}

    std::unique_ptr<MivoJavascriptEngine> engine;
};

/** Sends a compile request and runs the message loop until its completion. The loop sleeps
    until a message arrives, as a host's message thread does: a loop that polled would spin on
    a core the scripting thread may need. */
JavascriptProcessor::SnippetResult requestCompile(JavascriptMidiProcessor& p)
{
    std::optional<JavascriptProcessor::SnippetResult> result;
    p.compileScript([&result](const JavascriptProcessor::SnippetResult& r) { result = r; });

    const auto end = juce::Time::getMillisecondCounterHiRes() + 60000.0;

    while (! result.has_value() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue(false);

    return result.value_or(JavascriptProcessor::SnippetResult { juce::Result::fail("no completion"), -1 });
}

/** Both sides end with the same interface: 200 components and the same root value. */
bool sameInterface(ScriptingApi::Content* content, MivoJavascriptEngine* engine)
{
    return content != nullptr && engine != nullptr && content->getNumComponents() == numComponents
           && (double) engine->getRootObject()->getProperty("r") == 1.0;
}

/** With audio running (a thread handling the kill state every millisecond, as an audio
    callback would), the request goes to the scripting thread while the voices are held; before
    audio runs, it compiles on the caller. */
void runProcessorCompile(benchmark::State& state, bool audioRuns)
{
    juce::ScopedJuceInitialiser_GUI gui;

    {
        bench::Controller<> mc;
        auto* p = new JavascriptMidiProcessor(&mc, "Interface");
        mc.root.getMidiChain()->getHandler()->add(p, nullptr);
        mc.root.prepareToPlay(48000.0, 512);
        p->splitScriptIntoSnippets(makeInterfaceScript());

        std::atomic<bool> stop { false };
        std::thread audio;
        auto& ksh = mc.getKillStateHandler();

        if (audioRuns)
        {
            audio = std::thread([&] {
                while (! stop.load())
                {
                    ksh.handleKillState();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });

            while (! ksh.isActive())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }

        const auto stopAudio = [&] {
            stop.store(true);

            if (audio.joinable())
                audio.join();
        };

        // Where the compilation ran, seen from onInit.
        std::atomic<bool> onScriptThread { false };
        std::atomic<double> compileStart { 0.0 };
        p->addPreprocessor([&onScriptThread, &compileStart](const juce::Identifier& id, juce::String&) {
            if (id.toString() == "onInit")
            {
                compileStart.store(juce::Time::getMillisecondCounterHiRes());
                auto* t = juce::Thread::getCurrentThread();
                onScriptThread.store(t != nullptr && t->getThreadName() == "Javascript Thread");
            }
        });

        const auto first = requestCompile(*p);

        if (first.r.failed() || ! sameInterface(p->getScriptingContent(), p->getScriptEngine()) || onScriptThread.load() != audioRuns)
        {
            stopAudio();
            state.SkipWithError(first.r.failed() ? first.r.getErrorMessage().toRawUTF8() : "the interface or the compiling thread differs");
            return;
        }

        double startLatency = 0.0;

        for (auto _ : state)
        {
            const auto requested = juce::Time::getMillisecondCounterHiRes();
            const auto r = requestCompile(*p);
            startLatency += compileStart.load() - requested;

            if (r.r.failed())
            {
                state.SkipWithError(r.r.getErrorMessage().toRawUTF8());
                break;
            }
        }

        // How long a request waited before onInit began (scripting thread and kill state).
        state.counters["ms_until_onInit"] = startLatency / double(std::max<benchmark::IterationCount>(1, state.iterations()));
        state.counters["components"] = p->getScriptingContent()->getNumComponents();
        stopAudio();

        if (auto* st = mc.getScriptThread())
            st->stop();
    }
}

void BM_InterfaceCompile_ScriptProcessor_AudioRunning(benchmark::State& s) { runProcessorCompile(s, true); }
void BM_InterfaceCompile_ScriptProcessor_BeforeAudio(benchmark::State& s) { runProcessorCompile(s, false); }

void BM_InterfaceCompile_BareInterpreter(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;

    {
        bench::Controller<> mc;
        BareOwner owner(&mc);
        const auto text = makeInterfaceScript();

        const auto first = owner.compile(text);

        if (first.failed() || ! sameInterface(owner.getScriptingContent(), owner.getScriptEngine()))
        {
            state.SkipWithError(first.failed() ? first.getErrorMessage().toRawUTF8() : "the interface differs");
            return;
        }

        for (auto _ : state)
        {
            const auto r = owner.compile(text);

            if (r.failed())
            {
                state.SkipWithError(r.getErrorMessage().toRawUTF8());
                break;
            }
        }

        state.counters["components"] = owner.getScriptingContent()->getNumComponents();
    }
}
} // namespace

// Wall-clock time on every side: the processor's request waits for other threads.
BENCHMARK(BM_InterfaceCompile_ScriptProcessor_AudioRunning)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InterfaceCompile_ScriptProcessor_BeforeAudio)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InterfaceCompile_BareInterpreter)->Unit(benchmark::kMillisecond)->UseRealTime();
