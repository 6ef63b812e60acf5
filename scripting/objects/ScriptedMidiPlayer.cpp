/*
 * Exposes a MIDI player module to scripts. The constructor registers the API names with static
 * adaptors, which cast the generic object, convert the script values and call the method of the
 * same name. The methods look up the player or its current sequence at the time of the call, so a
 * removed module or an empty player ends in a neutral result. Edits travel as arrays of message
 * holders: getEventList hands them out and flushMessageList writes them back, both in the time
 * unit chosen by one shared flag. In the other direction, two helper objects register with the
 * player and pass play state changes and recorded events to script functions.
 */
#include "scripting/objects/ScriptedMidiPlayer.h"

#include "controller/MainController.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/effects/MidiMetronome.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "pools/PoolCollection.h"
#include "scripting/api/MessageHolder.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/objects/ModuleHandlesSynths.h"

namespace mivo::ScriptingObjects
{
namespace
{
// Adaptors for void methods return this, because the script engine expects a value from every
// call.
juce::var undefined()
{
    return juce::var::undefined();
}

/** A text names the file; a File object gives its full path; anything else nothing. */
juce::String fileNameOf(const juce::var& value)
{
    if (value.isString())
        return value.toString();

    if (auto* f = dynamic_cast<ScriptingObjects::ScriptFile*>(value.getObject()))
        return f->file.getFullPathName();

    return {};
}

// Reads [x, y, width, height]. Anything but an array of exactly four items gives an empty
// rectangle, without an error.
juce::Rectangle<float> boundsOf(const juce::var& v)
{
    if (auto* a = v.getArray(); a != nullptr && a->size() == 4)
        return { (float) (*a)[0], (float) (*a)[1], (float) (*a)[2], (float) (*a)[3] };

    return {};
}

// The lower limit on the denominator is needed beside the power-of-two test, since that bit test
// alone also accepts 0. So 6/8 over 2 bars passes, while 4/6 and 4/0 are refused.
bool isValidTimeSignature(int nominator, int denominator, int bars)
{
    // The denominator is a note value: a power of two.
    return nominator >= 1 && bars >= 1 && denominator >= 1 && juce::isPowerOfTwo(denominator);
}
} // namespace

// Adaptors between the engine's untyped calls and the typed methods. The cast in self() is
// unchecked, so these functions may only be registered on a ScriptedMidiPlayer. A new API method
// needs an entry here and a matching addFunction line in the constructor, whose digit is the
// number of script arguments.
struct ScriptedMidiPlayer::Wrapper
{
    static ScriptedMidiPlayer& self(ApiClass* o) { return *static_cast<ScriptedMidiPlayer*>(o); }

