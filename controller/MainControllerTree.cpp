// The controller's module-tree services: the sample manager's owner side, processor changes,
// preset clearing, oversampling, module-tree reloads and script recompilation.

#include "controller/MainController.h"
#include "controller/SharedSpecs.h"

#include "controller/KillStateHandler.h"
#include "controller/LockFreeDispatcher.h"
#include "controller/ModuleHandlers.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "controller/files/FrontendHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "controller/samples/SampleManager.h"
#include "controller/services/ControllerServices.h"
#include "controller/settings/SettingIds.h"
#include "modules/core/EffectProcessorChain.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <juce_dsp/juce_dsp.h>

namespace mivo
{
using KSH = MainController::KillStateHandler;

namespace
{
const juce::Identifier typeId = IdentifierTable::get("Type");
const juce::Identifier idId = IdentifierTable::get("ID");
const juce::Identifier midiAutomationId = IdentifierTable::get("MidiAutomation");
const juce::Identifier mpeDataId = IdentifierTable::get("MPEData");
constexpr const char* defaultRootId = "MainSynthChain";
constexpr int errorMessageOverlay = 12;
} // namespace

FrontendHandler& MainController::getProjectHandler() noexcept
{
    return sampleManager->getProjectHandler();
}

ModuleTreeHooks* MainController::getModuleTreeHooks() noexcept
{
    return moduleTreeHooks.get();
}

void MainController::sendProcessorChangeMessage(Processor* p, int eventType)
{
    processorChangeHandler->sendProcessorChangeMessage(p, eventType);
}

void MainController::showMessageBox(const juce::String& title, const juce::String& text, int)
{
    writeToConsole(title + ": " + text, 1);
}

int MainController::getNumActiveVoices() const
{
    auto* chain = getMainSynthChain();
    return chain != nullptr ? chain->getNumActiveVoices() : 0;
}

// Clearing ------------------------------------------------------------------------------------

void MainController::clearPreset()
{
    {
        ProcessorIterator<Processor> it(getMainSynthChain());

        while (auto* p = it.getNextProcessor())
            p->setIsOnAir(false);
    }

    if (isBeingDeleted())
    {
        clearPresetNow();
        return;
    }

    auto* self = this;
    killStateHandler->killVoicesAndCall(getMainSynthChain(), [self](Processor*)
    {
        self->clearPresetNow();
        return SafeFunctionCall::OK;
    }, KSH::SampleLoadingThread);
}

// Kills no voices itself, so they must be dealt with beforehand: clearPreset and
// scheduleModuleTreeLoad get here through a killVoicesAndCall job, while teardown calls it
// directly.
void MainController::clearPresetNow()
{
    changedByUser.store(false);
    userPresetHandler->resetStateManagers(mpeDataId);

    getInterfaceEditUndoManager().clearUndoHistory();
    controlUndoManager.clearUndoHistory();
    secondUndoManager.clearUndoHistory();

    masterClock.reset();
    fonts->clear();
    clearWebViews();

    if (auto* chain = getMainSynthChain())
        chain->clear();

    globalVariableObject->clear();

    for (int i = 0; i < CustomKeyboardState::numColouredKeys; ++i)
        keyboardState->setKeyColour(i, juce::Colours::transparentBlack);

    setCurrentScriptLookAndFeel(nullptr);
    clearCompileListeners();
    midiInputSeen.store(false);

    // Prepared again with what the host announced: the processing rate already carries the
    // oversampling factor, and the last block may have been a short one.
    updateBufferSpecs(SharedSpecs::read(hostSampleRate), SharedSpecs::read(hostBlockSize));
}

// With resetVoices false this is just the plain overload on the calling thread. With true, a job
// run after the voices are killed resets each synth's voices and master effects before it calls
// that overload.
void MainController::allNotesOff(bool resetVoices)
{
    if (! resetVoices)
    {
        allNotesOff();
        return;
    }

    auto* self = this;
    killStateHandler->killVoicesAndCall(getMainSynthChain(), [self](Processor* root)
    {
        ProcessorIterator<ModulatorSynth> it(root);

        while (auto* s = it.getNextProcessor())
        {
            s->setBypassed(s->isBypassed());
            s->resetAllVoices();

            if (auto* fx = s->getEffectChain())
                fx->resetMasterEffects();
        }

        self->allNotesOff();
        return SafeFunctionCall::OK;
    }, KSH::SampleLoadingThread);
}

// Oversampling --------------------------------------------------------------------------------

void MainController::setOversamplingFactor(double factor)
{
    // Rounds to a whole number, then up to a power of two, then limits to 1..8: 2.4 gives 2, 3
    // gives 4, and 20 gives 32 and so 8. The inner jmax turns zero and negative factors into 1.
    const int newFactor = juce::jlimit(1, 8, juce::nextPowerOfTwo(juce::jmax(1, juce::roundToInt(factor))));
    // As updateBufferSpecs sizes the buffer, not from the buffer: the message thread may be
    // resizing it meanwhile.
    auto* chain = getMainSynthChain();
    const int numChannels = chain != nullptr ? juce::jmax(2, chain->getNumOutputChannels()) : 2;

    // Built before any lock is taken, so the allocation does not hold up the audio. It stays null
    // for factor 1, and the swap then leaves no oversampler.
    std::unique_ptr<juce::dsp::Oversampling<float>> newOversampler;

    if (newFactor != 1)
    {
        // The oversampler counts doubling stages, not the factor: 2, 4 and 8 give orders 1, 2 and
        // 3.
        const auto order = (size_t) std::log2(newFactor);
        newOversampler = std::make_unique<juce::dsp::Oversampling<float>>(
            (size_t) numChannels, order, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    }

    {
        // The order updateBufferSpecs takes them in: iterator, then audio.
        ScopedEngineLock il(*this, LockHelpers::IteratorLock);
        ScopedEngineLock sl(*this, LockHelpers::AudioLock);
        // Both change under the same locks, so code holding the audio lock cannot meet the new
        // factor with the old oversampler.
        oversampler.swap(newOversampler);
        oversamplingFactor.store(newFactor);

        if (SharedSpecs::read(hostBlockSize) > 0)
            updateBufferSpecs(SharedSpecs::read(hostSampleRate), SharedSpecs::read(hostBlockSize));
    }

    // The old oversampler goes here, outside the lock.
}

// Zero or less is stored as 0.0, which checkOversampling turns into factor 1; other rates are held
// between 1 and 384000.
void MainController::setMinimumProcessingSampleRate(double minimumRate)
{
    SharedSpecs::write(minimumProcessingSampleRate, minimumRate <= 0.0 ? 0.0 : juce::jlimit(1.0, 384000.0, minimumRate));

    if (SharedSpecs::read(hostBlockSize) > 0)
        updateBufferSpecs(SharedSpecs::read(hostSampleRate), SharedSpecs::read(hostBlockSize));
}

// Queues a change only if the factor or the channel count no longer fits; the swap itself happens
// later, in the job.
void MainController::checkOversampling()
{
    const double hostRate = SharedSpecs::read(hostSampleRate);

    if (processingBlockSize.load() == -1 || hostRate <= 0.0)
        return;

    // The ratio is cut to a whole number and raised to a power of two: a minimum of 144000 at a
    // host rate of 48000 gives 3 and so factor 4. A minimum below the host rate gives 0, which
    // jmax lifts to 1.
    const int ratio = int(SharedSpecs::read(minimumProcessingSampleRate) / hostRate);
    const int desired = juce::jlimit(1, 8, juce::nextPowerOfTwo(juce::jmax(1, ratio)));
    // An oversampler is built for a fixed number of channels, so another buffer width calls for a
    // new one even at the same factor.
    const bool channelsDiffer = oversampler != nullptr
                                && (int) oversampler->numChannels != multiChannelBuffer.getNumChannels();

    if (desired == oversamplingFactor.load() && ! channelsDiffer)
        return;

    allNotesOffPending.store(true);

    auto* self = this;
    killStateHandler->killVoicesAndCall(getMainSynthChain(), [self, desired](Processor*)
    {
        self->setOversamplingFactor(desired);
        return SafeFunctionCall::OK;
    }, KSH::SampleLoadingThread);
}

// Renders the chain at the raised rate and filters the result back into the same view. An
// oversampler must be in place on entry, initialised for at least numSamples.
void MainController::renderOversampled(juce::AudioBuffer<float>& view, int numSamples)
{
    auto* chain = getMainSynthChain();

    const int factor = oversamplingFactor.load();

    // Event positions count samples, so they must grow with the block: at factor 4 a timestamp of
    // 100 becomes 400, in a block that grows from 512 to 2048 samples.
    for (auto& e : masterEventBuffer)
        e.setTimestamp(juce::jmin(e.getTimestamp() * factor, 0x3FFFFFFF));

    juce::dsp::AudioBlock<float> hostRate(view.getArrayOfWritePointers(), (size_t) view.getNumChannels(),
                                          (size_t) numSamples);
    // The returned block points into the oversampler's own storage. The chain has to render into
    // that very memory, because processSamplesDown takes its input from there.
    auto up = oversampler->processSamplesUp(hostRate);

    constexpr int maxChannels = 64;
    float* channels[maxChannels];
    const int numChannels = juce::jmin(maxChannels, (int) up.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
        channels[c] = up.getChannelPointer((size_t) c);

    juce::AudioBuffer<float> upView(channels, numChannels, (int) up.getNumSamples());

    if (chain != nullptr)
        chain->renderNextBlock(upView, masterEventBuffer);

    oversampler->processSamplesDown(hostRate);
}

// Module-tree reload --------------------------------------------------------------------------

bool MainController::loadContainerPreset(const juce::ValueTree& tree)
{
    if (! tree.isValid() || tree[typeId].toString() != "SynthChain")
    {
        showMessageBox("No valid container", "This preset is not a container file", 3);
        return false;
    }

    // True only means that the load was queued; a later failure shows up in the console and as an
    // overlay message.
    scheduleModuleTreeLoad(tree);
    return true;
}

void MainController::scheduleModuleTreeLoad(const juce::ValueTree& tree)
{
    auto* self = this;
    // A ValueTree is a shared handle, so the job gets a deep copy that the caller's later edits
    // cannot reach.
    const auto copy = tree.createCopy();

    killStateHandler->killVoicesAndCall(getMainSynthChain(), [self, copy](Processor*)
    {
        self->loadPresetFromValueTree(copy);
        return SafeFunctionCall::OK;
    }, KSH::SampleLoadingThread);
}

// The order matters: clear, restore the modules, connect global modulators, compile scripts,
// prepare the audio, then restore automation and macros. Strings and standard exceptions thrown on
// the way end up in one error text, which becomes the failed Result.
juce::Result MainController::loadPresetFromValueTree(const juce::ValueTree& tree)
{
    auto& sm = *sampleManager;
    auto* chain = getMainSynthChain();
    juce::ValueTree parkedAutomation;
    bool automationParked = false;
    juce::String error;

    sm.setPreloadFlag();

    try
    {
        if (chain == nullptr)
            throw juce::String("No root synth chain");

        sm.setCurrentPreloadMessage("Closing...");
        clearPresetNow();
        sm.setShouldSkipPreloading(true);

        const auto newId = tree[idId].toString();
        chain->setId(newId.isNotEmpty() ? newId : juce::String(defaultRootId));

        buildingModuleTree.store(true);
        sm.setCurrentPreloadMessage("Building modules...");
        // The error is kept statically, so one left over from an earlier load would make this load
        // fail.
        Processor::clearLastRestoreError();
        chain->restoreFromValueTree(tree);

        // A module that could not be created is only logged by the rebuild: the load failed.
        if (const auto restoreError = Processor::getLastRestoreError(); restoreError.isNotEmpty())
            throw restoreError;

        // Has to follow the complete restore, since a modulator may refer to one that comes later
        // in the tree.
        connectPendingGlobalModulators(chain);

        buildingModuleTree.store(false);
        sm.setCurrentPreloadMessage("Compiling scripts...");

        // The automation refers to modules that only exist once the scripts compiled.
        parkedAutomation = juce::ValueTree("Preset");

        if (auto automation = tree.getChildWithName(midiAutomationId); automation.isValid())
            parkedAutomation.appendChild(automation.createCopy(), nullptr);

        // From here until the flag is cleared, a throw makes the failure branch restore the
        // automation, so a failing compile does not lose it.
        automationParked = true;
        compileAllScripts(chain);

        // The new modules did not exist when clearPresetNow applied the specs, so these are
        // applied again now that the tree is built.
        if (SharedSpecs::read(processingSampleRate) > 0.0)
        {
            sm.setCurrentPreloadMessage("Initialising audio...");
            updateBufferSpecs(SharedSpecs::read(hostSampleRate), SharedSpecs::read(hostBlockSize));
        }

        // Cleared before the call, so that a throw inside it does not start the same restore a
        // second time.
        automationParked = false;
        userPresetHandler->restoreStateManagers(parkedAutomation, midiAutomationId);

        if (auto* macros = dynamic_cast<MacroControlBroadcaster*>(chain))
            macros->loadMacrosFromValueTree(tree, true);
    }
    catch (const juce::String& e)
    {
        error = e;
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }

    if (error.isNotEmpty())
    {
        // A half-built tree stays, but the engine must not stay in its loading mode.
        buildingModuleTree.store(false);

        if (automationParked)
            userPresetHandler->restoreStateManagers(parkedAutomation, midiAutomationId);

        sm.preloadEverything();
        sm.clearPreloadFlag();

        const auto text = "The module tree could not be loaded: " + error;
        writeToConsole(text, 1, chain);
        sendOverlayMessage(errorMessageOverlay, text);
    }
    else
    {
        if (! killStateHandler->isActive())
            sm.clearPreloadFlag();

        allNotesOff(true);
        userPresetHandler->setDefaultPresetState({});
    }

    dispatcher->sendPresetLoadMessage();
    return error.isEmpty() ? juce::Result::ok() : juce::Result::fail(error);
}

// A pending connection is dropped only once it succeeds; one that fails stays pending for a later
// call. Returns how many were connected this time.
int MainController::connectPendingGlobalModulators(Processor* root)
{
    int numConnected = 0;
    ProcessorIterator<GlobalModulator> it(root);

    while (auto* g = it.getNextProcessor())
    {
        const auto pending = g->getPendingConnection();

        if (pending.isNotEmpty() && g->connectToGlobalModulator(pending))
        {
            g->clearPendingConnection();
            ++numConnected;
        }
    }

    return numConnected;
}

// Scripts -------------------------------------------------------------------------------------

bool MainController::isCallstackEnabled() const
{
    return (bool) getGlobalSetting(ScriptingSettingIds::EnableCallstack);
}

// Values up to 2 give 2.0: 0.5 becomes 2.0, while 5 stays 5. An unset value converts to 0 and gets
// the same floor.
double MainController::getCompileTimeout() const
{
    const double t = (double) getGlobalSetting(ScriptingSettingIds::CompileTimeout);
    return t > 2.0 ? t : 2.0;
}

void MainController::applyCallstackSetting()
{
    const bool enabled = isCallstackEnabled();
    ProcessorIterator<ScriptProcessorSeam> it(getMainSynthChain());

    while (auto* sp = it.getNextProcessor())
        sp->setCallstackEnabled(enabled);
}

void MainController::compileAllScripts(Processor* root)
{
    if (! areCompileNotificationsEnabled())
        return;

    ProcessorIterator<ScriptProcessorSeam> it(root);

    while (auto* sp = it.getNextProcessor())
        sp->rebuildAndCompile();
}

// Once the thread exists, callers take the atomic pointer and no lock. The spin lock is not
// re-entrant and stays held while create runs, so create must not call back into this method, and
// it must return an object.
MainController::ScriptThread& MainController::getOrCreateScriptThread(const std::function<std::unique_ptr<ScriptThread>()>& create)
{
    if (auto* existing = scriptThread.load())
        return *existing;

    const juce::SpinLock::ScopedLockType sl(scriptThreadCreationLock);

    // Checked again under the lock, as another thread may have created it since the load above.
    if (ownedScriptThread == nullptr)
    {
        ownedScriptThread = create();
        scriptThread.store(ownedScriptThread.get());
    }

    return *ownedScriptThread;
}

MainController::EditSelection& MainController::getOrCreateEditSelection(const std::function<std::unique_ptr<EditSelection>()>& create)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (editSelection == nullptr)
        editSelection = create();

    return *editSelection;
}

ScriptProcessorSeam* MainController::getInterfaceScriptProcessor()
{
    // A snapshot under the iterator lock; the walk itself holds no lock.
    juce::Array<juce::WeakReference<Processor>> snapshot;

    {
        ScopedEngineLock il(*this, LockHelpers::IteratorLock);
        ProcessorIterator<ScriptProcessorSeam> it(getMainSynthChain());

        while (auto* sp = it.getNextProcessor())
            if (auto* p = dynamic_cast<Processor*>(sp))
                snapshot.add(p);
    }

    // A processor deleted since the snapshot reads as null and is skipped. The first front
    // interface in the iteration order wins.
    for (auto& weak : snapshot)
        if (auto* sp = dynamic_cast<ScriptProcessorSeam*>(weak.get()))
            if (sp->isFrontInterface())
                return sp;

    return nullptr;
}

void MainController::recompileAllScripts()
{
    ProcessorIterator<ScriptProcessorSeam> it(getMainSynthChain());

    auto& globals = globalVariableObject->getProperties();

    // The names stay and just their values become void, so size and index order hold during the
    // loop. Emptying them per script instead would wipe what scripts compiled earlier had just
    // set.
    for (int i = 0; i < globals.size(); ++i)
        globals.set(globals.getName(i), juce::var());

    while (auto* sp = it.getNextProcessor())
    {
        if (sp->isConnectedToExternalFile())
            sp->reloadExternalFileAndCompile();
        else
            sp->compileScript();
    }

    userPresetHandler->setDefaultPresetState({});
}
} // namespace mivo
