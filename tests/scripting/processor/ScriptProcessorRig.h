#pragma once

#include "common/TestHelpers.h"
#include "modules/synths/TestSynthFixtures.h"
#include "scripting/interpreter/RootObject.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/processor/JavascriptThreadPool.h"
#include "scripting/processor/ScriptMidiProcessor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

namespace mivo::test
{
/** Records the error reports script objects form, on every thread. */
struct RecordingErrorSink : public ScriptErrorSink
{
    RecordingErrorSink() : previous(setScriptErrorSink(this)) {}
    ~RecordingErrorSink() override { setScriptErrorSink(previous); }

    void scriptErrorReported(const juce::String& message) override
    {
        std::lock_guard<std::mutex> sl(lock);
        messages.add(message);
    }

    juce::StringArray get() const
    {
        std::lock_guard<std::mutex> sl(lock);
        return messages;
    }

    bool contains(const juce::String& text) const
    {
        for (auto& m : get())
            if (m.contains(text))
                return true;
        return false;
    }

    int count(const juce::String& text) const
    {
        int n = 0;
        for (auto& m : get())
            n += m.contains(text) ? 1 : 0;
        return n;
    }

    void clear()
    {
        std::lock_guard<std::mutex> sl(lock);
        messages.clear();
    }

private:
    ScriptErrorSink* previous;
    mutable std::mutex lock;
    juce::StringArray messages;
};

/** The six callbacks of a script processor as one text. */
inline juce::String scriptText(const juce::String& onInit, const juce::String& noteOn = {}, const juce::String& noteOff = {},
                               const juce::String& controller = {}, const juce::String& timer = {}, const juce::String& control = {})
{
    return onInit + "\nfunction onNoteOn()\n{\n" + noteOn + "\n}\nfunction onNoteOff()\n{\n" + noteOff
           + "\n}\nfunction onController()\n{\n" + controller + "\n}\nfunction onTimer()\n{\n" + timer
           + "\n}\nfunction onControl(number, value)\n{\n" + control + "\n}\n";
}

/** Compiles the processor's current snippets and waits for the completion on the message thread. */
inline JavascriptProcessor::SnippetResult compileAndWait(JavascriptProcessor& p, int timeoutMs = 10000)
{
    std::optional<JavascriptProcessor::SnippetResult> result;
    p.compileScript([&result](const JavascriptProcessor::SnippetResult& r) { result = r; });
    EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, timeoutMs)) << "no completion";
    return result.value_or(JavascriptProcessor::SnippetResult { juce::Result::fail("no completion"), -1 });
}

/** A root property of the processor's script ("var x" of onInit). */
inline juce::var getScriptProperty(const JavascriptProcessor& p, const juce::String& name)
{
    auto* engine = p.getScriptEngine();
    return engine != nullptr ? engine->getRootObject()->getProperty(name) : juce::var();
}

/** A real root chain with a probe generator whose MIDI chain holds one script processor. */
template <class Controller>
struct ScriptRigOf : public ProbeRigOf<Controller>
{
    using ProbeRigOf<Controller>::mc;
    using ProbeRigOf<Controller>::synth;

    explicit ScriptRigOf(const juce::String& id = "Interface")
    {
        this->addProbe(8, 48000.0, 512);
        processor = new JavascriptMidiProcessor(&mc, id);
        synth->getMidiChain()->getHandler()->add(processor, nullptr);
    }

    ~ScriptRigOf()
    {
        // The script thread stops before the tree goes.
        mc.getScriptThread()->stop();
    }

    /** Splits the text, compiles it and waits for the completion on the message thread. */
    JavascriptProcessor::SnippetResult compile(const juce::String& text, int timeoutMs = 10000)
    {
        EXPECT_TRUE(processor->splitScriptIntoSnippets(text));
        return compileCurrent(timeoutMs);
    }

    JavascriptProcessor::SnippetResult compileCurrent(int timeoutMs = 10000) { return compileAndWait(*processor, timeoutMs); }

    /** A root property of the script ("var x" of onInit). */
    juce::var get(const juce::String& name) const { return getScriptProperty(*processor, name); }

    /** Runs one event through the processor as the MIDI chain does. */
    MivoEvent process(MivoEvent e)
    {
        processor->processMivoEvent(e);
        return e;
    }

    JavascriptMidiProcessor* processor = nullptr;
};

using ScriptRig = ScriptRigOf<RootController>;

inline MivoEvent controllerEvent(int number, int value)
{
    MivoEvent e(juce::MidiMessage::controllerEvent(1, number, value));
    return e;
}

inline MivoEvent pitchBend(int position)
{
    MivoEvent e(juce::MidiMessage::pitchWheel(1, position));
    return e;
}
} // namespace mivo::test
