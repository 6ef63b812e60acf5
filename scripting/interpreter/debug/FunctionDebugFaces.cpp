#include "scripting/interpreter/data/RootData.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"

namespace mivo
{
juce::AttributedString RootObject::FunctionObject::getDescription() const
{
    return createFunctionDescription(comment, parameters);
}

DebugableObjectBase::SourceLocation RootObject::FunctionObject::getLocation() const
{
    return { location.externalFile, definitionCharIndex };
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

juce::String RootObject::InlineFunction::Object::getValueText() const
{
    return returnValue.get().toString();
}

juce::AttributedString RootObject::InlineFunction::Object::getDescription() const
{
    return createFunctionDescription(comment, parameterNames);
}

DebugableObjectBase::SourceLocation RootObject::InlineFunction::Object::getLocation() const
{
    return { location.externalFile, location.location.getAddress() != nullptr ? location.getCharIndex() : 0 };
}
} // namespace mivo
