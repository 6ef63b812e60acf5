#pragma once

#include "modules/core/ProcessorWithExternalData.h"
#include "modules/modulators/MPEModulator.h"
#include "scripting/api/ConsoleAndColours.h"
#include "scripting/api/MessageObject.h"
#include "scripting/api/ScriptingApiEngine.h"
#include "scripting/api/ScriptingApiSampler.h"
#include "scripting/api/ScriptingApiSynth.h"
#include "scripting/components/ComplexDataComponents.h"
#include "scripting/components/ValueControls.h"
#include "scripting/processor/ScriptMidiProcessor.h"

namespace mivo
{
class ModulatorSynth;

/** The base of the built-in MIDI processors: native code behind the face of a script MIDI
    processor. Each one builds its controls as interface components in its onInit, so they are
    its attributes and its stored "Content", and it reaches the engine only through the script
    objects a script would use (Message, Synth, Engine, Sampler, Console), so their checks, the
    four timers and the event ids hold for it as well.

    The event callbacks run on the audio thread inside the MIDI chain; onControl runs on the
    thread that changed the control. Fields shared between the two are single plain values.
*/
class HardcodedScriptProcessor : public ScriptBaseMidiProcessor,
                                 public ProcessorWithDynamicExternalData,
                                 public ScriptEngineOwner
{
public:
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;

    HardcodedScriptProcessor(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth);
    ~HardcodedScriptProcessor() override;

    /** Points the current event at e, clears its ignored flag, counts the key and calls the
        callback of its type. */
    void processMivoEvent(MivoEvent& e) override;

    /** The content calls this for every changed control; it goes to onControl. */
    void controlCallback(ScriptComponent* component, const juce::var& value) override;

    juce::ValueTree exportAsValueTree() const override;

    /** Bypass and children, then onInit again, the "Content" values, and onControl for every
        control in index order so the fields follow the restored controls. */
    void restoreFromValueTree(const juce::ValueTree& v) override;

    // ProcessorWithScriptingContent
    ScriptEngineOwner* getContentScriptOwner() override { return this; }

    ScriptingApi::Content* getContent() const noexcept { return contentShortcut; }
    ScriptingApi::Synth* getSynthObject() const noexcept { return synthObject.get(); }
    ScriptingApi::Message* getMessageObject() const noexcept { return messageObject.get(); }
    ScriptingApi::Sampler* getSamplerObject() const noexcept { return samplerObject.get(); }
    ModulatorSynth* getOwnerSoundGenerator() const noexcept;

    /** The names appended to the module's parameter list (attribute access goes by component). */
    const juce::Array<juce::Identifier>& getParameterNameList() const noexcept { return parameterNames; }

    /** The event callbacks a processor has. As with a script's empty callbacks, the others are
        not called: their events only clear their ignored flag and count their keys. A timer
        event of the processor's own slot always reaches onTimer. */
    enum EventCallback
    {
        NoteOnCallback = 1,
        NoteOffCallback = 2,
        ControllerCallback = 4,
        AllNotesOffCallback = 8,
        AllEventCallbacks = 15
    };

protected:
    // The callbacks, named after the script callbacks they stand for ---------------------------
    virtual void onInit() {}
    virtual void onNoteOn() {}
    virtual void onNoteOff() {}
    virtual void onController() {}
    virtual void onTimer(int /*offset*/) {}
    virtual void onControl(ScriptComponent* /*component*/, const juce::var& /*value*/) {}
    virtual void onAllNotesOff() {}

    /** Runs onInit while the content accepts new components (and size changes). */
    void runOnInit();

    /** The writable event of the running callback (null outside one). */
    MivoEvent* getEvent() const noexcept { return writableEvent; }

    /** Engine.getUptime: the controller's uptime, plus the current event's offset in a callback. */
    double getUptime() const noexcept;

    /** Engine.allNotesOff. */
    void requestAllNotesOff() noexcept;

    /** The host tempo, 120 when the host gives none. */
    double getHostTempo() const noexcept;

    /** The rate the events are timed in. */
    double getEventSampleRate() const noexcept;

    /** Registers with the controller's MPE data (which tells the listener the mode at once). */
    void listenToMpeData(MPEDataListener* l);
    void stopListeningToMpeData(MPEDataListener* l);

    /** Makes the component's data object the module's data of its type at the index. */
    void registerAtParent(ScriptingApi::Content::ComplexDataScriptComponent* c, int index);

    template <class T>
    T* add(const juce::Identifier& name, int x, int y)
    {
        return contentShortcut != nullptr ? contentShortcut->addComponent<T>(name, x, y) : nullptr;
    }

    /** A control's value as a number (0 when the control is missing). */
    static double valueOf(const ScriptComponent* c) noexcept;

    /** For processors whose callbacks reach only their event, never the script objects: the
        "Message" object is then not bound to every event, most of the base's cost per event. */
    void setCallbacksUseScriptObjects(bool shouldBind) noexcept { bindScriptObjects = shouldBind; }

    /** The callbacks the processor has (EventCallback flags); all of them unless it says so. */
    void setEventCallbacks(int callbackFlags) noexcept { eventCallbacks = callbackFlags; }

private:
    ScriptingApi::Content::Ptr content;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Message> messageObject;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Synth> synthObject;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Console> consoleObject;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Engine> engineObject;
    ScriptingApi::Content* contentShortcut = nullptr;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Sampler> samplerObject;

    juce::WeakReference<Processor> ownerSoundGenerator;
    MivoEvent* writableEvent = nullptr;
    MPEDataSeam* mpeData = nullptr;
    bool bindScriptObjects = true;
    int eventCallbacks = AllEventCallbacks;
};
} // namespace mivo
