#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"
#include "toolkit/events/MivoEvent.h"

namespace mivo::ScriptingObjects
{
/** A script object that owns one copy of an engine event: scripts keep events beyond their
    callback with it and build events from scratch. Every accessor but clone and dump is
    free of allocation. */
class ScriptingMessageHolder : public ConstScriptingObject
{
public:
    explicit ScriptingMessageHolder(ScriptEngineOwner* owner);

    juce::Identifier getObjectName() const override { return "MessageHolder"; }
    bool objectExists() const override { return true; }
    juce::String getValueText() const override { return dump(); }

    void setMessage(const MivoEvent& e) noexcept { event = e; }
    const MivoEvent& getMessageCopy() const noexcept { return event; }

    /** "Type: ..., Channel: ..., Number: ..., Value: ..., EventId: ..., Timestamp: ..., " */
    juce::String dump() const;

private:
    struct Wrapper;
    MivoEvent event;
};
} // namespace mivo::ScriptingObjects
