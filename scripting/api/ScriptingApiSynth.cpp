/*
 * Carries out the calls a script makes on its Synth object, turning them into artificial MIDI
 * events, timer starts, module edits and module handles for one generator, the owner. A call
 * enters through a static function of Wrapper, which converts the var arguments and forwards them
 * to a member that checks them. Events created inside an event callback are normally stamped
 * relative to the event being handled; note-ons are registered with the controller's event id
 * handler before they enter the owner's MIDI chain, and later note-offs find them there. Getters
 * by id search the owner's module index under a lock and build the handle after releasing it. Two
 * smaller script objects at the end list the module types the owner accepts and control a scripted
 * modulator.
 */
#include "scripting/api/ScriptingApiSynth.h"

#include "controller/KillStateHandler.h"
#include "controller/services/ControllerServices.h"
#include "modules/core/EffectProcessor.h"
#include "modules/core/HotswappableProcessor.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/core/ProcessorWithExternalData.h"
#include "modules/core/RoutableProcessor.h"
#include "modules/midi/MidiPlayer.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "sampler/module/ModulatorSampler.h"
#include "toolkit/ClassCastCache.h"
#include "scripting/api/MessageHolder.h"
#include "scripting/api/MessageObject.h"
#include "scripting/objects/ComplexDataReferences.h"
#include "scripting/objects/ModuleHandlesData.h"
#include "scripting/objects/ModuleHandlesEffects.h"
#include "scripting/objects/ModuleHandlesModulators.h"
#include "scripting/objects/ModuleHandlesSynths.h"
#include "scripting/objects/ScriptModuleBuilder.h"
#include "scripting/objects/ScriptObjectFactories.h"
#include "scripting/objects/ScriptedMidiPlayer.h"
#include "scripting/processor/ScriptMidiProcessor.h"
#include "toolkit/text/RegexHelpers.h"
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace mivo::ScriptingApi
{
using namespace ScriptingObjects;

namespace synth_object
{
// Taken from the event's own mask, so a time clamped to it fits the bits an event keeps for its
// timestamp.
constexpr int maxTimestamp = (int) MivoEvent::timestampWriteMask;

// Takes 64 bits so that callers can add a script's delay to the callback's base time without
// overflowing an int. A delay of 2147483647 plus a base of 100 arrives intact and becomes
// maxTimestamp; a negative sum becomes 0.
int limitTimestamp(juce::int64 t) noexcept { return (int) juce::jlimit<juce::int64>(0, maxTimestamp, t); }

/** The kinds of handle the getters by id make, with the text their reports name. */
enum HandleKind
{
    // The values index the table in getterName() and serve as template arguments of
    // Wrapper::getHandle, so the order here must match that table. A new kind also needs a case in
    // isOfKind() and in makeHandle(), whose defaults answer false and an empty var.
    ModulatorHandle = 0,
    EffectHandle,
    MidiProcessorHandle,
    ChildSynthHandle,
    SamplerHandle,
    SlotFXHandle,
    TableProcessorHandle,
    SliderPackProcessorHandle,
    DisplayBufferSourceHandle,
    AudioSampleProcessorHandle
};

// Indexes the table without a range check: kind must be one of the HandleKind values.
const char* getterName(int kind)
{
    const char* const names[] = { "getModulator()", "getEffect()", "getMidiProcessor()", "getChildSynth()",
                                  "getSampler()", "getSlotFX()", "getScriptingTableProcessor()",
                                  "getSliderPackProcessor()", "getDisplayBufferSource()", "getAudioSampleProcessor()" };
    return names[kind];
}

// A null module and a module without external data both fail the cast and count as 0, so callers
// need no check of their own.
int numDataObjects(Processor* p, snex::ExternalDataHolder::DataType t)
{
    auto* holder = dynamic_cast<ProcessorWithExternalData*>(p);
    return holder != nullptr ? holder->getNumDataObjects(t) : 0;
}

/** Whether the module is hotswappable, remembered per class as ClassCastCache remembers a cast: a
    slot's hotswappable part lies too far from its module part for that cache, and every slot
    getter asks it of each module of the id and of the modules before the slots. */
bool isHotswappable(Processor* p)
{
    // Has to come before the typeid below, which throws std::bad_typeid when applied to a null
    // pointer.
    if (p == nullptr)
        return false;

    // One word per class seen: the class, the module part's place in the object and the answer.
    // Searched in turn, so that no two classes take each other's place: a module tree has a few.
    constexpr int numEntries = 16;
    // Static storage starts at zero, and zero marks a free entry. Entries are filled from the
    // front and are not cleared again, so the first zero ends a search.
    static std::atomic<std::uint64_t> known[numEntries] {};

    // The address of the type_info stands for the dynamic class of the module.
    const auto type = reinterpret_cast<std::uintptr_t>(&typeid(*p));
    // The cast to void yields the start of the complete object, so the difference is where the
    // module part lies inside it.
    const auto offset = reinterpret_cast<std::intptr_t>(p) - reinterpret_cast<std::intptr_t>(dynamic_cast<const volatile void*>(p));

    // The key has room for 47 bits of address and 15 bits of offset. Whatever does not fit gets a
    // plain cast on every call instead of a shortened key that could match another class.
    if ((type >> 47) != 0 || offset < 0 || offset >= (1 << 15))
        return dynamic_cast<HotswappableProcessor*>(p) != nullptr;

    // The address fills bits 16 to 62, the offset bits 1 to 15, and bit 0 stays free for the
    // answer. With an offset of 24 the low 16 bits of the key are 48; the stored word ends in 49
    // for a hotswappable class and in 48 for one that is not. A type_info address is not null, so
    // a key cannot be mistaken for a free entry.
    const auto key = (static_cast<std::uint64_t>(type) << 16) | (static_cast<std::uint64_t>(offset) << 1);

    for (auto& entry : known)
    {
        // Class, offset and answer share one atomic word, so a reader finds either a free entry or
        // a complete fact, not a half-written one.
        const auto k = entry.load(std::memory_order_acquire);

        if (k == 0)
            break;

        if ((k & ~std::uint64_t(1)) == key)
            return (k & 1) != 0;
    }

    // Reached when the class is not in the table yet. If all 16 entries belong to other classes,
    // the loop below stores nothing and this class is cast again on each call.
    const bool result = dynamic_cast<HotswappableProcessor*>(p) != nullptr;
    const auto fact = key | (result ? 1u : 0u);

    // Into the first free entry; another thread may have entered this class meanwhile, which
    // only repeats a true fact.
    for (auto& entry : known)
    {
        // When another thread takes the entry first, the exchange fails and writes that thread's
        // word into expected. The test after it then sees whether it was the same class, which
        // ends the loop, or another one, which moves on to the next entry. The strong form
        // matters: a spurious failure would skip a free entry, and later searches would stop at
        // that gap.
        auto expected = entry.load(std::memory_order_acquire);

        if (expected == 0 && entry.compare_exchange_strong(expected, fact, std::memory_order_acq_rel))
            break;

        if ((expected & ~std::uint64_t(1)) == key)
            break;
    }

    return result;
}

// Decides whether a module can back a handle of this kind. Tables and slider packs accept any
// holder of external data, while an audio sample processor needs at least one audio file slot. For
// display buffers only the holder is tested here; getModuleHandle() counts the buffers itself so
// that it can report their absence separately.
bool isOfKind(Processor* p, int kind)
{
    using DT = snex::ExternalDataHolder::DataType;

    switch (kind)
    {
        case ModulatorHandle: return castRemembered<Modulator>(p) != nullptr;
        case EffectHandle: return castRemembered<EffectProcessor>(p) != nullptr;
        case MidiProcessorHandle: return castRemembered<MidiProcessor>(p) != nullptr;
        case ChildSynthHandle: return castRemembered<ModulatorSynth>(p) != nullptr;
        case SamplerHandle: return isSamplerModule(p);
        case SlotFXHandle: return isHotswappable(p);
        case TableProcessorHandle:
        case SliderPackProcessorHandle: return castRemembered<snex::ExternalDataHolder>(p) != nullptr;
        case DisplayBufferSourceHandle: return castRemembered<ProcessorWithExternalData>(p) != nullptr;
        case AudioSampleProcessorHandle: return numDataObjects(p, DT::AudioFile) > 0;
        default: return false;
    }
}

// A non-null p must already have passed isOfKind() for the same kind. The getters also pass null
// when they find nothing or may not create objects, so the script receives an object of the
// requested kind with no module behind it.
juce::var makeHandle(ScriptEngineOwner* sp, int kind, Processor* p)
{
    switch (kind)
    {
        case ModulatorHandle: return juce::var(new ScriptingModulator(sp, castRemembered<Modulator>(p)));
        case EffectHandle: return juce::var(new ScriptingEffect(sp, castRemembered<EffectProcessor>(p)));
        case MidiProcessorHandle: return juce::var(new ScriptingMidiProcessor(sp, castRemembered<MidiProcessor>(p)));
        case ChildSynthHandle: return juce::var(new ScriptingSynth(sp, castRemembered<ModulatorSynth>(p)));
        case SamplerHandle: return createSamplerObject(sp, p);
        // isOfKind() only proves that the module is hotswappable, not that it is an effect. The
        // cast relies on getModuleHandle() ending its slot search before the first hotswappable
        // module that is no effect.
        case SlotFXHandle: return juce::var(new ScriptingSlotFX(sp, castRemembered<EffectProcessor>(p)));
        case TableProcessorHandle: return juce::var(new ScriptingTableProcessor(sp, castRemembered<snex::ExternalDataHolder>(p)));
        case SliderPackProcessorHandle: return juce::var(new ScriptSliderPackProcessor(sp, castRemembered<snex::ExternalDataHolder>(p)));
        case DisplayBufferSourceHandle: return juce::var(new ScriptDisplayBufferSource(sp, castRemembered<snex::ExternalDataHolder>(p)));
        case AudioSampleProcessorHandle: return juce::var(new ScriptingAudioSampleProcessor(sp, p));
        default: return {};
    }
}

// Walks the tree below root and makes a new handle for each module of type T whose id matches the
// expression; without a match the list is empty. T other than Modulator is treated as an effect.
template <class T>
juce::var handlesMatching(ScriptEngineOwner* sp, Processor* root, const juce::String& expression)
{
    juce::Array<juce::var> list;
    ProcessorIterator<T> it(root);

    while (auto* p = it.getNextProcessor())
    {
        if (! matchesRegex(expression, p->getId()))
            continue;

        // The choice must be made at compile time: with an ordinary if, both branches would be
        // compiled for each T, and a Modulator pointer would have to fit the effect handle's
        // constructor.
        if constexpr (std::is_same_v<T, Modulator>)
            list.add(juce::var(new ScriptingModulator(sp, p)));
        else
            list.add(juce::var(new ScriptingEffect(sp, p)));
    }

    return juce::var(list);
}

/** The fade time as the 14 bits of a bend: low 7 bits in the number, the next 7 in the value. */
void setFadeTimeFields(MivoEvent& e, int fadeTime) noexcept
{
    // A time of 1000 is 7 * 128 + 104, so the number becomes 104 and the value 7. Two 7-bit fields
    // hold 0 to 16383; higher bits are not carried.
    e.setControllerNumber(fadeTime & 0x7F);
    e.setControllerValue((fadeTime >> 7) & 0x7F);
}
} // namespace synth_object


Synth::~Synth() = default;

// The wrappers ------------------------------------------------------------------------------

struct Synth::Wrapper
{
    // The cast is unchecked. It holds because these functions are registered only by the Synth
    // constructor, on the object being constructed.
    static Synth& s(ApiClass* o) { return *static_cast<Synth*>(static_cast<ConstScriptingObject*>(o)); }
    static int i(const juce::var& v) { return (int) v; }

    static juce::var getNumChildSynths(ApiClass* o) { return s(o).getNumChildSynths(); }

    static juce::var addToFront(ApiClass* o, juce::var v)
    {
        s(o).addToFront((bool) v);
        return juce::var::undefined();
    }

    static juce::var deferCallbacks(ApiClass* o, juce::var v)
    {
        s(o).deferCallbacks((bool) v);
        return juce::var::undefined();
    }

    static juce::var noteOff(ApiClass* o, juce::var note)
    {
        // Uses channel 1, the channel playNote() starts its notes on, so the two calls address the
        // same note. addNoteOff() raises the timestamp of 0 to 1.
        s(o).addNoteOff(1, i(note), 0);
        return juce::var::undefined();
    }

    static juce::var noteOffByEventId(ApiClass* o, juce::var id)
    {
        s(o).noteOffDelayedByEventId(i(id), 0);
        return juce::var::undefined();
    }

    static juce::var noteOffDelayedByEventId(ApiClass* o, juce::var id, juce::var ts)
    {
        s(o).noteOffDelayedByEventId(i(id), i(ts));
        return juce::var::undefined();
    }

    static juce::var playNote(ApiClass* o, juce::var note, juce::var velocity)
    {
        // In MIDI a note-on with velocity 0 means note-off, so the play functions refuse it here.
        // addNoteOnChecked() itself accepts 0, which leaves it available through addNoteOn().
        if (i(velocity) == 0)
        {
            reportScriptError("A velocity of 0 is not valid!");
            return -1;
        }

        return s(o).addNoteOnChecked(1, i(note), i(velocity), 0, 0);
    }

    static juce::var playNoteWithStartOffset(ApiClass* o, juce::var channel, juce::var note, juce::var velocity, juce::var offset)
    {
        if (i(velocity) == 0)
        {
            reportScriptError("A velocity of 0 is not valid!");
            return -1;
        }

        return s(o).addNoteOnChecked(i(channel), i(note), i(velocity), 0, i(offset));
    }

    static juce::var playNoteFromUI(ApiClass* o, juce::var channel, juce::var note, juce::var velocity)
    {
        s(o).playNoteFromUI(i(channel), i(note), i(velocity));
        return juce::var::undefined();
    }

    static juce::var noteOffFromUI(ApiClass* o, juce::var channel, juce::var note)
    {
        s(o).noteOffFromUI(i(channel), i(note));
        return juce::var::undefined();
    }

    static juce::var setAttribute(ApiClass* o, juce::var index, juce::var value)
    {
        s(o).setAttribute(i(index), (float) (double) value);
        return juce::var::undefined();
    }

    static juce::var getAttribute(ApiClass* o, juce::var index) { return s(o).getAttribute(i(index)); }

    static juce::var addNoteOn(ApiClass* o, juce::var channel, juce::var note, juce::var velocity, juce::var ts)
    {
        return s(o).addNoteOnChecked(i(channel), i(note), i(velocity), i(ts), 0);
    }

    static juce::var addNoteOff(ApiClass* o, juce::var channel, juce::var note, juce::var ts)
    {
        s(o).addNoteOff(i(channel), i(note), i(ts));
        return juce::var::undefined();
    }

    static juce::var addVolumeFade(ApiClass* o, juce::var id, juce::var time, juce::var volume)
    {
        s(o).addVolumeFade(i(id), i(time), i(volume));
        return juce::var::undefined();
    }

    static juce::var addPitchFade(ApiClass* o, juce::var id, juce::var time, juce::var coarse, juce::var fine)
    {
        s(o).addPitchFade(i(id), i(time), i(coarse), i(fine));
        return juce::var::undefined();
    }

    static juce::var addController(ApiClass* o, juce::var channel, juce::var number, juce::var value, juce::var ts)
    {
        s(o).addController(i(channel), i(number), i(value), i(ts));
        return juce::var::undefined();
    }

    static juce::var addMessageFromHolder(ApiClass* o, juce::var holder) { return s(o).addMessageFromHolder(holder); }

    static juce::var setVoiceGainValue(ApiClass* o, juce::var voice, juce::var gain)
    {
        s(o).setVoiceGainValue(i(voice), (double) gain);
        return juce::var::undefined();
    }

    static juce::var setVoicePitchValue(ApiClass* o, juce::var voice, juce::var pitch)
    {
        s(o).setVoicePitchValue(i(voice), (double) pitch);
        return juce::var::undefined();
    }

    static juce::var startTimer(ApiClass* o, juce::var seconds)
    {
        s(o).startTimer((double) seconds);
        return juce::var::undefined();
    }

    static juce::var stopTimer(ApiClass* o)
    {
        s(o).stopTimer();
        return juce::var::undefined();
    }

    static juce::var isTimerRunning(ApiClass* o) { return s(o).isTimerRunning(); }
    static juce::var getTimerInterval(ApiClass* o) { return s(o).getTimerInterval(); }

    static juce::var setMacroControl(ApiClass* o, juce::var index, juce::var value)
    {
        s(o).setMacroControl(i(index), (float) (double) value);
        return juce::var::undefined();
    }

    static juce::var sendController(ApiClass* o, juce::var number, juce::var value)
    {
        s(o).sendController(i(number), i(value));
        return juce::var::undefined();
    }

    static juce::var setModulatorAttribute(ApiClass* o, juce::var chain, juce::var index, juce::var attribute, juce::var value)
    {
        s(o).setModulatorAttribute(i(chain), i(index), i(attribute), (double) value);
        return juce::var::undefined();
    }

    static juce::var setUseUniformVoiceHandler(ApiClass* o, juce::var id, juce::var shouldUse)
    {
        s(o).setUseUniformVoiceHandler(id.toString(), (bool) shouldUse);
        return juce::var::undefined();
    }

    static juce::var addModulator(ApiClass* o, juce::var chain, juce::var type, juce::var id)
    {
        return s(o).addModulator(i(chain), type.toString(), id.toString());
    }

    static juce::var addEffect(ApiClass* o, juce::var type, juce::var id, juce::var index)
    {
        return s(o).addEffect(type.toString(), id.toString(), i(index));
    }

    // This and getRoutingMatrix search from the controller's main chain, unlike the getters made
    // by getHandle, which look only below the owner.
    static juce::var getMidiPlayer(ApiClass* o, juce::var id) { return s(o).getWholeTreeHandle(false, id.toString()); }
    static juce::var getRoutingMatrix(ApiClass* o, juce::var id) { return s(o).getWholeTreeHandle(true, id.toString()); }
    static juce::var removeEffect(ApiClass* o, juce::var handle) { return s(o).removeModule(handle, true); }
    static juce::var removeModulator(ApiClass* o, juce::var handle) { return s(o).removeModule(handle, false); }

    // Binds the kind at compile time, which gives each getter a plain function of its own to
    // register although all of them share getModuleHandle().
    template <int Kind>
    static juce::var getHandle(ApiClass* o, juce::var id)
    {
        return s(o).getModuleHandle(Kind, id.toString());
    }

    static juce::var getAllEffects(ApiClass* o, juce::var expression) { return s(o).getAllEffects(expression.toString()); }
    static juce::var getAllModulators(ApiClass* o, juce::var expression) { return s(o).getAllModulators(expression.toString()); }
    static juce::var getChildSynthByIndex(ApiClass* o, juce::var index) { return s(o).getChildSynthByIndex(i(index)); }
    static juce::var getIdList(ApiClass* o, juce::var type) { return s(o).getIdList(type.toString()); }

    static juce::var getModulatorIndex(ApiClass* o, juce::var chain, juce::var id)
    {
        return s(o).getModulatorIndex(i(chain), id.toString());
    }

    static juce::var getNumPressedKeys(ApiClass* o) { return s(o).getNumPressedKeys(); }
    static juce::var isLegatoInterval(ApiClass* o) { return s(o).getNumPressedKeys() != 1; }
    static juce::var isSustainPedalDown(ApiClass* o) { return s(o).isSustainPedalDown(); }
    static juce::var isKeyDown(ApiClass* o, juce::var note) { return s(o).isKeyDown(i(note)); }
    static juce::var isArtificialEventActive(ApiClass* o, juce::var id) { return s(o).isArtificialEventActive(i(id)); }

    static juce::var setClockSpeed(ApiClass* o, juce::var speed)
    {
        s(o).setClockSpeed(i(speed));
        return juce::var::undefined();
    }

    static juce::var setShouldKillRetriggeredNote(ApiClass* o, juce::var v)
    {
        s(o).setShouldKillRetriggeredNote((bool) v);
        return juce::var::undefined();
    }

    static juce::var createBuilder(ApiClass* o)
    {
        auto* sp = s(o).getScriptProcessor();
        // The builder needs a controller, which only a module can supply. A script owner that is
        // no Processor gets an empty var.
        auto* owner = dynamic_cast<Processor*>(sp);
        return owner != nullptr ? juce::var(new ScriptBuilder(sp, owner->getMainController())) : juce::var();
    }
};

// The casts record which roles the script's owner has, and each may be null. Members use those
// nulls as their test: without parentMidiProcessor there are no artificial events or timers,
// without scriptMidiProcessor no deferral, and without content no object creation.
Synth::Synth(ScriptEngineOwner* sp, Message* message, ModulatorSynth* ownerSynth)
    : ConstScriptingObject(sp, 0),
      messageObject(message),
      owner(ownerSynth),
      ownerAsSynth(ownerSynth),
      moduleHandler(ownerSynth, dynamic_cast<JavascriptProcessor*>(sp)),
      parentMidiProcessor(dynamic_cast<ScriptBaseMidiProcessor*>(sp)),
      scriptMidiProcessor(dynamic_cast<JavascriptMidiProcessor*>(sp)),
      content(dynamic_cast<ProcessorWithScriptingContent*>(sp))
{
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<Synth>());
    // The digit in addFunction is the number of script arguments, which must equal the number of
    // vars the Wrapper function takes after the object.
    addFunction0("getNumChildSynths", Wrapper::getNumChildSynths);
    addFunction1("addToFront", Wrapper::addToFront);
    addFunction1("deferCallbacks", Wrapper::deferCallbacks);
    addFunction1("noteOff", Wrapper::noteOff);
    addFunction1("noteOffByEventId", Wrapper::noteOffByEventId);
    addFunction2("noteOffDelayedByEventId", Wrapper::noteOffDelayedByEventId);
    addFunction2("playNote", Wrapper::playNote);
    addFunction4("playNoteWithStartOffset", Wrapper::playNoteWithStartOffset);
    addFunction3("playNoteFromUI", Wrapper::playNoteFromUI);
    addFunction2("noteOffFromUI", Wrapper::noteOffFromUI);
    addFunction2("setAttribute", Wrapper::setAttribute);
    addFunction1("getAttribute", Wrapper::getAttribute);
    addFunction4("addNoteOn", Wrapper::addNoteOn);
    addFunction3("addNoteOff", Wrapper::addNoteOff);
    addFunction3("addVolumeFade", Wrapper::addVolumeFade);
    addFunction4("addPitchFade", Wrapper::addPitchFade);
    addFunction4("addController", Wrapper::addController);
    addFunction1("addMessageFromHolder", Wrapper::addMessageFromHolder);
    addFunction2("setVoiceGainValue", Wrapper::setVoiceGainValue);
    addFunction2("setVoicePitchValue", Wrapper::setVoicePitchValue);
    addFunction1("startTimer", Wrapper::startTimer);
    addFunction0("stopTimer", Wrapper::stopTimer);
    addFunction0("isTimerRunning", Wrapper::isTimerRunning);
    addFunction0("getTimerInterval", Wrapper::getTimerInterval);
    addFunction2("setMacroControl", Wrapper::setMacroControl);
    addFunction2("sendController", Wrapper::sendController);
    // A second name for sendController: both run the same wrapper, so a change to one changes the
    // other.
    addFunction2("sendControllerToChildSynths", Wrapper::sendController);
    addFunction4("setModulatorAttribute", Wrapper::setModulatorAttribute);
    addFunction2("setUseUniformVoiceHandler", Wrapper::setUseUniformVoiceHandler);
    addFunction3("addModulator", Wrapper::addModulator);
    addFunction3("addEffect", Wrapper::addEffect);
    addFunction1("getMidiPlayer", Wrapper::getMidiPlayer);
    addFunction1("removeEffect", Wrapper::removeEffect);
    addFunction1("removeModulator", Wrapper::removeModulator);
    addFunction1("getModulator", Wrapper::getHandle<synth_object::ModulatorHandle>);
    addFunction1("getAudioSampleProcessor", Wrapper::getHandle<synth_object::AudioSampleProcessorHandle>);
    addFunction1("getDisplayBufferSource", Wrapper::getHandle<synth_object::DisplayBufferSourceHandle>);
    addFunction1("getTableProcessor", Wrapper::getHandle<synth_object::TableProcessorHandle>);
    addFunction1("getSliderPackProcessor", Wrapper::getHandle<synth_object::SliderPackProcessorHandle>);
    addFunction1("getSampler", Wrapper::getHandle<synth_object::SamplerHandle>);
    addFunction1("getSlotFX", Wrapper::getHandle<synth_object::SlotFXHandle>);
    addFunction1("getEffect", Wrapper::getHandle<synth_object::EffectHandle>);
    addFunction1("getAllEffects", Wrapper::getAllEffects);
    addFunction1("getRoutingMatrix", Wrapper::getRoutingMatrix);
    addFunction1("getMidiProcessor", Wrapper::getHandle<synth_object::MidiProcessorHandle>);
    addFunction1("getChildSynth", Wrapper::getHandle<synth_object::ChildSynthHandle>);
    addFunction1("getChildSynthByIndex", Wrapper::getChildSynthByIndex);
    addFunction1("getIdList", Wrapper::getIdList);
    addFunction2("getModulatorIndex", Wrapper::getModulatorIndex);
    addFunction1("getAllModulators", Wrapper::getAllModulators);
    addFunction0("getNumPressedKeys", Wrapper::getNumPressedKeys);
    addFunction0("isLegatoInterval", Wrapper::isLegatoInterval);
    addFunction0("isSustainPedalDown", Wrapper::isSustainPedalDown);
    addFunction1("isKeyDown", Wrapper::isKeyDown);
    addFunction1("isArtificialEventActive", Wrapper::isArtificialEventActive);
    addFunction1("setClockSpeed", Wrapper::setClockSpeed);
    addFunction1("setShouldKillRetriggeredNote", Wrapper::setShouldKillRetriggeredNote);
    addFunction0("createBuilder", Wrapper::createBuilder);
}

