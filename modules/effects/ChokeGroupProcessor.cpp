/*
 * Ends the notes of one sound generator when another member of its choke group plays, and filters
 * note-ons by key range. Passing note-ons go into one list, and note-offs move the note into a
 * second list, since a released note may still be sounding. A new note-on is recorded and then
 * broadcast through the event id handler; a broadcast that arrives here ends the notes in both
 * lists and empties them. Group 0 takes no part in choking but still applies the key range.
 */
#include "modules/effects/ChokeGroupProcessor.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "modules/effects/AttributeState.h"
#include "modules/synths/ModulatorSynth.h"

namespace mivo
{
ChokeGroupProcessor::ChokeGroupProcessor(MainController* mc, const juce::String& id) : MidiProcessor(mc, id)
{
    // The audio thread walks the registry while it holds the audio lock: change it only under that lock.
    {
        ScopedEngineLock sl(*mc, LockHelpers::AudioLock);
        mc->getEventIdHandler().registerChokeListener(this);
    }

    // The names follow the order of the Attributes enum, and saved states use them as keys.
    for (auto name : { "ChokeGroup", "LoKey", "HiKey", "KillVoice" })
        parameterNames.add(name);
}

ChokeGroupProcessor::~ChokeGroupProcessor()
{
    if (auto* mc = getMainController())
    {
        ScopedEngineLock sl(*mc, LockHelpers::AudioLock);
        mc->getEventIdHandler().deregisterChokeListener(this);
    }

    activeNoteOns.clear();
    releasedNoteOffs.clear();
}

float ChokeGroupProcessor::getAttribute(int index) const
{
    switch (index)
    {
        case ChokeGroup: return (float) getChokeGroup();
        case LoKey: return (float) loKey;
        case HiKey: return (float) hiKey;
        case KillVoice: return killVoice ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

float ChokeGroupProcessor::getDefaultValue(int index) const
{
    return index == HiKey ? 127.0f : (index == KillVoice ? 1.0f : 0.0f);
}

// NaN fails the comparison with itself and is treated as 0 before the cast to int.
void ChokeGroupProcessor::setInternalAttribute(int index, float value)
{
    // Keys are limited to a range that fits an int; the range test itself needs no more.
    const int asInt = (int) juce::jlimit(-1000.0f, 1000.0f, value == value ? value : 0.0f);

    switch (index)
    {
        case ChokeGroup: setChokeGroup(juce::jlimit(0, maxGroup, asInt)); break;
        case LoKey:
            loKey = asInt;
            // Moving one end past the other drags the other along, so loKey never exceeds hiKey.
            // With a range of 40 to 60, setting LoKey to 72 gives 72 to 72; a HiKey of 80 then
            // gives 72 to 80. Restoring LoKey before HiKey therefore works from any earlier range.
            hiKey = std::max(hiKey, loKey);
            break;
        case HiKey:
            hiKey = asInt;
            loKey = std::min(loKey, hiKey);
            break;
        // Tests the raw value, because asInt has already cut 0.7 down to 0.
        case KillVoice: killVoice = value > 0.5f; break;
        default: break;
    }
}

void ChokeGroupProcessor::processMivoEvent(MivoEvent& e)
{
    if (e.isAllNotesOff())
    {
        activeNoteOns.clear();
        releasedNoteOffs.clear();
        return;
    }

    // Controller 64 is the MIDI sustain pedal. Letting it go forgets the released notes, so a
    // later choke no longer reaches them.
    if (e.isController() && e.getControllerNumber() == 64 && e.getControllerValue() <= 64)
        releasedNoteOffs.clear();

    if (e.isNoteOn())
    {
        const int key = e.getNoteNumber() + e.getTransposeAmount();

        if (key < loKey || key >= hiKey)
            e.ignoreEvent(true);
    }

    const int group = getChokeGroup();

    // Comes after the key test, so the range also works in group 0, and a note outside it neither
    // gets recorded nor chokes others.
    if (e.isIgnored() || group == 0)
        return;

    if (e.isNoteOn())
        activeNoteOns.add(e);
    else if (e.isNoteOff())
    {
        for (int i = 0; i < activeNoteOns.count; ++i)
        {
            // Matches by event id, not by key, so that of two overlapping notes on the same key
            // the right one is removed.
            if (activeNoteOns.events[(size_t) i].getEventId() == e.getEventId())
            {
                activeNoteOns.removeAt(i);
                break;
            }
        }

        releasedNoteOffs.add(e);
    }

    // The new note is already in this module's own list, so the handler gets the sender to tell it
    // from the other members.
    if (e.isNoteOn())
        getMainController()->getEventIdHandler().broadcastChoke(*this);
}

void ChokeGroupProcessor::chokeMessageSent()
{
    auto* synth = dynamic_cast<ModulatorSynth*>(getOwnerSynth());

    auto end = [&](const MivoEvent& stored)
    {
        if (synth == nullptr)
            return;

        if (killVoice)
        {
            // Killing goes by the transposed key; the note-off below keeps the untransposed key
            // and finds its note by event id.
            synth->killVoicesOfNote(stored.getNoteNumber() + stored.getTransposeAmount());
            return;
        }

        MivoEvent noteOff(MivoEvent::Type::NoteOff, (uint8_t) stored.getNoteNumber(), 0, (uint8_t) stored.getChannel());
        noteOff.setEventId(stored.getEventId());
        synth->noteOffForEventId(noteOff);
    };

    for (int i = 0; i < activeNoteOns.count; ++i)
        end(activeNoteOns.events[(size_t) i]);

    for (int i = 0; i < releasedNoteOffs.count; ++i)
        end(releasedNoteOffs.events[(size_t) i]);

    // Emptied even without a synth, so a second choke does not end the same notes again.
    activeNoteOns.clear();
    releasedNoteOffs.clear();
}

juce::ValueTree ChokeGroupProcessor::exportAsValueTree() const
{
    auto v = MidiProcessor::exportAsValueTree();

    storeAttributes(*this, v, numAttributes);

    return v;
}

// A state without "KillVoice" comes back with it off, although a new module starts with it on.
void ChokeGroupProcessor::restoreFromValueTree(const juce::ValueTree& v)
{
    MidiProcessor::restoreFromValueTree(v);

    // Without "HiKey" the range would be empty and every note ignored: use the full range.
    restoreAttributes(*this, v, 0, numAttributes, [](int i) { return i == HiKey ? 127.0 : 0.0; });
}
} // namespace mivo
