#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace mivo
{
class Processor;
class MainController;

namespace ScriptingApi
{
class Content;
}

namespace ScriptingObjects
{
class ScriptBroadcaster;

/** Look-ups the attach functions of the broadcaster's sources share. */
namespace SourceHelpers
{
/** The elements of an array, or the value itself as the only entry. */
juce::Array<juce::var> toList(const juce::var& value);

/** The controller of the broadcaster's script processor, or null. */
MainController* getController(const ScriptBroadcaster& b);

/** The interface of the broadcaster's script processor, or null. */
ScriptingApi::Content* getContent(const ScriptBroadcaster& b);

/** The module of that ID in the tree below the root synth chain, or null. */
Processor* findModule(const ScriptBroadcaster& b, const juce::String& id);

/** Runs f now on the message thread, else posts it there. The pooled change listeners of a module
    may only change on the message thread, which delivers to them; scripts attach on the scripting
    thread. */
void callOnMessageThread(std::function<void()> f);
} // namespace SourceHelpers
} // namespace ScriptingObjects
} // namespace mivo
