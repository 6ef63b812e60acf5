/*
 * Calls a script function with the message's arguments and the target's object as this. There are
 * two routes, chosen at construction: straight through the script engine for a function object
 * without captured values, or through the callback holder for the rest. deliver picks the route
 * per message, by whether the weak engine pointer still leads to a root object; callSync just
 * wraps deliver.
 */
#include "scripting/broadcaster/targets/ScriptTarget.h"

#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "scripting/interpreter/nodes/Functions.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
ScriptBroadcaster::ScriptTarget::ScriptTarget(ScriptBroadcaster* b, int numExpectedArgs, const juce::var& object, const juce::var& function,
                                              const juce::var& metadataValue)
    : TargetBase(object, function, metadataValue), callback(b->getScriptProcessor(), b, function, numExpectedArgs)
{
    callback.keepCallableAlive();
    callback.setThisObject(b);

    if (auto* f = dynamic_cast<RootObject::FunctionObject*>(function.getObject()))
    {
        // Filled just to see whether the function captures anything. If it does, engine stays null
        // and deliver takes the holder's route.
        juce::NamedValueSet captured;
        f->storeCapturedValues(captured, true);

        if (auto* owner = b->getScriptProcessor(); owner != nullptr && captured.isEmpty())
        {
            // This reference keeps the function alive, and with it the raw pointer in
            // functionObject, so the two must be set together.
            directFunction = function;
            functionObject = f;
            engine = owner->getScriptEngine();
        }
    }
}

juce::Identifier ScriptBroadcaster::ScriptTarget::getTypeId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("Script Callback");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ScriptTarget::getItemObjects() const
{
    // An array of plain values is one object to the script and is listed as such; any other array
    // is listed element by element.
    if (! obj.isArray() || isPrimitiveArray(obj))
        return { obj };

    return *obj.getArray();
}

juce::Result ScriptBroadcaster::ScriptTarget::callSync(const juce::Array<juce::var>& args)
{
    // Must start as ok: the direct route in deliver reads its answer from this result.
    auto r = juce::Result::ok();
    deliver(args, r);
    return r;
}

bool ScriptBroadcaster::ScriptTarget::deliver(const juce::Array<juce::var>& args, juce::Result& failure)
{
    // The script's object is this, whatever its kind.
    if (auto* e = engine.get(); e != nullptr && e->getRootObject() != nullptr)
    {
        e->callFunctionObject(*functionObject, juce::var::NativeFunctionArgs(obj, args.getRawDataPointer(), args.size()), &failure);
        return failure.wasOk();
    }

    // A dead engine empties the holder.
    auto r = callback.callSyncWithThis(obj, args.getRawDataPointer(), args.size(), nullptr);

    if (r.wasOk())
        return true;

    // Written on failure only, so on this route a successful call leaves the caller's result
    // untouched.
    failure = std::move(r);
    return false;
}
} // namespace mivo::ScriptingObjects
