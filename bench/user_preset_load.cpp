// Loading a user preset file whose "Modules" child holds 50 module states, as a script's
// loadUserPreset does (read, parse, listeners, apply the module states and the interface's knob),
// against restoring the same module states from the tree alone. Both alternate between two presets so that every round changes the modules.
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "controller/automation/ModuleStateManager.h"
#include "controller/presets/UserPresetHandler.h"
#include "controller/samples/SampleManager.h"
#include "modules/core/MidiProcessor.h"
#include "presets/UserPresetIO.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/content/ProcessorWithScriptingContent.h"

#include <juce_events/juce_events.h>

namespace
{
constexpr int numModules = 50;

/** The front interface with one knob "K", whose value the preset carries. */
struct Interface : public mivo::MidiProcessor,
                   public mivo::ScriptEngineOwner,
                   public mivo::ProcessorWithScriptingContent
{
    explicit Interface(mivo::MainController* mc) : MidiProcessor(mc, "Interface"), ProcessorWithScriptingContent(mc)
    {
        createContent();
        engine = std::make_unique<mivo::MivoJavascriptEngine>(this);
        engine->setRootProperty("Content", juce::var(getScriptingContent()));

        auto* c = getScriptingContent();
        c->beginInitialization();
        setObjectCreationAllowed(true);
        ok = engine->execute("Content.makeFrontInterface(600, 400); const k = Content.addKnob(\"K\");", true, "onInit").wasOk();
        setObjectCreationAllowed(false);
        c->endInitialization();
    }

    ~Interface() override { getScriptingContent()->releaseScriptReferences(); }

    double knob() { return (double) getScriptingContent()->getComponent(0)->getValue(); }

    Processor* getContentProcessor() override { return this; }
    ScriptEngineOwner* getContentScriptOwner() override { return this; }
    int getControlCallbackIndex() const override { return 0; }
    float getAttribute(int index) const override { return getControlValue(index); }
    void setInternalAttribute(int index, float newValue) override { setControlValue(index, newValue); }
    mivo::MivoJavascriptEngine* getScriptEngine() const override { return engine.get(); }
    juce::Identifier getType() const override { return "BenchInterface"; }
    void processMivoEvent(mivo::MivoEvent&) override {}

    std::unique_ptr<mivo::MivoJavascriptEngine> engine;
    bool ok = false;
};

struct PresetController : public mivo::bench::Controller<>
{
    PresetController()
    {
        ui = new Interface(this);
        root.getMidiChain()->getHandler()->add(ui, nullptr);

        for (int i = 0; i < numModules; ++i)
        {
            auto* sub = new mivo::ModulatorSynthChain(this, "Module " + juce::String(i));
            root.getHandler()->add(sub, nullptr);
            getModuleStateManager().registerModule(sub->getId());
        }

        folder.createDirectory();

        for (int i = 0; i < 2; ++i)
        {
            presets[i] = juce::ValueTree("Preset");
            presets[i].setProperty("Version", "1.0.0", nullptr);
            auto modules = getModuleStateManager().exportAsValueTree();

            for (auto m : modules)
                m.setProperty("Gain", i == 0 ? 0.5 : 0.25, nullptr);

            presets[i].appendChild(modules, nullptr);

            auto content = getUserPresetHandler().exportInterfaceContent();
            content.setProperty("Processor", "Interface", nullptr);
            content.getChild(0).setProperty("value", i == 0 ? 0.5 : 0.25, nullptr);
            presets[i].appendChild(content, nullptr);
            files[i] = folder.getChildFile("Preset " + juce::String(i) + ".preset");

            if (auto xml = presets[i].createXml())
                mivo::UserPresetIO::writePresetFile(files[i], *xml);
        }
    }

    ~PresetController() override
    {
        getSampleManager().cancelAllJobs();
        folder.deleteRecursively();
    }

    double lastGain() { return (double) root.getChildProcessor(root.getNumChildProcessors() - 1)->exportAsValueTree()["Gain"]; }

    /** The value both the modules and the interface show once a preset with it is loaded. */
    bool shows(double value, bool withInterface) { return lastGain() == value && (! withInterface || ui->knob() == value); }

    Interface* ui = nullptr;
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("mivo-preset-load", "");
    juce::ValueTree presets[2];
    juce::File files[2];
};

// The kill state is inactive: the preset is applied at once on the calling thread.
void loadUserPresetFile(benchmark::State& state)
{
    PresetController mc;
    int round = 0;

    for (auto _ : state)
        mivo::UserPresetIO::loadUserPreset(mc.getUserPresetHandler(), mc.files[round++ & 1]);

    // The last file loaded decides the modules' state.
    if (! mc.ui->ok || ! mc.shows((round - 1) & 1 ? 0.25 : 0.5, true))
        state.SkipWithError("the preset did not reach the modules and the interface");

    state.counters["modules"] = numModules;
}

// The two parts of a file load: reading the checked XML into a tree, and the load job on the tree.
void readPresetFile(benchmark::State& state)
{
    PresetController mc;
    juce::ValueTree tree;

    for (auto _ : state)
        if (auto xml = mivo::UserPresetIO::readPresetXml(mc.files[0]))
            tree = juce::ValueTree::fromXml(*xml);

    if (! tree.isEquivalentTo(mc.presets[0]))
        state.SkipWithError("the file did not give the preset back");
}

void applyPresetTree(benchmark::State& state)
{
    PresetController mc;
    int round = 0;

    for (auto _ : state)
        mc.getUserPresetHandler().loadUserPresetTree(mc.presets[round++ & 1], false);

    if (! mc.ui->ok || ! mc.shows((round - 1) & 1 ? 0.25 : 0.5, true))
        state.SkipWithError("the preset did not reach the modules and the interface");

    state.counters["modules"] = numModules;
}

void restoreModuleStatesAlone(benchmark::State& state)
{
    PresetController mc;
    int round = 0;
    auto& states = mc.getModuleStateManager();
    const juce::ValueTree modules[2] = { mc.presets[0].getChildWithName("Modules"), mc.presets[1].getChildWithName("Modules") };

    for (auto _ : state)
        states.restoreFromValueTree(modules[round++ & 1]);

    if (! mc.shows((round - 1) & 1 ? 0.25 : 0.5, false))
        state.SkipWithError("the states did not reach the modules");

    state.counters["modules"] = numModules;
}
} // namespace

BENCHMARK(loadUserPresetFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(readPresetFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(applyPresetTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(restoreModuleStatesAlone)->Unit(benchmark::kMicrosecond);
