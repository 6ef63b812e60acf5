#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo
{
/** The MIDI list as its script wrappers see it: 128 int entries, -1 meaning no value, and the
    number of set entries. The script object of the MIDI list (scripting/objects/ScriptMidiList.h) implements it.
*/
class MidiListBase
{
public:
    static constexpr int numEntries = 128;

    virtual ~MidiListBase() = default;

    int getEntry(int index) const { return juce::isPositiveAndBelow(index, numEntries) ? entries[index] : -1; }
    int getNumSet() const noexcept { return numSet; }

    void fill(int value);
    int getValueAmount(int value) const;
    void setValue(int index, int value);
    void setRange(int startIndex, int numToFill, int value);
    juce::String getBase64String() const;

    /** Ignores text that does not decode to exactly the 128 entries. */
    void restoreFromBase64String(const juce::String& text);

    /** Registers the "fill" ... "getBase64String" wrappers on the object's function table. */
    static void addWrappers(ApiClass& object);

private:
    void recount();

    int entries[numEntries];
    int numSet = 0;

protected:
    MidiListBase() { fill(-1); }
};
} // namespace mivo
