// The attach functions and the sources a broadcaster makes by itself (call sites and call sources
// for the debugger). Each source kind replaces its body here as it is built; until then the call
// reports that the kind is missing and changes nothing.
#include "scripting/broadcaster/ScriptBroadcaster.h"

namespace mivo::ScriptingObjects
{
namespace
{
void reportMissingSource(const char* functionName)
{
    reportScriptError(juce::String(functionName) + ": this kind of broadcaster source is not available");
}
} // namespace

void ScriptBroadcaster::attachToComponentProperties(const juce::var&, const juce::var&, const juce::var&) { reportMissingSource("attachToComponentProperties"); }
void ScriptBroadcaster::attachToComponentMouseEvents(const juce::var&, const juce::var&, const juce::var&) { reportMissingSource("attachToComponentMouseEvents"); }
void ScriptBroadcaster::attachToComponentValue(const juce::var&, const juce::var&) { reportMissingSource("attachToComponentValue"); }
void ScriptBroadcaster::attachToComponentVisibility(const juce::var&, const juce::var&) { reportMissingSource("attachToComponentVisibility"); }
void ScriptBroadcaster::attachToRoutingMatrix(const juce::var&, const juce::var&) { reportMissingSource("attachToRoutingMatrix"); }
void ScriptBroadcaster::attachToModuleParameter(const juce::var&, const juce::var&, const juce::var&) { reportMissingSource("attachToModuleParameter"); }
void ScriptBroadcaster::attachToRadioGroup(int, const juce::var&) { reportMissingSource("attachToRadioGroup"); }
void ScriptBroadcaster::attachToComplexData(const juce::var&, const juce::var&, const juce::var&, const juce::var&) { reportMissingSource("attachToComplexData"); }
void ScriptBroadcaster::attachToEqEvents(const juce::var&, const juce::var&, const juce::var&) { reportMissingSource("attachToEqEvents"); }
void ScriptBroadcaster::attachToContextMenu(const juce::var&, const juce::var&, const juce::var&, const juce::var&, const juce::var&) { reportMissingSource("attachToContextMenu"); }
void ScriptBroadcaster::attachToOtherBroadcaster(const juce::var&, const juce::var&, bool, const juce::var&) { reportMissingSource("attachToOtherBroadcaster"); }
void ScriptBroadcaster::attachToProcessingSpecs(const juce::var&) { reportMissingSource("attachToProcessingSpecs"); }

void ScriptBroadcaster::addAsSource(DebugableObjectBase*, const juce::Identifier&)
{
}

bool ScriptBroadcaster::recordFunctionCallSite(const juce::Identifier&, const DebugableObjectBase::SourceLocation&)
{
    return false;
}
} // namespace mivo::ScriptingObjects
