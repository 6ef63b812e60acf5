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
    explicit SamplerScriptRig(int numVoices = 8, bool prepareNow = true) : SamplerRig(numVoices, prepareNow)
    {
        processor = new JavascriptMidiProcessor(&mc, "Interface");
        sampler->getMidiChain()->getHandler()->add(processor, nullptr);

        // An empty script gives the processor its "Sampler" object.
        compile({});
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
        return compileAndWait(*processor, timeoutMs);
    }

    /** A root property of the script ("var x" of onInit). */
    juce::var get(const juce::String& name) const { return getScriptProperty(*processor, name); }

    ScriptingApi::Sampler* samplerObject() const { return processor->getSamplerObject(); }

    JavascriptMidiProcessor* processor = nullptr;
};
} // namespace mivo::test

namespace mivo::test
{
/** A sampler rig whose samples folder holds DC files and whose map folder holds map files. */
struct SamplerMapRig : public SamplerScriptRig
{
    SamplerMapRig() : names(writeLevels({ 0.125f, 0.25f, 0.375f, 0.5f }, 4000)) {}

    juce::File mapFolder() const { return mc.handler.getSubDirectory((int) SubDirectoryType::SampleMaps); }

    /** Writes "<id>.xml" with zones of the DC files on the keys from 60 up. */
    juce::ValueTree writeMapFile(const juce::String& id, int numZones)
    {
        std::vector<ZoneSpec> zones;

        for (int i = 0; i < numZones; ++i)
            zones.push_back({ names[i % names.size()], 60 + i, 60 + i, 0, 127, 1, 60 + i });

        auto tree = makeMap(zones, id);
        EXPECT_TRUE(mapFolder().getChildFile(id + ".xml").replaceWithText(tree.toXmlString()));
        return tree;
    }

    /** The full path of a map file written by writeMapFile, as scripts pass it. */
    juce::String mapPath(const juce::String& id, int numZones)
    {
        writeMapFile(id, numZones);
        return mapFolder().getChildFile(id + ".xml").getFullPathName();
    }

    /** Loads an in-memory map of n zones at once (the engine is not running). */
    void loadTestMap(int numZones)
    {
        std::vector<ZoneSpec> zones;

        for (int i = 0; i < numZones; ++i)
            zones.push_back({ names[i % names.size()], 60 + i, 60 + i, 0, 127, 1, 60 + i });

        sampler->loadSampleMapFromTree(makeMap(zones));
        ASSERT_EQ(lockedNumZones(*sampler), numZones);
    }

    juce::StringArray names;
};
} // namespace mivo::test
