#include "controller/MainController.h"
#include "controller/SharedSpecs.h"
#include "controller/automation/CustomAutomationData.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "controller/automation/ModuleStateManager.h"
#include "controller/presets/ControllerPresetAccess.h"

#include "controller/BlockSizeAdapter.h"
#include "controller/ControlledObject.h"
#include "controller/KillStateHandler.h"
#include "controller/LockFreeDispatcher.h"
#include "controller/ModuleHandlers.h"
#include "controller/samples/SampleManager.h"
#include "controller/files/FrontendHandler.h"
#include "controller/files/GlobalSettingManager.h"
#include "controller/logging/DebugLogger.h"
#include "controller/services/BufferPreview.h"
#include "controller/services/ControllerServices.h"
#include "controller/services/LottieManager.h"
#include "controller/services/UpdateDispatcher.h"
#include "controller/settings/SettingsData.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <juce_dsp/juce_dsp.h>
#include <thread>

namespace mivo
{
namespace
{
juce::AudioPlayHead::PositionInfo createDefaultPosition()
{
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(120.0);
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature { 4, 4 });
    info.setPpqPosition(0.0);
    info.setTimeInSamples(0);
    info.setTimeInSeconds(0.0);
    info.setIsPlaying(false);
    return info;
}

bool isNoteOffMessage(const uint8_t* data, int numBytes) noexcept
{
    if (numBytes < 3)
        return false;

    const auto status = data[0] & 0xF0;
    return status == 0x80 || (status == 0x90 && data[2] == 0);
}
} // namespace

MainController::MainController()
    : masterClock(),
      blockSizeAdapter(std::make_unique<BlockSizeAdapter>(*this)),
      codeHandler(std::make_unique<CodeHandler>(*this)),
      eventIdHandler(masterEventBuffer),
      dispatcher(std::make_unique<LockFreeDispatcher>(*this)),
      keyboardState(std::make_unique<CustomKeyboardState>()),
      killStateHandler(std::make_unique<KillStateHandler>(*this)),
      lastPosInfo(createDefaultPosition()),
      lottieManager(std::make_unique<LottieManagerHolder>(this, *this)),
      autoSaver(std::make_unique<AutoSaver>(this, [this](const juce::Identifier& key) { return getGlobalSetting(key); })),
      debugLogger(std::make_unique<DebugLogger>(this)),
      previewHandler(std::make_unique<BufferPreviewHandler>(*this)),
      fonts(std::make_unique<FontRegistry>()),
      macroManager(std::make_unique<MacroManager>()),
      sampleManager(std::make_unique<SampleManager>(*this)),
      processorChangeHandler(std::make_unique<ProcessorChangeHandler>(*this)),
      asyncModuleHandler(std::make_unique<AsyncModuleHandler>(*this)),
      moduleTreeHooks(std::make_unique<ControllerModuleHooks>(*this)),
      globalVariableObject(new juce::DynamicObject()),
      sharedScriptObject(new juce::DynamicObject())
{
    killStateHandler->setWorkerQueue(KillStateHandler::SampleLoadingThread, sampleManager.get());

    // The audio thread tells block-length listeners through a flag the pooled updater polls:
    // an asynchronous JUCE message would lock and allocate.
    audioThreadNotifications = std::make_unique<PooledUIUpdater>();
    blockLengthBroadcaster.enableLockFreeUpdate(audioThreadNotifications.get());

    // Registers itself with the controller, so it is made once the controller is complete.
    moduleStateManager = std::make_unique<ModuleStateManager>(this);
    presetAccess = std::make_unique<ControllerPresetAccess>(*this);
    userPresetHandler = std::make_unique<UserPresetHandler>(presetAccess.get());
    createAutomation();
    tempoListeners.ensureStorageAllocated(32);
    beatListeners.ensureStorageAllocated(32);
    controllerTimer.startTimer(500);

    // A plug-in's message thread runs beside the host's thread that builds it: the dispatcher's
    // timer reaches the kill state and the tree, so it starts only now.
    dispatcher->startDispatching();
}