    static juce::var getPlaybackPosition(ApiClass* o) { return self(o).getPlaybackPosition(); }
    static juce::var setPlaybackPosition(ApiClass* o, juce::var p) { self(o).setPlaybackPosition((double) p); return undefined(); }
    static juce::var getNoteRectangleList(ApiClass* o, juce::var b) { return self(o).getNoteRectangleList(b); }
    static juce::var connectToPanel(ApiClass* o, juce::var p) { self(o).connectToPanel(p); return undefined(); }
    static juce::var setRepaintOnPositionChange(ApiClass* o, juce::var b) { self(o).setRepaintOnPositionChange((bool) b); return undefined(); }
    static juce::var getEventList(ApiClass* o) { return self(o).getEventList(); }
    static juce::var flushMessageList(ApiClass* o, juce::var l) { self(o).flushMessageList(l); return undefined(); }
    static juce::var reset(ApiClass* o) { self(o).reset(); return undefined(); }
    static juce::var undo(ApiClass* o) { self(o).undo(); return undefined(); }
    static juce::var redo(ApiClass* o) { self(o).redo(); return undefined(); }
    static juce::var play(ApiClass* o, juce::var t) { return self(o).play((int) t); }
    static juce::var convertEventListToNoteRectangles(ApiClass* o, juce::var l, juce::var b) { return self(o).convertEventListToNoteRectangles(l, b); }
    static juce::var stop(ApiClass* o, juce::var t) { return self(o).stop((int) t); }
    static juce::var record(ApiClass* o, juce::var t) { return self(o).record((int) t); }
    static juce::var setFile(ApiClass* o, juce::var f, juce::var c, juce::var s) { return self(o).setFile(f, (bool) c, (bool) s); }
    static juce::var saveAsMidiFile(ApiClass* o, juce::var f, juce::var t) { return self(o).saveAsMidiFile(f, (int) t); }
    static juce::var getMidiFileList(ApiClass* o) { return self(o).getMidiFileList(); }
    static juce::var setTrack(ApiClass* o, juce::var t) { self(o).setTrack((int) t); return undefined(); }
    static juce::var setSequence(ApiClass* o, juce::var s) { self(o).setSequence((int) s); return undefined(); }
    static juce::var isEmpty(ApiClass* o) { return self(o).isEmpty(); }
    static juce::var create(ApiClass* o, juce::var n, juce::var d, juce::var b) { self(o).create((int) n, (int) d, (int) b); return undefined(); }
    static juce::var getNumTracks(ApiClass* o) { return self(o).getNumTracks(); }
    static juce::var getNumSequences(ApiClass* o) { return self(o).getNumSequences(); }
    static juce::var getTimeSignature(ApiClass* o) { return self(o).getTimeSignature(); }
    static juce::var setTimeSignature(ApiClass* o, juce::var t) { return self(o).setTimeSignature(t); }
    static juce::var setSyncToMasterClock(ApiClass* o, juce::var b) { self(o).setSyncToMasterClock((bool) b); return undefined(); }
    static juce::var setUseTimestampInTicks(ApiClass* o, juce::var b) { self(o).setUseTimestampInTicks((bool) b); return undefined(); }
    static juce::var getTicksPerQuarter(ApiClass*) { return ScriptedMidiPlayer::getTicksPerQuarter(); }
    static juce::var getLastPlayedNotePosition(ApiClass* o) { return self(o).getLastPlayedNotePosition(); }
    static juce::var setAutomationHandlerConsumesControllerEvents(ApiClass* o, juce::var b) { self(o).setAutomationHandlerConsumesControllerEvents((bool) b); return undefined(); }
    static juce::var setSequenceCallback(ApiClass* o, juce::var f) { self(o).setSequenceCallback(f); return undefined(); }
    static juce::var asMidiProcessor(ApiClass* o) { return self(o).asMidiProcessor(); }
    static juce::var setGlobalPlaybackRatio(ApiClass* o, juce::var r) { self(o).setGlobalPlaybackRatio((double) r); return undefined(); }
    static juce::var setPlaybackCallback(ApiClass* o, juce::var f, juce::var s) { self(o).setPlaybackCallback(f, s); return undefined(); }
    static juce::var setRecordEventCallback(ApiClass* o, juce::var f) { self(o).setRecordEventCallback(f); return undefined(); }
    static juce::var setUseGlobalUndoManager(ApiClass* o, juce::var b) { self(o).setUseGlobalUndoManager((bool) b); return undefined(); }
    static juce::var connectToMetronome(ApiClass* o, juce::var m) { self(o).connectToMetronome(m); return undefined(); }
};

// The sequence callback starts with an empty function and one argument; setSequenceCallback later
// replaces the whole holder. The strings below are the names scripts use, so changing one breaks
// existing scripts.
ScriptedMidiPlayer::ScriptedMidiPlayer(ScriptEngineOwner* owner, MidiPlayer* player)
    : MidiPlayerBaseType(player),
      ConstScriptingObject(owner, 0),
      sequenceCallback(owner, this, juce::var(), 1)
{
    addFunction0("getPlaybackPosition", Wrapper::getPlaybackPosition);
    addFunction1("setPlaybackPosition", Wrapper::setPlaybackPosition);
    addFunction1("getNoteRectangleList", Wrapper::getNoteRectangleList);
    addFunction1("connectToPanel", Wrapper::connectToPanel);
    addFunction1("setRepaintOnPositionChange", Wrapper::setRepaintOnPositionChange);
    addFunction0("getEventList", Wrapper::getEventList);
    addFunction1("flushMessageList", Wrapper::flushMessageList);
    addFunction0("reset", Wrapper::reset);
    addFunction0("undo", Wrapper::undo);
    addFunction0("redo", Wrapper::redo);
    addFunction1("play", Wrapper::play);
    addFunction2("convertEventListToNoteRectangles", Wrapper::convertEventListToNoteRectangles);
    addFunction1("stop", Wrapper::stop);
    addFunction1("record", Wrapper::record);
    addFunction3("setFile", Wrapper::setFile);
    addFunction2("saveAsMidiFile", Wrapper::saveAsMidiFile);
    addFunction0("getMidiFileList", Wrapper::getMidiFileList);
    addFunction1("setTrack", Wrapper::setTrack);
    addFunction1("setSequence", Wrapper::setSequence);
    addFunction0("isEmpty", Wrapper::isEmpty);
    addFunction3("create", Wrapper::create);
    addFunction0("getNumTracks", Wrapper::getNumTracks);
    addFunction0("getNumSequences", Wrapper::getNumSequences);
    addFunction0("getTimeSignature", Wrapper::getTimeSignature);
    addFunction1("setTimeSignature", Wrapper::setTimeSignature);
    addFunction1("setSyncToMasterClock", Wrapper::setSyncToMasterClock);
    addFunction1("setUseTimestampInTicks", Wrapper::setUseTimestampInTicks);
    addFunction0("getTicksPerQuarter", Wrapper::getTicksPerQuarter);
    addFunction0("getLastPlayedNotePosition", Wrapper::getLastPlayedNotePosition);
    addFunction1("setAutomationHandlerConsumesControllerEvents", Wrapper::setAutomationHandlerConsumesControllerEvents);
    addFunction1("setSequenceCallback", Wrapper::setSequenceCallback);
    addFunction0("asMidiProcessor", Wrapper::asMidiProcessor);
    addFunction1("setGlobalPlaybackRatio", Wrapper::setGlobalPlaybackRatio);
    addFunction2("setPlaybackCallback", Wrapper::setPlaybackCallback);
    addFunction1("setRecordEventCallback", Wrapper::setRecordEventCallback);
    addFunction1("setUseGlobalUndoManager", Wrapper::setUseGlobalUndoManager);
    addFunction1("connectToMetronome", Wrapper::connectToMetronome);
}

// Both helper objects keep pointers to this handle and unregister from the player in their own
// destructors, so they are destroyed here while the handle is still intact. Listening and the
// timer end first, so that neither starts new work during the teardown.
ScriptedMidiPlayer::~ScriptedMidiPlayer()
{
    stopListening();
    closeTimer();
    connectedPanel = nullptr;
    recordProcessor.reset();
    playbackUpdater.reset();
    sequenceCallback.clear();
}

// Shows the position with two decimals, such as "0.50", or an empty text when there is no
// sequence.
juce::String ScriptedMidiPlayer::getValueText() const
{
    return getValidSequence() != nullptr ? juce::String(getPlaybackPosition(), 2) : juce::String();
}

// Null means either that the module is gone or that it has no current sequence. A non-null result
// therefore also proves that the player exists, and callers rely on this when they use getPlayer()
// without a check of its own.
MivoMidiSequence::Ptr ScriptedMidiPlayer::getValidSequence() const
{
    auto* p = getPlayer();
    return p != nullptr ? p->getCurrentSequence() : nullptr;
}

// Can still return null when neither the player nor the owning script processor is there, so
// callers have to test the result.
MainController* ScriptedMidiPlayer::getController() const
{
    if (auto* p = getPlayer())
        return p->getMainController();

    // A handle for no module still reaches its script's controller.
    return getScriptProcessor() != nullptr && ownerAsProcessor != nullptr ? ownerAsProcessor->getMainController() : nullptr;
}

// Sequence listener and position watch ------------------------------------------------------------

void ScriptedMidiPlayer::sequenceLoaded(MivoMidiSequence::Ptr)
{
    callSequenceCallback();
}

// Besides telling the script, this repaints the connected panel, which may still show notes of the
// removed sequences.
void ScriptedMidiPlayer::sequencesCleared()
{
    callSequenceCallback();
    repaintPanel();
}

// Passes this handle as the single argument, matching the argument count of 1 given to the holder.
void ScriptedMidiPlayer::callSequenceCallback()
{
    if (sequenceCallback.isArmed())
    {
        juce::var self(this);
        sequenceCallback.call(&self, 1);
    }
}

// The panel is held weakly. If it was deleted or never connected, the cast gives null and nothing
// happens.
void ScriptedMidiPlayer::repaintPanel()
{
    if (auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*>(connectedPanel.get()))
        panel->sendRepaintMessage();
}

// Compares the position with the one seen at the last tick and repaints only on a difference.
// Ticks at 0.25, 0.25 and 0.30 cause no repaint for the second and one for the third, so a halted
// player costs no drawing. The comparison is exact on purpose: the value is only read back, not
// computed here.
void ScriptedMidiPlayer::timerCallback()
{
    if (! repaintOnPositionChange)
        return;

    const double position = getPlaybackPosition();

    if (position != lastPosition)
    {
        lastPosition = position;
        repaintPanel();
    }
}

// Transport -------------------------------------------------------------------------------------

double ScriptedMidiPlayer::getPlaybackPosition() const
{
    return getValidSequence() != nullptr ? getPlayer()->getPlaybackPosition() : 0.0;
}

// The position is a fraction of the sequence: 1.5 becomes 1.0 and -0.2 becomes 0.0. The attribute
// is set without notification, and postUpdate() follows as a separate step; setTrack and
// setSequence use the same pair.
void ScriptedMidiPlayer::setPlaybackPosition(double newPosition)
{
    if (getValidSequence() == nullptr)
        return;

    getPlayer()->setAttribute(MidiPlayer::CurrentPosition, juce::jlimit(0.0f, 1.0f, (float) newPosition), juce::dontSendNotification);
    getPlayer()->postUpdate();
}

bool ScriptedMidiPlayer::play(int timestamp)
{
    auto* p = getPlayer();

    if (p == nullptr)
        return false;

    // The clock starts playback; only a recording can be turned into playing.
    if (p->isSyncedToMasterClock() && ! p->isRecording())
        return false;

    return p->play(timestamp);
}

// Returns the player's own answer, or false when the call did not act on the transport directly.
bool ScriptedMidiPlayer::stop(int timestamp)
{
    auto* p = getPlayer();

    if (p == nullptr)
        return false;

    // With clock sync the script does not stop the transport. The call only withdraws a recording
    // that record() may have requested for the next clock start.
    if (p->isSyncedToMasterClock())
    {
        p->setRecordOnNextClockStart(false);
        return false;
    }

    return p->stop(timestamp);
}

bool ScriptedMidiPlayer::record(int timestamp)
{
    auto* p = getPlayer();

    if (p == nullptr)
        return false;

    // A synced player that stands still cannot start by itself, so the request is stored for the
    // next clock start. The result is false although the request was accepted, because recording
    // has not begun. If the player is already running, recording starts through the normal call
    // below.
    if (p->isSyncedToMasterClock() && p->getPlayState() == MidiPlayer::Stop)
    {
        p->setRecordOnNextClockStart(true);
        return false;
    }

    return p->record(timestamp);
}

void ScriptedMidiPlayer::setSyncToMasterClock(bool shouldSync)
{
    auto* mc = getController();

    // Only switching sync on needs an active clock; switching it off is possible at any time. A
    // missing controller counts as an inactive clock, and the null test must come first because
    // the clock is reached through the controller.
    if (shouldSync && (mc == nullptr || mc->getMasterClock().getSyncMode() == MasterClock::SyncMode::Inactive))
    {
        reportScriptError("You have to enable the master clock before using this method");
        return;
    }

    if (auto* p = getPlayer())
        p->setSyncToMasterClock(shouldSync);
}

// The ratio is set on the main controller, not on this player, so it is not limited to the module
// behind this handle.
void ScriptedMidiPlayer::setGlobalPlaybackRatio(double globalRatio)
{
    if (auto* mc = getController())
        mc->setGlobalMidiPlaybackRatio(globalRatio);
}

// Sequences ---------------------------------------------------------------------------------------

juce::var ScriptedMidiPlayer::toScriptRectangles(const juce::RectangleList<float>& list)
{
    juce::Array<juce::var> result;

    for (const auto& r : list)
        result.add(juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() });