// State and key tracking ----------------------------------------------------------------------

bool Synth::isKeyDown(int noteNumber) const noexcept
{
    // The keys are bits spread over 64-bit words: note 69 is bit 5 of word 1. The range test comes
    // first so that a note outside the keys reads no word at all. Relaxed order suffices because
    // the answer stands alone and no other data is read on the strength of it.
    return juce::isPositiveAndBelow(noteNumber, numKeys)
           && (keyDown[size_t(noteNumber / 64)].load(std::memory_order_relaxed) & (uint64_t(1) << (noteNumber % 64))) != 0;
}

bool Synth::isObjectCreationAllowed() const
{
    // Without scripting content the answer is false, so the getters that ask here then refuse to
    // create objects.
    return content != nullptr && content->isObjectCreationAllowed();
}

MainController* Synth::getController() const
{
    // Null when the generator or the script's owner is missing. Callers have to expect that and
    // report an error, do nothing or answer a neutral value.
    return ownerAsProcessor != nullptr && getScriptProcessor() != nullptr ? ownerAsProcessor->getMainController() : nullptr;
}

// Artificial events ---------------------------------------------------------------------------

MidiProcessorChain* Synth::getDestination() const
{
    // The weak reference tells whether the generator still lives; the typed pointer spares a
    // cast on every artificial event.
    return parentMidiProcessor != nullptr && owner.get() != nullptr && ownerAsSynth != nullptr ? ownerAsSynth->getMidiChain() : nullptr;
}

