/*
 * Lets scripts read and write one event that the object owns. The constructor registers the static
 * functions of Wrapper under their script names; each call comes in with the object as an ApiClass
 * pointer, is cast back to the holder and works straight on its event. Since the event is a
 * member, no accessor has to check whether one is bound, unlike those of Message. The field type
 * matters for controller values, so a script sets the type or controller number before the value.
 */
#include "scripting/api/MessageHolder.h"

#include "scripting/api/EventFields.h"

namespace mivo::ScriptingObjects
{
using namespace EventFields;
using Holder = ScriptingMessageHolder;

// The functions are static with the object as first argument, the form addFunction0 and
// addFunction1 register. Setters answer undefined.
struct Holder::Wrapper
{
    // The cast is unchecked: it holds because only the holder's own constructor registers these
    // functions.
    static MivoEvent& ev(ApiClass* o) { return static_cast<Holder*>(o)->event; }

    // The EventFields prefix is needed here and in the setters like it: a plain setNoteNumber
    // would find this member first and not the helper of the same name.
    static juce::var setNoteNumber(ApiClass* o, juce::var v) { EventFields::setNoteNumber(ev(o), toInt(v)); return juce::var::undefined(); }
    static juce::var setVelocity(ApiClass* o, juce::var v) { setValueByte(ev(o), toInt(v)); return juce::var::undefined(); }

    // 128 and 129 are not stored as numbers but switch the event's type; they are the values
    // Message offers as PITCH_BEND_CC and AFTERTOUC_CC. Other numbers go to the number byte and
    // set no type here.
    static juce::var setControllerNumber(ApiClass* o, juce::var v)
    {
        const int n = toInt(v);
        auto& e = ev(o);

        if (n == 128)
            e.setType(MivoEvent::Type::PitchBend);
        else if (n == 129)
            e.setType(MivoEvent::Type::Aftertouch);
        else
            setNumberByte(e, n);

        return juce::var::undefined();
    }

    // The current type decides where the value goes, so setControllerNumber(128) has to come
    // before setControllerValue(8192) for the value to land as a pitch bend.
    static juce::var setControllerValue(ApiClass* o, juce::var v)
    {
        auto& e = ev(o);

        // The mask keeps 14 bits, 0 to 16383, by wrapping rather than clamping: 16384 becomes 0
        // and -1 becomes 16383.
        if (e.isPitchWheel())
            e.setPitchBendValue(toInt(v) & 0x3FFF);
        else
            setValueByte(e, toInt(v));

        return juce::var::undefined();
    }

    static juce::var getControllerNumber(ApiClass* o) { return ev(o).getControllerNumber(); }
    static juce::var getControllerValue(ApiClass* o) { return EventFields::getControllerValue(ev(o)); }
    static juce::var getNoteNumber(ApiClass* o) { return ev(o).getNoteNumber(); }
    static juce::var getVelocity(ApiClass* o) { return ev(o).getVelocity(); }
    static juce::var ignoreEvent(ApiClass* o, juce::var v) { ev(o).ignoreEvent((bool) v); return juce::var::undefined(); }
    static juce::var getEventId(ApiClass* o) { return (int) ev(o).getEventId(); }
    static juce::var getChannel(ApiClass* o) { return ev(o).getChannel(); }
    static juce::var setChannel(ApiClass* o, juce::var v) { setChannelByte(ev(o), toInt(v)); return juce::var::undefined(); }
    static juce::var getGain(ApiClass* o) { return ev(o).getGain(); }
    static juce::var setGain(ApiClass* o, juce::var v) { EventFields::setGain(ev(o), toInt(v)); return juce::var::undefined(); }

    static juce::var setType(ApiClass* o, juce::var v)
    {
        // The unsigned cast lets one comparison reject both ends: -1 turns into a huge number and
        // fails the test just as 14 does. A rejected type leaves the event unchanged.
        const auto t = static_cast<unsigned int>(toInt(v));

        if (t <= 13u)
            ev(o).setType(static_cast<MivoEvent::Type>(t));
        else
            reportScriptError("Unknown Type: " + juce::String(toInt(v)));

        return juce::var::undefined();
    }