    return result;
}

// Without a sequence the result is an empty value, not an empty array, so scripts have to tell the
// two apart before looping over it.
juce::var ScriptedMidiPlayer::getNoteRectangleList(const juce::var& targetBounds) const
{
    if (auto s = getValidSequence())
        return toScriptRectangles(s->getNoteRectangles(boundsOf(targetBounds)));

    return {};
}

// Draws events that need not belong to any loaded sequence. They are written into a temporary
// sequence, so the player's current one and its undo history stay as they are. Items that are not
// message holders are skipped silently, unlike in flushMessageList.
juce::var ScriptedMidiPlayer::convertEventListToNoteRectangles(const juce::var& eventList, const juce::var& targetBounds) const
{
    auto* list = eventList.getArray();

    if (list == nullptr)
        return {};

    auto current = getValidSequence();
    MivoMidiSequence::Ptr temp = new MivoMidiSequence();
    // The format of the current sequence takes precedence; the script's flag decides only when
    // there is no sequence.
    temp->setTimestampEditFormat(current != nullptr ? current->getTimestampEditFormat() : (useTimestampInTicks ? 1 : 0));
    temp->createEmptyTrack();

    juce::Array<MivoEvent> events;

    for (const auto& v : *list)
        if (auto* h = dynamic_cast<ScriptingMessageHolder*>(v.getObject()))
            events.add(h->getMessageCopy());

    // Tempo and sample rate are fixed values here and are not taken from the player, so the
    // conversion also works for a handle without a module.
    MivoMidiSequence::loadFromEventList(temp, events, 120.0, 44100.0, MivoMidiSequence::OwnFormat);
    return toScriptRectangles(temp->getNoteRectangles(boundsOf(targetBounds)));
}