// The time that delays given by a script count from. While an event at timestamp 128 is handled, a
// note added with a delay of 64 lands at 192. Off the audio thread, or with no current event, the
// base is 0.
int Synth::getCallbackBaseTime() const noexcept
{
    // Only the audio thread handles events in time: what another thread may see as the current
    // event is the audio thread's, not its own.
    auto* mc = getController();

    if (mc == nullptr || ! mc->getKillStateHandler().isAudioThread())
        return 0;

    auto* e = parentMidiProcessor != nullptr ? parentMidiProcessor->getCurrentEvent() : nullptr;
    return e != nullptr ? e->getTimestamp() : 0;
}

// This and getCallbackBaseTime() exclude each other: a correction is returned only without a
// current event, a base time only with one. Code that applies both therefore shifts a timestamp
// one way at most.
int Synth::getBlockCorrection() const noexcept
{
    // Only the audio thread is corrected, and only it may read its current event.
    auto* mc = getController();

    if (mc == nullptr || ! mc->getKillStateHandler().isAudioThread())
        return 0;

    // Inside an event callback none of the block is rendered yet: the event's own time is the
    // base. Only a call after the MIDI pass (the block already processed) is corrected.
    if (parentMidiProcessor != nullptr && parentMidiProcessor->getCurrentEvent() != nullptr)
        return 0;

    return mc->getCurrentBlockLength();
}