MainController::~MainController()
{
    // The derived controller and its root chain are gone: a worker's kill-state step (a suspension
    // or a resume when its ticket goes back) must not reach for the chain any more.
    killStateHandler->setState(KillStateHandler::ShutDown);

    // Scripts reach everything below: their thread ends first.
    if (auto* st = scriptThread.load())
        st->stop();

    // The interface's look-and-feel asks this controller for the script thread's lock as it goes:
    // it goes while the controller is whole, not from a base class's destructor.
    setCurrentScriptLookAndFeel(nullptr);

    dispatcher->stopDispatching();

    // The loading thread may still run a deferred call: it ends before anything it reaches.
    controllerTimer.stopTimer();
    sampleManager->cancelAllJobs();
    killStateHandler->setWorkerQueue(KillStateHandler::SampleLoadingThread, nullptr);

    notifyRegisteredObjectsOfDeletion();

    processingSpecsBroadcaster.removeAllListeners();
    blockLengthBroadcaster.removeAllListeners();

    // The preview's pending notification and the timers go before what they reach.
    previewHandler.reset();
    autoSaver.reset();

    // The settings owner holds the logger weakly.
    debugLogger.reset();
    lottieManager.reset();
    globalUIUpdater.reset();
    sampleManager.reset();
    processorChangeHandler.reset();
    ownedScriptThread.reset();
    scriptThread.store(nullptr);
    killStateHandler.reset();
    dispatcher.reset();
    keyboardState.reset();
    masterReference.clear();
}

// Automation ------------------------------------------------------------------------------

void MainController::createAutomation()
{
    automationCables = std::make_unique<AutomationCableRegistry>();
    customAutomationSlots = std::make_unique<CustomAutomationSlotList>([this]() {
        return userPresetHandler != nullptr && userPresetHandler->isUsingCustomDataModel();
    });
    midiControllerAutomation = std::make_unique<MidiControllerAutomationHandler>(this);

    macroManager->customAutomation = customAutomationSlots.get();
    moduleStateManager->setCustomAutomationAccess(customAutomationSlots.get());

    // The module states the interface registers travel in user presets and host chunks.
    userPresetHandler->addStateManager(moduleStateManager.get());
    userPresetHandler->addStateManager(midiControllerAutomation.get());
    userPresetHandler->addStateManager(&midiControllerAutomation->getMPEData());
}

MacroControlBroadcaster* MainController::getMacroChain() noexcept
{
    if (macroManager->macroChain != nullptr)
        return macroManager->macroChain;

    return getMainSynthChain();
}

// Services --------------------------------------------------------------------------------

void MainController::setKeyboardColour(int key, juce::Colour colour)
{
    keyboardState->setKeyColour(key, colour);
}

void MainController::setStoredKeyNumber(int number)
{
    keyboardState->setStoredKeyNumber(number);
}

UpdateDispatcher* MainController::getGlobalUIUpdater()
{
    std::call_once(globalUIUpdaterMade, [this] { globalUIUpdater = std::make_unique<UpdateDispatcher>(this); });
    return globalUIUpdater.get();
}

juce::WeakReference<RLottieManager> MainController::getRLottieManager()
{
    return lottieManager->getRLottieManager();
}

GlobalSettingManager* MainController::getGlobalSettingManager() noexcept
{
    return dynamic_cast<GlobalSettingManager*>(this);
}

juce::var MainController::getGlobalSetting(const juce::Identifier& key) const
{
    if (auto* settings = dynamic_cast<const GlobalSettingManager*>(this))
        if (auto* data = settings->getSettingsObject())
            return data->getSetting(key);

    return MivoSettings::decodeStoredValue(MivoSettings::getFixedDefault(key));
}

void MainController::startBufferPreview(const juce::AudioBuffer<float>& buffer, double sampleRate,
                                        PreviewCallback callback)
{
    previewHandler->startBufferPreview(buffer, sampleRate, std::move(callback));
}

void MainController::stopBufferPreview()
{
    previewHandler->stopBufferPreview();
}

int MainController::getPreviewPosition() const noexcept
{
    return previewHandler->getPreviewPosition();
}

void MainController::addPreviewListener(BufferPreviewListener* l)
{
    previewHandler->addPreviewListener(l);
}

void MainController::removePreviewListener(BufferPreviewListener* l)
{
    previewHandler->removePreviewListener(l);
}

// Controlled objects ----------------------------------------------------------------------

