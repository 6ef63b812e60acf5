// The product's editor: opening it to its first complete paint, against a plain JUCE editor that
// builds the same interface (bench/PlainInterfaceEditor.h); the message thread's load with the
// editor open while a groove plays, against the plain editor with its meters repainting at the
// same rate; and
// loading a user preset until the interface shows it, against restoring the same module states alone.
// The window benchmarks need a display (xvfb-run) and skip without one.
//
// The opening counts every thread of the process: the CPU column is the process's time (the
// interface's scripting thread paints for the product), and under callgrind each opening is dumped
// on its own with the costs of all threads (--instr-atstart=no --separate-threads=no). The first
// opening in a process decodes images and loads glyphs for both: give each arm a process of its own
// (--benchmark_filter=ProductEditorOpens.*/0/ and .../1/) so that neither inherits the other's.

#include "bench/BenchMain.h"
#include "bench/MinimalProcessor.h"
#include "bench/PlainInterfaceEditor.h"

#include "controller/automation/ModuleStateManager.h"
#include "controller/files/FrontendHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "frontend/FrontendProcessor.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "pools/expansion/ExpansionHandler.h"
#include "presets/UserPresetIO.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/components/ScriptImage.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/processor/JavascriptThreadPool.h"
#include "tools/expansion/KitExpansion.h"
#include "tools/expansion/MessagePump.h"
#include "tools/expansion/SyntheticKit.h"
#include "tools/vst3host/WindowManagerAtoms.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
 #define MIVO_BENCH_COUNT_FROM_HERE CALLGRIND_ZERO_STATS; CALLGRIND_START_INSTRUMENTATION
 #define MIVO_BENCH_COUNTED(name) CALLGRIND_DUMP_STATS_AT(name); CALLGRIND_STOP_INSTRUMENTATION
#else
 #define MIVO_BENCH_COUNT_FROM_HERE
 #define MIVO_BENCH_COUNTED(name)
#endif

namespace juce
{
// JUCE's Linux message loop step, as the plug-in client's message thread uses it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace mivo;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
const juce::String mapReference = "{EXP::Editor Drums}Editor Kit";

// Before JUCE opens the display: a bare virtual server lacks the window-manager atoms.
const mivo::host::WindowManagerAtoms atoms;

bool hasDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d != nullptr && *d != 0;
}

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

/** The product's kit, built once below the temporary HOME where the plug-in looks for expansions. */
bool installKit()
{
    static const bool installed = [] {
        const auto expansions = FrontendHandler::getAppDataDirectory().getChildFile("Expansions");
        const auto kit = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("kits/Editor");
        expansion::SyntheticKit::Options o;
        o.numInstruments = 12;

        if (! expansion::SyntheticKit::write(kit, "Editor Kit", o))
            return false;

        expansion::KitExpansion::Report report;
        return expansion::KitExpansion::build({ kit }, expansions.getChildFile("EditorBench"), "Editor Drums", report).wasOk();
    }();

    return installed;
}

/** Delivers every message posted so far: a marker posted now arrives after all of them. */
bool deliverPostedMessages()
{
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([delivered] { delivered->store(true); });
    return expansion::pumpMessagesUntil([&] { return delivered->load(); }, 5000);
}

/** Everything the interface script asked for is done: no paint or callback is waiting. */
bool scriptsIdle(FrontendProcessor& p)
{
    auto& pool = JavascriptThreadPool::getFor(p);
    return ! pool.isBusy() && ! pool.isRepaintPending() && pool.getNumQueued(JavascriptThreadPool::Kind::LowPriorityCallback) == 0
           && pool.getNumQueued(JavascriptThreadPool::Kind::HighPriorityCallback) == 0;
}

/** The product's interface images as PNG files, by name: a plain editor's binary data. Taken from
    an instance made for that and gone before the plain editor opens. */
