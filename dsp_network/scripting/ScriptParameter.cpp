/*
 * Lets a script read and set one node parameter, change its range and connect a source to it.
 * Values are passed to the parameter itself, while the range methods work on the parameter's value
 * tree, where the range is stored. As the parameter is held weakly, each script method checks for
 * it first and otherwise returns a neutral value or does nothing. Tree edits and connections take
 * a message thread hold. Two static helpers read the same trees to order parameters and to tell
 * whether one is automated.
 */
#include "dsp_network/scripting/ScriptParameter.h"

#include "dsp_network/core/ParameterRange.h"
#include "dsp_network/network/MessageThreadEdits.h"
#include "dsp_network/network/NodeBase.h"
#include "dsp_network/scripting/ScriptFaceRegistry.h"

namespace scriptnode
{
using ParameterFaces = ScriptFaceRegistry<Parameter, ScriptParameter>;

ScriptParameter::Ptr ScriptParameter::getFace (Parameter* p)
{
    return ParameterFaces::getOrCreate (p, [p] { return new ScriptParameter (p); });
}

// The 4 passed to the base is the number of constants added below, so the two have to change
// together. The raw pointer in registeredAs serves only as the registry key for the destructor.
ScriptParameter::ScriptParameter (Parameter* p) : ConstScriptingObject (nullptr, 4), parameter (p), registeredAs (p)
{
    using Self = ScriptParameter;
    using mivo::ApiClass;

    for (auto* id : { "MinValue", "MaxValue", "MidPoint", "StepSize" })
        addConstant (id, juce::String (id));

    addFunction0 ("getValue", [] (ApiClass* o) -> juce::var { return static_cast<Self*> (o)->getValue(); });
    addFunction1 ("setValueSync", [] (ApiClass* o, juce::var v) -> juce::var
    {
        static_cast<Self*> (o)->setValueSync ((double) v);
        return juce::var::undefined();
    });
    addFunction1 ("setValueAsync", [] (ApiClass* o, juce::var v) -> juce::var
    {
        static_cast<Self*> (o)->setValueAsync ((double) v);
        return juce::var::undefined();
    });
    addFunction2 ("setRangeProperty", [] (ApiClass* o, juce::var id, juce::var v) -> juce::var
    {
        static_cast<Self*> (o)->setRangeProperty (id.toString(), v);
        return juce::var::undefined();
    });
    addFunction0 ("getId", [] (ApiClass* o) -> juce::var { return static_cast<Self*> (o)->getId(); });
    addFunction1 ("setRangeFromObject", [] (ApiClass* o, juce::var object) -> juce::var
    {
        static_cast<Self*> (o)->setRangeFromObject (object);
        return juce::var::undefined();
    });
    addFunction0 ("getRangeObject", [] (ApiClass* o) -> juce::var { return static_cast<Self*> (o)->getRangeObject(); });
    addFunction1 ("addConnectionFrom", [] (ApiClass* o, juce::var data) -> juce::var
    {
        return static_cast<Self*> (o)->addConnectionFrom (data);
    });
}

// Uses the stored key rather than the weak reference, which is already null if the parameter died
// before its face.
ScriptParameter::~ScriptParameter()
{
    ParameterFaces::remove (registeredAs, this);
}

juce::String ScriptParameter::getValueText() const
{
    if (auto* p = parameter.get())
        return juce::String (p->getValue());

    return {};
}

//==============================================================================
double ScriptParameter::getValue() const
{
    if (auto* p = parameter.get())
        return p->getValue();

    return 0.0;
}

void ScriptParameter::setValueSync (double v)
{
    if (auto* p = parameter.get())
        p->setValueSync (v);
}

void ScriptParameter::setValueAsync (double v)
{
    if (auto* p = parameter.get())
        p->setValueAsync (v);
}

void ScriptParameter::setRangeProperty (const juce::String& id, const juce::var& value)
{
    auto* p = parameter.get();

    if (p == nullptr)
        return;

    // The id must match one of the four names exactly, including case. The value is stored as the
    // script passed it, with no conversion or check against the other end of the range.
    for (const auto& key : { GraphIds::MinValue, GraphIds::MaxValue, GraphIds::StepSize, GraphIds::SkewFactor })
    {
        if (id == key.toString())
        {
            ScopedMessageThreadHold hold;
            // The null undo manager keeps this change out of the undo history, unlike
            // setRangeFromObject, which records its edit.
            p->getTreeWithValue().setProperty (key, value, nullptr);
            return;
        }
    }
}

juce::String ScriptParameter::getId() const
{
    if (auto* p = parameter.get())
        return p->getId();

    return {};
}

void ScriptParameter::setRangeFromObject (const juce::var& object)
{
    auto* p = parameter.get();

    if (p == nullptr)
        return;

    // A missing property takes its default, not the parameter's present value, so a partial object
    // resets the rest: {MinValue: 2, MaxValue: 10} gives 2 to 10 with step 0, skew 1 and not
    // inverted. A value that is no object has no properties and gives the plain range 0 to 1.
    auto read = [&object] (const juce::Identifier& id, const juce::var& defaultValue)
    {
        return object.hasProperty (id) ? object[id] : defaultValue;
    };

    const ParameterRange r ((double) read (GraphIds::MinValue, 0.0), (double) read (GraphIds::MaxValue, 1.0),
                            (double) read (GraphIds::StepSize, 0.0), (double) read (GraphIds::SkewFactor, 1.0),
                            (bool) read (GraphIds::Inverted, false));

    ScopedMessageThreadHold hold;
    // A ValueTree is a handle to shared data, so writing through this local copy changes the
    // parameter's own tree.
    auto tree = p->getTreeWithValue();
    r.storeToValueTree (tree, p->getParentNode()->getUndoManager());
}

// Builds a new object on each call, so a script that edits the result changes nothing until it
// hands it to setRangeFromObject, which reads the same five keys. For a tree holding 1 as minimum
// and 0 as maximum, the object says MinValue 0, MaxValue 1 and Inverted true.
juce::var ScriptParameter::getRangeObject() const
{
    auto* p = parameter.get();

    if (p == nullptr)
        return {};

    auto tree = p->getTreeWithValue();
    // An inverted range is kept with its ends exchanged; the object names them in order.
    const auto r = ParameterRange::fromValueTree (tree);

    auto* o = new juce::DynamicObject();
    o->setProperty (GraphIds::MinValue, r.rng.start);
    o->setProperty (GraphIds::MaxValue, r.rng.end);
    // Skew and step come straight from the tree, with 1 and 0 standing in when the tree lacks
    // them.
    o->setProperty (GraphIds::SkewFactor, (double) tree.getProperty (GraphIds::SkewFactor, 1.0));
    o->setProperty (GraphIds::StepSize, (double) tree.getProperty (GraphIds::StepSize, 0.0));
    o->setProperty (GraphIds::Inverted, r.inverted);
    return juce::var (o);
}

juce::var ScriptParameter::addConnectionFrom (const juce::var& connectionData)
{
    auto* p = parameter.get();

    if (p == nullptr)
        return juce::var::undefined();

    ScopedMessageThreadHold hold;
    // The call has to come before the test below, since it also carries out the disconnection when
    // the data is no object.
    auto result = p->addConnectionFrom (connectionData);

    // Anything but a description disconnects, and that has no result.
    if (! connectionData.isObject() || result.isVoid())
        return juce::var::undefined();

    return result;
}

//==============================================================================
int ScriptParameter::compareByTreeIndex (const Parameter* a, const Parameter* b)
{
    const auto ta = a->getTreeWithValue(), tb = b->getTreeWithValue();
    // The position counts within each tree's own parent, so parameters at index 2 of two different
    // nodes compare as equal. A tree without a parent gets -1 and sorts before those that have
    // one.
    const auto ia = ta.getParent().indexOf (ta), ib = tb.getParent().indexOf (tb);
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

bool ScriptParameter::isAutomated (const Parameter& p)
{
    // A tree without this property yields a void var, which converts to false.
    return (bool) p.getTreeWithValue()[GraphIds::Automated];
}
} // namespace scriptnode