void MainController::registerControlledObject(ControlledObject* o)
{
    if (o == nullptr)
        return;

    const juce::ScopedLock sl(registeredObjectLock);
    o->registered = true;
    registeredObjects.add(o);
}

void MainController::unregisterControlledObject(ControlledObject* o)
{
    const juce::ScopedLock sl(registeredObjectLock);

    for (int i = registeredObjects.size(); --i >= 0;)
        if (registeredObjects.getReference(i).get() == o)
            registeredObjects.remove(i);
}

void MainController::notifyRegisteredObjectsOfDeletion()
{
    juce::Array<juce::WeakReference<ControlledObject>> toNotify;

    {
        const juce::ScopedLock sl(registeredObjectLock);
        toNotify.swapWith(registeredObjects);
    }

    // The objects may outlive the controller: they must not unregister from it later.
    for (auto& r : toNotify)
        if (auto* o = r.get())
            o->registered = false;

    for (auto& r : toNotify)
        if (auto* o = r.get())
            o->controllerIsBeingDeleted();
}

int MainController::getNumRegisteredObjects() const
{
    const juce::ScopedLock sl(registeredObjectLock);
    return registeredObjects.size();
}

void MainController::logRefusedLocks()
{
    // A refused lock may happen on the audio thread, where nothing may be written: the count
    // is reported from here, while the logger records.
    const int numRefused = getKillStateHandler().getNumRefusedLocks();

    if (numRefused == numRefusedLocksLogged || ! debugLogger->isLogging())
        return;

    debugLogger->logMessage("Refused lock requests: " + juce::String(numRefused - numRefusedLocksLogged)
                            + " (last refused: " + LockHelpers::getLockName(getKillStateHandler().getLastRefusedLock())
                            + "); the lock order was broken and the scope ran unlocked");
    numRefusedLocksLogged = numRefused;
}

juce::AudioPlayHead* MainController::getHostPlayHead()
{
    return nullptr;
}

void MainController::writeToConsole(const juce::String& text, int level, const Processor* source)
{
    codeHandler->writeToConsole(text, level, source);
}

juce::CriticalSection& MainController::getLockForType(LockHelpers::Type t) noexcept
{
    switch (t)
    {
        case LockHelpers::ScriptLock: return scriptLock;
        case LockHelpers::SampleLock: return sampleLock;
        case LockHelpers::IteratorLock: return iteratorLock;
        case LockHelpers::AudioLock: return processingLock;
        default:
        {
            static juce::CriticalSection placeholder;
            return placeholder;
        }
    }
}

bool MainController::isSafeToChangeModules() const
{
    auto& ksh = getKillStateHandler();

    if (isBeingDeleted() || ! ksh.isActive())
        return true;

    if (! LockHelpers::noMessageLockFromOtherThread())
        return false;

    return ksh.getCurrentThreadType() != KillStateHandler::MessageThread && ! ksh.voicesNotYetSilent();
}

// Preparation -----------------------------------------------------------------------------

void MainController::updateBufferSpecs(double sampleRate, int blockSize)
{
    if (sampleRate <= 0.0 || blockSize < 1)
        return;

    eventIdHandler.prepareTables();

    // Audio threads may queue script work from now on.
    if (auto* st = scriptThread.load())
        st->startBeforeAudio();

    const int oldBlockSize = processingBlockSize.load();
    const double oldSampleRate = SharedSpecs::read(processingSampleRate);

    auto* chain = getMainSynthChain();
    const int numChannels = chain != nullptr ? juce::jmax(2, chain->getNumOutputChannels()) : 2;
    const int factor = oversamplingFactor.load();
    const int newBlockSize = juce::jmin(blockSize, maximumBlockSize) * factor;
    const double newSampleRate = sampleRate * factor;

    auto* settings = getGlobalSettingManager();

    if (settings != nullptr)
        settings->setDebugLogger(debugLogger.get());

    {
        ScopedEngineLock sl(*this, LockHelpers::AudioLock);

        // The tempo override of the machine settings, unless a source was set explicitly.
        if (settings != nullptr && globalTempo == &noGlobalTempo)
            globalTempo = &settings->globalBPM;

        SharedSpecs::write(hostBlockSize, blockSize);
        SharedSpecs::write(hostSampleRate, sampleRate);
        processingBlockSize.store(newBlockSize);
        SharedSpecs::write(processingSampleRate, newSampleRate);

        multiChannelBuffer.setSize(numChannels, newBlockSize, true, true, true);
    }

    if (processingSpecsBroadcaster.getNumListeners() > 0)
        processingSpecsBroadcaster.sendMessage(juce::sendNotificationSync, newSampleRate, newBlockSize);

    if (chain != nullptr)
        chain->prepareToPlay(newSampleRate, newBlockSize);

    ScopedEngineLock itLock(*this, LockHelpers::IteratorLock);
    ScopedEngineLock audioLock(*this, LockHelpers::AudioLock);

    if (oldBlockSize != newBlockSize || oldSampleRate != newSampleRate)
    {
        writeToConsole("New Buffer Specifications: Samplerate: " + juce::String(newSampleRate)
                           + ", Buffersize: " + juce::String(newBlockSize),
                       0, chain);
    }

    if (oversampler != nullptr)
        oversampler->initProcessing((size_t) juce::jmin(blockSize, maximumBlockSize));

    masterClock.prepareToPlay(newSampleRate, newBlockSize);
    checkOversampling();
}

