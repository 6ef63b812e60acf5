#pragma once

#include "scripting/broadcaster/BroadcasterListenerBase.h"
#include "toolkit/complex_data/ComplexDataUIBase.h"
#include "toolkit/mixins/ExternalDataHolder.h"

#include <memory>
#include <vector>

namespace mivo::ScriptingObjects
{
/** Follows complex data objects of modules (tables, slider packs, audio files, filter data,
    display buffers): their content as text, or with "Display" as event their display position,
    as messages (module ID, data index, value). */
struct ScriptBroadcaster::ComplexDataListener : public ListenerBase
{
public:
    using DataType = snex::ExternalDataHolder::DataType;

    /** "Table", "SliderPack", "AudioFile", "Filter", "DisplayBuffer"; numDataTypes for any other name. */
    static DataType getDataTypeForName(const juce::String& name);

    ComplexDataListener(ScriptBroadcaster* b, const juce::Identifier& typeAndEvent, DataType type, bool displayMode,
                        const juce::Array<Processor*>& holders, const juce::Array<int>& indexes, const juce::var& metadata);
    ~ComplexDataListener() override;

    /** Checks the type text, the argument count, the modules and the indexes (reporting the
        first failure as a script error), attaches the source and sets the queue when several
        objects are watched. */
    static void attach(ScriptBroadcaster& b, const juce::var& dataTypeAndEvent, const juce::var& moduleIds, const juce::var& dataIndexes,
                       const juce::var& metadata);

    juce::Identifier getItemId() const override { return typeAndEvent; }
    juce::Array<juce::var> getItemObjects() const override;
    int getNumInitialCalls() const override { return (int) items.size(); }
    juce::Array<juce::var> getInitialArgs(int index) const override;
    juce::Result callItem(TargetBase* target) override;

private:
    /** The watch on one data object. */
    class Item : public ComplexDataUIUpdaterBase::EventListener
    {
    public:
        Item(ScriptBroadcaster& b, ComplexDataUIBase* data, bool displayMode, const juce::String& moduleId, int index);
        ~Item() override;

        void onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

        /** [module ID, index, display position or content text]. */
        juce::Array<juce::var> getCurrentArgs() const;

        juce::var getItemObject(const juce::Identifier& typeAndEvent) const;

    private:
        juce::var getCurrentValue() const;

        const bool displayMode;
        juce::WeakReference<ScriptBroadcaster> broadcaster;
        ComplexDataUIBase::Ptr data;
        const juce::String moduleId;
        const int index;
    };

    const juce::Identifier typeAndEvent;
    std::vector<std::unique_ptr<Item>> items;
};
} // namespace mivo::ScriptingObjects