void Synth::addToDestination(const MivoEvent& e)
{
    // Without a chain the event is dropped silently. The event is passed as const, so its id,
    // timestamp and flags must be complete before this call.
    if (auto* chain = getDestination())
        chain->addArtificialEvent(e);
}

void Synth::registerArtificialNoteOn(MivoEvent& e)
{
    auto* mc = getController();

    if (mc == nullptr)
        return;

    // Gives the event its id, which is why the event comes in by reference and why this must run
    // before addToDestination(). addNoteOnChecked() reads the id back afterwards and returns it to
    // the script.
    mc->getEventIdHandler().storeArtificialNoteOn(e);

    // Tells the script's message object which id belongs to this note number; scripts without a
    // message object skip the step.
    if (auto* m = static_cast<Message*>(messageObject.get()))
        m->setArtificialNoteId(e.getNoteNumber(), e.getEventId());
}

// Returns the new event's id, or -1 when an argument is refused. The checks form one chain, so
// only the first failure is reported. Testing channel - 1 against 16 admits 1 to 16.
int Synth::addNoteOnChecked(int channel, int noteNumber, int velocity, int timeStamp, int startOffset)
{
    const char* failure = nullptr;

    if (! juce::isPositiveAndBelow(channel - 1, 16))
        failure = "Channel must be between 1 and 16.";
    else if (! juce::isPositiveAndBelow(noteNumber, 128))
        failure = "Note number must be between 0 and 127";
    else if (! juce::isPositiveAndBelow(velocity, 128))
        failure = "Velocity must be between 0 and 127";
    else if (timeStamp < 0)
        failure = "Timestamp must be >= 0";
    else if (parentMidiProcessor == nullptr || getController() == nullptr)
        failure = "Only valid in MidiProcessors";

    if (failure != nullptr)
    {
        reportScriptError(failure);
        return -1;
    }

    MivoEvent e(MivoEvent::Type::NoteOn, (uint8_t) noteNumber, (uint8_t) velocity, (uint8_t) channel);

    // Kept in 64 bits until limitTimestamp(), because the base time is still to be added to a
    // value the script chose freely.
    juce::int64 t = timeStamp;
    const int correction = getBlockCorrection();

    // Applies to calls on the audio thread after the MIDI pass. With a block of 512 samples a
    // delay of 700 becomes 188, and a delay of 100 would be negative and becomes 0.
    if (correction > 0)
        t = juce::jmax<juce::int64>(0, t - correction);

    t += getCallbackBaseTime();

    if (startOffset > 0xFFFF)
        reportScriptError("Max start offset is 65536 (2^16)");

    e.setStartOffset(startOffset & 0xFFFF);
    e.setTimestamp(synth_object::limitTimestamp(t));
    e.setArtificialFlag();

    registerArtificialNoteOn(e);
    addToDestination(e);
    return e.getEventId();
}

void Synth::addNoteOff(int channel, int noteNumber, int timeStamp)
{
    if (! juce::isPositiveAndBelow(channel - 1, 16))
        return reportScriptError("Channel must be between 1 and 16.");

    if (! juce::isPositiveAndBelow(noteNumber, 128))
        return reportScriptError("Note number must be between 0 and 127");

    if (timeStamp < 0)
        return reportScriptError("Timestamp must be > 0");

    auto* mc = getController();

    if (parentMidiProcessor == nullptr || mc == nullptr)
        return;

    MivoEvent e(MivoEvent::Type::NoteOff, (uint8_t) noteNumber, 127, (uint8_t) channel);
    // The script names only channel and note, so the id of the last artificial note-on for that
    // pair is looked up to connect the note-off with a note.
    e.setEventId(mc->getEventIdHandler().getLastArtificialNoteOnId(channel, noteNumber));
    // The delay is at least 1. In a callback at timestamp 32, a note-on added without delay sits
    // at 32 and a note-off added without delay at 33, so the two do not coincide. The sum is
    // formed in 64 bits and then clamped.
    e.setTimestamp(synth_object::limitTimestamp(juce::int64(juce::jmax(timeStamp, 1)) + getCallbackBaseTime()));
    e.setArtificialFlag();
    addToDestination(e);
}

