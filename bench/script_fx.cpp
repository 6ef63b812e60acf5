// Cost per stereo block of 512 samples at 48 kHz of the scripted master effect ("ScriptFX"):
//   ScriptFX/module/script      processBlock calls a "smoothed_gainer" (gain 0.5, no smoothing)
//                               through the effect's render stages
//   ScriptFX/module/cpp         the same module instance called from C++ with the same two
//                               buffers (the peer: what is left is the script's overhead per block,
//                               held to 2 us)
//   ScriptFX/network/script     the effect hosting a network whose compiled form ("Delay" of the
//                               product's factory) runs in place of its graph
//   ScriptFX/network/slot       the product's effect slot ("Hardcoded Master FX") running the same
//                               compiled network (held to 1.05 times)
// Before timing, each pair's outputs are compared over 40 blocks of the same input: the module
// sides must give exactly 0.5 times the input, the network sides the same samples.
#include "bench/BenchCommon.h"

#include "modules/effects/HardcodedMasterFX.h"
#include "networks/ProjectFactory.h"
#include "scripting/dsp/MivoCoreDspFactory.h"
#include "scripting/interpreter/wrappers/DspModuleGlue.h"
#include "scripting/modules/ScriptFX.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace
{
using namespace mivo;

constexpr double sampleRate = 48000.0;
// One block lasts 512 / 48,000 s, about 10.7 ms, and the 40 checked blocks cover 20,480 samples,
// about 0.43 s.
constexpr int blockSize = 512;
constexpr int numCheckedBlocks = 40;

// The module is created and configured in the script's top-level code, and the callbacks only
// forward to it. The parameters get the same values in the same order as in moduleFromCpp; change
// both together, or the two timings no longer describe the same work.
const juce::String gainerScript = "const var g = Libraries.load(\"core\", \"\").createModule(\"smoothed_gainer\");\n"
                                  "g.setParameter(2, 0); g.setParameter(1, 0); g.setParameter(0, 0.5);\n"
                                  "function prepareToPlay(sampleRate, blockSize)\n{\ng.prepareToPlay(sampleRate, blockSize);\n}\n"
                                  "function processBlock(channels)\n{\ng.processBlock(channels);\n}\n"
                                  "function onControl(number, value)\n{\n}\n";

// The callbacks are present but do nothing, so the audio work in networkInScriptFX comes from the
// network and not from script statements.
const juce::String emptyScript = "\nfunction prepareToPlay(sampleRate, blockSize)\n{\n}\n"
                                 "function processBlock(channels)\n{\n}\n"
                                 "function onControl(number, value)\n{\n}\n";

// The single source of test input. The network comparison only makes sense if the reference and
// the tested effect start from identical blocks, so both obtain them here.
bench::FixedBlock input()
{
    return bench::FixedBlock::noise(2, blockSize, 11, 0.5f);
}

// Runs the two render stages in sequence on the same buffer, in place. As a template it serves the
// script effect and the effect slot alike, so both sides of the network pair go through the same
// calls.
template <class Effect>
void renderMaster(Effect& fx, juce::AudioBuffer<float>& b)
{
    fx.renderNextBlock(b, 0, b.getNumSamples());
    fx.renderWholeBuffer(b);
}

// Adds the effect to the controller's chain, compiles the script and then prepares it. Preparation
// follows compilation because the script's own prepareToPlay callback does not exist earlier. On a
// compile error the benchmark is marked as skipped and null is returned, so callers must leave at
// once. The returned pointer is not owned by the caller, who keeps mc alive while using it.
JavascriptMasterEffect* createScriptFX(bench::Controller<bench::EffectRoot>& mc, const juce::String& script,
                                       benchmark::State& state)
{
    auto* fx = bench::createEffect<JavascriptMasterEffect>(mc.root.fx, "ScriptFX", "fx");
    mc.root.fx.getHandler()->add(fx, nullptr);
    fx->splitScriptIntoSnippets(script);

    if (fx->runCompilation().r.failed())
    {
        state.SkipWithError(fx->getLastErrorMessage().toRawUTF8());
        return nullptr;
    }

    fx->prepareToPlay(sampleRate, blockSize);
    return fx;
}

// Exact comparison works because multiplying a normal float by 0.5 only lowers its exponent and
// rounds nothing. It expects two channels of blockSize samples in both buffers.
bool isHalved(const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            if (out.getSample(c, i) != in.getSample(c, i) * 0.5f)
                return false;

    return true;
}

void moduleFromScript(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    bench::Controller<bench::EffectRoot> mc;
    auto* fx = createScriptFX(mc, gainerScript, state);

    if (fx == nullptr)
        return;

    auto block = input();

    for (int i = 0; i < numCheckedBlocks; ++i)
    {
        auto& b = block.next();
        renderMaster(*fx, b);

        // Rendering has overwritten b, so the expected values are derived from block.source, the
        // unprocessed input.
        if (! isHalved(b, block.source))
        {
            state.SkipWithError("the script's module did not halve the block");
            return;
        }
    }

    bench::runBlocks(state, block, [fx](juce::AudioBuffer<float>& b) { renderMaster(*fx, b); });
}

void moduleFromCpp(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    DspFactory::Ptr library(new MivoCoreDspFactory());
    // The var holds the reference that keeps the module alive; instance is only a raw view of the
    // same object and must not be used beyond it.
    juce::var module = library->createModule("smoothed_gainer");
    auto* instance = dynamic_cast<DspInstance*>(module.getObject());

    if (instance == nullptr)
    {
        state.SkipWithError("no smoothed_gainer");
        return;
    }

    // Same values and order as in gainerScript.
    instance->setParameter(2, 0.0f);
    instance->setParameter(1, 0.0f);
    instance->setParameter(0, 0.5f);
    instance->prepareToPlay(sampleRate, blockSize);

    // The same two buffers the effect hands the script, pointed at the block.
    juce::ReferenceCountedObjectPtr<juce::VariantBuffer> left(new juce::VariantBuffer(0)), right(new juce::VariantBuffer(0));
    // The channel array is built once and refers to the two buffer objects. Later calls only
    // redirect those objects to new sample memory, so no array is created per block.
    const juce::var channels(juce::Array<juce::var> { juce::var(left.get()), juce::var(right.get()) });

    // referToData makes the buffers point at b's samples without copying, so the module writes its
    // result straight into b, where isHalved reads it. The pointers are renewed on each call
    // because the block may sit elsewhere in memory.
    auto process = [&](juce::AudioBuffer<float>& b)
    {
        left->referToData(b.getWritePointer(0), b.getNumSamples());
        right->referToData(b.getWritePointer(1), b.getNumSamples());
        instance->processBlock(channels);
    };

    auto block = input();

    for (int i = 0; i < numCheckedBlocks; ++i)
    {
        auto& b = block.next();
        process(b);

        if (! isHalved(b, block.source))
        {
            state.SkipWithError("the module did not halve the block");
            return;
        }
    }

    bench::runBlocks(state, block, process);
}

/** Loads the compiled network "Delay" with its defaults into the network's replacement slot. */
bool loadCompiledDelay(scriptnode::DspNetwork& n, project::Factory& factory)
{
    // The position in the factory's id list is what initOpaqueNode takes to select the network.
    const int index = project::Factory::getNetworkIds().indexOf("Delay");

    return n.getProjectNodeHolder().init([&](scriptnode::OpaqueNode& o) {
        if (! factory.initOpaqueNode(&o, index, false))
            return false;

        // The parameter list belongs to the node just initialised, so the defaults can only be
        // sent after initOpaqueNode has succeeded. A failed initialisation returns false, which
        // the caller receives through init.
        for (const auto& p : o.getParameterList())
            p.callback.call(p.defaultValue);

        return true;
    });
}

/** The output of numCheckedBlocks blocks, one after the other. */
template <class F>
juce::AudioBuffer<float> renderChecked(bench::FixedBlock& block, F&& render)
{
    // Holds 512 * 40 = 20,480 samples per channel. Block i is copied to offset i * 512, so block 3
    // starts at sample 1,536. Nothing is reset between blocks, so whatever the effect carries from
    // one block into the next shows up in the result too.
    juce::AudioBuffer<float> out(2, blockSize * numCheckedBlocks);

    for (int i = 0; i < numCheckedBlocks; ++i)
    {
        auto& b = block.next();
        render(b);

        for (int c = 0; c < 2; ++c)
            out.copyFrom(c, i * blockSize, b, c, 0, blockSize);
    }

    return out;
}

/** The product's effect slot running "Delay", rendered over the checked blocks. */
juce::AudioBuffer<float> slotReference()
{
    // The controller and slot live only for this call, and the samples are returned by value. The
    // benchmarks then start with an effect of their own that has not processed anything yet.
    bench::Controller<bench::EffectRoot> mc;
    auto* slot = bench::createEffect<HardcodedMasterFX>(mc.root.fx, "Hardcoded Master FX", "slot");
    mc.root.fx.getHandler()->add(slot, nullptr);
    slot->prepareToPlay(sampleRate, blockSize);
    slot->setEffect("Delay", false);

    auto block = input();
    return renderChecked(block, [slot](juce::AudioBuffer<float>& b) { renderMaster(*slot, b); });
}

// Demands identical values, without tolerance; a NaN on either side counts as a difference, since
// it never equals itself. The length is taken from a, and both buffers come from renderChecked, so
// they match in size.
bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(c, i) != b.getSample(c, i))
                return false;

    return true;
}

