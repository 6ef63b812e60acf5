#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo
{
class Processor;

namespace ScriptingObjects
{
/** Whether the module is a sampler. */
bool isSamplerModule(Processor* p);

/** The script's "Sampler" object for a sampler module (null: an object bound to no sampler). */
juce::var createSamplerObject(ScriptEngineOwner* owner, Processor* sampler);

/** A reference to the complex data object of the type (0 table, 1 slider pack, 2 audio file,
    4 display buffer) at the index of the module; void when the module holds no such data. */
juce::var createDataReference(ScriptEngineOwner* owner, Processor* holder, int dataType, int index);
} // namespace ScriptingObjects
} // namespace mivo