const bench::InterfacePngs& interfacePngs()
{
    static const bench::InterfacePngs pngs = [] {
        bench::InterfacePngs result;
        std::unique_ptr<FrontendProcessor> product(createFrontendProcessorFromEmbeddedData());
        const juce::String folder = "{PROJECT_FOLDER}";

        for (const auto* name : { "Background.png", "BackgroundPresetBrowser.png", "PanelFooter.png", "Logo.png", "SliderHorizontal.png",
                                  "PanelDisplay.png", "ComboBox.png", "ButtonPower.png", "MeterBackground.png", "MeterFill.png",
                                  "PanelEffectSlot.png", "ButtonBypass.png", "ButtonPrevious.png", "ButtonNext.png", "ButtonSave.png",
                                  "ButtonMenu.png" })
        {
            const auto entry = ScriptingApi::PoolImages::load(product.get(), folder + name);

            if (auto* image = entry.getData(); image != nullptr && image->isValid())
            {
                juce::MemoryOutputStream out;

                if (juce::PNGImageFormat().writeImageToStream(*image, out))
                    result[name] = out.getMemoryBlock();
            }
        }

        return result;
    }();

    return pngs;
}

/** The peer's processor: the same output as the product, and an editor that builds the
    product's interface with plain JUCE components, two of them meters. */
struct PlainEditorProcessor : public bench::MinimalProcessor
{
    PlainEditorProcessor() : pngs(interfacePngs()) {}

    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer& midi) override
    {
        // A decaying click per note: levels the meters can show.
        for (const auto m : midi)
            if (m.getMessage().isNoteOn())
                energy = 1.0f;

        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto v = energy * (i % 2 == 0 ? 1.0f : -1.0f) * 0.5f;
            b.setSample(0, i, v);
            b.setSample(1, i, v);
            energy *= 0.999f;
        }

        left = b.getMagnitude(0, 0, b.getNumSamples());
        right = b.getMagnitude(1, 0, b.getNumSamples());
    }

    juce::AudioProcessorEditor* createEditor() override { return new bench::PlainInterface::Editor(*this, pngs, left, right); }
    bool hasEditor() const override { return true; }

    const bench::InterfacePngs& pngs;
    std::atomic<float> left { 0.0f }, right { 0.0f };
    float energy = 0.0f;
};

/** The editor in a window of its size, as a host's plug-in window holds it. */
struct OpenedEditor : public juce::Component
{
    explicit OpenedEditor(juce::AudioProcessor& p) : editor(p.createEditor())
    {
        addAndMakeVisible(*editor);
        setSize(editor->getWidth(), editor->getHeight());
        addToDesktop(0);
        setVisible(true);
    }

    ~OpenedEditor() override
    {
        removeFromDesktop();
        editor.reset();
        expansion::pumpMessagesUntil([] { return false; }, 20);
    }

