#include "scripting/interpreter/data/RootData.h"
#include "scripting/interpreter/debug/DocumentedObjects.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
using JavascriptNamespace = RootObject::JavascriptNamespace;
using MivoSpecialData = RootObject::MivoSpecialData;

namespace
{
DebugableObjectBase::SourceLocation positionAt(const juce::Array<int>& positions, int index)
{
    if (juce::isPositiveAndBelow(index, positions.size()))
        return { {}, positions[index] };

    return {};
}

juce::String commentFor(const JavascriptNamespace& ns, const juce::Identifier& name)
{
    return ns.docComments[name].toString();
}

/** Register slot index of the namespace, read live; void once the namespace is gone. */
DebugInformationBase* makeRegisterEntry(JavascriptNamespace& ns, int index, const juce::Identifier& namespaceId)
{
    juce::WeakReference<JavascriptNamespace> weak(&ns);
    const auto name = ns.registerSlots.getRegisterId(index);

    return new LambdaValueInformation(
        [weak, index]() -> juce::var
        {
            if (auto* n = weak.get(); n != nullptr && index < VarRegister::numRegisters)
                return n->registerSlots.getRegisterValue(index);

            return {};
        },
        name, namespaceId, DebugInformation::RegisterVariable, positionAt(ns.registerPositions, index), commentFor(ns, name));
}

/** Constant index of the namespace, read live; void once gone or past the end. */
DebugInformationBase* makeConstantEntry(JavascriptNamespace& ns, int index, const juce::Identifier& namespaceId)
{
    juce::WeakReference<JavascriptNamespace> weak(&ns);
    const auto name = ns.constants.getName(index);

    return new LambdaValueInformation(
        [weak, index]() -> juce::var
        {
            if (auto* n = weak.get(); n != nullptr && juce::isPositiveAndBelow(index, n->constants.size()))
                return n->constants.getValueAt(index);

            return {};
        },
        name, namespaceId, DebugInformation::Constant, positionAt(ns.constantPositions, index), commentFor(ns, name));
}
} // namespace

//==============================================================================
int JavascriptNamespace::getNumChildren() const
{
    return registerSlots.getNumUsedRegisters() + inlineFunctionList.size() + constants.size();
}

DebugInformationBase* JavascriptNamespace::getChild(int index)
{
    const int r = registerSlots.getNumUsedRegisters();
    const int f = inlineFunctionList.size();
    const int c = constants.size();

    if (index < 0)
        return nullptr;

    if (index < r)
        return makeRegisterEntry(*this, index, id);

    if (index < r + f)
    {
        auto* fn = inlineFunctionList[index - r].get();
        return new DebugableObjectInformation(fn, fn->name, DebugInformation::InlineFunction, id, fn->getComment());
    }

    if (index < r + f + c)
        return makeConstantEntry(*this, index - r - f, id);

    return nullptr;
}

//==============================================================================
DebugInformationBase* RootObject::Callback::getChild(int index)
{
    juce::WeakReference<Callback> weak(this);
    const auto location = getLocation();

    if (juce::isPositiveAndBelow(index, numParameters))
    {
        return new LambdaValueInformation(
            [weak, index]() -> juce::var
            {
                if (auto* cb = weak.get())
                    return cb->parameterValues[index];

                return {};
            },
            juce::Identifier("%PARENT%." + parameterNames[index].toString()), {}, DebugInformation::Callback, location);
    }

    const int j = index - numParameters;
    const auto localName = juce::isPositiveAndBelow(j, locals.size()) ? locals.getName(j) : juce::Identifier();

    return new LambdaValueInformation(
        [weak, localName]() -> juce::var
        {
            if (auto* cb = weak.get(); cb != nullptr && localName.isValid())
                if (auto* v = cb->locals.getVarPointer(localName))
                    return *v;

            return {};
        },
        localName.isValid() ? juce::Identifier("%PARENT%." + localName.toString()) : juce::Identifier(), {},
        DebugInformation::Callback, location);
}

//==============================================================================
const juce::Array<juce::Identifier>& MivoSpecialData::getHiddenRootNames()
{
    static const juce::Array<juce::Identifier> names = []
    {
        juce::Array<juce::Identifier> list;

        for (auto* n : { "exec", "eval", "trace", "charToInt", "parseInt", "parseFloat", "typeof", "Object", "Math", "JSON",
                         "Integer", "Content", "SynthParameters", "Engine", "Synth", "Sampler", "Globals", "include" })
            list.addIfNotAlreadyThere(juce::Identifier(n));

        return list;
    }();

    return names;
}

void MivoSpecialData::clearDebugInformation()
{
    const juce::ScopedLock sl(debugLock);
    debugEntries.clear();
    debugEntries.minimiseStorageOverheads();
}

void MivoSpecialData::rebuildDebugInformation(juce::DynamicObject* root)
{
    const juce::ScopedLock sl(debugLock);
    debugEntries.clear();

    for (int i = 0; i < constants.size(); ++i)
        debugEntries.add(makeConstantEntry(*this, i, {}));

    for (int j = 0; j < registerSlots.getNumUsedRegisters(); ++j)
        debugEntries.add(makeRegisterEntry(*this, j, {}));

    makeLazyApiClasses();

    for (auto* api : apiClasses)
        debugEntries.add(new DebugableObjectInformation(api, api->getObjectName(), DebugInformation::ApiClass));

    if (root != nullptr)
    {
        if (auto* g = root->getProperty(MIVO_STATIC_ID("Globals")).getDynamicObject())
            for (const auto& p : g->getProperties())
                debugEntries.add(new DynamicObjectDebugInformation(g, p.name, DebugInformation::Globals));

        const auto& hidden = getHiddenRootNames();

        for (const auto& p : root->getProperties())
        {
            if (hidden.contains(p.name))
                continue;

            const int type = p.value.isMethod() ? DebugInformation::Variables : DebugInformation::ExternalFunction;
            debugEntries.add(new DynamicObjectDebugInformation(root, p.name, type));
        }
    }

    for (auto* ns : namespaces)
        debugEntries.add(new DebugableObjectInformation(ns, ns->id, DebugInformation::Namespace));

    for (auto* f : inlineFunctionList)
        debugEntries.add(new DebugableObjectInformation(f, f->getObjectName(), DebugInformation::InlineFunction));

    for (auto* cb : callbacks)
        if (cb->isDefined())
            debugEntries.add(new DebugableObjectInformation(cb, cb->getName(), DebugInformation::Callback));

    debugEntries.add(new ManualDebugObject::Holder(new ManualGraphicsObject()));
    debugEntries.add(new ManualDebugObject::Holder(new ManualEventObject()));
}
} // namespace mivo