void MainController::setMaximumBlockSize(int numSamples)
{
    const int rounded = numSamples - numSamples % 8;

    if (rounded == maximumBlockSize)
        return;

    maximumBlockSize = juce::jlimit(16, defaultMaximumBlockSize, rounded);

    if (SharedSpecs::read(hostBlockSize) > 0)
        updateBufferSpecs(SharedSpecs::read(hostSampleRate), SharedSpecs::read(hostBlockSize));
}

void MainController::setGlobalTempoSource(const double* globalBpm) noexcept
{
    globalTempo = globalBpm != nullptr ? globalBpm : &noGlobalTempo;
}

void MainController::setLinkTempoToSyncMode(bool shouldLink) noexcept
{
    linkTempoToSyncMode = shouldLink;
    masterClock.setLinkTempoToSyncMode(shouldLink);
}

// Listeners -------------------------------------------------------------------------------

void MainController::addTempoListener(TempoListener* l)
{
    if (l == nullptr)
        return;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(listenerLock);
        tempoListeners.addIfNotAlreadyThere(l);
    }

    // Outside the lock: the listener may add or remove listeners itself.
    const double lastTempo = bpm.load();
    l->tempoChanged(lastTempo > 0.0 ? lastTempo : 120.0);
    l->onSignatureChange(lastNumerator.load(), lastDenominator.load());
    l->onTransportChange(playing.load(), lastPpqPosition.load());
}

void MainController::removeTempoListener(TempoListener* l)
{
    ReadWriteSpinLock::ScopedWriteLock sl(listenerLock);
    tempoListeners.removeAllInstancesOf(l);
}

void MainController::addBeatListener(TempoListener* l)
{
    if (l == nullptr)
        return;

    ReadWriteSpinLock::ScopedWriteLock sl(listenerLock);
    beatListeners.addIfNotAlreadyThere(l);
}

void MainController::removeBeatListener(TempoListener* l)
{
    ReadWriteSpinLock::ScopedWriteLock sl(listenerLock);
    beatListeners.removeAllInstancesOf(l);
}

void MainController::addOutgoingMidiEvent(const MivoEvent& e)
{
    ReadWriteSpinLock::ScopedWriteLock sl(outgoingLock);
    outgoingEvents.addEvent(e);
}

// The audio block -------------------------------------------------------------------------

void MainController::storeSuspendedNoteOffs(const juce::MidiBuffer& midi) noexcept
{
    for (const auto m : midi)
    {
        if (! isNoteOffMessage(m.data, m.numBytes))
            continue;

        if (suspendedNoteOffs.getNumEvents() >= MivoEventBuffer::capacity - 1)
            break;

        // Played at the start of the first block that renders again.
        auto e = MivoEvent::fromRawMidi(m.data, m.numBytes, 0);
        e.setTimestamp(0);

        bool alreadyThere = false;

        for (const auto& existing : suspendedNoteOffs)
            alreadyThere = alreadyThere || existing == e;

        if (! alreadyThere)
            suspendedNoteOffs.addEvent(e);
    }
}

