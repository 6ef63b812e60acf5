/*
 * Connects script calls to the broadcaster and builds the targets that scripts add to it. A call
 * passes through a static wrapper, which turns the script values into C++ arguments and the result
 * back into a script value. Most calls end in a method of the class that is only declared in its
 * header, while the functions that add a target are implemented here. Those share one pattern:
 * check the arguments, report an error and return false before anything is changed, or else build
 * the item and hand it to insertTarget, which places it by priority.
 */
#include "scripting/broadcaster/ScriptBroadcaster.h"

#include "scripting/broadcaster/BroadcasterHelpers.h"
#include "scripting/broadcaster/targets/ComponentPropertyItem.h"
#include "scripting/broadcaster/targets/ComponentRefreshItem.h"
#include "scripting/broadcaster/targets/ComponentValueItem.h"
#include "scripting/broadcaster/targets/DelayedItem.h"
#include "scripting/broadcaster/targets/ScriptTarget.h"
#include "scripting/components/ScriptComponent.h"

namespace mivo::ScriptingObjects
{
using namespace BroadcasterHelpers;

// The functions are static so that they can be registered as plain function pointers, with the
// object as their first parameter. Script values are taken by value: each copy holds a reference,
// so an object passed as an argument stays alive until the call returns, even if the script drops
// it meanwhile.
struct ScriptBroadcaster::Wrapper
{
    // The cast is unchecked. It holds because registerApi registers these functions on a
    // ScriptBroadcaster itself; registering one on another class would be undefined behaviour.
    static ScriptBroadcaster& self(ApiClass* o) { return *static_cast<ScriptBroadcaster*>(o); }
    // The result of calls that have nothing to return, so the script sees undefined rather than a
    // number or false.
    static juce::var none() { return juce::var::undefined(); }

