/*
 * Registers the list's script functions and gives the debugger one child entry per slot; the
 * entries are kept after the first request and refer to the list weakly, since they may outlive
 * it.
 */
#include "scripting/objects/ScriptMidiList.h"

#include "scripting/interpreter/debug/ScriptDebugInformation.h"

namespace mivo::ScriptingObjects
{
MidiList::MidiList(ScriptEngineOwner* owner) : ConstScriptingObject(owner, 0)
{
    addWrappers(*this);
}

DebugInformationBase* MidiList::getChild(int index)
{
    if (! juce::isPositiveAndBelow(index, numEntries))
        return nullptr;

    // The entries are made when the debugger first looks; each reads its slot at display time.
    if (slotEntries.isEmpty())
    {
        juce::WeakReference<ConstScriptingObject> weakThis(this);

        for (int i = 0; i < numEntries; ++i)
            slotEntries.add(new LambdaValueInformation(
                [weakThis, i]() -> juce::var {
                    if (auto* l = dynamic_cast<MidiList*>(weakThis.get()))
                        return l->getEntry(i);
                    // Shown once the list is gone, because the cast of a null reference gives
                    // null.
                    return -1;
                },
                "%PARENT%[" + juce::String(i) + "]", {}, DebugInformation::Constant, {}));
    }

    return slotEntries[index].get();
}
} // namespace mivo::ScriptingObjects