namespace
{
// The longest an offline block waits for another thread's hold of the script or the processing lock.
constexpr double offlineLockWaitMs = 2000.0;

/** Takes the processing lock for a block. Real time never waits (the block is silent instead). An offline
    bounce asks for every block in turn and expects each to hold its notes, so an offline block waits out
    the short holds of other threads (the modules of a replaced tree deleted on the message thread, say),
    for as long as keepWaiting() agrees. */
template <typename KeepWaiting>
bool enterForBlock(juce::CriticalSection& lock, bool offline, KeepWaiting keepWaiting)
{
    if (lock.tryEnter())
        return true;

    if (! offline)
        return false;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + offlineLockWaitMs;

    for (int round = 0; juce::Time::getMillisecondCounterHiRes() < deadline && keepWaiting(); ++round)
    {
        if (round < 1000)
            std::this_thread::yield();
        else
            juce::Thread::sleep(1);

        if (lock.tryEnter())
            return true;
    }

    return false;
}

bool enterForBlock(juce::CriticalSection& lock, bool offline)
{
    return enterForBlock(lock, offline, [] { return true; });
}
} // namespace

void MainController::ControllerTimer::timerCallback()
{
    // Script work on other threads uses the undo manager under the script lock: the next
    // transaction begins while no script runs, and a tick that finds one running leaves it to
    // the next (the message thread does not wait for the script lock).
    {
        const juce::ScopedTryLock sl(owner.scriptLock);

        if (sl.isLocked())
            owner.controlUndoManager.beginNewTransaction();
    }

    owner.logRefusedLocks();

    if (auto* st = owner.scriptThread.load())
        st->startForWaitingWork();
}

bool MainController::enterScriptLockForOfflineBlock()
{
    auto& ksh = getKillStateHandler();

    // Not while the voices are being silenced: the thread that asked for it may hold the lock and
    // wait for this block to fade them out. Nor under the processing lock (the offline renderer's
    // blocks), which comes after the script lock in the lock order.
    const auto mayWait = [&ksh] {
        return ksh.getState() == KillStateHandler::Clear && ksh.hasNoPendingTickets()
               && ! ksh.currentThreadHoldsLock(LockHelpers::AudioLock);
    };

    // A script that once kept the lock for the whole wait is not waited for again block after block.
    const bool waits = ! offlineScriptWaitTimedOut && mayWait();
    const bool entered = enterForBlock(scriptLock, waits, mayWait);

    if (entered)
        offlineScriptWaitTimedOut = false;
    else if (waits && mayWait())
        offlineScriptWaitTimedOut = true;

    return entered;
}