    // The bool becomes the script's return value, so a script can tell a refused listener from an
    // added one.
    static juce::var addListener(ApiClass* o, juce::var a, juce::var b, juce::var c) { return self(o).addListener(a, b, c); }
    // The var conversion decides what a delay means: 200 and "200" both give 200, while undefined
    // gives 0 and so adds an immediate listener.
    static juce::var addDelayedListener(ApiClass* o, juce::var a, juce::var b, juce::var c, juce::var d) { return self(o).addDelayedListener((int) a, b, c, d); }
    static juce::var addComponentPropertyListener(ApiClass* o, juce::var a, juce::var b, juce::var c, juce::var d) { return self(o).addComponentPropertyListener(a, b, c, d); }
    static juce::var addComponentValueListener(ApiClass* o, juce::var a, juce::var b, juce::var c) { return self(o).addComponentValueListener(a, b, c); }
    static juce::var addComponentRefreshListener(ApiClass* o, juce::var a, juce::var b, juce::var c) { return self(o).addComponentRefreshListener(a, b.toString(), c); }
    static juce::var removeListener(ApiClass* o, juce::var a) { return self(o).removeListener(a); }
    static juce::var removeSource(ApiClass* o, juce::var a) { return self(o).removeSource(a); }
    static juce::var removeAllListeners(ApiClass* o) { self(o).removeAllListeners(); return none(); }
    static juce::var removeAllSources(ApiClass* o) { self(o).removeAllSources(); return none(); }
    static juce::var reset(ApiClass* o) { self(o).reset(); return none(); }
    static juce::var sendMessage(ApiClass* o, juce::var a, juce::var b) { self(o).sendMessage(a, (bool) b); return none(); }
    // The delay is the second argument here but the first in callWithDelay and addDelayedListener;
    // scripts depend on both orders.
    static juce::var sendMessageWithDelay(ApiClass* o, juce::var a, juce::var b) { self(o).sendMessageWithDelay(a, (int) b); return none(); }
    static juce::var sendAsyncMessage(ApiClass* o, juce::var a) { self(o).sendAsyncMessage(a); return none(); }
    static juce::var sendSyncMessage(ApiClass* o, juce::var a) { self(o).sendSyncMessage(a); return none(); }
    static juce::var attachToComponentProperties(ApiClass* o, juce::var a, juce::var b, juce::var c) { self(o).attachToComponentProperties(a, b, c); return none(); }
    static juce::var attachToComponentMouseEvents(ApiClass* o, juce::var a, juce::var b, juce::var c) { self(o).attachToComponentMouseEvents(a, b, c); return none(); }
    static juce::var attachToComponentValue(ApiClass* o, juce::var a, juce::var b) { self(o).attachToComponentValue(a, b); return none(); }
    static juce::var attachToComponentVisibility(ApiClass* o, juce::var a, juce::var b) { self(o).attachToComponentVisibility(a, b); return none(); }
    static juce::var attachToRoutingMatrix(ApiClass* o, juce::var a, juce::var b) { self(o).attachToRoutingMatrix(a, b); return none(); }
    static juce::var attachToModuleParameter(ApiClass* o, juce::var a, juce::var b, juce::var c) { self(o).attachToModuleParameter(a, b, c); return none(); }
    static juce::var attachToRadioGroup(ApiClass* o, juce::var a, juce::var b) { self(o).attachToRadioGroup((int) a, b); return none(); }
    static juce::var attachToComplexData(ApiClass* o, juce::var a, juce::var b, juce::var c, juce::var d) { self(o).attachToComplexData(a, b, c, d); return none(); }
    static juce::var attachToEqEvents(ApiClass* o, juce::var a, juce::var b, juce::var c) { self(o).attachToEqEvents(a, b, c); return none(); }
    static juce::var attachToContextMenu(ApiClass* o, juce::var a, juce::var b, juce::var c, juce::var d, juce::var e) { self(o).attachToContextMenu(a, b, c, d, e); return none(); }
    // An undefined third argument converts to false, which selects the forwarding that is not
    // async.
    static juce::var attachToOtherBroadcaster(ApiClass* o, juce::var a, juce::var b, juce::var c, juce::var d) { self(o).attachToOtherBroadcaster(a, b, (bool) c, d); return none(); }
    static juce::var attachToProcessingSpecs(ApiClass* o, juce::var a) { self(o).attachToProcessingSpecs(a); return none(); }
    static juce::var callWithDelay(ApiClass* o, juce::var a, juce::var b, juce::var c) { self(o).callWithDelay((int) a, b, c); return none(); }
    // This setter and the next two only store a flag: they send no message and leave the existing
    // targets and values as they are.
    static juce::var setReplaceThisReference(ApiClass* o, juce::var a) { self(o).setReplaceThisReference((bool) a); return none(); }
    static juce::var setEnableQueue(ApiClass* o, juce::var a) { self(o).setEnableQueue((bool) a); return none(); }
    static juce::var setRealtimeMode(ApiClass* o, juce::var a) { self(o).setRealtimeMode((bool) a); return none(); }
    // The value is passed on unconverted because resendLastMessage tells the codes 911 and 912
    // apart. A cast to bool would make both true, and 912 would then resend synchronously instead
    // of asynchronously.
    static juce::var resendLastMessage(ApiClass* o, juce::var a) { self(o).resendLastMessage(a); return none(); }
    // Undefined flags convert to false, so enabling again with an undefined second argument sends
    // no message.
    static juce::var setBypassed(ApiClass* o, juce::var a, juce::var b, juce::var c) { self(o).setBypassed((bool) a, (bool) b, (bool) c); return none(); }
    static juce::var isBypassed(ApiClass* o) { return self(o).isBypassed(); }
    static juce::var refreshContextMenuState(ApiClass* o) { self(o).refreshContextMenuState(); return none(); }
    static juce::var setSendMessageForUndefinedArgs(ApiClass* o, juce::var a) { self(o).setSendMessageForUndefinedArgs((bool) a); return none(); }
    static juce::var setForceSynchronousExecution(ApiClass* o, juce::var a) { self(o).setForceSynchronousExecution((bool) a); return none(); }
};

// The name is what scripts call, and the digit in addFunctionN equals the number of var parameters
// of the wrapper after the object: addListener(o, a, b, c) goes with addFunction3. A new script
// method needs both a wrapper and a line here, and a changed parameter count must be changed in
// both.
void ScriptBroadcaster::registerApi()
{
    addFunction3("addListener", Wrapper::addListener);
    addFunction4("addDelayedListener", Wrapper::addDelayedListener);
    addFunction4("addComponentPropertyListener", Wrapper::addComponentPropertyListener);
    addFunction3("addComponentValueListener", Wrapper::addComponentValueListener);
    addFunction3("addComponentRefreshListener", Wrapper::addComponentRefreshListener);
    addFunction1("removeListener", Wrapper::removeListener);
    addFunction1("removeSource", Wrapper::removeSource);
    addFunction0("removeAllListeners", Wrapper::removeAllListeners);
    addFunction0("removeAllSources", Wrapper::removeAllSources);
    addFunction0("reset", Wrapper::reset);
    addFunction2("sendMessage", Wrapper::sendMessage);
    addFunction2("sendMessageWithDelay", Wrapper::sendMessageWithDelay);
    addFunction1("sendAsyncMessage", Wrapper::sendAsyncMessage);
    addFunction1("sendSyncMessage", Wrapper::sendSyncMessage);
    addFunction3("attachToComponentProperties", Wrapper::attachToComponentProperties);
    addFunction3("attachToComponentMouseEvents", Wrapper::attachToComponentMouseEvents);
    addFunction2("attachToComponentValue", Wrapper::attachToComponentValue);
    addFunction2("attachToComponentVisibility", Wrapper::attachToComponentVisibility);
    addFunction2("attachToRoutingMatrix", Wrapper::attachToRoutingMatrix);
    addFunction3("attachToModuleParameter", Wrapper::attachToModuleParameter);
    addFunction2("attachToRadioGroup", Wrapper::attachToRadioGroup);
    addFunction4("attachToComplexData", Wrapper::attachToComplexData);
    addFunction3("attachToEqEvents", Wrapper::attachToEqEvents);
    addFunction5("attachToContextMenu", Wrapper::attachToContextMenu);
    addFunction4("attachToOtherBroadcaster", Wrapper::attachToOtherBroadcaster);
    addFunction1("attachToProcessingSpecs", Wrapper::attachToProcessingSpecs);
    addFunction3("callWithDelay", Wrapper::callWithDelay);
    addFunction1("setReplaceThisReference", Wrapper::setReplaceThisReference);
    addFunction1("setEnableQueue", Wrapper::setEnableQueue);
    addFunction1("setRealtimeMode", Wrapper::setRealtimeMode);
    addFunction1("resendLastMessage", Wrapper::resendLastMessage);
    addFunction3("setBypassed", Wrapper::setBypassed);
    addFunction0("isBypassed", Wrapper::isBypassed);
    addFunction0("refreshContextMenuState", Wrapper::refreshContextMenuState);
    addFunction1("setSendMessageForUndefinedArgs", Wrapper::setSendMessageForUndefinedArgs);
    addFunction1("setForceSynchronousExecution", Wrapper::setForceSynchronousExecution);
}

// The realtime check uses the mode at the time of the call, so setRealtimeMode has to come before
// the listeners it should apply to.
bool ScriptBroadcaster::addListener(const juce::var& object, const juce::var& m, const juce::var& function)
{
    // CallableObject is a separate base, hence the dynamic_cast. A value without such an object
    // gives null and goes on to ScriptTarget. Another broadcaster passed as the function is
    // accepted only while it is in realtime mode itself, since that is what its isRealtimeSafe
    // returns.
    if (realtimeMode.load())
        if (auto* c = dynamic_cast<WeakCallbackHolder::CallableObject*>(function.getObject()); c != nullptr && ! c->isRealtimeSafe())
        {
            reportScriptError("You need to use inline functions in order to ensure realtime safe execution");
            return false;
        }

    // With true, targetAdded runs before the target enters the list.
    insertTarget(std::make_shared<ScriptTarget>(this, getNumArguments(), object, function, m), true);
    return true;
}

bool ScriptBroadcaster::addDelayedListener(int delayMs, const juce::var& object, const juce::var& m, const juce::var& function)
{
    // A delay of 0 makes an ordinary ScriptTarget, with the realtime check and the targetAdded
    // step that a DelayedItem doesn't get here. For example, 0 goes to addListener and 200 creates
    // a DelayedItem.
    if (delayMs == 0)
        return addListener(object, m, function);

    // A delayed target hears nothing when it is added.
    insertTarget(std::make_shared<DelayedItem>(this, object, function, delayMs, m), false);
    return true;
}

// The function is optional and is handed to the item unchecked; nothing is refused here, so the
// result is true whenever the call returns.
bool ScriptBroadcaster::addComponentValueListener(const juce::var& object, const juce::var& m, const juce::var& optionalFunction)
{
    const auto components = componentsToVar(toComponentList(*this, object), false);
    insertTarget(std::make_shared<ComponentValueItem>(this, components, optionalFunction, m), true);
    return true;
}

// Two checks come before the insertion: the properties must exist, and without a function the
// argument count must fit. A failed check leaves the target list untouched.
bool ScriptBroadcaster::addComponentPropertyListener(const juce::var& object, const juce::var& propertyList, const juce::var& m,
                                                     const juce::var& optionalFunction)
{
    const auto list = toComponentList(*this, object);
    const auto ids = toPropertyIdList(propertyList);

    // Every component must have every property: two components and three ids take up to six
    // checks. The first miss ends the call, so a listener is never added for just the matching
    // part.
    for (auto* c : list)
        for (const auto& id : ids)
            if (! c->hasPropertyId(id))
            {
                reportScriptError("illegal property: " + id.toString());
                return false;
            }

    // Anything not callable counts as no function. A broadcaster with two arguments is therefore
    // accepted with a function and refused without one, while one with three arguments is accepted
    // either way.
    if (! WeakCallbackHolder::isCallable(optionalFunction) && getNumArguments() != 3)
    {
        reportScriptError(ComponentPropertyItem::threeArgumentsError);
        return false;
    }

    insertTarget(std::make_shared<ComponentPropertyItem>(this, componentsToVar(list, false), ids, m, optionalFunction), true);
    return true;
}

// The components are checked before the mode, so a call with both wrong reports only the missing
// components.
bool ScriptBroadcaster::addComponentRefreshListener(const juce::var& componentIds, const juce::String& refreshType, const juce::var& m)
{
    const auto list = toComponentList(*this, componentIds);

    if (list.isEmpty())
    {
        reportScriptError("Can't find components for the given componentId object");
        return false;
    }

    // The text is parsed here only to reject unknown modes; the item receives the text itself. The
    // accepted words are thus defined in modeFromText alone, and a new mode needs no change here.
    if (ComponentRefreshItem::modeFromText(refreshType) == ComponentRefreshItem::unknownMode)
    {
        reportScriptError("Unknown refresh mode: " + refreshType);
        return false;
    }

    // Unlike the other items created here, this one gets no pointer to the broadcaster.
    insertTarget(std::make_shared<ComponentRefreshItem>(componentsToVar(list, true), refreshType, m), true);
    return true;
}
} // namespace mivo::ScriptingObjects
