/*
 * Passes a message on to a second broadcaster, either unchanged or as the array that a transform
 * function returns. Failures travel back: an error of the transform, or the receiver's last error
 * text, becomes the result of callSync.
 */
#include "scripting/broadcaster/targets/OtherBroadcasterTarget.h"

#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
ScriptBroadcaster::OtherBroadcasterTarget::OtherBroadcasterTarget(ScriptBroadcaster* s, ScriptBroadcaster* r, const juce::var& transformFunction,
                                                                  bool shouldBeSync, const juce::var& metadataValue)
    : TargetBase(juce::var(), transformFunction, metadataValue), sync(shouldBeSync), sender(s), receiver(r),
      transform(s->getScriptProcessor(), s, transformFunction, s->getNumArguments())
{
    // Both calls set up the transform before a first message can use it; the sender is its this
    // object.
    transform.keepCallableAlive();
    transform.setThisObject(s);
}

juce::Identifier ScriptBroadcaster::OtherBroadcasterTarget::getTypeId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("Other Broadcaster");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::OtherBroadcasterTarget::getItemObjects() const
{
    if (auto* r = receiver.get())
        return { juce::var(r) };

    // An empty list once the receiver has been deleted.
    return {};
}

juce::Result ScriptBroadcaster::OtherBroadcasterTarget::callSync(const juce::Array<juce::var>& args)
{
    auto* r = receiver.get();

    if (r == nullptr)
        return juce::Result::fail("no broadcaster");

    if (transform.isArmed())
    {
        juce::var returned;

        if (const auto result = transform.callSync(args.getRawDataPointer(), args.size(), &returned); result.failed())
            return result;

        // A transform can filter: if it returns anything but an array, the message is dropped and
        // still counts as delivered. An array becomes the receiver's arguments, so [1, 2] arrives
        // as two of them.
        if (! returned.isArray())
            return juce::Result::ok();

        r->sendMessageInternal(returned, sync);
    }
    else
        r->sendMessageInternal(juce::var(args), sync);

    // An empty text means that the receiver reported no error.
    const auto last = r->getLastResult();
    return last.isEmpty() ? juce::Result::ok() : juce::Result::fail(last);
}
} // namespace mivo::ScriptingObjects