void MainController::processBlockCommon(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    auto& ksh = getKillStateHandler();

    if (ksh.isStateRestoreOverride())
        return;

    const int numSamples = buffer.getNumSamples();
    auto& logger = *debugLogger;
    // Read once: another thread may prepare new specs while this block runs.
    const double hostRate = SharedSpecs::read(hostSampleRate);

    // Before the probe's clock starts: a new rate or length is logged, not measured.
    if (logger.isLogging())
        logger.setSampleRateAndBlockSize(hostRate, numSamples);

    DebugLogger::ScopedPerformanceProbe probe(logger, getMainSynthChain(), DebugLogger::MainRenderCallback,
                                              hostRate > 0.0 ? numSamples * 1000.0 / hostRate : 0.0);
    juce::ScopedNoDenormals noDenormals;

    logger.checkAudioLock(processingLock);

    const auto addUptime = [&]() {
        if (SharedSpecs::read(processingSampleRate) > 0.0 && hostRate > 0.0 && ksh.getAudioExportThread() == nullptr)
            uptime.store(uptime.load() + numSamples / hostRate);
    };

    // An offline bounce asks for every block in turn and expects each to play what it holds: a
    // block that finds the loading thread busy (a map a state restore picked) waits for it.
    if (! ksh.handleKillState() && ! (sampleManager->waitForQueuedCallsOffline() && ksh.handleKillState()))
    {
        buffer.clear();
        storeSuspendedNoteOffs(midi);
        midi.clear();
        addUptime();
        return;
    }

    if (numSamples != currentBlockLength.load())
    {
        currentBlockLength.store(numSamples);

        if (blockLengthBroadcaster.getNumListeners() > 0)
            blockLengthBroadcaster.sendMessage(juce::sendNotificationAsync, numSamples);
    }

    // The script processors take the script lock for the block's callbacks without waiting; in real time a
    // block that finds it taken hands its events to the next one. Offline that moves the notes (a bounce
    // right after a restore meets the callbacks the restore started), so an offline block takes the lock
    // here, before the processing lock as the lock order has it, and the scripts find it held.
    const bool offline = sampleManager->isNonRealtime();
    const bool holdsScriptLock = offline && enterScriptLockForOfflineBlock();

    // A caller that holds it already keeps its own record.
    const bool recordsScriptLock = holdsScriptLock && ! ksh.currentThreadHoldsLock(LockHelpers::ScriptLock);

    if (recordsScriptLock)
        ksh.setLockOwner(LockHelpers::ScriptLock, true);

    const auto exitScriptLock = [&] {
        if (! holdsScriptLock)
            return;

        if (recordsScriptLock)
            ksh.setLockOwner(LockHelpers::ScriptLock, false);

        scriptLock.exit();
    };

    const bool locked = enterForBlock(processingLock, offline);

    // Another thread changes the tree, or a worker suspended the voices after the kill-state step:
    // one silent block, but its note-offs are kept so that no voice hangs.
    if (! locked || ! ksh.mayRenderLockedBlock())
    {
        if (locked)
            processingLock.exit();

        exitScriptLock();
        cpuUsage.store(0.0f);
        buffer.clear();
        storeSuspendedNoteOffs(midi);
        midi.clear();
        addUptime();
        return;
    }

    ksh.setLockOwner(LockHelpers::AudioLock, true);
    blockHoldsProcessingLock();
    renderBlock(buffer, midi, numSamples);
    ksh.setLockOwner(LockHelpers::AudioLock, false);
    processingLock.exit();
    exitScriptLock();

    addUptime();
}

void MainController::renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples)
{
    cpuReferenceBlockSize.store(SharedSpecs::read(hostBlockSize));
    const double startTime = juce::Time::getMillisecondCounterHiRes() * 0.001;
    blockStartTime.store(startTime);

    // Controller assignments act before any module sees the block (and by default eat their CCs).
    midiControllerAutomation->processMidiBuffer(midi);

    masterEventBuffer.fillFromMidiBuffer(midi);

    if (allNotesOffPending.exchange(false))
    {
        // Ends what sounded before this block. The block's own events come after it and are kept:
        // a state restore or a preset load right before the first block must not swallow its notes.
        MivoEvent allOff;
        allOff.setType(MivoEvent::Type::AllNotesOff);
        allOff.setChannel(1);
        allOff.setTimestamp(0);
        masterEventBuffer.insertAt(allOff, 0);

        keyboardState->allNotesOffFromAudioThread();
    }

    // The on-screen keyboard plays along, and shows what the host plays (through queues: its
    // JUCE state takes a lock).
    keyboardState->processNextBlock(midi, masterEventBuffer);
    masterEventBuffer.alignTimestampsToRaster(numSamples);

    if (validSampleCount > 0)
    {
        const int limit = validSampleCount - validSampleCount % 8;

        for (auto& e : masterEventBuffer)
            if (e.getTimestamp() > limit)
                e.setTimestamp(limit);
    }

    for (const auto& e : suspendedNoteOffs)
        masterEventBuffer.addEvent(e);

    suspendedNoteOffs.clear();

    if (! masterEventBuffer.isEmpty())
        midiInputSeen.store(true);

    eventIdHandler.assignEventIds();
    debugLogger->logEvents(masterEventBuffer);

    double hostBpm = -1.0;
    handleTransport(numSamples, hostBpm);

    buffer.clear();

    auto* chain = getMainSynthChain();

    if (numSamples > multiChannelBuffer.getNumSamples())
    {
        // Not prepared for this length: nothing may be rendered into a buffer too small.
        midi.clear();
        return;
    }

    juce::AudioBuffer<float> view(multiChannelBuffer.getArrayOfWritePointers(), multiChannelBuffer.getNumChannels(),
                                  numSamples);
    view.clear();

    previewHandler->processPreview(view, 0, numSamples);

    if (oversampler != nullptr)
        renderOversampled(view, numSamples);
    else if (chain != nullptr)
        chain->renderNextBlock(view, masterEventBuffer);

    const int numOutputs = chain != nullptr ? chain->getNumOutputChannels() : 2;
    const int numHostChannels = buffer.getNumChannels();
    const int numToCopy = numHostChannels == 2 ? juce::jmin(2, view.getNumChannels())
                                               : juce::jmin(numHostChannels, numOutputs, view.getNumChannels());

    for (int c = 0; c < numToCopy; ++c)
        buffer.copyFrom(c, 0, view, c, 0, numSamples);

    if (const double hostRate = SharedSpecs::read(hostSampleRate); hostRate > 0.0 && cpuReferenceBlockSize.load() > 0)
    {
        const double elapsed = juce::Time::getMillisecondCounterHiRes() * 0.001 - startTime;
        const auto usage = float(elapsed * hostRate / cpuReferenceBlockSize.load() * 100.0);
        const auto stored = cpuUsage.load();
        cpuUsage.store(usage > stored ? usage : stored * 0.99f);
    }

    midi.clear();
    sendOutgoingMidi(midi, numSamples);
}

