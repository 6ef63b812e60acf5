#include "scripting/processor/ScriptMidiProcessor.h"

#include "modules/core/FactoryType.h"
#include "modules/synths/ModulatorSynth.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/api/ScriptingApiDate.h"
#include "scripting/api/ScriptingApiEngine.h"
#include "scripting/api/ScriptingApiFileSystem.h"
#include "scripting/api/ScriptingApiSettings.h"
#include "scripting/interpreter/data/ScriptMemory.h"
#include "scripting/modules/ScriptContentHooks.h"
#include "scripting/processor/JavascriptThreadPool.h"
#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <algorithm>

namespace mivo
{
using JMP = JavascriptMidiProcessor;

JMP::JavascriptMidiProcessor(MainController* mc, const juce::String& id)
    : ScriptBaseMidiProcessor(mc, id), JavascriptProcessor(mc), ProcessorWithDynamicExternalData(mc)
{
    snippets.add(new SnippetDocument(MIVO_STATIC_ID("onInit")));
    snippets.add(new SnippetDocument(MIVO_STATIC_ID("onNoteOn")));
    snippets.add(new SnippetDocument(MIVO_STATIC_ID("onNoteOff")));
    snippets.add(new SnippetDocument(MIVO_STATIC_ID("onController")));
    snippets.add(new SnippetDocument(MIVO_STATIC_ID("onTimer")));
    snippets.add(new SnippetDocument(MIVO_STATIC_ID("onControl"), "number value"));

    // The content and the onInit callback start shown, the rest folded.
    const auto& states = MIVO_STATIC_ID_LIST("contentShown", "onInitOpen", "onNoteOnOpen", "onNoteOffOpen", "onControllerOpen",
                                             "onTimerOpen", "onControlOpen", "externalPopupShown");

    for (size_t i = 0; i < states.size(); ++i)
        setEditorState(states[i], i < 2);

    createContent();
}

JMP::~JavascriptMidiProcessor()
{
    // No task of the scripting thread may still run for this processor below here.
    detachFromScriptThread();
    closeTimer();
    deferredEvents.cancelPendingUpdate();

    // The components let go of the script objects before the engine that made them goes.
    if (auto* c = getScriptingContent())
        c->releaseScriptReferences();

    releaseEngine();
    messageObject = nullptr;
    consoleObject = nullptr;
    coloursObject = nullptr;
    synthObject = nullptr;
    samplerObject = nullptr;
    serverObject = nullptr;
}

JavascriptProcessor::SnippetDocument* JMP::getSnippet(int index)
{
    return snippets[index];
}

void JMP::registerApiClasses()
{
    // The interface script makes itself the front interface again in its onInit.
    front.store(false);

    messageObject = new ScriptingApi::Message(this, getMainController());
    consoleObject = new ScriptingApi::Console(this, getMainController());
    coloursObject = new ScriptingApi::Colours();
    samplerObject = new ScriptingApi::Sampler(this, dynamic_cast<ModulatorSampler*>(getOwnerSynth()));
    serverObject = new ScriptingApi::Server(this, JavascriptThreadPool::getFor(*getMainController()).getGlobalServer());

    // A new Synth object at every compilation: no key is held until new notes arrive.
    auto* ownerSynth = dynamic_cast<ModulatorSynth*>(findParentProcessor(true));
    synthObject = new ScriptingApi::Synth(this, messageObject.get(), ownerSynth);

    registerContent();
    engine->registerApiClass(messageObject.get());
    engine->registerApiClass(synthObject.get());
    // A constant for every module type the owner's chains take: costly to list, and rarely named.
    engine->registerLazyApiClass(MIVO_STATIC_ID("ModuleIds"), [ownerSynth] { return new ScriptingApi::ModuleIds(ownerSynth); });
    engine->registerApiClass(consoleObject.get());
    engine->registerApiClass(new ScriptingApi::Engine(this, getMainController()));
    engine->registerApiClass(new ScriptingApi::Settings(this, getMainController()));
    engine->registerApiClass(new ScriptingApi::FileSystem(this, getMainController()));
    engine->registerApiClass(new ScriptingApi::Date(this));
    engine->registerApiClass(coloursObject.get());
    engine->registerApiClass(samplerObject.get());
    engine->registerApiClass(serverObject.get());

    // The buffers that DSP modules, audio files, stacks and FFTs take ("Libraries" comes with every script processor).
    // Its pool of views is many objects, which an interface that never names it does without.
    engine->setLazyRootProperty(MIVO_STATIC_ID("Buffer"), [] { return juce::var(new juce::VariantBuffer::Factory(&ScriptMemory::mayAllocate)); });
}

// Events -----------------------------------------------------------------------------------

void JMP::processMivoEvent(MivoEvent& e)
{
    // The key state sees every event, with or without a callback; its members are atomics.
    if (auto* s = synthObject.get())
    {
        s->handleNoteCounter(e);

        if (e.isController() && e.getControllerNumber() == 64)
            s->setSustainState(e.getControllerValue() > 64);
    }

    if (deferred.load())
    {
        deferredEvents.addEvent(e);
        return;
    }

    if (messageObject == nullptr)
        return;

    if (! needsEngineFor(e))
    {
        // What the timer callback does to its own event, without the engine.
        if (e.isTimerEvent() && e.getChannel() == getTimerSlot())
            e.ignoreEvent(true);

        return;
    }

    // Inside a block begun here this enters the held lock again at once.
    ScopedTryEngineLock sl(*getMainController(), LockHelpers::ScriptLock);

    if (! sl)
    {
        numSkippedCallbacks.fetch_add(1, std::memory_order_relaxed);
        return;
    }

    // Both references go back to what they were: a callback started from another callback
    // sees its own event, and nothing points at this event once it moved on.
    const auto* previous = currentEvent;
    currentEvent = &e;
    ScriptingApi::Message::ScopedBinding binding(*messageObject, e);
    runEventCallbacks();
    currentEvent = previous;
}

bool JMP::needsEngineFor(const MivoEvent& e) const noexcept
{
    if (deferred.load())
        return false;

    switch (e.getType())
    {
        case MivoEvent::Type::AllNotesOff: return true; // the script may have given it a function
        case MivoEvent::Type::NoteOn: return snippets[onNoteOn]->isActive();
        case MivoEvent::Type::NoteOff: return snippets[onNoteOff]->isActive();
        case MivoEvent::Type::Controller:
        case MivoEvent::Type::PitchBend:
        case MivoEvent::Type::Aftertouch:
        case MivoEvent::Type::ProgramChange: return snippets[onController]->isActive();
        case MivoEvent::Type::TimerEvent: return ! e.isIgnored() && e.getChannel() == getTimerSlot() && snippets[onTimer]->isActive();
        default: return false;
    }
}

bool JMP::beginEventBlock(const MivoEventBuffer& events)
{
    if (isBypassed() || deferred.load() || messageObject == nullptr)
        return true;

    // The chain hands on no ignored event.
    if (std::none_of(events.begin(), events.end(), [this](const MivoEvent& e) { return ! e.isIgnored() && needsEngineFor(e); }))
        return true;

    blockLock.emplace(*getMainController(), LockHelpers::ScriptLock);

    if (blockLock->ok())
        return true;

    blockLock.reset();
    return false;
}

void JMP::executeCallback(Callback c)
{
    if (engine == nullptr || ! snippets[c]->isActive())
        return;

    engine->callbackTimeoutSeconds = callbackTimeoutSeconds;

    auto r = juce::Result::ok();
    engine->executeCallback(c, &r);
    setLastResult(r);
}

void JMP::runEventCallbacks()
{
    if (currentEvent == nullptr || engine == nullptr)
        return;

    const auto& e = *currentEvent;

    if (e.isAllNotesOff())
    {
        if (messageObject != nullptr)
            messageObject->callAllNotesOffCallback();

        return;
    }

    switch (e.getType())
    {
        case MivoEvent::Type::NoteOn: executeCallback(onNoteOn); break;
        case MivoEvent::Type::NoteOff: executeCallback(onNoteOff); break;
        case MivoEvent::Type::Controller:
        case MivoEvent::Type::PitchBend:
        case MivoEvent::Type::Aftertouch:
        case MivoEvent::Type::ProgramChange: executeCallback(onController); break;

        case MivoEvent::Type::TimerEvent:
            if (! e.isIgnored() && e.getChannel() == getTimerSlot())
            {
                runTimerCallback();

                if (auto* binding = messageObject != nullptr ? messageObject->getBinding().writable : nullptr)
                    binding->ignoreEvent(true);
            }
            break;

        default: break;
    }
}

void JMP::runTimerCallback()
{
    if (isBypassed() || ! snippets[onTimer]->isActive() || engine == nullptr)
        return;

    // A failed compilation or callback keeps the timer silent until a callback succeeds.
    if (lastResultFailed())
        return;

    executeCallback(onTimer);
}

void JMP::timerCallback()
{
    // The deferred mode's timer runs on the message thread, beside the scripting thread. It never
    // waits for the script lock (a script holding it may be waiting for the message thread): a busy
    // lock skips this tick, as a late timer would.
    ScopedTryEngineLock sl(*getMainController(), LockHelpers::ScriptLock);

    if (sl.ok())
        runTimerCallback();
}

void JMP::setTimersSuspended(bool shouldBeSuspended)
{
    ProcessorWithScriptingContent::setTimersSuspended(shouldBeSuspended);
    setSuspended(shouldBeSuspended);
    deferredEvents.setSuspended(shouldBeSuspended);
}

void JMP::setDeferred(bool shouldBeDeferred)
{
    deferred.store(shouldBeDeferred);

    if (! shouldBeDeferred)
        stopTimer();
}

void JMP::DeferredExecutioner::addEvent(const MivoEvent& e) noexcept
{
    if (! queue.push(e))
        numLost.fetch_add(1);

    triggerAsyncUpdate();
}

void JMP::DeferredExecutioner::handleAsyncUpdate()
{
    auto* mc = owner.getMainController();
    auto& pool = JavascriptThreadPool::getFor(*mc);
    MivoEvent e;

    while (queue.pop(e))
    {
        if (e.isIgnored() || e.isArtificial())
            continue;

        pool.addJob(JavascriptThreadPool::Kind::HighPriorityCallback, &owner, [e](Processor* p) {
            auto& jmp = static_cast<JMP&>(*p);

            if (jmp.messageObject == nullptr)
                return juce::Result::ok();

            // A copy bound read-only: the callback reads the event but cannot change it.
            const MivoEvent copy = e;
            const auto* previous = jmp.currentEvent;
            jmp.currentEvent = &copy;
            {
                ScriptingApi::Message::ScopedBinding binding(*jmp.messageObject, copy);
                jmp.runEventCallbacks();
            }
            jmp.currentEvent = previous;

            return jmp.lastResultFailed() ? juce::Result::fail(jmp.getLastErrorMessage()) : juce::Result::ok();
        });
    }
}

// Interface content ------------------------------------------------------------------------

void JMP::registerContent()
{
    engine->setRootProperty(MIVO_STATIC_ID("Content"), juce::var(getScriptingContent()));
}

void JMP::setControlCallbackResult(const juce::Result& r)
{
    ProcessorWithScriptingContent::setControlCallbackResult(r);
    setLastResult(r);
}

void JMP::storeContentValues() { script_content::store(*this); }
void JMP::beginContentInitialisation() { script_content::begin(*this); }
void JMP::endContentInitialisation() { script_content::end(*this); }
void JMP::restoreContentValues() { script_content::restore(*this); }
void JMP::applyContentProperties(const juce::ValueTree& properties) { script_content::applyProperties(*this, properties); }
void JMP::setStoredContentValues(const juce::ValueTree& values) { script_content::setStored(*this, values); }

void JMP::rebuildAndCompile()
{
    script_content::rebuild(*this);
    compileScript();
}

// State ------------------------------------------------------------------------------------

juce::ValueTree JMP::exportAsValueTree() const
{
    auto v = MidiProcessor::exportAsValueTree();
    saveContent(v);
    saveScriptState(v);
    return v;
}

void JMP::restoreFromValueTree(const juce::ValueTree& v)
{
    // The values wait for the compilation the script state starts, which may run at once.
    setStoredContentValues(v.getChildWithName(MIVO_STATIC_ID("Content")));
    restoredValuesPending = true;

    restoreScriptState(v);
    MidiProcessor::restoreFromValueTree(v);
    restoreContent(v);
}

namespace
{
struct ScriptProcessorRegistration
{
    ScriptProcessorRegistration()
    {
        ModuleCatalogue::registerType(ModuleCatalogue::MidiProcessors, JMP::getTypeName(), "Script Processor",
                                      [](const ModuleCatalogue::CreateArgs& a) -> Processor* { return new JMP(a.mc, a.id); });
    }
};

const ScriptProcessorRegistration scriptProcessorRegistration;
} // namespace
} // namespace mivo
