#pragma once

#include <juce_core/juce_core.h>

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
} // namespace SourceHelpers
} // namespace ScriptingObjects
} // namespace mivo