// Gives an empty array when there is no sequence. Each event is put into a new holder, so changes
// a script makes to the holders reach the sequence only when they are handed to flushMessageList.
juce::var ScriptedMidiPlayer::getEventList() const
{
    juce::Array<juce::var> result;
    auto s = getValidSequence();

    if (s == nullptr)
        return result;

    // This changes the sequence itself, although the method is const. It has to happen before the
    // events are read, because it decides the unit of their timestamps.
    s->setTimestampEditFormat(useTimestampInTicks ? MivoMidiSequence::Ticks : MivoMidiSequence::Samples);

    auto* mc = getController();
    const double bpm = TempoListener::getCurrentTempo(mc != nullptr ? mc->getBpm() : 0.0);
    // A player that has not been given a sample rate yet reports no positive value; 44100.0 then
    // stands in, so that the conversion has a usable rate.
    const double rate = getPlayer()->getSampleRate() > 0.0 ? getPlayer()->getSampleRate() : 44100.0;

    for (const auto& e : s->getEventList(rate, bpm, MivoMidiSequence::OwnFormat))
    {
        auto* h = new ScriptingMessageHolder(getScriptProcessor());
        h->setMessage(e);
        // The var takes shared ownership of the new holder, which is why it is not deleted here.
        result.add(juce::var(h));
    }

    return result;
}

