/*
 * Runs native MIDI processors on top of the script objects. An event enters processMivoEvent,
 * which updates the key count, picks the callback, points the current event and the Message object
 * at the event, and puts both back afterwards. Control changes arrive through controlCallback, and
 * a restore replays every control through the same path. Derived constructors must call runOnInit
 * themselves, because the base constructor cannot reach their onInit.
 */
#include "scripting/modules/builtin/HardcodedScriptProcessor.h"

#include "controller/MainController.h"
#include "modules/core/ModuleTreeHooks.h"
#include "modules/synths/ModulatorSynth.h"
#include "sampler/module/ModulatorSampler.h"
#include "toolkit/time/TempoTable.h"

namespace mivo
{
namespace
{
// Beside the event callbacks: a timer event of the processor's own slot.
constexpr int ownTimerCallback = HardcodedScriptProcessor::AllEventCallbacks + 1;
} // namespace

// The order matters: createContent comes before the content pointers are taken, and the Message
// object exists before the Synth object that receives a pointer to it.
HardcodedScriptProcessor::HardcodedScriptProcessor(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth)
    : ScriptBaseMidiProcessor(mc, id), ProcessorWithDynamicExternalData(mc), ownerSoundGenerator(ownerSynth)
{
    createContent();
    content = getScriptingContent();

    messageObject = new ScriptingApi::Message(this, mc);
    synthObject = new ScriptingApi::Synth(this, messageObject.get(), ownerSynth);
    consoleObject = new ScriptingApi::Console(this, mc);
    engineObject = new ScriptingApi::Engine(this, mc);
    contentShortcut = content.get();
    // The cast gives null when the owner is not a sampler, so the Sampler object is created either
    // way.
    samplerObject = new ScriptingApi::Sampler(this, dynamic_cast<ModulatorSampler*>(ownerSynth));

    if (ownerSynth != nullptr)
        setOwnerSynth(ownerSynth);
}

HardcodedScriptProcessor::~HardcodedScriptProcessor()
{
    // A module removed while its timer runs gives the slot back: the generator would go on
    // emitting its timer events, and after four such modules no timer would be left.
    if (auto* s = getOwnerSoundGenerator(); s != nullptr && getTimerSlot() >= 0)
        s->stopSynthTimer(getTimerSlot());

    // The objects go in reverse dependency order, the Synth object before the Message object it
    // was given.
    content = nullptr;
    contentShortcut = nullptr;
    samplerObject = nullptr;
    engineObject = nullptr;
    consoleObject = nullptr;
    synthObject = nullptr;
    messageObject = nullptr;
}

// The weak reference turns null once the synth is deleted, so callers must check the result. The
// static cast is valid because the constructor stores nothing but a ModulatorSynth here.
ModulatorSynth* HardcodedScriptProcessor::getOwnerSoundGenerator() const noexcept
{
    return static_cast<ModulatorSynth*>(ownerSoundGenerator.get());
}

void HardcodedScriptProcessor::runOnInit()
{
    if (contentShortcut == nullptr)
        return;

    contentShortcut->beginInitialization();
    onInit();
    contentShortcut->endInitialization();
}

void HardcodedScriptProcessor::processMivoEvent(MivoEvent& e)
{
    e.ignoreEvent(false);

    // The key count comes first, and only the kinds that change it pay for it.
    int callback = 0;

    // Event kinds not listed leave callback at 0, which matches no flag and ends the call below.
    switch (e.getType())
    {
        case MivoEvent::Type::NoteOn:
            synthObject->handleNoteCounter(e);
            callback = NoteOnCallback;
            break;
        case MivoEvent::Type::NoteOff:
            synthObject->handleNoteCounter(e);
            callback = NoteOffCallback;
            break;
        case MivoEvent::Type::Controller:
        case MivoEvent::Type::PitchBend:
        case MivoEvent::Type::Aftertouch: callback = ControllerCallback; break;
        case MivoEvent::Type::AllNotesOff:
            synthObject->handleNoteCounter(e);
            callback = AllNotesOffCallback;
            break;
        case MivoEvent::Type::TimerEvent:
            // A timer event carries its slot number in the channel field. Another slot's event
            // leaves callback at 0 and passes on untouched.
            if (e.getChannel() == getTimerSlot())
                callback = ownTimerCallback;
            break;
        default: break;
    }

    // Without the callback there is nothing to point at the event.
    if (callback != ownTimerCallback && (callback & eventCallbacks) == 0)
        return;

    // Both go back afterwards: an event added from a callback and handled at once sees its own.
    auto* previousWritable = writableEvent;
    const auto* previous = currentEvent;
    currentEvent = &e;
    writableEvent = &e;

    // Read once, so that binding and restoring stay paired even if a callback changes the setting.
    const bool bind = bindScriptObjects;
    ScriptingApi::Message::Binding previousBinding;

    if (bind)
    {
        previousBinding = messageObject->getBinding();
        messageObject->setCurrentEvent(e);
    }

    if (callback == NoteOnCallback)
        onNoteOn();
    else if (callback == NoteOffCallback)
        onNoteOff();
    else if (callback == ControllerCallback)
        onController();
    else if (callback == AllNotesOffCallback)
        onAllNotesOff();
    else
    {
        // Keeps the low 28 bits of the timestamp as the offset: 0x10000040 becomes 0x40, or 64.
        onTimer(e.getTimestamp() & 0xfffffff);
        // No later module takes this module's timer.
        e.ignoreEvent(true);
    }

    if (bind)
        messageObject->setBinding(previousBinding);

    writableEvent = previousWritable;
    currentEvent = previous;
}

void HardcodedScriptProcessor::controlCallback(ScriptComponent* component, const juce::var& value)
{
    if (component != nullptr)
        onControl(component, value);
}

juce::ValueTree HardcodedScriptProcessor::exportAsValueTree() const
{
    // The content is added to the base class's tree, where restoreFromValueTree looks for it as
    // the child "Content".
    auto v = MidiProcessor::exportAsValueTree();
    saveContent(v);
    return v;
}

// The order is essential: onInit resets fields and may set control values, so the stored values
// must come after it. For example, the channel filter's onInit sets channel 1, and the last loop
// then brings back a stored 5.
void HardcodedScriptProcessor::restoreFromValueTree(const juce::ValueTree& v)
{
    MidiProcessor::restoreFromValueTree(v);

    // The components exist already: onInit finds them by name and resets the fields.
    runOnInit();

    const auto values = v.getChildWithName("Content");
    setStoredValues(values);

    if (contentShortcut == nullptr)
        return;

    if (values.isValid())
        contentShortcut->restoreFromValueTree(values);

    // Runs even without stored content, so the fields still match whatever the controls hold after
    // onInit.
    for (int i = 0; i < contentShortcut->getNumComponents(); ++i)
        if (auto* c = contentShortcut->getComponentAtIndex(i))
            controlCallback(c, c->getValue());
}

// An event 480 samples into the block at 48000 Hz adds 0.01 seconds. Outside a callback, or
// without a known rate, only the controller's uptime is returned.
double HardcodedScriptProcessor::getUptime() const noexcept
{
    auto* mc = getMainController();
    double t = mc != nullptr ? mc->getUptime() : 0.0;
    const double sr = getEventSampleRate();

    if (currentEvent != nullptr && sr > 0.0)
        t += (double) currentEvent->getTimestamp() / sr;

    return t;
}

void HardcodedScriptProcessor::requestAllNotesOff() noexcept
{
    if (auto* mc = getMainController())
        mc->allNotesOff();
}

double HardcodedScriptProcessor::getHostTempo() const noexcept
{
    auto* mc = getMainController();
    return sanitizeTempo(mc != nullptr ? mc->getBpm() : 0.0);
}

// Takes the first positive rate, from the owner synth and then from this module, before falling
// back to the controller. The result can be 0, so callers must test it before dividing.
double HardcodedScriptProcessor::getEventSampleRate() const noexcept
{
    if (auto* s = getOwnerSoundGenerator())
        if (s->getSampleRate() > 0.0)
            return s->getSampleRate();

    if (getSampleRate() > 0.0)
        return getSampleRate();

    auto* mc = getMainController();
    return mc != nullptr ? mc->getProcessingSampleRate() : 0.0;
}

// Keeps the pointer so that stopListeningToMpeData removes the listener from the same object it
// was added to.
void HardcodedScriptProcessor::listenToMpeData(MPEDataListener* l)
{
    if (auto* mc = getMainController())
        mpeData = ModuleTreeHooks::get(mc).getMPEData();

    if (mpeData != nullptr)
        mpeData->addListener(l);
}

void HardcodedScriptProcessor::stopListeningToMpeData(MPEDataListener* l)
{
    if (mpeData != nullptr)
        mpeData->removeListener(l);

    // Makes a second call harmless.
    mpeData = nullptr;
}

void HardcodedScriptProcessor::registerAtParent(ScriptingApi::Content::ComplexDataScriptComponent* c, int index)
{
    // The same registration a script makes: the component then shows this module's slot.
    if (c != nullptr)
        c->registerAtParent(index);
}

double HardcodedScriptProcessor::valueOf(const ScriptComponent* c) noexcept
{
    return c != nullptr ? (double) c->getValue() : 0.0;
}
} // namespace mivo