// Ends a note by the id that the note-on functions returned. The stored note-on is taken out of
// the handler, and what comes back decides between building a new note-off and retiming an
// existing event.
void Synth::noteOffDelayedByEventId(int eventId, int timeStamp)
{
    auto* mc = getController();

    if (parentMidiProcessor == nullptr || mc == nullptr)
        return reportScriptError("Can't call this outside of MIDI script processors");

    const auto stored = mc->getEventIdHandler().takeArtificialNoteOn((uint16_t) eventId);

    // Without a stored note-on there is no note number or channel to build a note-off from. The
    // chain is asked to set the timestamp for this id instead, with the script's value as it is,
    // without base time or block correction.
    if (stored.isEmpty())
    {
        if (auto* chain = getDestination())
            chain->setArtificialTimestamp((uint16_t) eventId, timeStamp);

        return;
    }

    // Note number and channel come from the stored note-on, so the note-off matches it although
    // the script passed nothing but the id.
    MivoEvent e(MivoEvent::Type::NoteOff, (uint8_t) stored.getNoteNumber(), 1, (uint8_t) stored.getChannel());
    e.setEventId((uint16_t) eventId);

    juce::int64 t = timeStamp;
    const int correction = getBlockCorrection();

    if (correction > 0)
        t = juce::jmax<juce::int64>(0, t - correction);

    e.setTimestamp(synth_object::limitTimestamp(t + getCallbackBaseTime()));

    // The note-off follows its note-on: it is marked artificial only if the stored note was.
    if (stored.isArtificial())
        e.setArtificialFlag();

    addToDestination(e);
}

bool Synth::isArtificialEventActive(int eventId) const
{
    auto* mc = getController();
    return mc != nullptr && mc->getEventIdHandler().hasArtificialNoteOn((uint16_t) eventId);
}

// Every argument is checked against the MIDI ranges and a refusal is reported, but a call from
// outside a MIDI processor returns silently. The event is marked artificial, which
// sendController() does not do.
void Synth::addController(int channel, int number, int value, int timeStamp)
{
    if (! juce::isPositiveAndBelow(channel - 1, 16))
        return reportScriptError("Channel must be between 1 and 16.");

    if (! juce::isPositiveAndBelow(number, 128))
        return reportScriptError("CC number must be between 0 and 127");

    if (! juce::isPositiveAndBelow(value, 128))
        return reportScriptError("CC Value must be between 0 and 127");

    if (timeStamp < 0)
        return reportScriptError("Timestamp must be > 0");

    if (parentMidiProcessor == nullptr)
        return;

    MivoEvent e(MivoEvent::Type::Controller, (uint8_t) number, (uint8_t) value, (uint8_t) channel);
    e.setTimestamp(synth_object::limitTimestamp(juce::int64(timeStamp) + getCallbackBaseTime()));
    e.setArtificialFlag();
    addToDestination(e);
}

// The looser sibling of addController(): channel 1, no delay, no upper limit on number or value,
// and two special numbers that select pitch bend and aftertouch instead of a controller.
void Synth::sendController(int number, int value)
{
    if (parentMidiProcessor == nullptr)
        return reportScriptError("Only valid in MidiProcessors");

    if (number <= 0)
        return reportScriptError("CC number must be positive");

    if (value < 0)
        return reportScriptError("CC value must be positive");

    MivoEvent e;

    // A bend is split into two 7-bit halves, low half first: the value 8192 gives 0 and 64. The
    // other two types keep the low 8 bits of what the script passed.
    if (number == Message::pitchBendNumber)
        e = MivoEvent(MivoEvent::Type::PitchBend, (uint8_t) (value & 0x7F), (uint8_t) ((value >> 7) & 0x7F), 1);
    else if (number == Message::aftertouchNumber)
        e = MivoEvent(MivoEvent::Type::Aftertouch, 0, (uint8_t) (value & 0xFF), 1);
    else
        e = MivoEvent(MivoEvent::Type::Controller, (uint8_t) (number & 0xFF), (uint8_t) (value & 0xFF), 1);

    e.setTimestamp(getCallbackBaseTime());
    addToDestination(e);
}

// Shared by both fades; reports the first failure and answers false. A true result also means that
// a controller exists, which addVolumeFade() relies on when it uses getController() without a
// test.
bool Synth::checkFadeArguments(int eventId, int fadeTimeMilliseconds) const
{
    const char* failure = nullptr;

    if (parentMidiProcessor == nullptr || getController() == nullptr)
        failure = "Only valid in MidiProcessors";
    else if (eventId <= 0)
        failure = "Event ID must be positive";
    else if (fadeTimeMilliseconds < 0)
        failure = "Fade time must be positive";

    if (failure != nullptr)
        reportScriptError(failure);

    return failure == nullptr;
}

void Synth::addVolumeFade(int eventId, int fadeTimeMilliseconds, int targetVolume)
{
    if (! checkFadeArguments(eventId, fadeTimeMilliseconds))
        return;

    MivoEvent e(MivoEvent::Type::VolumeFade, 0, 0, 1);
    synth_object::setFadeTimeFields(e, fadeTimeMilliseconds);
    // Keeps the low 8 bits and reads them as a signed byte: -100 becomes 156 and then -100 again.
    // Targets from -128 to 127 pass unchanged, others wrap.
    e.setGain((int) (int8_t) (targetVolume & 0xFF));
    e.setEventId((uint16_t) eventId);
    e.setTimestamp(getCallbackBaseTime());
    e.setArtificialFlag();
    addToDestination(e);

    // -100 is the target treated as silence. Any other target leaves the note-on stored, so the
    // script can still end the note later by its id.
    if (targetVolume != -100)
        return;

    // A fade to silence also ends the note.
    const auto stored = getController()->getEventIdHandler().takeArtificialNoteOn((uint16_t) eventId);

    // The fade has already been added at this point; the error concerns only the note-off that
    // would have followed it.
    if (stored.isEmpty())
        return reportScriptError("NoteOn with ID" + juce::String(eventId) + " wasn't found");

    const double sr = ownerAsProcessor != nullptr ? ownerAsProcessor->getSampleRate() : 0.0;
    // Converts the fade time to samples and adds one, so the note-off comes after the fade has
    // ended: 500 ms at 48000 Hz gives 24001. The extra sample also keeps a fade of 0 ms from
    // placing the note-off on the same timestamp as the fade.
    const auto offset = (juce::int64) ((double) fadeTimeMilliseconds / 1000.0 * sr + 1.0);

    MivoEvent off(MivoEvent::Type::NoteOff, (uint8_t) stored.getNoteNumber(), 1, (uint8_t) stored.getChannel());
    off.setEventId((uint16_t) eventId);
    off.setTimestamp(synth_object::limitTimestamp(offset + getCallbackBaseTime()));
    off.setArtificialFlag();
    addToDestination(off);
}

// Bends a sounding note towards a new pitch without ending it, so its stored note-on is left
// alone.
void Synth::addPitchFade(int eventId, int fadeTimeMilliseconds, int coarse, int fine)
{
    if (! checkFadeArguments(eventId, fadeTimeMilliseconds))
        return;

    MivoEvent e(MivoEvent::Type::PitchFade, 0, 0, 1);
    synth_object::setFadeTimeFields(e, fadeTimeMilliseconds);
    // Both detune values are stored as signed bytes like the volume target: -128 to 127 pass
    // unchanged, others wrap.
    e.setCoarseDetune((int) (int8_t) (coarse & 0xFF));
    e.setFineDetune((int) (int8_t) (fine & 0xFF));
    e.setEventId((uint16_t) eventId);
    e.setTimestamp(getCallbackBaseTime());
    e.setArtificialFlag();
    addToDestination(e);
}

// The meaning of the result depends on the event: a note-on returns its id, a note-off its
// timestamp, and everything else, refused input included, returns 0. The holder's timestamp is
// used as it stands, without the base time of the current callback.
int Synth::addMessageFromHolder(const juce::var& holderValue)
{
    if (parentMidiProcessor == nullptr || getController() == nullptr)
    {
        reportScriptError("Only valid in MidiProcessors");
        return 0;
    }

    auto* holder = dynamic_cast<ScriptingMessageHolder*>(holderValue.getObject());

    if (holder == nullptr)
    {
        reportScriptError("Not a message holder");
        return 0;
    }

    // Works on a copy, so the artificial flag and the id set below do not reach the holder, and a
    // script can add the same holder again.
    MivoEvent e = holder->getMessageCopy();

    if (e.isEmpty())
    {
        reportScriptError("Event is empty");
        return 0;
    }

    e.setArtificialFlag();

    if (e.isNoteOn())
    {
        registerArtificialNoteOn(e);
        addToDestination(e);
        return e.getEventId();
    }

    if (e.isNoteOff())
    {
        // An id already in the event is kept. Only an event without one is matched with the last
        // artificial note-on of its channel and note.
        if (e.getEventId() == 0)
            e.setEventId(getController()->getEventIdHandler().getLastArtificialNoteOnId(e.getChannel(), e.getNoteNumber()));

        addToDestination(e);
        return e.getTimestamp();
    }

    addToDestination(e);
    return 0;
}