// Replaces the events of the current track with the given list. The argument is checked before the
// sequence, so a wrong type is reported even when there is nothing to edit.
void ScriptedMidiPlayer::flushMessageList(const juce::var& messageList)
{
    auto* list = messageList.getArray();

    if (list == nullptr)
    {
        reportScriptError("Input is not an array");
        return;
    }

    auto s = getValidSequence();

    if (s == nullptr)
        return;

    juce::Array<MivoEvent> events;

    for (const auto& v : *list)
    {
        // An item of another type is reported and never becomes an event.
        if (auto* h = dynamic_cast<ScriptingMessageHolder*>(v.getObject()))
            events.add(h->getMessageCopy());
        else
            reportScriptError("Illegal item in message list: " + v.toString());
    }

    // Must use the same flag value as the getEventList call that produced the holders. If a script
    // reads in ticks and switches the flag off before flushing, a timestamp of 960 ticks is taken
    // as 960 samples.
    s->setTimestampEditFormat(useTimestampInTicks ? MivoMidiSequence::Ticks : MivoMidiSequence::Samples);
    getPlayer()->flushEdit(events, MivoMidiSequence::OwnFormat);
}

void ScriptedMidiPlayer::reset()
{
    if (getValidSequence() != nullptr)
        getPlayer()->resetCurrentSequence();
}

// Does nothing without a sequence, but reports an error when there is a sequence and the player
// has no undo manager. setUseGlobalUndoManager influences which manager is used.
void ScriptedMidiPlayer::undo()
{
    if (getValidSequence() == nullptr)
        return;

    if (auto* um = getPlayer()->getUndoManager())
        um->undo();
    else
        reportScriptError("Undo is deactivated");
}

void ScriptedMidiPlayer::redo()
{
    if (getValidSequence() == nullptr)
        return;

    if (auto* um = getPlayer()->getUndoManager())
        um->redo();
    else
        reportScriptError("Undo is deactivated");
}

// Clearing, loading and selecting are done in this order. The return value tells whether the file
// reference is valid; for an empty name it is true, since there was nothing to load.
bool ScriptedMidiPlayer::setFile(const juce::var& fileName, bool clearExistingSequences, bool selectNewSequence)
{
    auto* p = getPlayer();

    if (p == nullptr)
        return false;

    // Happens before the name is looked at, so an empty name together with this flag empties the
    // player. The sequences are also gone if the steps below then fail.
    if (clearExistingSequences)
        p->clearSequences();

    const auto name = fileNameOf(fileName);

    if (name.isEmpty())
    {
        // No sequence can be selected without a file, so only the update message is sent.
        if (selectNewSequence)
            p->sendSequenceUpdateMessage(juce::sendNotificationAsync);

        return true;
    }

    auto* pool = p->getMidiFilePool();

    if (pool == nullptr)
        return false;

    const auto ref = pool->createReference(name, SubDirectoryType::MidiFiles);
    p->loadMidiFile(ref);

    if (selectNewSequence)
    {
        // The count is read after loading and used as the index to select. Moving this above
        // loadMidiFile would leave out the sequence that was just added.
        p->setAttribute(MidiPlayer::CurrentSequence, (float) p->getNumSequences(), juce::dontSendNotification);
        p->postUpdate();
    }

    return ref.isValid();
}

