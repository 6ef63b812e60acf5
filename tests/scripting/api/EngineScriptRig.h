#pragma once

#include "scripting/processor/ScriptProcessorRig.h"

namespace mivo::test
{
/** A probe generator prepared at 44100 Hz whose MIDI chain holds one compiled script processor. */
template <class Controller>
struct EngineRigOf : public ProbeRigOf<Controller>
{
    using ProbeRigOf<Controller>::mc;
    using ProbeRigOf<Controller>::synth;

    EngineRigOf()
    {
        this->addProbe(8, 44100.0, 512);
        processor = new JavascriptMidiProcessor(&mc, "Interface");
        synth->getMidiChain()->getHandler()->add(processor, nullptr);
        EXPECT_TRUE(processor->splitScriptIntoSnippets(scriptText("")));
        const auto r = compileAndWait(*processor);
        EXPECT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();
    }

    ~EngineRigOf() { mc.getScriptThread()->stop(); }

    /** Runs the code on this thread and answers the script variable r. */
    juce::var run(const juce::String& code)
    {
        const auto result = processor->getScriptEngine()->execute(code);
        EXPECT_TRUE(result.wasOk()) << code << ": " << result.getErrorMessage();
        return getScriptProperty(*processor, "r");
    }

    juce::Result tryRun(const juce::String& code) { return processor->getScriptEngine()->execute(code); }

    JavascriptMidiProcessor* processor = nullptr;
};

using EngineRig = EngineRigOf<RootController>;

inline juce::String asJson(const juce::var& v)
{
    return juce::JSON::toString(v, true);
}

struct Case
{
    const char* call;
    const char* json;
};

template <class Controller>
void expectTable(EngineRigOf<Controller>& rig, std::initializer_list<Case> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(asJson(rig.run(juce::String("var r = ") + c.call + ";")), juce::String(c.json)) << c.call;
}

/** A folder below the test's own HOME, removed afterwards. */
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("engine", "");
};
} // namespace mivo::test
