#pragma once

#include "toolkit/identifiers/StaticIdentifier.h"
#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo::ScriptingApi
{
/** The global script object "Date": the system time in milliseconds since 1970 (UTC) and its
    ISO 8601 text in the local time zone, with or without the "-" and ":" dividers.

    The text is JUCE's ISO 8601 form, made here so that every whole-millisecond time comes back
    from ISO8601ToMilliseconds unchanged: times before 1970 keep their fraction of a second on the
    right side, and the offset from UTC is the one in force at that time. Text that is no date
    reads as 0.
*/
class Date : public ConstScriptingObject
{
public:
    explicit Date(ScriptEngineOwner* owner);
    ~Date() override;

    juce::Identifier getObjectName() const override { return MIVO_STATIC_ID("Date"); }
    bool objectExists() const override { return true; }

    static juce::int64 getSystemTimeMs();
    static juce::String getSystemTimeISO8601(bool includeDividers);
    static juce::String millisecondsToISO8601(juce::int64 milliseconds, bool includeDividers);
    static juce::int64 ISO8601ToMilliseconds(const juce::String& iso8601);

private:
    struct Wrapper;
};
} // namespace mivo::ScriptingApi
