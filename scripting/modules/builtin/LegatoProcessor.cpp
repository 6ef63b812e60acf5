/*
 * Keeps one note sounding and remembers one older held key. With 60 held, pressing 64 ends 60 and
 * stores it for retriggering; releasing 64 then plays 60 again, while releasing 60 first only
 * forgets it. A lastNote or retriggerNote of -1 means there is none.
 */
#include "scripting/modules/builtin/LegatoProcessor.h"

namespace mivo
{
LegatoProcessor::LegatoProcessor(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth)
    : HardcodedScriptProcessor(mc, id, ownerSynth)
{
    setEventCallbacks(NoteOnCallback | NoteOffCallback);
    runOnInit();
}

void LegatoProcessor::onInit()
{
    lastNote = -1;
    lastEventId = -1;
    retriggerChannel = -1;
    retriggerNote = -1;
    lastVelocity = 0;
}

void LegatoProcessor::onNoteOn()
{
    auto* e = getEvent();
    const int newId = getMessageObject()->makeArtificialCopy(false);

    if (lastNote != -1)
    {
        // Ends the old note by its event id, as its key is still down. A third key overwrites the
        // remembered one.
        getSynthObject()->noteOffDelayedByEventId(lastEventId, 0);
        retriggerNote = lastNote;
        retriggerChannel = lastChannel;
    }

    lastEventId = newId;
    lastNote = e->getNoteNumber();
    lastVelocity = e->getVelocity();
    lastChannel = e->getChannel();
}

void LegatoProcessor::onNoteOff()
{
    auto* e = getEvent();
    const int n = e->getNoteNumber();
    const int c = e->getChannel();

    if (n == lastNote && c == lastChannel)
    {
        // The sounding copy is ended by its id instead of by this event.
        e->ignoreEvent(true);
        getSynthObject()->noteOffDelayedByEventId(lastEventId, 0);
    }

    if (n == retriggerNote && c == retriggerChannel)
    {
        retriggerNote = -1;
        retriggerChannel = -1;
    }

    if (n != lastNote)
        return;

    if (retriggerNote != -1)
    {
        // The older key returns with the newest key's velocity and gets a new event id for its
        // later release.
        lastEventId = getSynthObject()->addNoteOnChecked(retriggerChannel, retriggerNote, lastVelocity, 0, 0);
        lastNote = retriggerNote;
        lastChannel = retriggerChannel;
        retriggerNote = -1;
        retriggerChannel = -1;
    }
    else
    {
        lastNote = -1;
    }
}
} // namespace mivo
