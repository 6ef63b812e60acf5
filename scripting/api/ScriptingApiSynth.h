#pragma once

#include "toolkit/identifiers/StaticIdentifier.h"
#include "scripting/objects/ModuleHandlesCommon.h"
#include "toolkit/events/MivoEvent.h"

#include <atomic>
#include <array>
#include <cstdint>

namespace mivo
{
class JavascriptMidiProcessor;
class MidiProcessorChain;
class ModulatorSynth;
class Modulation;
class ProcessorWithScriptingContent;
class ScriptBaseMidiProcessor;

namespace ScriptingApi
{
class Message;

/** The script object "Synth": the sound generator that hosts the script's processor. Scripts
    make artificial events with it, run the processor's timer, ask which keys are held, set
    attributes and take handles to the modules below that generator.

    Event functions allocate nothing on their normal path (only error reports compose text), so
    they run in MIDI callbacks on the audio thread. Artificial events made on other threads reach
    the generator at its next block.
*/
class Synth : public ConstScriptingObject
{
public:
    /** owner: the script processor; message: its "Message" object (may be null); ownerSynth: the
        generator the object works on (may be null). */
    Synth(ScriptEngineOwner* owner, Message* message, ModulatorSynth* ownerSynth);
    ~Synth() override;

    juce::Identifier getObjectName() const override { return MIVO_STATIC_ID("Synth"); }
    bool objectExists() const override { return true; }

    /** Key tracking: every engine event, before its callback. Artificial events count nothing. */
    void handleNoteCounter(const MivoEvent& e) noexcept;

    int getNumPressedKeys() const noexcept { return numPressedKeys.load(); }
    bool isKeyDown(int noteNumber) const noexcept;
    void setSustainState(bool isDown) noexcept { sustainState.store(isDown, std::memory_order_relaxed); }
    bool isSustainPedalDown() const noexcept { return sustainState.load(std::memory_order_relaxed); }

    // Artificial events ---------------------------------------------------------------------

    /** The new note-on's event id, or -1 after a report. */
    int addNoteOnChecked(int channel, int noteNumber, int velocity, int timeStamp, int startOffset);
    void addNoteOff(int channel, int noteNumber, int timeStamp);
    void noteOffDelayedByEventId(int eventId, int timeStamp);
    bool isArtificialEventActive(int eventId) const;
    void addController(int channel, int number, int value, int timeStamp);
    void sendController(int number, int value);
    void addVolumeFade(int eventId, int fadeTimeMilliseconds, int targetVolume);
    void addPitchFade(int eventId, int fadeTimeMilliseconds, int coarse, int fine);
    int addMessageFromHolder(const juce::var& holder);
    void playNoteFromUI(int channel, int noteNumber, int velocity);
    void noteOffFromUI(int channel, int noteNumber);

    // Timers, clock, deferral ---------------------------------------------------------------

    void startTimer(double seconds);
    void stopTimer();
    bool isTimerRunning() const;
    double getTimerInterval() const;
    void deferCallbacks(bool shouldDefer);
    void addToFront(bool isFront);
    void setClockSpeed(int speed);

    // Module editing, attributes, voices ----------------------------------------------------

    int getNumChildSynths() const;
    void setAttribute(int index, float value);
    double getAttribute(int index) const;
    void setVoiceGainValue(int voiceIndex, double gain);
    void setVoicePitchValue(int voiceIndex, double pitch);
    void setMacroControl(int macroIndex, float value);
    void setModulatorAttribute(int chainType, int modulatorIndex, int attributeIndex, double value);
    void setUseUniformVoiceHandler(const juce::String& containerId, bool shouldUse);
    void setShouldKillRetriggeredNote(bool shouldKill);
    int getModulatorIndex(int chainType, const juce::String& id) const;
    juce::var addModulator(int chainType, const juce::String& type, const juce::String& id);
    juce::var addEffect(const juce::String& type, const juce::String& id, int index);
    bool removeModule(const juce::var& handle, bool effect);

    // Module handles ------------------------------------------------------------------------

    juce::var getModuleHandle(int kind, const juce::String& id);
    juce::var getChildSynthByIndex(int index);
    juce::var getAllModulators(const juce::String& expression);
    juce::var getAllEffects(const juce::String& expression);
    juce::var getIdList(const juce::String& typeName);
    juce::var getWholeTreeHandle(bool routingMatrix, const juce::String& id);

