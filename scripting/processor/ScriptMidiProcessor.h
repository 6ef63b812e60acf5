#pragma once

#include "modules/core/MidiProcessor.h"
#include "modules/core/ProcessorWithExternalData.h"
#include "scripting/api/ConsoleAndColours.h"
#include "scripting/api/MessageObject.h"
#include "scripting/api/ScriptingApiSynth.h"
#include "scripting/api/ScriptingApiSampler.h"
#include "scripting/api/ScriptingApiServer.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/processor/JavascriptProcessor.h"
#include "toolkit/notifications/LockfreeQueue.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/notifications/SuspendableTimer.h"
#include "controller/ScopedTryEngineLock.h"

#include <optional>

namespace mivo
{
/** The base of the MIDI processors whose events reach script callbacks: it knows the event
    being handled (null outside an event callback), and its interface components are its
    parameters. */
class ScriptBaseMidiProcessor : public MidiProcessor,
                                public ProcessorWithScriptingContent
{
public:
    ScriptBaseMidiProcessor(MainController* mc, const juce::String& id)
        : MidiProcessor(mc, id), ProcessorWithScriptingContent(mc)
    {
    }

    const MivoEvent* getCurrentEvent() const noexcept { return currentEvent; }

    // The components as parameters
    float getAttribute(int index) const override { return getControlValue(index); }
    void setInternalAttribute(int index, float newValue) override { setControlValue(index, newValue); }
    float getDefaultValue(int index) const override { return getControlDefaultValue(index); }
    juce::Identifier getIdentifierForParameterIndex(int index) const override { return getControlName(index); }
    int getParameterIndexForIdentifier(const juce::Identifier& id) const override { return findControlIndex(id); }
    int getNumParameters() const override { return getNumContentProperties(); }

    // ProcessorWithScriptingContent
    Processor* getContentProcessor() override { return this; }
    int getControlCallbackIndex() const override { return 5; } // onControl

protected:
    const MivoEvent* currentEvent = nullptr;
};

/** "ScriptProcessor": the MIDI processor whose behaviour is a script. Its onNoteOn, onNoteOff,
    onController and onTimer callbacks run for the events of its sound generator on the audio
    thread, before the voices start, and may change or ignore the event through "Message".

    The audio thread runs them under the script lock, which the scripting thread holds while
    other callbacks and paint routines of the same engine run. It never waits for it: a block
    whose events need a callback while the lock is taken waits for the next block as a whole
    (the chain keeps it), so the events still reach every callback in order. Events whose
    callback is empty pass without the lock and touch nothing of the engine.

    With deferral on, the audio thread only copies the events into a queue; the callbacks run
    later on the scripting thread on copies, so they read the events but change nothing.

    Its data slots hold what the script registers with Engine.createAndRegister...; other
    modules and scripts reach them through the processor's id.
*/
class JavascriptMidiProcessor : public ScriptBaseMidiProcessor,
                                public JavascriptProcessor,
                                public ProcessorWithDynamicExternalData,
                                private SuspendableTimer
{
public:
    enum Callback
    {
        onInit = 0,
        onNoteOn,
        onNoteOff,
        onController,
        onTimer,
        onControl,
        numCallbacks
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("ScriptProcessor"); }

    /** 512 asked of the queue: it holds 1023 events at once and never grows. */
    static constexpr int deferredQueueSize = 512;

    JavascriptMidiProcessor(MainController* mc, const juce::String& id);
    ~JavascriptMidiProcessor() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Script Processor"; }
    juce::String getDescription() const override { return "MIDI Processor that allows scripting."; }

    // JavascriptProcessor
    Processor* asProcessor() override { return this; }
    SnippetDocument* getSnippet(int index) override;
    int getNumSnippets() const override { return numCallbacks; }
    void registerApiClasses() override;

    /** Set by the onInit of the interface script; every compilation clears it. */
    bool isFrontInterface() const override { return front.load(); }

    /** The audio thread's event entry (see the class comment). */
    void processMivoEvent(MivoEvent& e) override;

    /** Takes the script lock for the block when one of its events runs a callback; false when
        another thread holds it. */
    bool beginEventBlock(const MivoEventBuffer& events) override;
    void endEventBlock() override { blockLock.reset(); }

    /** Whether the event runs script code here (not deferred, its callback not empty). */
    bool needsEngineFor(const MivoEvent& e) const noexcept;

    /** Events handed to processMivoEvent outside a block this processor began, whose callback
        was skipped because the script lock was taken. */
    int getNumSkippedCallbacks() const noexcept { return numSkippedCallbacks.load(); }

    void runEventCallbacks();
    void runTimerCallback();

    void setDeferred(bool shouldBeDeferred);
    bool isDeferred() const noexcept { return deferred.load(); }

    void setFront(bool isFront) noexcept { front.store(isFront); }

    /** The message-thread timer of the deferred mode (interval 0 while stopped). */
    void startDeferredTimer(int intervalMs) { startTimer(intervalMs); }
    void stopDeferredTimer() { stopTimer(); }
    int getDeferredTimerInterval() const noexcept { return getTimerInterval(); }

    ScriptingApi::Synth* getSynthObject() const noexcept { return synthObject.get(); }

    // ProcessorWithScriptingContent
    ScriptEngineOwner* getContentScriptOwner() override { return this; }
    bool isControlCallbackDefined() const override { return snippets[onControl]->isActive(); }
    juce::ValueTree getContentPropertiesForDevice() override { return getDeviceContentProperties(-1); }
    void makeFrontInterface() override { setFront(true); }
    void setControlCallbackResult(const juce::Result& r) override;

    /** The panels' timers, the processor's own timer and the polling of deferred events. */
    void setTimersSuspended(bool shouldBeSuspended) override;

    /** Builds the interface from its stored property tree again, then compiles. */
    void rebuildAndCompile() override;

    /** The number of events that waited in the deferral queue and were lost to a full one. */
    int getNumLostDeferredEvents() const noexcept { return deferredEvents.numLost.load(); }

    /** Runs the deferred callbacks for what the audio thread queued (message thread). */
    void flushDeferredEvents() { deferredEvents.handleAsyncUpdate(); }

    ScriptingApi::Message* getMessageObject() const noexcept { return messageObject.get(); }
    ScriptingApi::Sampler* getSamplerObject() const noexcept { return samplerObject.get(); }
    ScriptingApi::Server* getServerObject() const noexcept { return serverObject.get(); }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

protected:
    // Where the interface content joins the compilation and the state
    void storeContentValues() override;
    void beginContentInitialisation() override;
    void endContentInitialisation() override;
    void restoreContentValues() override;
    void applyContentProperties(const juce::ValueTree& properties) override;
    void setStoredContentValues(const juce::ValueTree& values) override;
    void registerContent() override;
    void saveContent(juce::ValueTree& tree) const override { ProcessorWithScriptingContent::saveContent(tree); }
    void restoreContent(const juce::ValueTree& tree) override { ProcessorWithScriptingContent::restoreContent(tree); }

private:
    struct DeferredExecutioner : public LockfreeAsyncUpdater
    {
        explicit DeferredExecutioner(JavascriptMidiProcessor& p) : owner(p) {}

        /** Audio thread: copies the event; a full queue loses it. */
        void addEvent(const MivoEvent& e) noexcept;
        void handleAsyncUpdate() override;

        JavascriptMidiProcessor& owner;
        LockfreeQueue<MivoEvent> queue { deferredQueueSize, LockfreeQueue<MivoEvent>::Producers::one,
                                         LockfreeQueue<MivoEvent>::Pages::touchedAtCreation };
        std::atomic<int> numLost { 0 };
    };

    void timerCallback() override;
    void executeCallback(Callback c);

    juce::OwnedArray<SnippetDocument> snippets;
    DeferredExecutioner deferredEvents { *this };

    juce::ReferenceCountedObjectPtr<ScriptingApi::Message> messageObject;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Console> consoleObject;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Colours> coloursObject;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Synth> synthObject;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Sampler> samplerObject;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Server> serverObject;

    std::atomic<bool> front { false }, deferred { false };

    // The script lock held from beginEventBlock to endEventBlock (audio thread only).
    std::optional<ScopedTryEngineLock> blockLock;
    std::atomic<int> numSkippedCallbacks { 0 };
};
} // namespace mivo