void MainController::sendOutgoingMidi(juce::MidiBuffer& midi, int numSamples)
{
    ReadWriteSpinLock::ScopedTryRead sl(outgoingLock);

    if (! sl.ok() || outgoingEvents.isEmpty())
        return;

    MivoEventBuffer thisBlock;
    outgoingEvents.moveEventsBeforeTimestamp(thisBlock, numSamples);

    for (const auto& e : thisBlock)
        if (! e.isIgnored())
            midi.addEvent(e.toMidiMessage(), e.getTimestamp());

    outgoingEvents.moveTimestampsBack(numSamples);
}

void MainController::handleTransport(int numSamples, double& hostBpm)
{
    auto& ksh = getKillStateHandler();
    const bool exportMode = ksh.getAudioExportThread() != nullptr;
    auto* playHead = getHostPlayHead();

    juce::Optional<juce::AudioPlayHead::PositionInfo> hostInfo;

    if (masterClock.getSyncMode() != MasterClock::SyncMode::InternalOnly && playHead != nullptr)
    {
        if (exportMode)
            hostInfo = masterClock.createInternalPosition();
        else if (auto p = playHead->getPosition())
        {
            hostInfo = *p;

            if (auto b = p->getBpm())
                hostBpm = *b;
        }
        else
            hostInfo = masterClock.createInternalPosition();

        if (subBlockOffset != 0 && hostInfo.hasValue())
        {
            auto& info = *hostInfo;
            const double b = info.getBpm().orFallback(120.0);
            const double tempo = b > 0.0 ? b : 120.0;
            info.setTimeInSamples(info.getTimeInSamples().orFallback(0) + subBlockOffset);

            if (const double rate = SharedSpecs::read(processingSampleRate); rate > 0.0)
            {
                info.setTimeInSeconds(info.getTimeInSeconds().orFallback(0.0) + subBlockOffset / rate);
                const double samplesPerQuarter = 60.0 / tempo * rate;
                info.setPpqPosition(info.getPpqPosition().orFallback(0.0) + subBlockOffset / samplesPerQuarter);
            }
        }
    }

    const auto hostOrInternal = hostInfo.hasValue() ? *hostInfo : masterClock.createInternalPosition();
    const bool clockDrives = exportMode || masterClock.shouldUseInternalClock(hostOrInternal);

    juce::AudioPlayHead::PositionInfo info;
    const auto grid = masterClock.processBlock(numSamples, hostInfo, exportMode, info);

    if (! clockDrives && ! hostInfo.hasValue())
    {
        lastPosInfo = createDefaultPosition();
        storeLastPosition(lastPosInfo);
        handleTempo(hostBpm, lastPosInfo);
        return;
    }

    const double ppq = info.getPpqPosition().orFallback(0.0);
    const bool isPlayingNow = info.getIsPlaying();
    const auto sig = info.getTimeSignature().orFallback(juce::AudioPlayHead::TimeSignature {});
    const auto lastSig = lastPosInfo.getTimeSignature().orFallback(juce::AudioPlayHead::TimeSignature {});

    {
        ReadWriteSpinLock::ScopedReadLock sl(listenerLock);

        if (grid.resync)
            for (auto& l : tempoListeners)
                if (auto* t = l.get())
                    t->onResync(ppq);

        if (isPlayingNow != lastPosInfo.getIsPlaying() || (grid.change && grid.firstGridInPlayback))
            for (auto& l : tempoListeners)
                if (auto* t = l.get())
                    t->onTransportChange(isPlayingNow, ppq);

        if (sig.numerator != lastSig.numerator || sig.denominator != lastSig.denominator)
            for (auto& l : tempoListeners)
                if (auto* t = l.get())
                    t->onSignatureChange(sig.numerator, sig.denominator);

        if (! beatListeners.isEmpty() && sig.denominator > 0)
        {
            const double lastPpq = lastPosInfo.getPpqPosition().orFallback(0.0);
            const int beat = int(ppq * sig.denominator / 4.0);
            const int lastBeat = int(sig.denominator / 4.0 * lastPpq);

            if (beat != lastBeat)
            {
                bool newBar;

                if (auto barStart = info.getPpqPositionOfLastBarStart())
                    newBar = (ppq - *barStart) < 4.0 / sig.denominator;
                else
                    newBar = sig.numerator > 0 && beat % sig.numerator == 0;

                for (auto& l : beatListeners)
                    if (auto* t = l.get())
                        t->onBeatChange(beat, newBar);
            }
        }

        if (grid.change)
            for (auto& l : beatListeners)
                if (auto* t = l.get())
                    t->onGridChange(grid.gridIndex, grid.timestamp, grid.firstGridInPlayback);
    }

    lastPosInfo = info;
    storeLastPosition(info);

    if (isPlayingNow != playing.load())
        playing.store(isPlayingNow);

    if (hostBpm == -1.0)
    {
        if (exportMode)
            hostBpm = info.getBpm().orFallback(-1.0);
        else if (playHead != nullptr)
        {
            const auto fresh = playHead->getPosition();
            hostBpm = fresh.hasValue() ? fresh->getBpm().orFallback(120.0) : 120.0;
        }
    }

    handleTempo(hostBpm, info);
}

