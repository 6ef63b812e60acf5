#pragma once

#include "../processor/ScriptProcessorRig.h"
#include "sampler/module/SamplerTestRig.h"
#include "scripting/api/ScriptingApiSampler.h"

namespace mivo::test
{
/** A sampler in a real root chain whose MIDI chain holds one script processor: the processor's
    global "Sampler" is bound to it. */
struct SamplerScriptRig : public SamplerRig
{
    explicit SamplerScriptRig(int numVoices = 8) : SamplerRig(numVoices)
    {
        processor = new JavascriptMidiProcessor(&mc, "Interface");
        sampler->getMidiChain()->getHandler()->add(processor, nullptr);
    }

    ~SamplerScriptRig()
    {
        // The script thread stops before the tree goes.
        mc.getScriptThread()->stop();
    }

    /** Compiles the text as the onInit of the processor and waits for the result. */
    JavascriptProcessor::SnippetResult compile(const juce::String& onInit, int timeoutMs = 10000)
    {
        EXPECT_TRUE(processor->splitScriptIntoSnippets(scriptText(onInit)));
        std::optional<JavascriptProcessor::SnippetResult> result;
        processor->compileScript([&result](const JavascriptProcessor::SnippetResult& r) { result = r; });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, timeoutMs)) << "no completion";
        return result.value_or(JavascriptProcessor::SnippetResult { juce::Result::fail("no completion"), -1 });
    }

    /** A root property of the script ("var x" of onInit). */
    juce::var get(const juce::String& name) const
    {
        auto* engine = processor->getScriptEngine();
        return engine != nullptr ? engine->getRootObject()->getProperty(name) : juce::var();
    }

    ScriptingApi::Sampler* samplerObject() const { return processor->getSamplerObject(); }

    JavascriptMidiProcessor* processor = nullptr;
};
} // namespace mivo::test