// Goes through the controller's keyboard state, not the owner's MIDI chain, so the script gets no
// event id back. Arguments are fitted instead of refused: channel and velocity are limited, the
// note keeps its low 7 bits, and velocity 127 maps to 1.0.
void Synth::playNoteFromUI(int channel, int noteNumber, int velocity)
{
    if (auto* mc = getController())
        mc->getKeyboardState().noteOn(juce::jlimit(1, 16, channel), noteNumber & 0x7F,
                                      (float) juce::jlimit(0, 127, velocity) / 127.0f);
}

void Synth::noteOffFromUI(int channel, int noteNumber)
{
    if (auto* mc = getController())
        mc->getKeyboardState().noteOff(juce::jlimit(1, 16, channel), noteNumber & 0x7F, 0.0f);
}

// Timers, clock and deferral --------------------------------------------------------------------

bool Synth::isDeferred() const noexcept
{
    // A true answer implies that scriptMidiProcessor is set, which the timer functions rely on
    // when they use it without a test.
    return scriptMidiProcessor != nullptr && scriptMidiProcessor->isDeferred();
}

// A deferred script gets the interval timer of its own processor; any other script uses one of the
// owner's timer slots. The processor's slot number records which slot it holds, with -1 for none.
void Synth::startTimer(double seconds)
{
    if (parentMidiProcessor == nullptr)
        return reportScriptError("Timers only work in MIDI processors!");

    auto* synth = owner.get() != nullptr ? static_cast<ModulatorSynth*>(owner.get()) : nullptr;

    if (isDeferred())
    {
        // The script may have started a slot timer before it was deferred. That one is stopped
        // first, so that the two do not run side by side.
        if (synth != nullptr && parentMidiProcessor->getTimerSlot() >= 0)
            synth->stopSynthTimer(parentMidiProcessor->getTimerSlot());

        // The deferred timer counts whole milliseconds and an interval of 0 reads as stopped in
        // isTimerRunning(), so 0.0005 seconds is raised from 0 to 1 ms.
        scriptMidiProcessor->startDeferredTimer(juce::jmax(1, (int) (seconds * 1000.0)));
        parentMidiProcessor->setTimerSlot(-1);
        return;
    }

    if (synth == nullptr)
        return;

    // A processor that already holds a slot keeps it, so calling startTimer() again changes the
    // interval and does not use up another slot.
    if (parentMidiProcessor->getTimerSlot() == -1)
    {
        const int slot = synth->getFreeTimerSlot();

        if (slot == -1)
            return reportScriptError("All 4 timers are used");

        parentMidiProcessor->setTimerSlot(slot);
    }

    // The current event's time is passed along, so the timer can count from the moment of the
    // callback and not from the start of the block.
    synth->startSynthTimer(parentMidiProcessor->getTimerSlot(), seconds, getCallbackBaseTime());
}

void Synth::stopTimer()
{
    auto* synth = static_cast<ModulatorSynth*>(owner.get());

    if (isDeferred())
    {
        if (synth != nullptr && parentMidiProcessor->getTimerSlot() >= 0)
            synth->stopSynthTimer(parentMidiProcessor->getTimerSlot());

        scriptMidiProcessor->stopDeferredTimer();
        return;
    }

    if (parentMidiProcessor == nullptr)
        return;

    if (synth != nullptr && parentMidiProcessor->getTimerSlot() >= 0)
        synth->stopSynthTimer(parentMidiProcessor->getTimerSlot());

    // Gives up the slot number, so that the next startTimer() asks for a free slot again.
    parentMidiProcessor->setTimerSlot(-1);
}

// In both modes an interval of zero means stopped; a script that is not deferred must also hold a
// slot.
bool Synth::isTimerRunning() const
{
    if (isDeferred())
        return scriptMidiProcessor->getDeferredTimerInterval() > 0;

    auto* synth = static_cast<ModulatorSynth*>(owner.get());
    return synth != nullptr && parentMidiProcessor != nullptr && parentMidiProcessor->getTimerSlot() >= 0
           && synth->getTimerInterval(parentMidiProcessor->getTimerSlot()) != 0.0;
}

double Synth::getTimerInterval() const
{
    // The deferred timer works in milliseconds and the script in seconds, so 250 is reported as
    // 0.25.
    if (isDeferred())
        return (double) scriptMidiProcessor->getDeferredTimerInterval() / 1000.0;

    auto* synth = static_cast<ModulatorSynth*>(owner.get());

    if (synth != nullptr && parentMidiProcessor != nullptr && parentMidiProcessor->getTimerSlot() >= 0)
        return synth->getTimerInterval(parentMidiProcessor->getTimerSlot());

    return 0.0;
}

void Synth::deferCallbacks(bool shouldDefer)
{
    if (scriptMidiProcessor == nullptr)
        return;

    // Set before the slot timer is stopped. From here on isDeferred() steers the timer functions
    // to the deferred timer, and a slot timer still running would belong to the other mode.
    scriptMidiProcessor->setDeferred(shouldDefer);

    auto* synth = static_cast<ModulatorSynth*>(owner.get());

    if (shouldDefer && synth != nullptr && scriptMidiProcessor->getTimerSlot() >= 0)
        synth->stopSynthTimer(scriptMidiProcessor->getTimerSlot());
}

void Synth::addToFront(bool isFront)
{
    if (scriptMidiProcessor == nullptr)
        return;

    scriptMidiProcessor->setFront(isFront);

    // Runs for false as well: either value lifts a suspension of the content's update dispatcher.
    if (auto* c = scriptMidiProcessor->getScriptingContent())
        c->getUpdateDispatcher().setSuspended(false);
}

void Synth::setClockSpeed(int speed)
{
    // Speeds 1 to 32 are stored as their power of two relative to 4: 1 gives -2, 4 gives 0 and 32
    // gives 3. Speed 0 lies outside that series and has a value of its own. Other speeds are
    // refused and leave the stored clock speed untouched.
    int stored = 0;

    switch (speed)
    {
        case 0: stored = 4095; break;
        case 1: stored = -2; break;
        case 2: stored = -1; break;
        case 4: stored = 0; break;
        case 8: stored = 1; break;
        case 16: stored = 2; break;
        case 32: stored = 3; break;
        default: return reportScriptError("Unknown clockspeed. Use 1,2,4,8,16 or 32");
    }

    if (auto* synth = static_cast<ModulatorSynth*>(owner.get()))
        synth->clockSpeed.store(stored);
}

// Module editing, attributes and voices -----------------------------------------------------------

int Synth::getNumChildSynths() const
{
    // Only an owner that is itself a Chain has child synths. Any other owner, or one that is gone,
    // fails the cast and ends in the error.
    if (auto* chain = dynamic_cast<Chain*>(owner.get()))
        return chain->getHandler()->getNumProcessors();

    reportScriptError("getNumChildSynths() can only be called on Chains!");
    return -1;
}

void Synth::setAttribute(int index, float value)
{
    if (auto* p = owner.get(); p != nullptr && ModuleHandleBase::checkAttributeIndex(p, index))
        p->setAttribute(index, value, juce::sendNotification);
}

// The two failures differ: -1 means that there is no owner, 0 that the index was refused.
double Synth::getAttribute(int index) const
{
    auto* p = owner.get();

    if (p == nullptr)
        return -1.0;

    return ModuleHandleBase::checkAttributeIndex(p, index) ? (double) p->getAttribute(index) : 0.0;
}

ModulatorSynth* Synth::synthWithItsVoices() const
{
    auto* synth = static_cast<ModulatorSynth*>(owner.get());

    // A sampler makes its voices at its first prepare: a value set before (in onInit) is kept on
    // its voice as it always was, so they are made now. Never on the audio thread, which only
    // runs once the sampler is prepared.
    auto* sampler = dynamic_cast<ModulatorSampler*>(synth);
    // Left null for anything but a sampler, so other generators take the early return below and
    // nothing is created for them.
    auto* mc = sampler != nullptr ? getController() : nullptr;

    if (mc == nullptr || mc->getKillStateHandler().isAudioThread())
        return synth;

    // The count is taken in a scope of its own so that the read access ends before
    // createVoicesNow() changes the list. Holding it across that call would mean rebuilding the
    // list while reading it.
    bool hasVoices = false;

    {
        // Counted as the other walkers read the list: the loading thread may be rebuilding it.
        const ModulatorSynth::ScopedVoiceListRead vr(*sampler);
        hasVoices = sampler->getNumVoices() > 0;
    }

    if (! hasVoices)
        sampler->createVoicesNow();

    return synth;
}