// The name is resolved first, so an unusable argument is reported even if the module is gone; a
// missing module only gives false.
bool ScriptedMidiPlayer::saveAsMidiFile(const juce::var& file, int trackIndex)
{
    const auto name = fileNameOf(file);

    if (name.isEmpty())
    {
        reportScriptError("Can't parse file name");
        return false;
    }

    auto* p = getPlayer();
    return p != nullptr && p->saveAsMidiFile(name, trackIndex);
}

juce::var ScriptedMidiPlayer::getMidiFileList() const
{
    juce::Array<juce::var> list;
    auto* p = getPlayer();

    if (auto* pool = p != nullptr ? p->getMidiFilePool() : nullptr)
        for (const auto& ref : pool->getAllReferences())
            list.add(ref.getReferenceString());

    return list;
}

// The index is passed on without a range check here. Attributes are floats, hence the cast.
void ScriptedMidiPlayer::setTrack(int trackIndex)
{
    if (auto* p = getPlayer())
    {
        p->setAttribute(MidiPlayer::CurrentTrack, (float) trackIndex, juce::dontSendNotification);
        p->postUpdate();
    }
}

void ScriptedMidiPlayer::setSequence(int sequenceIndex)
{
    if (auto* p = getPlayer())
    {
        p->setAttribute(MidiPlayer::CurrentSequence, (float) sequenceIndex, juce::dontSendNotification);
        p->postUpdate();
    }
}

bool ScriptedMidiPlayer::isEmpty() const
{
    return getValidSequence() == nullptr;
}

// Builds an empty sequence from whole bars, for example 4, 4 and 2 for two bars of 4/4, and adds
// it to the player.
void ScriptedMidiPlayer::create(int nominator, int denominator, int barLength)
{
    auto* p = getPlayer();

    if (p == nullptr)
        return;

    // Zero or negative values would divide by zero or give a sequence without length.
    if (! isValidTimeSignature(nominator, denominator, barLength))
    {
        reportScriptError("illegal time signature");
        return;
    }

    MivoMidiSequence::TimeSignature ts;
    ts.numBars = barLength;
    ts.nominator = nominator;
    ts.denominator = denominator;
    ts.bpm = 120.0;

    MivoMidiSequence::Ptr s = new MivoMidiSequence();
    // The signature and the track are set before the sequence is handed over, so that listeners of
    // the player never see it half built.
    s->setTimeSignature(ts);
    s->createEmptyTrack();
    p->addSequence(s, true);
}

int ScriptedMidiPlayer::getNumTracks() const
{
    auto s = getValidSequence();
    return s != nullptr ? s->getNumTracks() : 0;
}

int ScriptedMidiPlayer::getNumSequences() const
{
    auto* p = getPlayer();
    return p != nullptr ? p->getNumSequences() : 0;
}

// Gives an empty value without a sequence, otherwise an object with the signature's properties.
juce::var ScriptedMidiPlayer::getTimeSignature() const
{
    auto s = getValidSequence();
    return s != nullptr ? s->getTimeSignature().toDynamicObject() : juce::var();
}

// Works on the current sequence in place. Nominator, Denominator and NumBars are required, because
// their fallback of 0 is refused below; the loop range is optional and defaults to 0 to 1. An
// argument that is not an object takes the fallbacks throughout and so gives false.
bool ScriptedMidiPlayer::setTimeSignature(const juce::var& timeSignatureObject)
{
    auto s = getValidSequence();

    if (s == nullptr)
        return false;

    const auto read = [&](const char* name, double fallback) {
        auto* o = timeSignatureObject.getDynamicObject();
        return o != nullptr && o->hasProperty(name) ? (double) o->getProperty(name) : fallback;
    };

    MivoMidiSequence::TimeSignature ts;
    ts.nominator = read("Nominator", 0.0);
    ts.denominator = read("Denominator", 0.0);
    ts.numBars = read("NumBars", 0.0);
    ts.loopStart = read("LoopStart", 0.0);
    // Keeps the loop end from lying before its start: a start of 0.5 with an end of 0.25 gives a
    // loop end of 0.5.
    ts.loopEnd = juce::jmax(ts.loopStart, read("LoopEnd", 1.0));
    // The tempo is always this value; a tempo in the script's object is not read.
    ts.bpm = 120.0;

    // Written as a negated "all positive" test so that NaN, which fails every comparison, is
    // refused as well.
    if (! (ts.numBars > 0.0 && ts.nominator > 0.0 && ts.denominator > 0.0))
        return false;

    s->setTimeSignature(ts);
    return true;
}

