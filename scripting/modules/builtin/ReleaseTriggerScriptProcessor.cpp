/*
 * Turns key releases into notes: note-on and note-off are both swallowed, the note-on and its time
 * are stored per note number, and the note-off builds a new event from them that goes to the
 * synth. The velocity comes from the stored event or, in MPE mode, from the note-off, and can be
 * scaled through a table by how long the key was held. The init callback has to run first, since
 * it makes the holders the note callbacks index.
 */
#include "scripting/modules/builtin/ReleaseTriggerScriptProcessor.h"


namespace mivo
{
ReleaseTriggerScriptProcessor::ReleaseTriggerScriptProcessor(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth)
    : HardcodedScriptProcessor(mc, id, ownerSynth)
{
    setEventCallbacks(NoteOnCallback | NoteOffCallback);
    runOnInit();
    listenToMpeData(this);
}

ReleaseTriggerScriptProcessor::~ReleaseTriggerScriptProcessor()
{
    stopListeningToMpeData(this);
}

void ReleaseTriggerScriptProcessor::onInit()
{
    // onInit runs again on every restore: the holders are made once and then only emptied.
    if (releaseHolder == nullptr)
    {
        releaseHolder = new ScriptingObjects::ScriptingMessageHolder(this);
        releaseHolderVar = juce::var(releaseHolder.get());
    }

    releaseHolder->setMessage({});

    if (noteOnHolders.empty())
        for (int i = 0; i < 128; ++i)
            noteOnHolders.push_back(new ScriptingObjects::ScriptingMessageHolder(this));

    for (auto& h : noteOnHolders)
        h->setMessage({});

    auto* c = getContent();
    c->setHeight(100);
    c->setColour(juce::Colour(0xff8c78c8));
    c->setName("Release Trigger");

    timeAttenuateButton = add<ScriptingApi::Content::ScriptButton>("TimeAttenuate", 0, 0);

    timeKnob = add<ScriptingApi::Content::ScriptSlider>("Time", 0, 50);
    timeKnob->set("min", 0.0);
    timeKnob->set("max", 20.0);
    timeKnob->set("stepSize", 0.1);

    timeTable = add<ScriptingApi::Content::ScriptTable>("TimeTable", 140, 0);
    registerAtParent(timeTable, 0);
    timeTable->setPosition(140, 0, 480, 100);

    attenuationLevel = 1.0f;
    attenuation = 0.0;
    noteOnTimes.fill(0.0);
}

void ReleaseTriggerScriptProcessor::onNoteOn()
{
    auto* e = getEvent();
    e->ignoreEvent(true);

    const int i = clampNote(e->getNoteNumber());
    noteOnHolders[(size_t) i]->setMessage(*e);
    noteOnTimes[(size_t) i] = getUptime();
}

void ReleaseTriggerScriptProcessor::onNoteOff()
{
    auto* e = getEvent();
    e->ignoreEvent(true);

    const int i = clampNote(e->getNoteNumber());
    float level = 1.0f;

    if (valueOf(timeAttenuateButton) == 1.0)
    {
        // With Time at 20 and a key held for 5, the position is 5 / 20 = 0.25; one held for 30 is
        // limited to 1.0, and the table turns that position into the velocity factor.
        const double time = valueOf(timeKnob);

        // A time of 0 ends every note at once instead of dividing by it.
        attenuation = time > 0.0 ? juce::jlimit(0.0, 1.0, (getUptime() - noteOnTimes[(size_t) i]) / time) : 1.0;
        level = timeTable != nullptr ? (float) timeTable->getTableValue((float) attenuation) : 0.0f;
    }

    attenuationLevel = level;

    const auto stored = noteOnHolders[(size_t) i]->getMessageCopy();
    const int velocity = mpeMode.load() ? e->getVelocity() : stored.getVelocity();
    // The product is truncated: 100 at a level of 0.5 gives 50, while 1 at 0.9 gives 0, and below
    // 1 nothing is played, as a note-on with velocity 0 counts as a note-off in MIDI.
    const int v = (int) ((float) velocity * level);

    if (v < 1)
        return;

    auto note = stored;
    note.setVelocity((uint8_t) juce::jmin(v, 127));
    note.setTimestamp(0);
    note.ignoreEvent(false);

    // Only the stored note-on's artificial flag survives; the time is the note-off's.
    MivoEvent plain(note.getType(), (uint8_t) note.getNoteNumber(), note.getVelocity(), (uint8_t) note.getChannel());
    plain.setEventId(note.getEventId());
    plain.setTransposeAmount(note.getTransposeAmount());
    plain.setCoarseDetune(note.getCoarseDetune());
    plain.setFineDetune(note.getFineDetune());
    plain.setGain(note.getGain());
    plain.setStartOffset(note.getStartOffset());
    // The mask keeps the low 28 bits of the note-off's timestamp.
    plain.setTimestamp(e->getTimestamp() & 0xfffffff);

    if (stored.isArtificial())
        plain.setArtificialFlag();

    // The var refers to this same holder, so the event has to be stored before the var is handed
    // over.
    releaseHolder->setMessage(plain);
    getSynthObject()->addMessageFromHolder(releaseHolderVar);
}

void ReleaseTriggerScriptProcessor::onControl(ScriptComponent* c, const juce::var& value)
{
    if (c == timeAttenuateButton)
    {
        const bool show = (bool) value;

        if (timeKnob != nullptr)
            timeKnob->showControl(show);

        if (timeTable != nullptr)
            timeTable->showControl(show);
    }
}
} // namespace mivo