void networkInScriptFX(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Rendered before this benchmark's own controller is created, so the two setups do not exist
    // side by side.
    const auto reference = slotReference();

    bench::Controller<bench::EffectRoot> mc;
    auto* fx = createScriptFX(mc, emptyScript, state);

    if (fx == nullptr)
        return;

    project::Factory factory;
    auto* n = fx->getOrCreate("delay");

    if (! loadCompiledDelay(*n, factory))
    {
        state.SkipWithError("the compiled network did not load");
        return;
    }

    // createScriptFX prepared the effect before the network existed. This second call comes after
    // the compiled node has been loaded, and only then is the network switched over to it.
    fx->prepareToPlay(sampleRate, blockSize);
    n->setUseFrozenNode(true);

    auto block = input();

    // The comparison runs on the very effect that is timed next, so a configuration that produces
    // other samples than the slot is never measured.
    if (! sameSamples(renderChecked(block, [fx](juce::AudioBuffer<float>& b) { renderMaster(*fx, b); }), reference))
    {
        state.SkipWithError("ScriptFX and the effect slot differ");
        return;
    }

    bench::runBlocks(state, block, [fx](juce::AudioBuffer<float>& b) { renderMaster(*fx, b); });
}

// Compares a second, fresh slot with the reference slot. If two equal slots gave different
// samples, the equality test in networkInScriptFX would prove nothing.
void networkInSlot(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto reference = slotReference();

    bench::Controller<bench::EffectRoot> mc;
    auto* slot = bench::createEffect<HardcodedMasterFX>(mc.root.fx, "Hardcoded Master FX", "slot");
    mc.root.fx.getHandler()->add(slot, nullptr);
    slot->prepareToPlay(sampleRate, blockSize);

    if (! slot->setEffect("Delay", false))
    {
        state.SkipWithError("the slot did not load the network");
        return;
    }

    auto block = input();

    if (! sameSamples(renderChecked(block, [slot](juce::AudioBuffer<float>& b) { renderMaster(*slot, b); }), reference))
    {
        state.SkipWithError("the effect slot is not deterministic");
        return;
    }

    bench::runBlocks(state, block, [slot](juce::AudioBuffer<float>& b) { renderMaster(*slot, b); });
}
} // namespace

// The names pair each scripted variant with its peer under a common prefix, module or network, so
// the two can be selected and compared together.
BENCHMARK(moduleFromScript)->Name("ScriptFX/module/script")->Unit(benchmark::kMicrosecond);
BENCHMARK(moduleFromCpp)->Name("ScriptFX/module/cpp")->Unit(benchmark::kMicrosecond);
BENCHMARK(networkInScriptFX)->Name("ScriptFX/network/script")->Unit(benchmark::kMicrosecond);
BENCHMARK(networkInSlot)->Name("ScriptFX/network/slot")->Unit(benchmark::kMicrosecond);