// Two special answers: -1 for a stopped or missing player and 0 for a running one without a
// sequence. The play state is tested first, so a stopped player gives -1 even when it is empty.
juce::var ScriptedMidiPlayer::getLastPlayedNotePosition() const
{
    auto* p = getPlayer();

    if (p == nullptr || p->getPlayState() == MidiPlayer::Stop)
        return -1;

    auto s = p->getCurrentSequence();

    if (s == nullptr)
        return 0;

    return s->getLastPlayedNotePosition();
}

void ScriptedMidiPlayer::setAutomationHandlerConsumesControllerEvents(bool shouldConsume)
{
    if (auto* p = getPlayer())
        p->setAutomationHandlerConsumesControllerEvents(shouldConsume);
}

// Creates a new handle on each call, so two results for the same module are different script
// objects.
juce::var ScriptedMidiPlayer::asMidiProcessor()
{
    if (auto* p = getPlayer())
        return juce::var(new ScriptingMidiProcessor(getScriptProcessor(), p));

    return {};
}

// Passing null removes the external manager. That is done for false and also when no controller
// can supply one.
void ScriptedMidiPlayer::setUseGlobalUndoManager(bool shouldUseGlobalUndoManager)
{
    auto* p = getPlayer();

    if (p == nullptr)
        return;

    auto* mc = p->getMainController();
    p->setExternalUndoManager(shouldUseGlobalUndoManager && mc != nullptr ? mc->getControlUndoManager() : nullptr);
}

// An argument that is not a string is ignored without an error. The ID is searched from the main
// synth chain.
void ScriptedMidiPlayer::connectToMetronome(const juce::var& metronome)
{
    if (! metronome.isString())
        return;

    auto* p = getPlayer();
    auto* mc = p != nullptr ? p->getMainController() : nullptr;
    auto* root = mc != nullptr ? static_cast<Processor*>(mc->getMainSynthChain()) : nullptr;

    // The cast fails both for an unknown ID and for a module of another type, so both end in the
    // same error below.
    if (auto* m = dynamic_cast<MidiMetronome*>(Processor::findProcessorWithId(root, metronome.toString())))
    {
        m->connectToPlayer(p);
        return;
    }

    reportScriptError("Can't find metronome FX with ID " + metronome.toString());
}

// Panels and callbacks ----------------------------------------------------------------------------

void ScriptedMidiPlayer::connectToPanel(const juce::var& panel)
{
    if (auto* p = dynamic_cast<ScriptingApi::Content::ScriptPanel*>(panel.getObject()))
        connectedPanel = p;
    else
        reportScriptError("Invalid panel");
}

// Calling it again with the same value returns early and so does not restart the running timer.
// The interval of 50 ms allows at most about 20 repaints per second.
void ScriptedMidiPlayer::setRepaintOnPositionChange(bool shouldRepaintPanel)
{
    if (shouldRepaintPanel == repaintOnPositionChange)
        return;

    repaintOnPositionChange = shouldRepaintPanel;

    if (shouldRepaintPanel)
        startTimer(50);
    else
        stopTimer();
}

// A value that is not callable is ignored and the previous callback stays. The settings below are
// applied to the stored holder after the assignment, since the assignment replaces the old one
// entirely.
void ScriptedMidiPlayer::setSequenceCallback(const juce::var& updateFunction)
{
    if (! WeakCallbackHolder::isCallable(updateFunction))
        return;

    sequenceCallback = WeakCallbackHolder(getScriptProcessor(), this, updateFunction, 1);
    sequenceCallback.keepCallableAlive();
    sequenceCallback.setThisObject(this);
    sequenceCallback.registerCallSource(this, "onMidiSequenceUpdate");
    // Called once right away, so a script that registers after a sequence was loaded still gets to
    // set up its state.
    callSequenceCallback();
}