    Processor* getOwnerSynth() const noexcept { return owner.get(); }

private:
    struct Wrapper;

    bool isObjectCreationAllowed() const;
    MainController* getController() const;

    /** The owner, with its voices made when it is a sampler that has none yet (off the audio thread). */
    ModulatorSynth* synthWithItsVoices() const;
    MidiProcessorChain* getDestination() const;
    int getCallbackBaseTime() const noexcept;
    int getBlockCorrection() const noexcept;
    bool isDeferred() const noexcept;
    void addToDestination(const MivoEvent& e);
    void registerArtificialNoteOn(MivoEvent& e);
    bool checkFadeArguments(int eventId, int fadeTimeMilliseconds) const;
    Processor* getChain(int chainType, bool report) const;

    juce::WeakReference<ConstScriptingObject> messageObject;
    juce::WeakReference<Processor> owner;
    ModulatorSynth* ownerAsSynth = nullptr; // the owner's type, valid while owner is
    // Written by the thread that handles the events, read by scripts on any thread: one bit per
    // key in atomic words, so a reader never sees a word half written.
    static constexpr int numKeys = 256;
    void setKeyDown(int noteNumber, bool isDown) noexcept;

    std::atomic<int> numPressedKeys { 0 };
    std::array<std::atomic<uint64_t>, numKeys / 64> keyDown {};
    ModuleHandler moduleHandler;
    ScriptBaseMidiProcessor* parentMidiProcessor = nullptr;
    JavascriptMidiProcessor* scriptMidiProcessor = nullptr;
    ProcessorWithScriptingContent* content = nullptr;
    std::atomic<bool> sustainState { false };
};

/** "ModuleIds": one constant per module type that the chains of the owner generator take; the
    constant's name and value are the type id. */
class ModuleIds : public ConstScriptingObject
{
public:
    explicit ModuleIds(Processor* ownerSynth);

    juce::Identifier getObjectName() const override { return MIVO_STATIC_ID("ModuleIds"); }
    bool objectExists() const override { return true; }

    /** The sorted type ids of the owner's child chains (each once). */
    static juce::StringArray getTypeList(Processor* ownerSynth);

    /** The same list as identifiers. */
    static juce::Array<juce::Identifier> getTypeIds(Processor* ownerSynth);

private:
    explicit ModuleIds(const juce::Array<juce::Identifier>& typeIds);
};

/** "Modulator": the object a scripted modulator uses to change its own intensity and bypass. */
class ModulatorApi : public ConstScriptingObject
{
public:
    explicit ModulatorApi(Processor* modulator);

    juce::Identifier getObjectName() const override { return MIVO_STATIC_ID("Modulator"); }
    bool objectExists() const override { return true; }

private:
    struct Wrapper;

    Processor* module;
    Modulation* modulation;
};
// In the header: every event of a MIDI callback passes here, and the call cost more than the count.
inline void Synth::setKeyDown(int noteNumber, bool isDown) noexcept
{
    if (! juce::isPositiveAndBelow(noteNumber, numKeys))
        return;

    auto& word = keyDown[size_t(noteNumber / 64)];
    const auto bit = uint64_t(1) << (noteNumber % 64);
    // One writer: a load and a store keep the note path free of locked instructions.
    const auto old = word.load(std::memory_order_relaxed);
    word.store(isDown ? (old | bit) : (old & ~bit), std::memory_order_relaxed);
}

inline void Synth::handleNoteCounter(const MivoEvent& e) noexcept
{
    if (e.isArtificial())
        return;

    // One writer, the audio thread that handles the events: a load and a store, no locked
    // read-modify-write on every note.
    const int pressed = numPressedKeys.load(std::memory_order_relaxed);

    switch (e.getType())
    {
        case MivoEvent::Type::NoteOn:
            numPressedKeys.store(pressed + 1, std::memory_order_relaxed);
            setKeyDown(e.getNoteNumber(), true);
            break;

        case MivoEvent::Type::NoteOff:
            numPressedKeys.store(juce::jmax(0, pressed - 1), std::memory_order_relaxed);
            setKeyDown(e.getNoteNumber(), false);
            break;

        case MivoEvent::Type::AllNotesOff:
            numPressedKeys.store(0);

            for (auto& w : keyDown)
                w.store(0, std::memory_order_relaxed);
            break;

        default: break;
    }
}

} // namespace ScriptingApi
} // namespace mivo
