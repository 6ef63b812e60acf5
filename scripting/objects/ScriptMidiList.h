#pragma once

#include "scripting/interpreter/wrappers/MidiListWrappers.h"

namespace mivo::ScriptingObjects
{
/** The MIDI list script object ("MidiList"): 128 integers, one per note or controller number,
    read and written by functions or by index (list[60] = 3). */
class MidiList : public ConstScriptingObject,
                 public AssignableObject,
                 public MidiListBase
{
public:
    explicit MidiList(ScriptEngineOwner* owner);

    juce::Identifier getObjectName() const override { return "MidiList"; }
    bool objectExists() const override { return true; }

    void assign(int index, juce::var newValue) override { setValue(index, (int) newValue); }
    juce::var getAssignedValue(int index) const override { return getEntry(index); }
    int getCachedIndex(const juce::var& indexExpression) const override { return (int) indexExpression; }

    int getNumChildren() const override { return numEntries; }
    DebugInformationBase* getChild(int index) override;

private:
    juce::Array<DebugInformationBase::Ptr> slotEntries;
};
} // namespace mivo::ScriptingObjects
