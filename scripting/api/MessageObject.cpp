/*
 * Gives scripts access to whichever event is bound to the object at the moment. The processor
 * binds an event, a script call reaches a Wrapper function, and that goes through the read or
 * write pointer of the binding, so a read-only or absent event is dealt with in one place. Turning
 * an event artificial also uses state that outlasts the binding: a table with one event id per
 * note number, which lets a later note-off find the id of its note-on through the controller's
 * event id handler.
 */
#include "scripting/api/MessageObject.h"

#include "controller/MainController.h"
#include "scripting/api/EventFields.h"
#include "scripting/api/MessageHolder.h"

namespace mivo::ScriptingApi
{
using namespace EventFields;

// Most entries are a small lambda handed to read or write, which hold the null check. Setters
// convert their argument while building the lambda, so the conversion runs even when no event is
// bound.
struct Message::Wrapper
{
    // Unchecked cast, valid because only the constructor of Message registers these functions.
    static Message& m(ApiClass* o) { return *static_cast<Message*>(o); }
    static const juce::var undefined() { return juce::var::undefined(); }

    /** Runs the setter on the writable event; nothing happens without one. */
    template <typename F>
    static juce::var write(ApiClass* o, F&& f)
    {
        // This calls the member of Message that answers the writable pointer, not this template.
        // It is null for a read-only binding as well as for none.
        if (auto* e = m(o).write())
            f(*e);

        return undefined();
    }

    /** The getter's answer on the bound event, or the neutral value without one. */
    template <typename F>
    static juce::var read(ApiClass* o, const juce::var& neutral, F&& f)
    {
        // The current pointer is set by both kinds of binding, so getters also work in deferred
        // callbacks.
        if (auto* e = m(o).read())
            return f(*e);

        return neutral;
    }

    static juce::var setNoteNumber(ApiClass* o, juce::var v)
    {
        // The type is only checked when there is a writable event; without one the call stays
        // silent like the other setters.
        if (auto* e = m(o).write(); e != nullptr && ! e->isNoteOnOrOff())
            reportIllegalCall("setNoteNumber()", "noteOn / noteOff");

        return write(o, [n = toInt(v)](MivoEvent& e) { EventFields::setNoteNumber(e, n); });
    }

    // Registered as both setVelocity and setControllerValue, since both hand their number to the
    // value byte helper.
    static juce::var setValue(ApiClass* o, juce::var v)
    {
        return write(o, [n = toInt(v)](MivoEvent& e) { setValueByte(e, n); });
    }

    static juce::var setControllerNumber(ApiClass* o, juce::var v)
    {
        return write(o, [n = toInt(v)](MivoEvent& e) { setNumberByte(e, n); });
    }

    static juce::var getControllerNumber(ApiClass* o)
    {
        return read(o, 0, [](const MivoEvent& e) { return juce::var(e.getControllerNumber()); });
    }

    // Undefined instead of 0 marks the absence of a controller value, as 0 is a value a controller
    // can have. An event of another type gets the same answer as no event.
    static juce::var getControllerValue(ApiClass* o)
    {
        return read(o, undefined(), [](const MivoEvent& e) {
            if (e.isController() || e.isAftertouch() || e.isPitchWheel())
                return juce::var(EventFields::getControllerValue(e));

            return juce::var::undefined();
        });
    }

    static juce::var isProgramChange(ApiClass* o)
    {
        return read(o, false, [](const MivoEvent& e) { return juce::var(e.isProgramChange()); });
    }

    // -1 stands for no event and for an event of another type, because 0 is a valid program
    // number.
    static juce::var getProgramChangeNumber(ApiClass* o)
    {
        return read(o, -1, [](const MivoEvent& e) { return juce::var(e.isProgramChange() ? e.getProgramChangeNumber() : -1); });
    }

    static juce::var getNoteNumber(ApiClass* o) { return read(o, 0, [](const MivoEvent& e) { return juce::var(e.getNoteNumber()); }); }
    static juce::var getVelocity(ApiClass* o) { return read(o, 0, [](const MivoEvent& e) { return juce::var(e.getVelocity()); }); }

    static juce::var ignoreEvent(ApiClass* o, juce::var v)
    {
        // Unlike the plain setters, this one reports when nothing is writable, which includes the
        // read-only event of a deferred callback.
        if (m(o).write() == nullptr)
            reportIllegalCall("ignoreEvent()", "midi event");

        return write(o, [b = (bool) v](MivoEvent& e) { e.ignoreEvent(b); });
    }

    // The delay is relative to the present timestamp, so calls add up: an event at 100 delayed
    // twice by 50 ends at 200. The sum is made in 64 bits so that it cannot overflow an int on the
    // way.
    static juce::var delayEvent(ApiClass* o, juce::var v)
    {
        // Bits 30 and 31 (ignored, artificial) stay as they are.
        return write(o, [d = (juce::int64) toInt(v)](MivoEvent& e) { e.setTimestamp(juce::int64(e.getTimestamp()) + d); });
    }

