#pragma once

// An interface owner for the interface benchmarks: the content of an onInit body, and a control
// callback whose body adds to the register "sum"; its callbacks run at once on the calling thread.

#include "BenchCommon.h"

#include "scripting/components/ValueControls.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/interpreter/RootObject.h"
#include "scripting/interpreter/data/RootData.h"

namespace mivo::bench
{
struct ScriptInterface : public Processor,
                         public ScriptEngineOwner,
                         public ProcessorWithScriptingContent
{
    ScriptInterface(MainController* mc, const juce::String& onInit, const juce::String& onControl)
        : Processor(mc, "Interface"), ProcessorWithScriptingContent(mc)
    {
        createContent();
        engine = std::make_unique<MivoJavascriptEngine>(this);
        engine->addCallback("onControl", 2, 0.0);
        engine->setRootProperty("Content", juce::var(getScriptingContent()));

        auto* c = getScriptingContent();
        c->beginInitialization();
        ok = engine->execute("reg sum = 0.0;\n" + onInit, true, "onInit").wasOk()
             && engine->execute("function onControl(component, value) { " + onControl + " }", false, "onControl").wasOk();
        c->endInitialization();
    }

    ~ScriptInterface() override { getScriptingContent()->releaseScriptReferences(); }

    double sum() const { return (double) engine->getRootObject()->getRootData().registerSlots.getRegisterValue(0); }

    Processor* getContentProcessor() override { return this; }
    ScriptEngineOwner* getContentScriptOwner() override { return this; }
    int getControlCallbackIndex() const override { return 0; }
    MivoJavascriptEngine* getScriptEngine() const override { return engine.get(); }

    std::unique_ptr<MivoJavascriptEngine> engine;
    bool ok = false;
};
} // namespace mivo::bench
