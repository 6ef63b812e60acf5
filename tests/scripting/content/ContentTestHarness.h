#pragma once

#include "common/TestHelpers.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "modules/core/MidiProcessor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/components/ValueControls.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/interpreter/RootObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace mivo::test
{
/** A controller with a real root chain, for interface scripts. */
struct InterfaceController : public MainController
{
    InterfaceController() : root(this, "Root") { root.setReadyToProcess(true); }
    ~InterfaceController() override
    {
        setIsBeingDeleted();
        getKillStateHandler().setState(KillStateHandler::ShutDown);
    }

    ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    ModulatorSynthChain root;
};

/** The owner of an interface as a script processor would be: onInit runs the script body once
    with "Content" registered, onControl is callback 0. Jobs for the scripting thread are kept
    until the test runs them. */
class TestInterface : public MidiProcessor,
                      public ScriptEngineOwner,
                      public ProcessorWithScriptingContent
{
public:
    explicit TestInterface(MainController* mc, const juce::String& id = "Interface")
        : MidiProcessor(mc, id), ProcessorWithScriptingContent(mc)
    {
        createContent();
    }

    ~TestInterface() override
    {
        if (auto* c = getScriptingContent())
            c->releaseScriptReferences();
    }

    /** Compiles onInit (and onControl when given) into a fresh engine and content; the values of
        the previous content come back as a recompile would bring them. */
    juce::Result compile(const juce::String& onInit, const juce::String& onControl = {})
    {
        if (auto* old = getScriptingContent())
        {
            setStoredValues(old->exportAsValueTree());
            old->releaseScriptReferences();
        }

        engine.reset();
        createContent();
        engine = std::make_unique<MivoJavascriptEngine>(this);
        engine->addCallback("onControl", 2, 0.0);
        engine->setRootProperty("Content", juce::var(getScriptingContent()));
        controlCallbackDefined = onControl.isNotEmpty();

        auto* c = getScriptingContent();
        c->beginInitialization();
        setObjectCreationAllowed(true);
        auto r = engine->execute(onInit, true, "onInit");

        if (r.wasOk() && onControl.isNotEmpty())
            r = engine->execute(onControl, false, "onControl");

        setObjectCreationAllowed(false);
        c->restoreControlValues(getStoredValues());
        c->endInitialization();
        return r;
    }

    /** Runs code in the compiled engine as a callback would (after onInit). */
    juce::var run(const juce::String& code, bool mustSucceed = true)
    {
        auto r = engine->execute("var __result = " + code + ";", false, "onInit");
        lastRun = r;

        if (r.failed() && mustSucceed)
            ADD_FAILURE() << r.getErrorMessage();
        return engine->getRootObject()->getProperty("__result");
    }

    juce::var global(const juce::String& name) const { return engine->getRootObject()->getProperty(name); }

    ScriptingApi::Content& content() { return *getScriptingContent(); }

    template <class T = ScriptingApi::Content::ScriptComponent>
    T* component(const juce::String& name)
    {
        return dynamic_cast<T*>(content().getComponentWithName(juce::Identifier(name)));
    }

    /** Runs the jobs queued for the scripting thread. */
    int runJobs()
    {
        auto pending = std::move(jobs);
        jobs.clear();
        jobPriorities.clear();
        jobResults.clear();

        for (auto& j : pending)
            jobResults.push_back(j(this));

        return (int) pending.size();
    }

    void deliverChanges() { content().getUpdateDispatcher().deliverPendingUpdates(); }

    // ProcessorWithScriptingContent
    Processor* getContentProcessor() override { return this; }
    ScriptEngineOwner* getContentScriptOwner() override { return this; }
    int getControlCallbackIndex() const override { return 0; }
    // As the script processors: attribute i is the value of component i.
    float getAttribute(int index) const override { return getControlValue(index); }
    void setInternalAttribute(int index, float newValue) override { setControlValue(index, newValue); }
    bool isControlCallbackDefined() const override { return controlCallbackDefined; }
    juce::File getUserPresetFolder() const override { return presetFolder; }
    juce::ValueTree getPresetCollection() const override { return presetCollection; }
    void sendHostParameterChange(const juce::String& name, float value) override { hostChanges.push_back({ name, value }); }

    // ScriptEngineOwner
    MivoJavascriptEngine* getScriptEngine() const override { return engine.get(); }
    bool addCallbackJob(bool highPriority, std::function<juce::Result(ScriptEngineOwner*)> job) override
    {
        jobs.push_back(std::move(job));
        jobPriorities.push_back(highPriority);
        return true;
    }

    bool acceptsCallbackJobs() const override { return true; }

    juce::Identifier getType() const override { return "TestInterface"; }
    void processMivoEvent(MivoEvent&) override {}

    std::unique_ptr<MivoJavascriptEngine> engine;
    std::vector<std::function<juce::Result(ScriptEngineOwner*)>> jobs;
    std::vector<bool> jobPriorities;     // high priority, per queued job
    std::vector<juce::Result> jobResults; // of the jobs the last runJobs() ran
    std::vector<std::pair<juce::String, float>> hostChanges;
    juce::File presetFolder;
    juce::ValueTree presetCollection { "PresetCollection" };
    juce::Result lastRun = juce::Result::ok();
    bool controlCallbackDefined = false;
};

/** The names of a tree's properties, in order. */
inline juce::StringArray propertyNames(const juce::ValueTree& t)
{
    juce::StringArray names;

    for (int i = 0; i < t.getNumProperties(); ++i)
        names.add(t.getPropertyName(i).toString());

    return names;
}

/** A stored control entry as a preset's content state holds it. */
inline juce::ValueTree storedControl(const juce::String& type, const juce::String& id, const juce::var& value)
{
    juce::ValueTree c("Control");
    c.setProperty("type", type, nullptr);
    c.setProperty("id", id, nullptr);
    c.setProperty("value", value, nullptr);
    return c;
}
} // namespace mivo::test
