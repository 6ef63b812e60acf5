// The attach functions and the sources a broadcaster makes by itself (call sites and call sources
// for the debugger). The bodies live with the source classes in sources/.
#include "scripting/broadcaster/ScriptBroadcaster.h"

#include "scripting/broadcaster/sources/ComplexDataListener.h"
#include "scripting/broadcaster/sources/ComponentPropertyListener.h"
#include "scripting/broadcaster/sources/ComponentValueListener.h"
#include "scripting/broadcaster/sources/ComponentVisibilityListener.h"
#include "scripting/broadcaster/sources/ContextMenuListener.h"
#include "scripting/broadcaster/sources/DebugableObjectListener.h"
#include "scripting/broadcaster/sources/EqListener.h"
#include "scripting/broadcaster/sources/ModuleParameterListener.h"
#include "scripting/broadcaster/sources/MouseEventListener.h"
#include "scripting/broadcaster/sources/OtherBroadcasterListener.h"
#include "scripting/broadcaster/sources/ProcessingSpecSource.h"
#include "scripting/broadcaster/sources/RadioGroupListener.h"
#include "scripting/broadcaster/sources/RoutingMatrixListener.h"
#include "scripting/broadcaster/sources/ScriptCallListener.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
// Needs a broadcaster with three arguments (component, property name, value); otherwise a script
// error is reported and no source is added. An unknown property id is handled more mildly: the
// error is recorded, but the source is still added.
void ScriptBroadcaster::attachToComponentProperties(const juce::var& componentIds, const juce::var& propertyIds, const juce::var& optionalMetadata)
{
    ComponentPropertyListener::attach(*this, componentIds, propertyIds, optionalMetadata);
}

void ScriptBroadcaster::attachToComponentMouseEvents(const juce::var& componentIds, const juce::var& callbackLevel, const juce::var& optionalMetadata)
{
    MouseEventListener::attach(*this, componentIds, callbackLevel, optionalMetadata);
}

void ScriptBroadcaster::attachToComponentValue(const juce::var& componentIds, const juce::var& optionalMetadata)
{
    ComponentValueListener::attach(*this, componentIds, optionalMetadata);
}

void ScriptBroadcaster::attachToComponentVisibility(const juce::var& componentIds, const juce::var& optionalMetadata)
{
    ComponentVisibilityListener::attach(*this, componentIds, optionalMetadata);
}

void ScriptBroadcaster::attachToRoutingMatrix(const juce::var& moduleIds, const juce::var& optionalMetadata)
{
    RoutingMatrixListener::attach(*this, moduleIds, optionalMetadata);
}

void ScriptBroadcaster::attachToModuleParameter(const juce::var& moduleIds, const juce::var& parameterIds, const juce::var& optionalMetadata)
{
    ModuleParameterListener::attach(*this, moduleIds, parameterIds, optionalMetadata);
}

void ScriptBroadcaster::attachToRadioGroup(int radioGroupIndex, const juce::var& optionalMetadata)
{
    RadioGroupListener::attach(*this, radioGroupIndex, optionalMetadata);
}

// `dataTypeAndEvent` joins two names with a dot, as in "Table.Display": the part before it picks
// the kind of data, the part after it picks between display position and content. The broadcaster
// needs three arguments, and each index must exist in each listed module, or nothing is attached.
void ScriptBroadcaster::attachToComplexData(const juce::var& dataTypeAndEvent, const juce::var& moduleIds, const juce::var& dataIndexes,
                                            const juce::var& optionalMetadata)
{
    ComplexDataListener::attach(*this, dataTypeAndEvent, moduleIds, dataIndexes, optionalMetadata);
}

void ScriptBroadcaster::attachToEqEvents(const juce::var& moduleIds, const juce::var& eventTypes, const juce::var& optionalMetadata)
{
    EqListener::attach(*this, moduleIds, eventTypes, optionalMetadata);
}

void ScriptBroadcaster::attachToContextMenu(const juce::var& componentIds, const juce::var& stateFunction, const juce::var& itemList,
                                            const juce::var& optionalMetadata, const juce::var& useLeftClick)
{
    ContextMenuListener::attach(*this, componentIds, stateFunction, itemList, optionalMetadata, useLeftClick);
}

void ScriptBroadcaster::attachToOtherBroadcaster(const juce::var& otherBroadcaster, const juce::var& argTransformFunction, bool async,
                                                 const juce::var& optionalMetadata)
{
    OtherBroadcasterListener::attach(*this, otherBroadcaster, argTransformFunction, async, optionalMetadata);
}

void ScriptBroadcaster::attachToProcessingSpecs(const juce::var& optionalMetadata)
{
    ProcessingSpecSource::attach(*this, optionalMetadata);
}

// The object takes no metadata here, so undefined is passed in its place.
void ScriptBroadcaster::addAsSource(DebugableObjectBase* source, const juce::Identifier& callbackId)
{
    // One source per call, also for an object that registered before.
    addSource(std::make_shared<DebugableObjectListener>(this, juce::var::undefined(), source, callbackId));
}

// Notes where a script calls this broadcaster, so that the place can be shown as a source. The
// result is false for a function that does not send a message; otherwise it is true for the first
// recorded site and whatever `addLocation` returns for later ones.
bool ScriptBroadcaster::recordFunctionCallSite(const juce::Identifier& function, const DebugableObjectBase::SourceLocation& location)
{
    // Looked up once, on the first call, and then reused for each later comparison.
    static const juce::Identifier sendMessageId = mivo::IdentifierTable::get("sendMessage");

    // Besides `sendMessage`, the name of an argument counts as a sending function. With the
    // arguments (component, value), a call to `value` is recorded, while a call to `foo` returns
    // false and leaves the sources untouched.
    if (function != sendMessageId && ! argumentIds.contains(function))
        return false;

    // Call sites share one source: the first ScriptCallListener found takes the new location,
    // whichever function it was created for. That is why the function name is handed over with the
    // location.
    for (const auto& s : getSources())
        if (auto* calls = dynamic_cast<ScriptCallListener*>(s.get()))
            return calls->addLocation(function.toString(), location);

    // Reached when no call source exists yet. The new one starts with this location, so it must
    // not be added a second time through `addLocation`.
    addSource(std::make_shared<ScriptCallListener>(this, function.toString(), location));
    return true;
}
} // namespace mivo::ScriptingObjects