    static juce::var getEventId(ApiClass* o) { return read(o, 0, [](const MivoEvent& e) { return juce::var((int) e.getEventId()); }); }
    static juce::var getChannel(ApiClass* o) { return read(o, 0, [](const MivoEvent& e) { return juce::var(e.getChannel()); }); }
    static juce::var setChannel(ApiClass* o, juce::var v) { return write(o, [n = toInt(v)](MivoEvent& e) { setChannelByte(e, n); }); }
    static juce::var getGain(ApiClass* o) { return read(o, 0, [](const MivoEvent& e) { return juce::var(e.getGain()); }); }
    static juce::var setGain(ApiClass* o, juce::var v) { return write(o, [n = toInt(v)](MivoEvent& e) { EventFields::setGain(e, n); }); }
    static juce::var setTransposeAmount(ApiClass* o, juce::var v) { return write(o, [n = toInt(v)](MivoEvent& e) { setTranspose(e, n); }); }
    static juce::var getTransposeAmount(ApiClass* o) { return read(o, 0, [](const MivoEvent& e) { return juce::var(e.getTransposeAmount()); }); }
    static juce::var setCoarseDetune(ApiClass* o, juce::var v) { return write(o, [n = toInt(v)](MivoEvent& e) { EventFields::setCoarseDetune(e, n); }); }
    static juce::var getCoarseDetune(ApiClass* o) { return read(o, 0, [](const MivoEvent& e) { return juce::var(e.getCoarseDetune()); }); }
    static juce::var setFineDetune(ApiClass* o, juce::var v) { return write(o, [n = toInt(v)](MivoEvent& e) { EventFields::setFineDetune(e, n); }); }
    static juce::var getFineDetune(ApiClass* o) { return read(o, 0, [](const MivoEvent& e) { return juce::var(e.getFineDetune()); }); }
    static juce::var getTimestamp(ApiClass* o) { return read(o, 0, [](const MivoEvent& e) { return juce::var(e.getTimestamp()); }); }
    static juce::var getStartOffset(ApiClass* o) { return read(o, 0, [](const MivoEvent& e) { return juce::var((int) e.getStartOffset()); }); }
    static juce::var setStartOffset(ApiClass* o, juce::var v) { return write(o, [n = toInt(v)](MivoEvent& e) { EventFields::setStartOffset(e, n); }); }

    // Copies the bound event into the given holder, and does so for read-only events too. An
    // argument that is not a MessageHolder, or no bound event, leaves everything as it was.
    static juce::var store(ApiClass* o, juce::var holder)
    {
        if (auto* h = dynamic_cast<ScriptingObjects::ScriptingMessageHolder*>(holder.getObject()))
            if (auto* e = m(o).read())
                h->setMessage(*e);

        return undefined();
    }

    // The two differ only for an event that is already artificial: this one keeps it and its id,
    // while the local variant processes it again.
    static juce::var makeArtificial(ApiClass* o) { return m(o).makeArtificialCopy(false); }
    static juce::var makeArtificialOrLocal(ApiClass* o) { return m(o).makeArtificialCopy(true); }
    static juce::var isArtificial(ApiClass* o) { return read(o, false, [](const MivoEvent& e) { return juce::var(e.isArtificial()); }); }

    // A new function replaces the one before it. Nothing is checked here; hasAllNotesOffCallback
    // decides at call time whether the holder can be called.
    static juce::var setAllNotesOffCallback(ApiClass* o, juce::var f)
    {
        auto& self = m(o);
        // The 0 is the argument count and matches callSync(nullptr, 0) in callAllNotesOffCallback.
        auto holder = std::make_unique<WeakCallbackHolder>(self.getScriptProcessor(), &self, f, 0);
        holder->keepCallableAlive();
        self.allNotesOffCallback = std::move(holder);
        return undefined();
    }

    static juce::var sendToMidiOut(ApiClass* o)
    {
        auto& self = m(o);

        if (auto* e = self.write())
        {
            // Must come before the event is sent: it rewrites the bound event in place, so e then
            // points at the artificial version that goes out. The script sees the changed event
            // afterwards as well.
            self.makeArtificialCopy(false);

            if (self.mc != nullptr)
                self.mc->addOutgoingMidiEvent(*e);
        }

        return undefined();
    }
};

// The 2 passed to the base is the number of constants added below.
Message::Message(ScriptEngineOwner* owner, MainController* controller) : ConstScriptingObject(owner, 2), mc(controller)
{
    // Lives until the end of the constructor, so all constants and functions are registered within
    // its scope.
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<Message>());
    // 128 and 129 lie just above the MIDI controller numbers 0 to 127, so they cannot collide with
    // a real one.
    addLiteralConstant("PITCH_BEND_CC", pitchBendNumber);
    addLiteralConstant("AFTERTOUC_CC", aftertouchNumber);

