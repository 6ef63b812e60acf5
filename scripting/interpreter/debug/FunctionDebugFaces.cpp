#include "scripting/interpreter/data/RootData.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
juce::AttributedString RootObject::FunctionObject::getDescription() const
{
    return createFunctionDescription(comment, parameters);
}

int RootObject::FunctionObject::getNumChildren() const
{
    auto snapshot = getDebugSnapshot();
    return snapshot != nullptr ? snapshot->getProperties().size() : 0;
}

DebugInformationBase* RootObject::FunctionObject::getChild(int index)
{
    auto snapshot = getDebugSnapshot();

    if (snapshot == nullptr || ! juce::isPositiveAndBelow(index, snapshot->getProperties().size()))
        return nullptr;

    const auto name = snapshot->getProperties().getName(index);
    juce::WeakReference<FunctionObject> weak(this);

    // Read anew on every display: a later breakpoint replaces the snapshot.
    return new LambdaValueInformation(
        [weak, index]() -> juce::var
        {
            if (auto* f = weak.get())
                if (auto s = f->getDebugSnapshot())
                    if (juce::isPositiveAndBelow(index, s->getProperties().size()) && s->getProperties().getName(index) != juce::Identifier("this"))
                        return *s->getProperties().getVarPointerAt(index);

            return {};
        },
        juce::Identifier("%PARENT%." + name.toString()), {}, DebugInformation::ExternalFunction, getLocation());
}

DebugableObjectBase::SourceLocation RootObject::FunctionObject::getLocation() const
{
    return { location.getExternalFile(), definitionCharIndex };
}

void RootObject::FunctionObject::storeCapturedValues(juce::NamedValueSet& values, bool copyOut)
{
    if (copyOut)
    {
        values = capturedValues;
        return;
    }

    if (captureExpressions.empty())
        return;

    for (const auto& nv : values)
        capturedValues.set(nv.name, nv.value);
}

// Asked for each inline function whenever the debug list is rebuilt, after every compile.
juce::Identifier RootObject::InlineFunction::Object::getObjectName() const
{
    return MIVO_STATIC_ID("InlineFunction");
}

juce::String RootObject::InlineFunction::Object::getValueText() const
{
    return ScriptValueHelpers::toText(returnValue.get());
}

juce::AttributedString RootObject::InlineFunction::Object::getDescription() const
{
    return createFunctionDescription(comment, parameterNames);
}

DebugableObjectBase::SourceLocation RootObject::InlineFunction::Object::getLocation() const
{
    return { location.getExternalFile(), location.location.getAddress() != nullptr ? location.getCharIndex() : 0 };
}
} // namespace mivo