    /** Counts the window's paints that cover all of it. */
    void paintOverChildren(juce::Graphics& g) override
    {
        if (g.getClipBounds().contains(getLocalBounds()))
            ++wholePaints;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int wholePaints = 0;
};

/** The editor's first complete paint: every paint the scripts asked for has run and the window
    has painted all of itself on the screen; what changed after that paint is painted now. A
    window that painted whole before its content was ready paints only what changed since, as
    it would without this benchmark. */
bool paintCompletely(OpenedEditor& window, const std::function<bool()>& ready)
{
    if (! expansion::pumpMessagesUntil([&] { return ready() && window.wholePaints > 0; }, 10000))
        return false;

    if (auto* peer = window.getPeer())
        peer->performAnyPendingRepaintsNow();

    return true;
}

/** The colour the background image has at the spot both editors are checked at. */
juce::Colour backgroundAtCheckedSpot(FrontendProcessor* product)
{
    juce::Image background;

    if (product != nullptr)
    {
        const auto entry = ScriptingApi::PoolImages::load(product, "{PROJECT_FOLDER}Background.png");
        background = entry.getData() != nullptr ? *entry.getData() : juce::Image();
    }
    else if (const auto it = interfacePngs().find("Background.png"); it != interfacePngs().end())
    {
        background = juce::ImageFileFormat::loadFrom(it->second.getData(), it->second.getSize());
    }

    return background.isValid() ? background.getPixelAt(500, 20) : juce::Colour();
}

/** arg 0: the product's editor; 1: the plain JUCE editor of the same interface. */
void BM_ProductEditorOpensToItsFirstCompletePaint(benchmark::State& state)
{
    if (! hasDisplay())
    {
        state.SkipWithError("needs a display: run under xvfb-run");
        return;
    }

    const bool product = state.range(0) == 0;
    std::unique_ptr<FrontendProcessor> plugin(product ? createFrontendProcessorFromEmbeddedData() : nullptr);
    std::unique_ptr<PlainEditorProcessor> plain(product ? nullptr : new PlainEditorProcessor());
    juce::AudioProcessor& processor = product ? static_cast<juce::AudioProcessor&>(*plugin) : *plain;
    processor.prepareToPlay(sampleRate, blockSize);
    bool painted = true;
    juce::Colour seen;

    for (auto _ : state)
    {
        MIVO_BENCH_COUNT_FROM_HERE;
        auto opened = std::make_unique<OpenedEditor>(processor);
        painted &= paintCompletely(*opened, [&] { return ! product || scriptsIdle(*plugin); });
        MIVO_BENCH_COUNTED(product ? "product editor open" : "plain editor open");

        state.PauseTiming();
        seen = opened->editor->createComponentSnapshot(opened->editor->getLocalBounds()).getPixelAt(500, 20);
        opened.reset();
        state.ResumeTiming();
    }

    if (! painted)
        state.SkipWithError("the editor did not paint completely");

    // Both drew their interface: the spot shows the background image.
    if (seen != backgroundAtCheckedSpot(plugin.get()))
        state.SkipWithError("the editor does not show the background image");

    state.SetLabel(product ? "product editor" : "plain JUCE editor, same interface");
}
BENCHMARK(BM_ProductEditorOpensToItsFirstCompletePaint)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(5);

/** Plays a groove for three seconds in real time on an audio thread while the message thread
    serves the open editor from a waiting event loop; reports the message thread's CPU time as
    percent of one core.
    arg 0: the product with the kit's map loaded; 1: the plain editor with its two meters. */
void BM_ProductEditorMessageThreadLoadWhilePlaying(benchmark::State& state)
{
    if (! hasDisplay())
    {
        state.SkipWithError("needs a display: run under xvfb-run");
        return;
    }

    const bool product = state.range(0) == 0;
    std::unique_ptr<FrontendProcessor> plugin;
    std::unique_ptr<PlainEditorProcessor> plain(product ? nullptr : new PlainEditorProcessor());

    if (product)
    {
        if (! installKit())
        {
            state.SkipWithError("the kit could not be built");
            return;
        }

        plugin.reset(createFrontendProcessorFromEmbeddedData());
        plugin->getExpansionHandler().scanExpansionFolder();
    }

    juce::AudioProcessor& processor = product ? static_cast<juce::AudioProcessor&>(*plugin) : *plain;
    processor.prepareToPlay(sampleRate, blockSize);

    if (product)
    {
        auto* sampler = dynamic_cast<ModulatorSampler*>(Processor::findProcessorWithId(plugin->getMainSynthChain(), "Sampler"));
        sampler->loadSampleMapById(mapReference);

        if (! expansion::pumpMessagesUntil([&] { return sampler->getNumZones() > 0 && ! sampler->hasPendingLoadJob(); }, 20000))
        {
            state.SkipWithError("the kit's map did not load");
            return;
        }
    }

    // The editor's first complete paint is the opening's cost (measured above), not the load while
    // it plays: the window starts once the editor has painted and its first repaints are done.
    OpenedEditor opened(processor);
    paintCompletely(opened, [&] { return ! product || scriptsIdle(*plugin); });
    expansion::pumpMessagesUntil([] { return false; }, 300);

    constexpr double seconds = 3.0;
    double percent = 0.0;
    int blocks = 0;

    for (auto _ : state)
    {
        std::atomic<bool> done { false };
        blocks = 0;

        std::thread audio([&] {
            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            const auto start = std::chrono::steady_clock::now();
            const int total = (int) (seconds * sampleRate / blockSize);

            for (int b = 0; b < total; ++b)
            {
                midi.clear();

                // Eighths at 120 bpm over the kit's first notes.
                if (b % 12 == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(10, 36 + (b / 12) % 4, (juce::uint8) 100), 0);

                buffer.clear();
                processor.processBlock(buffer, midi);
                ++blocks;
                std::this_thread::sleep_until(start + std::chrono::microseconds((juce::int64) ((b + 1) * blockSize * 1.0e6 / sampleRate)));
            }

            done = true;
            juce::MessageManager::callAsync([] {});
        });

        const auto cpuBefore = threadCpuMs();
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        // As a host's event loop: the thread sleeps in the event wait until a message, a timer or
        // a window event wakes it (the audio thread posts one when it is done). A loop that polls
        // and naps a millisecond costs about two percent of a core of its own.
        const auto deadline = wallBefore + seconds * 1000.0 + 10000.0;

        while (! done.load() && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::dispatchNextMessageOnSystemQueue(false);
        const auto wall = juce::Time::getMillisecondCounterHiRes() - wallBefore;
        percent = 100.0 * (threadCpuMs() - cpuBefore) / wall;
        audio.join();
    }

    if (blocks != (int) (seconds * sampleRate / blockSize))
        state.SkipWithError("the audio thread did not render every block");

    state.counters["message_thread_percent"] = percent;
    state.SetLabel(product ? "product editor" : "plain JUCE editor, same interface");
}
BENCHMARK(BM_ProductEditorMessageThreadLoadWhilePlaying)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

/** Loading a user preset (Delay and Reverb in turn in the third slot) until the interface shows it,
    against restoring the same module states alone; both end with the slot holding that effect and
    every message they posted delivered (the preset's name reaches the interface that way). The CPU
    column is the process's: the interface's callbacks run on its scripting thread.
    arg 0: the preset through the user-preset handler; 1: the module states alone. */
void BM_ProductPresetLoadUntilTheInterfaceShowsIt(benchmark::State& state)
{
    const bool throughPreset = state.range(0) == 0;
    std::unique_ptr<FrontendProcessor> plugin(createFrontendProcessorFromEmbeddedData());
    plugin->prepareToPlay(sampleRate, blockSize);

    auto* slot = dynamic_cast<HardcodedMasterFX*>(Processor::findProcessorWithId(plugin->getMainSynthChain(), "HardcodedMasterFX3"));
    auto* content = plugin->getInterfaceContentProcessor()->getScriptingContent();
    auto* selector = content != nullptr ? content->getComponentWithName(juce::Identifier("Slot3Selector")) : nullptr;

    if (slot == nullptr || selector == nullptr)
    {
        state.SkipWithError("the product has no third slot or no selector for it");
        return;
    }

    // The two presets as the product saves them.
    juce::ValueTree presets[2];
    const char* effects[] = { "Delay", "Reverb" };

    for (int i = 0; i < 2; ++i)
    {
        slot->setEffect(effects[i], true);
        presets[i] = UserPresetIO::createPresetData(plugin->getUserPresetHandler());
    }

    const int indexOf[] = { slot->getModuleList().indexOf("Delay") + 2, slot->getModuleList().indexOf("Reverb") + 2 };
    int n = 0;
    bool allShown = true;

    // Under callgrind one dump holds every load of the run over all threads; its name says how
    // many loads, by which to divide.
    MIVO_BENCH_COUNT_FROM_HERE;

    for (auto _ : state)
    {
        const int which = n++ % 2;

        if (throughPreset)
        {
            plugin->getUserPresetHandler().loadUserPresetTree(presets[which], false);
            allShown &= expansion::pumpMessagesUntil(
                [&] { return slot->getCurrentEffectId() == effects[which] && (int) selector->getValue() == indexOf[which] && scriptsIdle(*plugin); },
                5000);
        }
        else
        {
            plugin->getModuleStateManager().restoreFromValueTree(presets[which].getChildWithName("Modules"));
            allShown &= slot->getCurrentEffectId() == effects[which];
        }

        allShown &= deliverPostedMessages();
    }

    MIVO_BENCH_COUNTED((juce::String(throughPreset ? "user preset loads: " : "module state restores: ") + juce::String(n)).toRawUTF8());
    state.counters["loads"] = (double) n;

    if (! allShown)
        state.SkipWithError("a load did not reach the slot (or the interface)");

    state.SetLabel(throughPreset ? "user preset, until the interface shows it" : "module states alone");
}
BENCHMARK(BM_ProductPresetLoadUntilTheInterfaceShowsIt)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
} // namespace
