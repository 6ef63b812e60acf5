#pragma once

#include "scripting/processor/ScriptProcessorRig.h"

#include <array>
#include <atomic>
#include <functional>

namespace mivo::test
{
/** A value as one line of JSON, for comparisons. */
inline juce::String json(const juce::var& v)
{
    return juce::JSON::toString(v, true);
}

/** A MIDI processor with four attributes "A".."D" that records what reaches them, and counts
    writes to indices it does not have. */
class AttributeProbe : public MidiProcessor
{
public:
    AttributeProbe(MainController* mc, const juce::String& id) : MidiProcessor(mc, id)
    {
        for (auto* n : { "A", "B", "C", "D" })
            parameterNames.add(juce::Identifier(n));
    }

    juce::Identifier getType() const override { return "AttributeProbe"; }
    void processMivoEvent(MivoEvent&) override {}

    float getAttribute(int index) const override
    {
        return juce::isPositiveAndBelow(index, 4) ? values[(size_t) index].load() : 0.0f;
    }

    void setInternalAttribute(int index, float v) override
    {
        if (juce::isPositiveAndBelow(index, 4))
        {
            values[(size_t) index].store(v);
            numWrites[(size_t) index].fetch_add(1);
        }
        else
        {
            outOfRangeWrites.fetch_add(1);
        }
    }

    std::array<std::atomic<float>, 4> values {};
    std::array<std::atomic<int>, 4> numWrites {};
    std::atomic<int> outOfRangeWrites { 0 };
};

/** A script processor that hands extra objects to each compilation as root properties, the way
    the engine's global objects will. */
class ObjectsScriptProcessor : public JavascriptMidiProcessor
{
public:
    using GlobalsFactory = std::function<void(ObjectsScriptProcessor& p, MivoJavascriptEngine& e)>;

    ObjectsScriptProcessor(MainController* mc, const juce::String& id) : JavascriptMidiProcessor(mc, id) {}

    void registerApiClasses() override
    {
        JavascriptMidiProcessor::registerApiClasses();

        if (addGlobals)
            addGlobals(*this, *engine);
    }

    GlobalsFactory addGlobals;
};

/** The root chain with a probe generator; its MIDI chain holds the attribute probe "Params" and
    the script processor "Interface" (or the root's MIDI chain holds the script, as in the product). */
struct ObjectsRig : public ProbeRigOf<RootController>
{
    explicit ObjectsRig(double rate = 48000.0, int blockSize = 512, bool scriptInRoot = false)
    {
        addProbe(8, rate, blockSize);
        params = new AttributeProbe(&mc, "Params");
        synth->getMidiChain()->getHandler()->add(params, nullptr);
        params->prepareToPlay(rate, blockSize);
        processor = new ObjectsScriptProcessor(&mc, "Interface");
        auto* scriptChain = scriptInRoot ? mc.root.getMidiChain() : synth->getMidiChain();
        scriptChain->getHandler()->add(processor, nullptr);
    }

    ~ObjectsRig()
    {
        mc.getScriptThread()->stop();
    }

    /** Compiles onInit (with empty callbacks) and waits for it. */
    JavascriptProcessor::SnippetResult compile(const juce::String& onInit, int timeoutMs = 10000)
    {
        EXPECT_TRUE(processor->splitScriptIntoSnippets(scriptText(onInit)));
        return compileAndWait(*processor, timeoutMs);
    }

    juce::var get(const juce::String& name) const { return getScriptProperty(*processor, name); }

    /** Runs code as a control callback on the test thread, after onInit (nothing else may run the engine meanwhile). */
    juce::Result run(const juce::String& code)
    {
        return processor->getScriptEngine()->execute(code, false, "onControl");
    }

    AttributeProbe* params = nullptr;
    ObjectsScriptProcessor* processor = nullptr;
};
} // namespace mivo::test
