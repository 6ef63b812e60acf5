#include "dsp_network/editor/graph/ParameterListEditor.h"

#include "code_editor/script_editor/JavascriptTokeniser.h"
#include "dsp_network/network/NodeParameter.h"
#include "scripting/interpreter/MivoJavascriptEngine.h"

#include <cmath>
#include "scripting/interpreter/data/RootData.h"
#include "ui/floating_tiles/JSONEditor.h"

namespace scriptnode
{
juce::var ParameterListEditor::createValueObject (DspNetwork& network)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    for (auto* n : network.nodes)
    {
        if (! network.isInSignalPath (n))
            continue;

        for (int i = 0; i < n->getNumParameters(); ++i)
            if (auto* p = n->getParameterFromIndex (i); p != nullptr && p->isProbed)
                object->setProperty (n->getId() + "." + p->getId(), p->getValue());
    }

    return result;
}

juce::String ParameterListEditor::createText (DspNetwork& network)
{
    return "// Set the properties of this object to the parameter values\nvar data = " + juce::JSON::toString (createValueObject (network))
           + ";";
}

juce::Result ParameterListEditor::compile (const juce::String& text, juce::var& result)
{
    result = juce::var();

    // The text runs in the project's own interpreter (checked numbers, time and memory limits),
    // never in JUCE's JavaScript engine, whose number reader and string conversion overflow on
    // edited literals. A fresh engine each time: the text cannot reach the network or anything else.
    mivo::MivoJavascriptEngine engine;
    engine.timeoutSeconds = timeLimitMs / 1000.0;
    engine.callbackTimeoutSeconds = timeLimitMs / 1000.0;
    engine.getRootObject()->memory.limitBytes = maxMemoryBytes;

    auto r = engine.execute (text, true, "onInit");

    if (r.failed())
        return r;

    const auto data = engine.getRootObject()->getProperty ("data");

    if (! data.isObject() || data.getDynamicObject() == nullptr)
        return juce::Result::fail ("data is not an object");

    // Only the values leave the engine: objects of the script die with it.
    auto* values = new juce::DynamicObject();
    result = juce::var (values);

    for (const auto& prop : data.getDynamicObject()->getProperties())
        if (prop.value.isDouble() || prop.value.isInt() || prop.value.isInt64() || prop.value.isBool() || prop.value.isString())
            values->setProperty (prop.name, prop.value);

    // A script may have built cycles between its objects; break them so nothing outlives the engine.
    for (auto& nv : engine.getRootObject()->getProperties())
    {
        if (auto* a = nv.value.getArray())
            a->clear();
        else if (auto* o = nv.value.getDynamicObject())
            if (dynamic_cast<mivo::MivoJavascriptEngine::RootObject::FunctionObject*> (o) == nullptr)
                o->clear();
    }

    return juce::Result::ok();
}

int ParameterListEditor::applyValues (DspNetwork& network, const juce::var& object)
{
    auto* o = object.getDynamicObject();

    if (o == nullptr)
        return 0;

    int numSet = 0;

    for (const auto& prop : o->getProperties())
    {
        const auto key = prop.name.toString();

        if (! key.contains ("."))
            continue;

        auto* n = network.getNodeWithId (key.upToFirstOccurrenceOf (".", false, false));
        auto* p = n != nullptr ? n->getParameterFromName (key.fromFirstOccurrenceOf (".", false, false)) : nullptr;

        if (p == nullptr || ! (prop.value.isDouble() || prop.value.isInt() || prop.value.isInt64() || prop.value.isBool()))
            continue;

        // A parameter never takes NaN or infinity: every node behind it would turn them into noise.
        if (! std::isfinite ((double) prop.value))
            continue;

        p->setValueSync ((double) prop.value);
        ++numSet;
    }

    return numSet;
}

mivo::JSONEditor* ParameterListEditor::createEditor (DspNetwork& network)
{
    auto* editor = new mivo::JSONEditor (createText (network), std::make_unique<mivo::JavascriptTokeniser>());
    DspNetwork::Ptr safeNetwork (&network);

    editor->setCompileFunction (&ParameterListEditor::compile);
    editor->setCallback ([safeNetwork] (const juce::var& data) { applyValues (*safeNetwork, data); });
    editor->hideLineNumbers();
    editor->setName ("Edit Parameter List");
    editor->setSize (600, 400);
    return editor;
}
} // namespace scriptnode
