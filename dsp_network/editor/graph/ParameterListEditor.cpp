#include "dsp_network/editor/graph/ParameterListEditor.h"

#include "code_editor/script_editor/JavascriptTokeniser.h"
#include "dsp_network/network/NodeParameter.h"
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
    // A fresh engine each time: an edited text cannot reach the network or anything else.
    // JUCE's engine reads integer literals into 64 bits without a check: longer ones are refused
    // before it sees them.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = *p;

        if (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '$')
        {
            const auto start = p;
            bool isFraction = false;

            while (juce::CharacterFunctions::isLetterOrDigit (*p) || *p == '_' || *p == '$' || *p == '.')
            {
                isFraction = isFraction || *p == '.' || ((*p == 'e' || *p == 'E') && ! juce::String (start, p).startsWithIgnoreCase ("0x"));
                ++p;
            }

            const juce::String token (start, p);
            int leadingDigits = 0;

            while (leadingDigits < token.length() && juce::CharacterFunctions::isDigit (token[leadingDigits]))
                ++leadingDigits;

            // The engine falls back to an integer whenever a number is not a complete fraction.
            if (leadingDigits > maxIntegerLiteralLength || (juce::CharacterFunctions::isDigit (c) && ! isFraction && token.length() > maxIntegerLiteralLength))
                return juce::Result::fail ("Number too long: " + token.substring (0, 32));

            continue;
        }

        ++p;
    }

    juce::JavascriptEngine engine;
    engine.maximumExecutionTime = juce::RelativeTime::milliseconds (timeLimitMs);

    auto r = engine.execute (text);

    if (r.failed())
        return r;

    result = engine.getRootObjectProperties()["data"];

    if (! result.isObject())
        return juce::Result::fail ("data is not an object");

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