// The old updater is destroyed first, which unregisters it from the player. Passing something that
// is not callable therefore switches the callback off.
void ScriptedMidiPlayer::setPlaybackCallback(const juce::var& playbackCallback, const juce::var& synchronous)
{
    playbackUpdater.reset();

    if (WeakCallbackHolder::isCallable(playbackCallback))
        playbackUpdater = std::make_unique<PlaybackUpdater>(*this, playbackCallback, isSynchronousNotification(synchronous));
}

// Unlike setPlaybackCallback, an unsuitable argument keeps the existing processor.
void ScriptedMidiPlayer::setRecordEventCallback(const juce::var& recordEventCallback)
{
    auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*>(recordEventCallback.getObject());

    if (callable == nullptr)
    {
        reportScriptError("You need to pass in an inline function");
        return;
    }

    // The function runs inside the player's recording, where blocking or allocating can interrupt
    // the audio.
    if (! callable->isRealtimeSafe())
        reportScriptError("This callable object is not realtime safe!");

    // The old processor must unregister before the new one registers in its constructor. With the
    // assignment alone both would be registered for a moment, and an event could pass through two
    // functions.
    recordProcessor.reset();
    recordProcessor = std::make_unique<ScriptEventRecordProcessor>(*this, recordEventCallback);
}

// PlaybackUpdater ---------------------------------------------------------------------------------

ScriptedMidiPlayer::PlaybackUpdater::PlaybackUpdater(ScriptedMidiPlayer& p, const juce::var& function, bool sync)
    : SimpleTimer(p.getController() != nullptr ? p.getController()->getPooledUIUpdater() : nullptr, ! sync),
      parent(p),
      player(p.getPlayer()),
      callback(p.getScriptProcessor(), &p, function, 2),
      synchronous(sync)
{
    callback.keepCallableAlive();
    callback.setThisObject(&p);

    if (auto* mp = player.get())
        mp->addPlaybackListener(this);
}

// Both sources of calls, the timer and the player, are cut off before the callback is cleared. The
// player is held weakly because it may be gone before this object.
ScriptedMidiPlayer::PlaybackUpdater::~PlaybackUpdater()
{
    stop();

    if (auto* mp = player.get())
        mp->removePlaybackListener(this);

    callback.clear();
}

// The values are stored before the pending flag is raised, so a tick that sees the flag also finds
// them. Several changes between two ticks are merged: a start at 0 followed by a stop at 256 leads
// to one call, with 256 and the stop state.
void ScriptedMidiPlayer::PlaybackUpdater::playbackChanged(int timestamp, MidiPlayer::PlayState newState)
{
    lastTimestamp.store(timestamp);
    lastState.store((int) newState);

    if (synchronous)
    {
        juce::var args[2] = { timestamp, (int) newState };
        callback.callSync(args, 2);
    }
    else
        pending.store(true);
}

void ScriptedMidiPlayer::PlaybackUpdater::timerCallback()
{
    // The flag is taken and lowered in one step, before the values are read. A change that arrives
    // during the read raises it again and is delivered at the next tick instead of being lost.
    if (! pending.exchange(false))
        return;

    juce::var args[2] = { lastTimestamp.load(), lastState.load() };
    callback.call(args, 2);
}

// ScriptEventRecordProcessor ----------------------------------------------------------------------

ScriptedMidiPlayer::ScriptEventRecordProcessor::ScriptEventRecordProcessor(ScriptedMidiPlayer& p, const juce::var& function)
    : callback(p.getScriptProcessor(), &p, function, 1),
      player(p.getPlayer())
{
    callback.keepCallableAlive();
    callback.setThisObject(&p);
    holder = new ScriptingMessageHolder(p.getScriptProcessor());
    holderValue = juce::var(holder);

    if (auto* mp = player.get())
        mp->addEventRecordProcessor(this);
}

// Unregisters before clearing, so that no event reaches a cleared callback.
ScriptedMidiPlayer::ScriptEventRecordProcessor::~ScriptEventRecordProcessor()
{
    if (auto* mp = player.get())
        mp->removeEventRecordProcessor(this);

    callback.clear();
}

// The event goes into the holder, through the script and back into e, so a note that the script
// changes from 60 to 62 is recorded as 62. The call has to be synchronous because the result is
// read on the next line. A script that wants to keep an event must copy it, as the next one
// overwrites the same holder.
void ScriptedMidiPlayer::ScriptEventRecordProcessor::processRecordEvent(MivoEvent& e)
{
    holder->setMessage(e);
    callback.callSync(&holderValue, 1);
    e = holder->getMessageCopy();
}
} // namespace mivo::ScriptingObjects