// An index past the last voice does nothing, and a negative one addresses voice 0.
void Synth::setVoiceGainValue(int voiceIndex, double gain)
{
    auto* synth = synthWithItsVoices();

    if (synth == nullptr)
        return;

    // The loading thread may be rebuilding the voices: the list is read as the other walkers read it.
    const ModulatorSynth::ScopedVoiceListRead vr(*synth);

    // ok() tells whether the list may be read at all. The test for an empty list is needed besides
    // the index test, because a negative index passes the latter and would then fetch voice 0 from
    // nothing.
    if (! vr.ok() || synth->getNumVoices() == 0 || voiceIndex >= synth->getNumVoices())
        return;

    synth->getVoice(juce::jmax(0, voiceIndex))->voiceGainValue = (float) gain;
}

void Synth::setVoicePitchValue(int voiceIndex, double pitch)
{
    auto* synth = synthWithItsVoices();

    if (synth == nullptr)
        return;

    const ModulatorSynth::ScopedVoiceListRead vr(*synth);

    if (! vr.ok() || synth->getNumVoices() == 0 || voiceIndex >= synth->getNumVoices())
        return;

    // Goes through float, so the pitch carries the same precision as the gain: 1.1 is kept as
    // about 1.10000002.
    synth->getVoice(juce::jmax(0, voiceIndex))->voicePitchValue = (double) (float) pitch;
}

void Synth::setMacroControl(int macroIndex, float value)
{
    auto* chain = dynamic_cast<ModulatorSynthChain*>(owner.get());

    if (chain == nullptr)
        return reportScriptError("setMacroControl() can only be called on ModulatorSynthChains");

    if (macroIndex < 1 || macroIndex > MacroControlBroadcaster::numMacros)
        return reportScriptError("macroIndex must be between 1 and 8!");

    // Scripts count macros from 1 and the chain counts from 0, so macro 1 is stored at index 0.
    chain->setMacroValue(macroIndex - 1, value, juce::sendNotification);
}

// Maps the script's chain numbers to the owner's chains, 1 for gain and 2 for pitch. A wrong
// number is reported on request, whereas a missing owner gives null without a message, so callers
// must test the result.
Processor* Synth::getChain(int chainType, bool report) const
{
    auto* synth = static_cast<ModulatorSynth*>(owner.get());

    if (chainType != 1 && chainType != 2)
    {
        if (report)
            reportScriptError("No valid chainType - 1= GainModulation, 2=PitchModulation");

        return nullptr;
    }

    if (synth == nullptr)
        return nullptr;

    // The casts bring both chains to one common type, which the conditional expression needs.
    return chainType == 1 ? static_cast<Processor*>(synth->getGainChain()) : static_cast<Processor*>(synth->getPitchChain());
}

// Finds the modulator by its position in the chain. Two negative attribute indexes have a meaning
// of their own: -12 sets the intensity and -13 the bypass state. All others must pass the module's
// index check.
void Synth::setModulatorAttribute(int chainType, int modulatorIndex, int attributeIndex, double value)
{
    if (owner == nullptr)
        return;

    auto* chain = dynamic_cast<Chain*>(getChain(chainType, true));

    if (chain == nullptr)
        return;

    auto* m = chain->getHandler()->getProcessor(modulatorIndex);

    if (m == nullptr)
        return reportScriptError(juce::String("No Modulator found in ") + (chainType == 1 ? "GainModulation" : "PitchModulation")
                                 + " at index " + juce::String(modulatorIndex));

    if (attributeIndex == -12)
    {
        // For the pitch chain the value is in semitones and is turned into a ratio: 12 gives 2.0,
        // 0 gives 1.0 and -12 gives 0.5, with larger steps held at one octave. The gain chain
        // takes the value as it is.
        const double intensity = chainType == 2 ? juce::jlimit(0.5, 2.0, std::pow(2.0, value / 12.0)) : value;

        if (auto* mod = dynamic_cast<Modulation*>(m))
            mod->setIntensity((float) intensity);
    }
    else if (attributeIndex == -13)
        m->setBypassed(value == 1.0, juce::dontSendNotification);
    else if (ModuleHandleBase::checkAttributeIndex(m, attributeIndex))
        m->setAttribute(attributeIndex, (float) value, juce::dontSendNotification);
    else
        return;

    // The changes above are made without a notification of their own, so this one message
    // announces them. A refused index returns earlier and announces nothing.
    m->sendChangeMessage();
}

void Synth::setUseUniformVoiceHandler(const juce::String& containerId, bool shouldUse)
{
    auto* mc = getController();
    // Searches the whole module tree, not just the part below the owner, and changes the first
    // container with the id.
    ProcessorIterator<ModulatorSynthChain> it(mc != nullptr ? mc->getMainSynthChain() : nullptr);

    while (auto* c = it.getNextProcessor())
    {
        if (c->getId() == containerId)
        {
            c->setUseUniformVoiceHandler(shouldUse, nullptr);
            return;
        }
    }

    reportScriptError("Can't find Container with ID " + containerId);
}

void Synth::setShouldKillRetriggeredNote(bool shouldKill)
{
    if (auto* synth = static_cast<ModulatorSynth*>(owner.get()))
        synth->shouldKillRetriggeredNote = shouldKill;
}

// Compares ids exactly and returns the position that setModulatorAttribute() takes as its
// modulatorIndex, or -1.
int Synth::getModulatorIndex(int chainType, const juce::String& id) const
{
    auto* chainModule = getChain(chainType, true);
    auto* chain = dynamic_cast<Chain*>(chainModule);

    if (chain == nullptr)
        return -1;

    for (int i = 0; i < chain->getHandler()->getNumProcessors(); ++i)
        if (chain->getHandler()->getProcessor(i)->getId() == id)
            return i;

    reportScriptError("Modulator " + id + " was not found in " + chainModule->getId());
    return -1;
}

// The failures look different to a script: without a chain it gets a null object, while a module
// that could not be created is reported and gives a handle with nothing behind it.
juce::var Synth::addModulator(int chainType, const juce::String& type, const juce::String& id)
{
    auto* chain = dynamic_cast<Chain*>(getChain(chainType, true));

    if (chain == nullptr)
        return juce::var(static_cast<juce::ReferenceCountedObject*>(nullptr));

    auto* p = moduleHandler.createModuleInChain(chain, type, id, -1);

    if (p == nullptr)
        reportScriptError("Processor with id " + id + " could not be generated");

    return juce::var(new ScriptingModulator(getScriptProcessor(), dynamic_cast<Modulator*>(p)));
}

// Returns a handle in each case. It is empty when the owner is gone or when no effect could be
// made, and this function adds no error of its own.
juce::var Synth::addEffect(const juce::String& type, const juce::String& id, int index)
{
    auto* synth = static_cast<ModulatorSynth*>(owner.get());
    auto* p = synth != nullptr ? moduleHandler.createModuleInChain(synth->getEffectChain(), type, id, index) : nullptr;
    return juce::var(new ScriptingEffect(getScriptProcessor(), dynamic_cast<EffectProcessor*>(p)));
}

bool Synth::removeModule(const juce::var& handle, bool effect)
{
    // The handle must be of the matching kind: an effect handle given to removeModulator() fails
    // the cast and returns false, so nothing is removed. The outer casts give both branches a
    // common type.
    ModuleHandleBase* h = effect ? static_cast<ModuleHandleBase*>(dynamic_cast<ScriptingEffect*>(handle.getObject()))
                                 : static_cast<ModuleHandleBase*>(dynamic_cast<ScriptingModulator*>(handle.getObject()));

    if (h == nullptr)
        return false;

    return moduleHandler.removeModule(h->getModule());
}

// Module handles ---------------------------------------------------------------------------------

