#pragma once

#include "frontend/FrontendProcessor.h"
#include "modules/core/Processor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/processor/ScriptMidiProcessor.h"

#include <memory>

namespace mivo::test
{
/** A product whose module tree holds an interface script processor "Interface" with the given
    onInit and onControl bodies; the plug-in compiles it while it is created, as it does the
    product's own interface. */
struct InterfaceProduct
{
    explicit InterfaceProduct(const juce::String& onInit, const juce::String& onControl = {})
    {
        FrontendProcessor source;
        auto* chain = source.getMainSynthChain();
        auto* script = new JavascriptMidiProcessor(&source, "Interface");
        chain->getMidiChain()->getHandler()->add(script, nullptr);
        script->splitScriptIntoSnippets(onInit + "\nfunction onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\n"
                                                 "function onController()\n{\n}\nfunction onTimer()\n{\n}\n"
                                                 "function onControl(number, value)\n{\n" + onControl + "\n}\n");
        moduleTree = chain->exportAsValueTree();
    }

    std::unique_ptr<FrontendProcessor> create() const
    {
        const juce::ValueTree noFiles("ExternalFiles");
        return std::make_unique<FrontendProcessor>(moduleTree, nullptr, nullptr, nullptr, nullptr, &noFiles);
    }

    static JavascriptMidiProcessor* interfaceOf(FrontendProcessor& p)
    {
        return dynamic_cast<JavascriptMidiProcessor*>(Processor::findProcessorWithId(p.getMainSynthChain(), "Interface"));
    }

    juce::ValueTree moduleTree;
};
} // namespace mivo::test