    static juce::var setTransposeAmount(ApiClass* o, juce::var v) { setTranspose(ev(o), toInt(v)); return juce::var::undefined(); }
    static juce::var getTransposeAmount(ApiClass* o) { return ev(o).getTransposeAmount(); }
    static juce::var setCoarseDetune(ApiClass* o, juce::var v) { EventFields::setCoarseDetune(ev(o), toInt(v)); return juce::var::undefined(); }
    static juce::var getCoarseDetune(ApiClass* o) { return ev(o).getCoarseDetune(); }
    static juce::var setFineDetune(ApiClass* o, juce::var v) { EventFields::setFineDetune(ev(o), toInt(v)); return juce::var::undefined(); }
    static juce::var getFineDetune(ApiClass* o) { return ev(o).getFineDetune(); }
    static juce::var getTimestamp(ApiClass* o) { return ev(o).getTimestamp(); }
    // Cast to 64 bits instead of going through toInt, so a large value reaches the event's setter
    // without being narrowed first.
    static juce::var setTimestamp(ApiClass* o, juce::var v) { ev(o).setTimestamp((juce::int64) v); return juce::var::undefined(); }
    static juce::var isNoteOn(ApiClass* o) { return ev(o).isNoteOn(); }
    static juce::var isNoteOff(ApiClass* o) { return ev(o).isNoteOff(); }
    // Pitch wheel and aftertouch count as controllers too, matching the numbers 128 and 129 of
    // setControllerNumber.
    static juce::var isController(ApiClass* o) { return ev(o).isController() || ev(o).isPitchWheel() || ev(o).isAftertouch(); }
    static juce::var setStartOffset(ApiClass* o, juce::var v) { EventFields::setStartOffset(ev(o), toInt(v)); return juce::var::undefined(); }

    // The copy takes the event by value, so later changes to either holder do not show in the
    // other. The returned var holds the reference that keeps the new object alive.
    static juce::var clone(ApiClass* o)
    {
        auto* self = static_cast<Holder*>(o);
        auto* copy = new Holder(self->getScriptProcessor());
        copy->event = self->event;
        return juce::var(copy);
    }

    static juce::var dump(ApiClass* o) { return static_cast<Holder*>(o)->dump(); }
};

// 14 is the number of constants the loop at the end adds, one for each type from 0 to 13. A new
// type means changing this count, the loop and the limit in setType together.
Holder::ScriptingMessageHolder(ScriptEngineOwner* owner) : ConstScriptingObject(owner, 14)
{
    addFunction1("setNoteNumber", Wrapper::setNoteNumber);
    addFunction1("setVelocity", Wrapper::setVelocity);
    addFunction1("setControllerNumber", Wrapper::setControllerNumber);
    addFunction1("setControllerValue", Wrapper::setControllerValue);
    addFunction0("getControllerNumber", Wrapper::getControllerNumber);
    addFunction0("getControllerValue", Wrapper::getControllerValue);
    addFunction0("getNoteNumber", Wrapper::getNoteNumber);
    addFunction0("getVelocity", Wrapper::getVelocity);
    addFunction1("ignoreEvent", Wrapper::ignoreEvent);
    addFunction0("getEventId", Wrapper::getEventId);
    addFunction0("getChannel", Wrapper::getChannel);
    addFunction1("setChannel", Wrapper::setChannel);
    addFunction0("getGain", Wrapper::getGain);
    addFunction1("setGain", Wrapper::setGain);
    addFunction1("setType", Wrapper::setType);
    addFunction1("setTransposeAmount", Wrapper::setTransposeAmount);
    addFunction0("getTransposeAmount", Wrapper::getTransposeAmount);
    addFunction1("setCoarseDetune", Wrapper::setCoarseDetune);
    addFunction0("getCoarseDetune", Wrapper::getCoarseDetune);
    addFunction1("setFineDetune", Wrapper::setFineDetune);
    addFunction0("getFineDetune", Wrapper::getFineDetune);
    addFunction0("getTimestamp", Wrapper::getTimestamp);
    addFunction1("setTimestamp", Wrapper::setTimestamp);
    addFunction0("isNoteOn", Wrapper::isNoteOn);
    addFunction0("isNoteOff", Wrapper::isNoteOff);
    addFunction0("isController", Wrapper::isController);
    addFunction1("setStartOffset", Wrapper::setStartOffset);
    addFunction0("clone", Wrapper::clone);
    addFunction0("dump", Wrapper::dump);

    // Each type's name becomes a constant with the type's number as value, which is what setType
    // accepts.
    for (int t = 0; t <= 13; ++t)
        addConstant(MivoEvent::getTypeString(static_cast<MivoEvent::Type>(t)), t);
}

juce::String Holder::dump() const
{
    juce::String s;
    s << "Type: " << event.getTypeString() << ", ";
    s << "Channel: " << event.getChannel() << ", ";

    // A pitch wheel event shows its single bend value in place of number, value and event id.
    if (event.isPitchWheel())
        s << "Value: " << event.getPitchBendValue() << ", ";
    else
        s << "Number: " << event.getNoteNumber() << ", " << "Value: " << event.getVelocity() << ", " << "EventId: " << (int) event.getEventId() << ", ";

    s << "Timestamp: " << event.getTimestamp() << ", ";
    return s;
}
} // namespace mivo::ScriptingObjects
