#pragma once

#include "scripting/content/ProcessorWithScriptingContent.h"

namespace mivo
{
/** How a script processor's interface content joins its compilations and its state: the
    bodies of the content hooks of JavascriptProcessor that every module type with a script
    interface shares. */
namespace script_content
{
/** Keeps the component values for after the compilation. */
void store(ProcessorWithScriptingContent& p);
/** The old engine goes next: nothing of the content may keep its objects; creation begins. */
void begin(ProcessorWithScriptingContent& p);
void end(ProcessorWithScriptingContent& p);
void restore(ProcessorWithScriptingContent& p);
void applyProperties(ProcessorWithScriptingContent& p, const juce::ValueTree& properties);
void setStored(ProcessorWithScriptingContent& p, const juce::ValueTree& values);
/** Builds the interface from its stored property tree again (one look at the rebuilt tree). */
void rebuild(ProcessorWithScriptingContent& p);
} // namespace script_content

} // namespace mivo
