/*
 * Turns note events into normalised modulation values and supplies the display names for
 * controller numbers. The two functions are independent and keep no state.
 */
#include "dsp_network/nodes/midi/MidiNodes.h"

namespace scriptnode
{
namespace midi_logic
{
bool getValue(int modeIndex, const mivo::MivoEvent& e, double& value) noexcept
{
    // value is written only when the result is true, so a caller must ignore it otherwise.
    switch (modeIndex)
    {
        case 0: // Gate: no voice tracking, so any note-off closes it
            if (! e.isNoteOnOrOff())
                return false;
            value = e.isNoteOn() ? 1.0 : 0.0;
            return true;
        case 1: // Velocity
            if (! e.isNoteOn())
                return false;
            // Velocity 127 gives 1.0 and 100 gives about 0.787.
            value = (double) ((float) e.getVelocity() / 127.0f);
            return true;
        case 2: // NoteNumber
            if (! e.isNoteOn())
                return false;
            value = (double) e.getNoteNumber() / 127.0;
            return true;
        case 3: // Frequency
            if (! e.isNoteOn())
                return false;
            // 440 Hz gives 0.022.
            value = e.getFrequency() / 20000.0;
            return true;
        case 4: // Custom: no code is compiled for it here
            value = 0.0;
            return true;
        default: return false;
    }
}
} // namespace midi_logic

namespace control
{
juce::StringArray getMidiControllerNames()
{
    juce::StringArray names;

    for (int i = 0; i < 132; ++i)
        names.add("CC " + juce::String(i));

    // The position in the list is the controller number, so names are replaced in place and the
    // count stays at 132.
    names.set(1, "Modwheel");
    names.set(2, "Breath Control");
    names.set(7, "Volume");
    names.set(11, "Expression");
    names.set(64, "Sustain");
    names.set(128, "Pitchbend");
    names.set(129, "Aftertouch");
    names.set(130, "Stroke");
    names.set(131, "Release");
    return names;
}
} // namespace control
} // namespace scriptnode