juce::var Synth::getModuleHandle(int kind, const juce::String& id)
{
    auto* sp = getScriptProcessor();

    if (kind == synth_object::MidiProcessorHandle && ownerAsProcessor != nullptr && sp != nullptr && id == ownerAsProcessor->getId())
        reportScriptError("You can't get a reference to yourself!");

    // Audio sample processors are the one kind that can be fetched after onInit. The others report
    // the illegal call and still return a handle of the right kind, without a module.
    if (kind != synth_object::AudioSampleProcessorHandle && ! isObjectCreationAllowed())
    {
        reportIllegalCall(synth_object::getterName(kind), "onInit");
        return synth_object::makeHandle(sp, kind, nullptr);
    }

    // The modules with the id, depth first, a module before its children, read from the owner's
    // index under the iterator lock. The kinds a cast decides keep only the first module of the
    // kind; the others keep every module of the id and are checked after the lock. The search
    // for an effect slot ends at the first module that is hotswappable but no effect.
    juce::Array<juce::WeakReference<Processor>> found;

    if (auto* root = owner.get(); root != nullptr && ownerAsSynth != nullptr)
    {
        const bool firstOfKind = kind != synth_object::DisplayBufferSourceHandle && kind != synth_object::AudioSampleProcessorHandle;
        // Optional because the lock needs a controller to be built from. It lasts to the end of
        // this block, so no handle is created while it is held. The modules are kept as weak
        // references because one may be deleted between the unlock and the loop below.
        std::optional<ScopedEngineLock> sl;

        if (auto* mc = root->getMainController())
            sl.emplace(*mc, LockHelpers::IteratorLock);

        auto& index = ownerAsSynth->getModuleIdIndex();
        int end = std::numeric_limits<int>::max();

        // Turns the stopping rule for slots into a position. If the first such module is at
        // position 7, matches at 7 and beyond are ignored even if they are effect slots.
        if (kind == synth_object::SlotFXHandle)
            end = index.getFirstPositionWhere(root, synth_object::SlotFXHandle, [](Processor* p) {
                return synth_object::isHotswappable(p) && castRemembered<EffectProcessor>(p) == nullptr;
            });

        // The callback returns true to end the walk and false to see the next module with the id.
        index.forEachWithId(root, id, [&](Processor* p, int position) {
            if (position >= end)
                return true;

            if (! firstOfKind)
            {
                found.add(p);
                return false;
            }

            if (! synth_object::isOfKind(p, kind))
                return false;

            found.add(p);
            return true;
        });
    }

    for (auto& ref : found)
    {
        // A module deleted since the lock was released reads as null here. The kind is checked in
        // this loop for the sake of the kinds that collected every module of the id untested.
        auto* p = ref.get();

        if (p == nullptr || ! synth_object::isOfKind(p, kind))
            continue;

        // A module without a display buffer does not end the search, since another module with the
        // same id may have one. If none does, the general error below follows.
        if (kind == synth_object::DisplayBufferSourceHandle && synth_object::numDataObjects(p, snex::ExternalDataHolder::DataType::DisplayBuffer) == 0)
        {
            reportScriptError("No display buffer available");
            continue;
        }

        return synth_object::makeHandle(sp, kind, p);
    }

    reportScriptError(id + " was not found. ");
    return synth_object::makeHandle(sp, kind, nullptr);
}

// Takes the first module with the id in the whole tree and does not ask whether objects may be
// created, so it also works after onInit.
juce::var Synth::getWholeTreeHandle(bool routingMatrix, const juce::String& id)
{
    auto* mc = getController();
    Processor* found = nullptr;
    ProcessorIterator<Processor> it(mc != nullptr ? mc->getMainSynthChain() : nullptr);

    while (auto* p = it.getNextProcessor())
    {
        if (p->getId() == id)
        {
            found = p;
            break;
        }
    }

    if (found == nullptr)
        reportScriptError(id + " was not found");

    if (! routingMatrix)
    {
        // A module that was not found is null and fails this cast too, so both errors are reported
        // and the script gets a player object without a player.
        auto* player = dynamic_cast<MidiPlayer*>(found);

        if (player == nullptr)
            reportScriptError(id + " is not a MIDI Player");

        return juce::var(new ScriptedMidiPlayer(getScriptProcessor(), player));
    }

    if (dynamic_cast<RoutableProcessor*>(found) != nullptr)
        return juce::var(new ScriptRoutingMatrix(getScriptProcessor(), found));

    reportScriptError(id + " does not have a routing matrix");
    return juce::var(new ScriptRoutingMatrix(getScriptProcessor(), nullptr));
}

juce::var Synth::getChildSynthByIndex(int index)
{
    if (! isObjectCreationAllowed())
    {
        reportIllegalCall("getChildSynthByIndex()", "onInit");
        return juce::var(new ScriptingSynth(getScriptProcessor(), nullptr));
    }

    if (auto* chain = dynamic_cast<Chain*>(owner.get()))
        if (juce::isPositiveAndBelow(index, chain->getHandler()->getNumProcessors()))
            return juce::var(new ScriptingSynth(getScriptProcessor(), dynamic_cast<ModulatorSynth*>(chain->getHandler()->getProcessor(index))));

    // An index out of range, or an owner that is no chain, gives an empty handle without an error.
    return juce::var(new ScriptingSynth(getScriptProcessor(), nullptr));
}

// Covers the whole module tree and can be called at any time. getAllEffects() is narrower on both
// counts: it looks below the owner only, and outside onInit it returns an empty var instead of a
// list.
juce::var Synth::getAllModulators(const juce::String& expression)
{
    auto* mc = getController();
    return synth_object::handlesMatching<Modulator>(getScriptProcessor(), mc != nullptr ? mc->getMainSynthChain() : nullptr, expression);
}

juce::var Synth::getAllEffects(const juce::String& expression)
{
    if (! isObjectCreationAllowed())
        return {};

    return synth_object::handlesMatching<EffectProcessor>(getScriptProcessor(), owner.get(), expression);
}

juce::var Synth::getIdList(const juce::String& typeName)
{
    if (! isObjectCreationAllowed())
        return {};

    juce::Array<juce::var> ids;
    ProcessorIterator<Processor> it(owner.get());

    while (auto* p = it.getNextProcessor())
        if (p != ownerAsProcessor && p->getName() == typeName)
            ids.add(p->getId());

    return juce::var(ids);
}

// ModuleIds --------------------------------------------------------------------------------------

juce::Array<juce::Identifier> ModuleIds::getTypeIds(Processor* ownerSynth)
{
    juce::Array<juce::Identifier> ids;

    if (ownerSynth == nullptr)
        return ids;

    // Looks at the owner's direct children only and takes the types that each chain's factory
    // allows. Several chains may allow the same type, so it is added once.
    for (int i = 0; i < ownerSynth->getNumChildProcessors(); ++i)
        if (auto* chain = dynamic_cast<Chain*>(ownerSynth->getChildProcessor(i)))
            if (auto* factory = chain->getFactoryType())
                for (const auto& entry : factory->getAllowedTypes())
                    ids.addIfNotAlreadyThere(entry.type);

    // Character order: upper case before lower case.
    std::sort(ids.begin(), ids.end(), [](const juce::Identifier& a, const juce::Identifier& b) {
        // Compares the text character by character, so the order of the constants does not depend
        // on the order of the chains.
        return a.getCharPointer().compare(b.getCharPointer()) < 0;
    });
    return ids;
}

juce::StringArray ModuleIds::getTypeList(Processor* ownerSynth)
{
    juce::StringArray names;

    for (const auto& id : getTypeIds(ownerSynth))
        names.add(id.toString());

    return names;
}

// Delegates so that the type list is built once: the base class needs its size before the
// constants can be added from it.
ModuleIds::ModuleIds(Processor* ownerSynth) : ModuleIds(getTypeIds(ownerSynth)) {}

// Each constant has the type's id as its name and the same text as its value.
ModuleIds::ModuleIds(const juce::Array<juce::Identifier>& typeIds) : ConstScriptingObject(nullptr, typeIds.size())
{
    // The types are identifiers already: no name goes through the string pool again.
    for (const auto& id : typeIds)
        addNamedConstant(id, id.toString());
}

// Modulator object of scripted modulators ----------------------------------------------------------

struct ModulatorApi::Wrapper
{
    static ModulatorApi& m(ApiClass* o) { return *static_cast<ModulatorApi*>(static_cast<ConstScriptingObject*>(o)); }

    static juce::var setIntensity(ApiClass* o, juce::var v)
    {
        // modulation is null when the module is missing or is no Modulation; the call then does
        // nothing and reports nothing.
        if (auto* mod = m(o).modulation)
            mod->setIntensity((float) (double) v);

        return juce::var::undefined();
    }

    static juce::var setBypassed(ApiClass* o, juce::var v)
    {
        if (auto* p = m(o).module)
            p->setBypassed((bool) v, juce::dontSendNotification);

        return juce::var::undefined();
    }
};

// Holds the same module twice, once as a module for the bypass and once as a Modulation for the
// intensity. The second may be null while the first is not.
ModulatorApi::ModulatorApi(Processor* modulator)
    : ConstScriptingObject(nullptr, 0), module(modulator), modulation(dynamic_cast<Modulation*>(modulator))
{
    addFunction1("setIntensity", Wrapper::setIntensity);
    addFunction1("setBypassed", Wrapper::setBypassed);
}
} // namespace mivo::ScriptingApi
