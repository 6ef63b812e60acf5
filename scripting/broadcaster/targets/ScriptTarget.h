#pragma once

#include "scripting/broadcaster/BroadcasterTargetBase.h"

namespace mivo::ScriptingObjects
{
/** Calls a script function at once on the delivering thread, with the script's object as this. */
struct ScriptBroadcaster::ScriptTarget : public TargetBase
{
    ScriptTarget(ScriptBroadcaster* b, int numExpectedArgs, const juce::var& object, const juce::var& function, const juce::var& metadataValue);

    static juce::Identifier getTypeId();
    juce::Identifier getItemId() const override { return getTypeId(); }
    juce::Array<juce::var> getItemObjects() const override;
    juce::Result callSync(const juce::Array<juce::var>& args) override;
    bool deliver(const juce::Array<juce::var>& args, juce::Result& failure) override;

    /** Whether this target calls that function. */
    bool refersTo(const juce::var& function) const { return callback.refersTo(function); }

    /** The script processor the function belongs to, or null once it is gone. */
    ScriptEngineOwner* getCallbackOwner() const { return callback.getScriptProcessor(); }

private:
    WeakCallbackHolder callback;

    // A script function that captures nothing is called straight through its engine, as the
    // holder would call it but without its indirections; anything else goes through the holder.
    juce::var directFunction;
    const juce::DynamicObject* functionObject = nullptr; // directFunction's, found once
    juce::WeakReference<MivoJavascriptEngine> engine;
};
} // namespace mivo::ScriptingObjects