void MainController::storeLastPosition(const juce::AudioPlayHead::PositionInfo& info) noexcept
{
    const auto sig = info.getTimeSignature().orFallback(juce::AudioPlayHead::TimeSignature {});
    lastNumerator.store(sig.numerator);
    lastDenominator.store(sig.denominator);
    lastPpqPosition.store(info.getPpqPosition().orFallback(0.0));
}

void MainController::handleTempo(double hostBpm, const juce::AudioPlayHead::PositionInfo&)
{
    const double global = *globalTempo;
    double result;

    if (hostBpm > 0.0)
    {
        if (global > 0.0)
        {
            const auto mode = masterClock.getSyncMode();
            const bool clockSetsTempo = mode == MasterClock::SyncMode::InternalOnly
                                        || mode == MasterClock::SyncMode::PreferInternal
                                        || mode == MasterClock::SyncMode::SyncInternal;
            result = (linkTempoToSyncMode && ! clockSetsTempo) ? hostBpm : global;
        }
        else
            result = hostBpm;
    }
    else
        result = global > 0.0 ? global : 120.0;

    if (result == bpm.load())
        return;

    masterClock.setTempo(result);
    bpm.store(result);

    ReadWriteSpinLock::ScopedReadLock sl(listenerLock);

    for (auto& l : tempoListeners)
        if (auto* t = l.get())
            t->tempoChanged(result);
}

void MainController::setHostBpm(double newHostBpm)
{
    handleTempo(newHostBpm, lastPosInfo);
}
//==============================================================================
namespace
{
thread_local int hostUpdateSuppressionDepth = 0;
}

MainController::ScopedHostUpdatesSuppressed::ScopedHostUpdatesSuppressed() noexcept
{
    ++hostUpdateSuppressionDepth;
}

MainController::ScopedHostUpdatesSuppressed::~ScopedHostUpdatesSuppressed() noexcept
{
    --hostUpdateSuppressionDepth;
}

bool MainController::areHostParameterUpdatesEnabled() const noexcept
{
    return hostParameterUpdatesEnabled.load() && hostUpdateSuppressionDepth == 0;
}
} // namespace mivo
