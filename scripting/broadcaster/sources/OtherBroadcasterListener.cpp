/*
 * Chains broadcasters: messages of the source broadcasters reach this one through forwarding
 * targets that attach() adds to them. The object created here takes no part in that forwarding. It
 * keeps weak references to the sources, so that their last values can serve as initial messages
 * and a deleted source is noticed instead of being kept alive.
 */
#include "scripting/broadcaster/sources/OtherBroadcasterListener.h"

#include "scripting/broadcaster/sources/SourceHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
ScriptBroadcaster::OtherBroadcasterListener::OtherBroadcasterListener(const juce::Array<ScriptBroadcaster*>& sources,
                                                                       const juce::var& metadata)
    : ListenerBase(metadata)
{
    for (auto* s : sources)
        sourceBroadcasters.add(s);
}

void ScriptBroadcaster::OtherBroadcasterListener::attach(ScriptBroadcaster& b, const juce::var& otherBroadcasters,
                                                         const juce::var& transformFunction, bool async, const juce::var& metadata)
{
    // Collected first and connected only after the whole list has passed: for [a, 5] the error at
    // 5 leaves a without a new forwarding target.
    juce::Array<ScriptBroadcaster*> sources;

    for (auto& v : SourceHelpers::toList(otherBroadcasters))
    {
        // A value that holds no object yields a null pointer here too, so numbers and strings end
        // in the same error as objects of another type.
        auto* other = dynamic_cast<ScriptBroadcaster*>(v.getObject());

        if (other == nullptr)
        {
            reportScriptError("not a broadcaster");
            return;
        }

        // Forwarding to itself would deliver every message again, without end once the queue is on.
        if (other == &b)
        {
            reportScriptError(selfAttachError);
            return;
        }

        sources.add(other);
    }

    for (auto* s : sources)
        s->addBroadcasterAsListener(&b, transformFunction, async);

    b.addSource(std::make_shared<OtherBroadcasterListener>(sources, metadata));
}

juce::Identifier ScriptBroadcaster::OtherBroadcasterListener::getItemId() const
{
    static const juce::Identifier id = mivo::IdentifierTable::get("BroadcasterSource");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::OtherBroadcasterListener::getItemObjects() const
{
    juce::Array<juce::var> list;

    for (auto& s : sourceBroadcasters)
        list.add(juce::var(s.get()));

    return list;
}

juce::Array<juce::var> ScriptBroadcaster::OtherBroadcasterListener::getInitialArgs(int index) const
{
    // An index outside the array yields an empty reference, so it is handled like a deleted
    // source: no arguments.
    if (auto* s = sourceBroadcasters[index].get())
        return s->getLastValues();

    return {};
}
} // namespace mivo::ScriptingObjects
