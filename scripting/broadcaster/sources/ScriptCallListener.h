#pragma once

#include "scripting/broadcaster/BroadcasterListenerBase.h"
#include "toolkit/debug/DebugInformation.h"

namespace mivo::ScriptingObjects
{
/** Where scripts use the broadcaster's messages (calls of sendMessage, reads and writes of its
    arguments), for the debug views. Makes no messages of its own. */
struct ScriptBroadcaster::ScriptCallListener : public ListenerBase
{
public:
    /** One recorded place of use. */
    struct ScriptCallItem : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<ScriptCallItem>;

        ScriptCallItem(Processor* p, const juce::String& function, const DebugableObjectBase::SourceLocation& l)
            : processor(p), functionName(function), location(l)
        {
        }

        Processor* processor = nullptr;
        juce::String functionName;
        DebugableObjectBase::SourceLocation location;
    };

    ScriptCallListener(ScriptBroadcaster* b, const juce::String& functionName, const DebugableObjectBase::SourceLocation& location);

    /** False when that file and character position is recorded already. */
    bool addLocation(const juce::String& functionName, const DebugableObjectBase::SourceLocation& location);

    juce::Identifier getItemId() const override;

    juce::Array<juce::var> getItemObjects() const override;
    juce::Result callItem(TargetBase*) override { return juce::Result::ok(); }

    int getNumCallItems() const { return callItems.size(); }
    ScriptCallItem* getCallItem(int index) const { return callItems[index].get(); }

private:
    Processor* processor = nullptr;
    // Added on the scripting thread, read by the debug views on the message thread.
    juce::ReferenceCountedArray<ScriptCallItem, juce::CriticalSection> callItems;
};
} // namespace mivo::ScriptingObjects