    addFunction1("setNoteNumber", Wrapper::setNoteNumber);
    addFunction1("setVelocity", Wrapper::setValue);
    addFunction1("setControllerNumber", Wrapper::setControllerNumber);
    addFunction1("setControllerValue", Wrapper::setValue);
    addFunction0("getControllerNumber", Wrapper::getControllerNumber);
    addFunction0("getControllerValue", Wrapper::getControllerValue);
    addFunction0("isProgramChange", Wrapper::isProgramChange);
    addFunction0("getProgramChangeNumber", Wrapper::getProgramChangeNumber);
    addFunction0("getNoteNumber", Wrapper::getNoteNumber);
    addFunction0("getVelocity", Wrapper::getVelocity);
    addFunction1("ignoreEvent", Wrapper::ignoreEvent);
    addFunction1("delayEvent", Wrapper::delayEvent);
    addFunction0("getEventId", Wrapper::getEventId);
    addFunction0("getChannel", Wrapper::getChannel);
    addFunction1("setChannel", Wrapper::setChannel);
    addFunction0("getGain", Wrapper::getGain);
    addFunction1("setGain", Wrapper::setGain);
    addFunction1("setTransposeAmount", Wrapper::setTransposeAmount);
    addFunction0("getTransposeAmount", Wrapper::getTransposeAmount);
    addFunction1("setCoarseDetune", Wrapper::setCoarseDetune);
    addFunction0("getCoarseDetune", Wrapper::getCoarseDetune);
    addFunction1("setFineDetune", Wrapper::setFineDetune);
    addFunction0("getFineDetune", Wrapper::getFineDetune);
    addFunction0("getTimestamp", Wrapper::getTimestamp);
    addFunction0("getStartOffset", Wrapper::getStartOffset);
    addFunction1("setStartOffset", Wrapper::setStartOffset);
    addFunction1("store", Wrapper::store);
    addFunction0("makeArtificial", Wrapper::makeArtificial);
    addFunction0("makeArtificialOrLocal", Wrapper::makeArtificialOrLocal);
    addFunction0("isArtificial", Wrapper::isArtificial);
    addFunction1("setAllNotesOffCallback", Wrapper::setAllNotesOffCallback);
    addFunction0("sendToMidiOut", Wrapper::sendToMidiOut);
}

Message::~Message()
{
    // The binding does not own its events, so this only drops the pointers. The callback holder
    // was given a pointer to this object and is released while the object is still whole.
    binding = {};
    allNotesOffCallback.reset();
}

bool Message::hasAllNotesOffCallback() const
{
    return allNotesOffCallback != nullptr && allNotesOffCallback->isArmed();
}

void Message::callAllNotesOffCallback()
{
    if (hasAllNotesOffCallback())
        allNotesOffCallback->callSync(nullptr, 0);
}

uint16_t Message::getArtificialNoteId(int noteNumber) const noexcept
{
    // Only 0 to 127 index the table; -1 or 128 answers 0, the same as a note with no recorded id.
    return juce::isPositiveAndBelow(noteNumber, 128) ? artificialNoteIds[size_t(noteNumber)] : uint16_t(0);
}

// Changes the bound event itself, despite the name: a local copy is edited and written back at the
// end. A note-on at 60 that gets id 501 puts 501 into slot 60, and the next artificial note-off at
// 60 takes its id from there. There is one slot per note number, so a second note-on at 60
// replaces the id of the first.
int Message::makeArtificialCopy(bool makeLocal)
{
    auto* e = write();

    if (e == nullptr)
        return 0;

    // Processing an artificial event twice would register a note-on again or look up a note-off
    // again, so it is left alone unless makeLocal asks for it.
    if (! makeLocal && e->isArtificial())
        return e->getEventId();

    MivoEvent copy = *e;
    copy.setArtificialFlag();

    // Only real note numbers have a slot in the id tables; any other number (a controller
    // number written into a note) is treated as an event without a note.
    const int note = copy.getNoteNumber();
    // Without a controller the event still gets its artificial flag but keeps the id it had.
    const bool hasNoteSlot = note < 128 && mc != nullptr;

    if (copy.isNoteOn() && hasNoteSlot)
    {
        // The id is read from the copy after this call, as the handler is what gives the note-on
        // its new one. Swapping the two lines would record the old id.
        mc->getEventIdHandler().storeArtificialNoteOn(copy);
        artificialNoteIds[size_t(note)] = copy.getEventId();
    }
    else if (copy.isNoteOff() && hasNoteSlot)
    {
        const auto stored = mc->getEventIdHandler().takeArtificialNoteOn(artificialNoteIds[size_t(note)]);

        // No artificial note-on is stored under this id, so the note-off has nothing to end. It is
        // marked ignored and the slot is cleared.
        if (stored.isEmpty())
        {
            artificialNoteIds[size_t(note)] = 0;
            copy.ignoreEvent(true);
        }

        // Reads the slot after the branch above, so an unmatched note-off ends with id 0 and a
        // matched one with the id of its note-on.
        copy.setEventId(artificialNoteIds[size_t(note)]);
    }

    *e = copy;
    // Events that are neither note-on nor note-off come through with their id unchanged.
    return e->getEventId();
}
} // namespace mivo::ScriptingApi
