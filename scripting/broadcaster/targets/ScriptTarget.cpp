#include "scripting/broadcaster/targets/ScriptTarget.h"

namespace mivo::ScriptingObjects
{
ScriptBroadcaster::ScriptTarget::ScriptTarget(ScriptBroadcaster* b, int numExpectedArgs, const juce::var& object, const juce::var& function,
                                              const juce::var& metadataValue)
    : TargetBase(object, function, metadataValue), callback(b->getScriptProcessor(), b, function, numExpectedArgs)
{
    callback.keepCallableAlive();
    callback.setThisObject(b);
}

juce::Identifier ScriptBroadcaster::ScriptTarget::getTypeId()
{
    static const juce::Identifier id("Script Callback");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ScriptTarget::getItemObjects() const
{
    if (! obj.isArray() || isPrimitiveArray(obj))
        return { obj };

    return *obj.getArray();
}

juce::Result ScriptBroadcaster::ScriptTarget::callSync(const juce::Array<juce::var>& args)
{
    // The script's object is this, whatever its kind.
    return callback.callSyncWithThis(obj, args.getRawDataPointer(), args.size(), nullptr);
}
} // namespace mivo::ScriptingObjects
