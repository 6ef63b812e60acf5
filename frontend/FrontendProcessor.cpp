#include "frontend/FrontendProcessor.h"

#include "controller/BlockSizeAdapter.h"
#include "controller/EngineLocks.h"
#include "controller/KillStateHandler.h"
#include "controller/ScopedTryEngineLock.h"
#include "controller/ModuleHandlers.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "controller/samples/SampleManager.h"
#include "controller/automation/ModuleStateManager.h"
#include "controller/files/FrontendHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "networks/ProjectFactory.h"
#include "controller/ProductInfo.h"
#include "toolkit/lookandfeel/DeviceTypes.h"
#include "frontend/editor/FrontendProcessorEditor.h"
#include "modules/core/FactoryType.h"
#include "modules/core/EffectProcessor.h"
#include "modules/core/IdText.h"
#include "modules/core/MidiProcessor.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/midi/MidiPlayer.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "pools/PoolCollection.h"
#include "pools/PoolDataProvider.h"
#include "pools/expansion/ExpansionHandler.h"
#include "sampler/maps/SampleMap.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/processor/JavascriptThreadPool.h"
#include "scripting/view/ScriptedControlAudioParameter.h"
#include "ui/dialogs/MessageBoxes.h"
#include "toolkit/compression/ZCompressor.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/valuetree/BinaryTreeWriter.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace mivo
{
namespace
{
const juce::Identifier controlDataId = IdentifierTable::get("ControlData");
const juce::Identifier currentExpansionId = IdentifierTable::get("CurrentExpansion");
const juce::Identifier midiChannelFilterDataId = IdentifierTable::get("MidiChannelFilterData");
const juce::Identifier programId = IdentifierTable::get("Program");
const juce::Identifier hostTempoId = IdentifierTable::get("HostTempo");
const juce::Identifier userPresetId = IdentifierTable::get("UserPreset");
const juce::Identifier versionId = IdentifierTable::get("Version");
const juce::Identifier interfaceDataId = IdentifierTable::get("InterfaceData");
const juce::Identifier modulesId = IdentifierTable::get("Modules");
const juce::Identifier midiAutomationId = IdentifierTable::get("MidiAutomation");
const juce::Identifier customJsonId = IdentifierTable::get("CustomJSON");
const juce::Identifier mpeDataId = IdentifierTable::get("MPEData");
const juce::Identifier hostParameterValuesId = IdentifierTable::get("HostParameterValues");

const juce::Identifier processorId = IdentifierTable::get("Processor");
const juce::Identifier childProcessorsId = IdentifierTable::get("ChildProcessors");
const juce::Identifier typeId = IdentifierTable::get("Type");
const juce::Identifier idId = IdentifierTable::get("ID");
const juce::Identifier editorStatesId = IdentifierTable::get("EditorStates");
// The id of the product tree's sampler, whose state travels in the plug-in state.
const juce::String samplerId { "Sampler" };

// Bit 0 plus one bit per MIDI channel.
constexpr int maxMidiChannelFilterData = (1 << 17) - 1;

juce::SpinLock lastReportLock;
FrontendProcessor::PrepareReport lastReport;

/** Ends every voice at once, empties the effects' tails and delay lines, stops the MIDI players
    and drops the events scheduled for later blocks, in the module and everything below it.
    Walks the children directly: no iterator list, so the audio thread may run it too. */
void resetModuleTree(Processor* p)
{
    if (p == nullptr)
        return;

    if (auto* synth = dynamic_cast<ModulatorSynth*>(p))
        synth->resetAllVoices();

    if (auto* fx = dynamic_cast<EffectProcessor*>(p))
        fx->resetEffectState();

    if (auto* player = dynamic_cast<MidiPlayer*>(p); player != nullptr && player->getPlayState() != MidiPlayer::Stop)
        player->stop(0);

    if (auto* midiChain = dynamic_cast<MidiProcessorChain*>(p))
        midiChain->getFutureEvents().clear();

    for (int i = 0; i < p->getNumChildProcessors(); ++i)
        resetModuleTree(p->getChildProcessor(i));
}

/** Module types a chain holds from its construction: restored by id, never created by a factory. */
bool isInternalChainType(const juce::String& type)
{
    static const juce::String midiChain("MidiProcessorChain"), modulatorChain("ModulatorChain"), effectChain("EffectChain");
    return isSameText(type, midiChain) || isSameText(type, modulatorChain) || isSameText(type, effectChain);
}

using RegisteredTypes = std::array<std::shared_ptr<const ModuleCatalogue::SlotList>, (size_t) ModuleCatalogue::numFamilies>;

/** The last module tree found to hold no module of a type without a class, with the registered
    types it was checked against: the plug-in builds every instance from the same tree. Any change
    to that tree forgets it. JUCE deletes it at shutdown, while its leak checks still run. */
struct AvailableModuleTree : public juce::DeletedAtShutdown, private juce::ValueTree::Listener
{
    ~AvailableModuleTree() override
    {
        tree.removeListener(this);
        clearSingletonInstance();
    }

    bool isKnown(const juce::ValueTree& t, const RegisteredTypes& types)
    {
        const std::lock_guard<std::mutex> sl(lock);
        return ! changed && tree.isValid() && tree == t && types == registered;
    }

    void remember(const juce::ValueTree& t, const RegisteredTypes& types)
    {
        const std::lock_guard<std::mutex> sl(lock);
        tree.removeListener(this);
        tree = t;
        tree.addListener(this);
        registered = types;
        changed = false;
    }

    JUCE_DECLARE_SINGLETON(AvailableModuleTree, false)

private:
    // Only marked here: the change may come through a child while this holds the only reference
    // to the root, which must outlive the change's own call.
    void forget()
    {
        const std::lock_guard<std::mutex> sl(lock);
        changed = true;
    }

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override { forget(); }
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override { forget(); }
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override { forget(); }
    void valueTreeRedirected(juce::ValueTree&) override { forget(); }

    std::mutex lock;
    juce::ValueTree tree;
    RegisteredTypes registered;
    bool changed = false;
};

JUCE_IMPLEMENT_SINGLETON(AvailableModuleTree)

/** The script lock as a host's state call takes it, as the callbacks that write what the state
    holds do. The message thread (a host's UI thread, with the editor open) waits only so long:
    a script holding the lock may itself wait for the message thread. */
struct StateCallScriptLock
{
    explicit StateCallScriptLock(FrontendProcessor& p)
    {
        if (p.getKillStateHandler().isCurrentThreadTheMessageThread())
            messageThreadLock.emplace(&p, LockHelpers::ScriptLock, FrontendProcessor::stateScriptLockAttempts);
        else if (LockHelpers::noMessageLockFromOtherThread())
            lock.emplace(p, LockHelpers::ScriptLock);
    }

    std::optional<ScopedEngineLock> lock;
    std::optional<ScopedTryEngineLockIfAny> messageThreadLock;
};
} // namespace

namespace
{
/** The thread that builds the plug-in's further instances while their hosts go on: one for the
    process, so that every build after the first finds the stack pages an earlier one touched. */
class BuildThread : public juce::DeletedAtShutdown
{
public:
    BuildThread() = default;

    ~BuildThread() override
    {
        {
            const std::lock_guard<std::mutex> lg(lock);
            stopping = true;
        }

        wake.notify_all();

        if (thread.joinable())
            thread.join();

        clearSingletonInstance();
    }

    void add(std::function<void()> job)
    {
        {
            const std::lock_guard<std::mutex> lg(lock);
            jobs.push_back(std::move(job));

            if (! thread.joinable())
                thread = std::thread([this] { run(); });
        }

        wake.notify_one();
    }

    JUCE_DECLARE_SINGLETON(BuildThread, false)

private:
    void run()
    {
        std::unique_lock<std::mutex> l(lock);

        for (;;)
        {
            wake.wait(l, [this] { return stopping || ! jobs.empty(); });

            // Instances wait for their builds before they go: none is left when this stops.
            if (jobs.empty())
                return;

            auto job = std::move(jobs.front());
            jobs.pop_front();
            l.unlock();
            job();
            job = nullptr;
            l.lock();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;
};

JUCE_IMPLEMENT_SINGLETON(BuildThread)

FrontendProcessor::Creation makeCreation(const juce::ValueTree& moduleTree, juce::InputStream* imageData,
                                         juce::InputStream* audioData, juce::InputStream* sampleMapData,
                                         juce::InputStream* midiData, const juce::ValueTree* externalFiles)
{
    FrontendProcessor::Creation c;
    c.moduleTree = moduleTree;
    c.hasExternalFiles = externalFiles != nullptr;

    if (externalFiles != nullptr)
        c.externalFiles = *externalFiles;

    c.imageData.reset(imageData);
    c.audioData.reset(audioData);
    c.sampleMapData.reset(sampleMapData);
    c.midiData.reset(midiData);
    return c;
}

/** JUCE's VST3 wrapper shuts JUCE down with the last component while a controller may still hold
    that component's processor: the live instances' scripting threads stop before the message
    manager goes, as a later task of theirs would reach for it. */
struct ScriptThreadsAtShutdown : public juce::DeletedAtShutdown
{
    ~ScriptThreadsAtShutdown() override
    {
        const std::lock_guard<std::mutex> sl(lock);

        for (auto* p : live)
            if (auto* t = p->getScriptThread())
                t->stop();

        current = nullptr;
    }

    static void add(FrontendProcessor* p)
    {
        const std::lock_guard<std::mutex> sl(lock);
        live.push_back(p);

        if (current == nullptr)
            current = new ScriptThreadsAtShutdown();
    }

    static void remove(FrontendProcessor* p)
    {
        const std::lock_guard<std::mutex> sl(lock);
        live.erase(std::remove(live.begin(), live.end(), p), live.end());
    }

    template <typename Function>
    static int forEachLive(Function&& f)
    {
        const std::lock_guard<std::mutex> sl(lock);

        for (auto* p : live)
            f(*p);

        return (int) live.size();
    }

    static inline std::mutex lock;
    static inline std::vector<FrontendProcessor*> live;
    static inline ScriptThreadsAtShutdown* current = nullptr;
};
} // namespace

TeardownMessageThreadHold::~TeardownMessageThreadHold()
{
    if (lock != nullptr)
        lock->exit();
}

void TeardownMessageThreadHold::holdMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (lock != nullptr || mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
        return;

    auto held = std::make_unique<juce::MessageManager::Lock>();

    // The wait for the message thread ends by a deadline: a host may take the instance apart on a
    // thread of its own while its run loop, the message thread then, waits for that thread.
    std::mutex waitLock;
    std::condition_variable waitEnded;
    bool ended = false;

    std::thread deadline([&] {
        std::unique_lock<std::mutex> l(waitLock);

        if (! waitEnded.wait_for(l, std::chrono::milliseconds(holdTimeoutMs), [&ended] { return ended; }))
            held->abort();
    });

    const bool gained = held->tryEnter();

    {
        const std::lock_guard<std::mutex> l(waitLock);
        ended = true;
    }

    waitEnded.notify_all();
    deadline.join();

    if (gained)
        lock = std::move(held);
}

FrontendProcessor::FrontendProcessor() : FrontendProcessor(juce::ValueTree(), nullptr, nullptr, nullptr, nullptr, nullptr)
{
}

FrontendProcessor::FrontendProcessor(const juce::ValueTree& moduleTree, juce::InputStream* imageData,
                                     juce::InputStream* audioData, juce::InputStream* sampleMapData,
                                     juce::InputStream* midiData, const juce::ValueTree* externalFiles)
    : FrontendProcessor(makeCreation(moduleTree, imageData, audioData, sampleMapData, midiData, externalFiles), nullptr)
{
}

FrontendProcessor::FrontendProcessor(Creation creation, const ParameterPlan* plan)
    : PluginParameterAudioProcessor(ProductInfo::getProductName()), AudioProcessorDriver(), MainController(),
      madeFromPlan(plan != nullptr)
{
    addGatedListenerSlots();
    ScriptThreadsAtShutdown::add(this);

    if (! madeFromPlan)
    {
        // The creator finishes the instance once it is made.
        build(creation);
        built.store(true, std::memory_order_release);
        return;
    }

    // The host reads the parameters as soon as this returns: they answer from the plan until the
    // build binds them.
    noteParametersAdded();

    for (const auto& description : *plan)
    {
        auto* parameter = new ScriptedControlAudioParameter(description, *this, *this);
        addParameter(parameter);
        scriptedParameters.push_back(parameter);
    }

    BuildThread::getInstance()->add([this, c = std::make_shared<Creation>(std::move(creation))] { buildOnBuildThread(*c); });
}

void FrontendProcessor::buildOnBuildThread(Creation& creation)
{
    builderThread.store(std::this_thread::get_id());

    {
        // The scopes a creator opens around a build, for this thread.
        const FrontendHandler::CreationScope folders;
        const zstd::SharedExpansionContext expansionContext;

        try
        {
            build(creation);

            if (creation.finish)
                creation.finish(*this);
        }
        catch (...)
        {
            // What was built stays silent: the host never hears a half-built instrument.
            writeToConsole("The instance could not be built", 1);
            suspendProcessing(true);
        }
    }

    // The last this thread does with the instance, under the lock its destructor takes.
    const std::lock_guard<std::mutex> lg(buildLock);
    built.store(true, std::memory_order_release);
    buildCondition.notify_all();
}

void FrontendProcessor::build(Creation& creation)
{
    // The "project" nodes of networks are the product's compiled networks.
    project::registerStaticFactory();

    diskMode = 0;
    allSamplesFound = false;
    globalBPM = -1.0;
    voiceAmountMultiplier = 2;
    channelData = 1;
    useOpenGL = false;
    scaleFactor = 1.0;
    readDeviceSettingsFile();

    rootChain = std::make_unique<ModulatorSynthChain>(this, rootChainId, rootChainVoices);

    // The root chain is the live tree: what joins it is on air, and changes to it take the
    // engine's locks from now on.
    rootChain->setIsOnAir(true);

    setCurrentDeviceType((int) DeviceType::Desktop);
    createSettingsData(this);
    GlobalSettingManager::loadSettingsFile(this, false);

    PoolCollection::Options options;
    options.expansionsEnabled = true;
    pools = std::make_unique<PoolCollection>(this, &getProjectHandler(), options);
    expansionHandler = std::make_unique<ExpansionHandler>(this, getProjectHandler());
    pools->setReferenceContext(&expansionHandler->getReferenceContext());

    loadResourcePool(creation.imageData.release(), 1, "ImageResources.dat");
    loadResourcePool(creation.audioData.release(), 0, "AudioResources.dat");
    loadResourcePool(creation.sampleMapData.release(), 2, "SampleMapResources.dat");
    loadResourcePool(creation.midiData.release(), 3, "MidiFilesResources.dat");

    createExpansions();

    if (creation.hasExternalFiles)
        restoreExternalFiles(creation.externalFiles);

    rootChain->setId(creation.moduleTree.getProperty(idId).toString());
    buildModuleTree(creation.moduleTree);

    // Web calls the interface script queued while it loaded go out from now on.
    JavascriptThreadPool::getFor(*this).getGlobalServer().setInitialised();

    // Unless an editor opens first, the engine's timers stop half a second from now.
    suspendUpdater.requested = true;
    suspendUpdater.startTimer(suspendDelayMs);
}

void FrontendProcessor::waitUntilBuilt() const
{
    // The build itself may reach an entry point that waits for it.
    if (isBuilt() || std::this_thread::get_id() == builderThread.load())
        return;

    std::unique_lock<std::mutex> l(buildLock);
    buildCondition.wait(l, [this] { return isBuilt(); });
}

bool FrontendProcessor::isBuildingInBackground() const noexcept
{
    return madeFromPlan && ! isBuilt() && std::this_thread::get_id() == builderThread.load();
}

std::optional<FrontendProcessor::ParameterPlan> FrontendProcessor::describeParameters() const
{
    waitUntilBuilt();

    if (getNumCustomAutomationParameters() > 0 || (int) scriptedParameters.size() != getParameters().size())
        return std::nullopt;

    ParameterPlan plan;

    for (auto* p : scriptedParameters)
    {
        if (! p->isBound())
            return std::nullopt;

        plan.push_back(p->describe());
    }

    return plan;
}

void FrontendProcessor::bindPlannedParameters()
{
    auto* sp = getInterfaceContentProcessor();
    int numPublished = 0;

    if (auto* content = sp != nullptr ? sp->getScriptingContent() : nullptr)
        for (int i = 0; i < content->getNumComponents(); ++i)
            if (auto* c = content->getComponentAtIndex(i); c->canBeHostParameter()
                && (bool) c->getScriptObjectProperty(ScriptingApi::Content::ScriptComponent::isPluginParameter))
                ++numPublished;

    bool allBound = numPublished == (int) scriptedParameters.size();

    for (auto* p : scriptedParameters)
        allBound = p->bind(sp) && allBound;

    // The host has the parameters it was given: one the interface no longer has stays as it was.
    if (! allBound)
        writeToConsole("Host parameters: the interface's controls differ from the parameters the host was given", 1);
}

FrontendProcessor::~FrontendProcessor()
{
    ScriptThreadsAtShutdown::remove(this);

    {
        // The build ends first: it works on everything below. Under its lock, which the build
        // thread leaves last.
        std::unique_lock<std::mutex> l(buildLock);
        buildCondition.wait(l, [this] { return isBuilt(); });
    }

    suspendUpdater.stopTimer();

    // Script work ends before anything else, while the script lock still guards it: a host may
    // take the instance apart on its own thread while the plug-in's message thread goes on with
    // the interface's timers, and once the kill state is shut down those callbacks would run at
    // once there, beside the scripting thread and without the lock. The scripting thread ends
    // after its running task, no thread starts a task from now on, and one that another thread
    // runs now (a timer's callback) is waited for; a host that holds the message manager's lock
    // holds the message thread between two messages itself.
    if (auto* scriptThread = getScriptThread())
        scriptThread->stop();

    if (LockHelpers::noMessageLockFromOtherThread())
    {
        const ScopedEngineLock waitForRunningTask(*this, LockHelpers::ScriptLock);
    }

    // From here to the end of the last base class, the message thread waits between two messages:
    // the timers and asynchronous callbacks of what goes below (the interface's, the sample
    // manager's, the keyboard's) neither run while it goes nor start after it went. The steps
    // below take no engine lock then, as when the host holds the message thread itself.
    holdMessageThread();

    // The message thread's parameter poll reads the controls and the processors that hold them:
    // it lets go of the parameters before anything of them goes.
    for (auto* p : scriptedParameters)
        p->leavePoll();

    getKillStateHandler().setState(KillStateHandler::ShutDown);

    {
        // Shut down, no block renders from here on; one that is running ends before this
        // scope. Only then does the instance count as being deleted, which lets the tear-down
        // go without the engine's locks.
        const juce::ScopedLock sl(getLock());
        rootChain->setReadyToProcess(false);
    }

    setIsBeingDeleted();

    if (auto* handler = dynamic_cast<FrontendHandler*>(&getProjectHandler()))
        allSamplesFound = handler->areSamplesFound();

    // A preload still running on the loading thread would outlive the modules it works on.
    getSampleManager().cancelAllJobs();

    channelData = getMidiChannelFilterData();

    getUserPresetHandler().removeStateManager(&getModuleStateManager());
    notifyRegisteredObjectsOfDeletion();

    rootChain.reset();

    expansionHandler->setProductPools(nullptr);
    pools->setReferenceContext(nullptr);
    expansionHandler.reset();
    pools.reset();

    saveDeviceSettings();
    removeGatedListenerSlots();
}

int stopInstancesLeftAtModuleExit()
{
    return ScriptThreadsAtShutdown::forEachLive([](FrontendProcessor& p) { p.stopThreadsAtModuleExit(); });
}

void FrontendProcessor::stopThreadsAtModuleExit()
{
    {
        std::unique_lock<std::mutex> l(buildLock);
        buildCondition.wait(l, [this] { return isBuilt(); });
    }

    // Its queued work (a compilation, the interface's first timer ticks listing the maps) never
    // runs: the process's exit handlers may be running by then.
    if (auto* scriptThread = getScriptThread())
        scriptThread->stop();

    getSampleManager().cancelAllJobs();
}

void FrontendProcessor::readDeviceSettingsFile()
{
    // A missing or broken file leaves the start values.
    if (auto xml = readDeviceSettings())
    {
        const double scale = xml->getDoubleAttribute("SCALE_FACTOR", 1.0);
        scaleFactor = (double) (float) (std::isfinite(scale) ? juce::jlimit(minScaleFactor, maxScaleFactor, scale) : 1.0);
        useOpenGL = xml->getBoolAttribute("OPEN_GL", false);
    }
}

void FrontendProcessor::createExpansions()
{
    expansionHandler->setEnabled(true);
    expansionHandler->setCreateFunctionForFolderExpansions();
    expansionHandler->setProductPools(pools.get());
    expansionHandler->scanExpansionFolder();
}

void FrontendProcessor::restoreExternalFiles(const juce::ValueTree& externalFiles)
{
    if (auto* handler = dynamic_cast<FrontendHandler*>(&getProjectHandler()))
        handler->setNetworks(externalFiles.getChildWithName(MIVO_STATIC_ID("Networks")));

    externalScripts = externalFiles.getChildWithName(MIVO_STATIC_ID("ExternalScripts"));
    setExternalScriptData(externalScripts);

    const auto fonts = externalFiles.getChildWithName(MIVO_STATIC_ID("CustomFonts"));

    if (fonts.isValid() && fonts.getNumChildren() > 0)
    {
        const auto r = restoreCustomFonts(fonts);

        if (r.failed())
            writeToConsole("Custom fonts of the product: " + r.getErrorMessage(), 1);
    }

    const auto docs = externalFiles.getChildWithName(MIVO_STATIC_ID("MarkdownDocs"));

    if (docs.isValid())
        markdownDocs = docs;

    // Handed to the default-preset manager once the module tree exists (see buildModuleTree).
    restoreWebViewResources(externalFiles.getChildWithName(MIVO_STATIC_ID("WebViewResources")));

    defaultPreset = externalFiles.getChildWithName(MIVO_STATIC_ID("DefaultPreset")).getChild(0);
}

void FrontendProcessor::loadResourcePool(juce::InputStream* input, int poolType, const juce::String& fallbackFileName)
{
    std::unique_ptr<juce::InputStream> stream(input);

    if (stream == nullptr)
    {
        const auto folder = FrontendHandler::getAppDataDirectory();
        const auto file = folder.getFullPathName().isNotEmpty() ? folder.getChildFile(fallbackFileName) : juce::File();

        if (file == juce::File() || ! file.existsAsFile())
        {
            const auto path = file != juce::File() ? file.getFullPathName() : fallbackFileName;
            sendOverlayMessage(OverlayMessageBroadcaster::criticalState, "The file " + path + " can't be found.");
            return;
        }

        auto fileStream = std::make_unique<juce::FileInputStream>(file);

        if (! fileStream->openedOk())
        {
            sendOverlayMessage(OverlayMessageBroadcaster::criticalState, "The file " + file.getFullPathName() + " can't be found.");
            return;
        }

        stream = std::move(fileStream);
    }

    PoolBase* pool = nullptr;

    switch (poolType)
    {
        case 0: pool = pools->getPool(SubDirectoryType::AudioFiles); break;
        case 1: pool = pools->getPool(SubDirectoryType::Images); break;
        case 2: pool = pools->getPool(SubDirectoryType::SampleMaps); break;
        case 3: pool = pools->getPool(SubDirectoryType::MidiFiles); break;
        default: return;
    }

    if (pool == nullptr || pool->getDataProvider() == nullptr)
        return;

    const auto r = pool->getDataProvider()->restorePool(std::move(stream));

    if (r.failed())
        writeToConsole("Pool " + juce::String(poolType) + ": " + r.getErrorMessage(), 1);
}

// Module tree ----------------------------------------------------------------------------

juce::ValueTree FrontendProcessor::removeUnavailableModules(const juce::ValueTree& moduleTree)
{
    // Built as far as the module types exist: a module whose type has no class yet is left out
    // with everything below it, and reported. The registered types of every family are taken
    // once for the whole tree.
    RegisteredTypes registered;

    for (int f = 0; f < ModuleCatalogue::numFamilies; ++f)
        registered[(size_t) f] = ModuleCatalogue::getSharedRegisteredTypes((ModuleCatalogue::Family) f);

    auto& known = *AvailableModuleTree::getInstance();

    if (known.isKnown(moduleTree, registered))
        return moduleTree;

    // A tree holds few types, each many times, and a tree read from bytes shares one text for
    // each: the answer for a text already seen (the same storage, kept alive here) is taken again.
    std::vector<std::pair<juce::String, bool>> seen;
    seen.reserve(8);

    const auto isAvailable = [&registered, &seen](const juce::ValueTree& child) {
        const auto type = child[typeId].toString();

        for (const auto& [known, available] : seen)
            if (known.getCharPointer() == type.getCharPointer())
                return available;

        const bool available = [&] {
            if (isInternalChainType(type))
                return true;

            for (const auto& slots : registered)
                for (const auto& slot : *slots)
                    if (isSameText(slot.type.toString(), type))
                        return true;

            return false;
        }();

        seen.emplace_back(type, available);
        return available;
    };

    // The restore only reads the tree: it is copied only when a module has to be left out, not
    // for every instance.
    std::function<bool(const juce::ValueTree&)> allAvailable = [&](const juce::ValueTree& processor) {
        for (const auto& child : processor.getChildWithName(childProcessorsId))
            if (child.hasType(processorId) && (! isAvailable(child) || ! allAvailable(child)))
                return false;

        return true;
    };

    if (allAvailable(moduleTree))
    {
        known.remember(moduleTree, registered);
        return moduleTree;
    }

    auto tree = moduleTree.createCopy();

    std::function<void(juce::ValueTree)> filter = [&](juce::ValueTree processor) {
        auto children = processor.getChildWithName(childProcessorsId);

        for (int i = children.getNumChildren(); --i >= 0;)
        {
            auto child = children.getChild(i);

            if (! child.hasType(processorId))
                continue;

            if (! isAvailable(child))
            {
                skippedModules.insert(0, child[idId].toString() + " (" + child[typeId].toString() + ")");
                children.removeChild(i, nullptr);
                continue;
            }

            filter(child);
        }
    };

    filter(tree);
    return tree;
}

void FrontendProcessor::buildModuleTree(const juce::ValueTree& moduleTree)
{
    if (moduleTree.isValid() && moduleTree[typeId].toString() != "SynthChain")
        writeToConsole("The product's module tree is no \"SynthChain\": nothing is built", 1);

    const bool buildTree = moduleTree.isValid() && moduleTree[typeId].toString() == "SynthChain";

    if (buildTree)
    {
        // Samplers restored now only note their preloads: creation runs them once the samples
        // are known to be there.
        getSampleManager().setShouldSkipPreloading(true);
        setBuildingModuleTree(true);

        {
            ScopedSoftBypassDisabler noRamps(*this);

            const auto available = removeUnavailableModules(moduleTree);

            for (const auto& skipped : skippedModules)
                writeToConsole("Module tree: skipped " + skipped + ", its module type is not available", 1);

            Processor::clearLastRestoreError();
            rootChain->restoreFromValueTree(available);

            // The restore keeps the id given above.
            rootChain->setId(moduleTree.getProperty(idId).toString());

            const auto error = Processor::getLastRestoreError();

            if (error.isNotEmpty())
                writeToConsole("Module tree: " + error, 1);

            connectPendingGlobalModulators(rootChain.get());
        }

        setBuildingModuleTree(false);

        {
            ScopedEngineLock sl(*this, LockHelpers::ScriptLock);
            compileAllScripts(rootChain.get());
        }

        const auto automation = moduleTree.getChildWithName(midiAutomationId);

        if (automation.isValid())
            getMidiControllerAutomationHandler().restoreFromValueTree(automation);

        rootChain->loadMacrosFromValueTree(moduleTree, true);

        // The sample map the user picks travels in the plug-in's state and in user presets. The
        // interface script registers the sampler for that; until there is one, the frontend does.
        // So do the effects picked for the slots: the modules the default preset holds are those
        // the interface registers.
        juce::StringArray toRegister { samplerId };

        for (const auto& module : defaultPreset.getChildWithName(modulesId))
            toRegister.add(module[idId].toString());

        getModuleStateManager().registerUnregisteredModules(toRegister);
    }

    rootChain->setReadyToProcess(true);

    // Stores the product's default preset (when it ships one) and applies it to the built tree.
    getUserPresetHandler().setDefaultPresetState(defaultPreset);

    try
    {
        // The interface's timers may run script callbacks on the message thread while a host
        // builds the instance on another: the components are read as the scripts write them.
        ScopedEngineLock sl(*this, LockHelpers::ScriptLock);

        if (madeFromPlan)
            bindPlannedParameters();
        else
            addScriptedParameters();
    }
    catch (const juce::String& text)
    {
        writeToConsole("Host parameters: " + text, 1);
    }
}

void FrontendProcessor::settingsLoaded(bool doSampleCheck, bool samplesFoundInFile)
{
    setMidiChannelFilterData(channelData);

    if (! doSampleCheck)
        return;

    // "SAMPLES_FOUND" in the file skips the check; otherwise every sample map of the pool is
    // checked against the sample folder, and a missing sample raises its overlay.
    if (samplesFoundInFile)
    {
        getProjectHandler().setSamplesFound(true);
        return;
    }

    SampleMap::checkAllSampleReferences(*this);
}

// Audio ----------------------------------------------------------------------------------

ModulatorSynthChain* FrontendProcessor::getMainSynthChain()
{
    return rootChain.get();
}

const ModulatorSynthChain* FrontendProcessor::getMainSynthChain() const
{
    return rootChain.get();
}

void FrontendProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    waitUntilBuilt();

    if (sampleRate <= 0.0 || samplesPerBlock < 1)
        return;

    // The adapter rounds up to a multiple of 8, notes whether it had to, and prepares the
    // controller with the smaller of that and the controller's maximum.
    getBlockSizeAdapter().prepareToPlay(sampleRate, samplesPerBlock);
    blockSizeRounded = getBlockSizeAdapter().wasBlockSizeRounded();

    auto report = getPrepareReport();
    report.hostSampleRate = sampleRate;
    report.hostBlockSize = samplesPerBlock;

    const juce::SpinLock::ScopedLockType sl(lastReportLock);
    lastReport = report;
}

void FrontendProcessor::releaseResources()
{
    waitUntilBuilt();

    // Hosts deactivate and activate every plug-in before an export: the export must not begin
    // with what the last one left sounding. No block runs while the plug-in is inactive, and the
    // host deactivates on its own (never its processing) thread, so the reset runs here.
    if (getKillStateHandler().isAudioThread())
    {
        resetPending.store(true);
        return;
    }

    resetUnderEngineLocks();
}

void FrontendProcessor::reset()
{
    waitUntilBuilt();

    // A host may stop processing on its audio thread, which takes no lock: the next block resets.
    if (getKillStateHandler().getCurrentThreadType() != KillStateHandler::MessageThread)
    {
        resetPending.store(true);
        return;
    }

    resetUnderEngineLocks();
}

void FrontendProcessor::resetUnderEngineLocks()
{
    const ScopedEngineLock iteratorLock(*this, LockHelpers::IteratorLock);
    const ScopedEngineLock audioLock(*this, LockHelpers::AudioLock);

    // A refused lock leaves the scope unlocked, and a block may be running.
    if (! getKillStateHandler().currentThreadHoldsLock(LockHelpers::AudioLock))
    {
        resetPending.store(true);
        return;
    }

    resetPending.store(false);
    resetInstrument();
}

void FrontendProcessor::resetInstrument()
{
    resetModuleTree(rootChain.get());

    // The samples rendered ahead of the host's block and the events held for the next one go
    // at the next block: the adapter works outside the engine's locks.
    adapterResetPending.store(true);

    // The next block begins with an all-notes-off: the keyboard shows nothing held, and the
    // scripts hear of it.
    allNotesOff();
}

void FrontendProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Hosts prepare before they process, and a preparation waits for the build; a block that
    // comes without one is silent rather than waiting.
    if (! isBuilt())
    {
        buffer.clear();
        midi.clear();
        return;
    }

    // A host that turns its blocks offline without deactivating (Ardour's export) begins a render
    // there, and ends it where they turn back: what one stream left sounding is no part of the
    // other. The script renderer's blocks are its own.
    if (getKillStateHandler().getAudioExportThread() == nullptr)
    {
        const int mode = isNonRealtime() ? 1 : 0;

        if (const int last = lastBlockMode.exchange(mode); last >= 0 && last != mode)
            resetPending.store(true);
    }

    if (resetPending.load())
    {
        // Without waiting, as the block itself takes it: while another thread holds the lock, the
        // block takes the reset once it holds the lock itself (blockHoldsProcessingLock).
        const juce::ScopedTryLock sl(getLock());

        if (sl.isLocked() && resetPending.exchange(false))
            resetInstrument();
    }

    if (adapterResetPending.exchange(false))
        getBlockSizeAdapter().reset();

    getBlockSizeAdapter().process(buffer, midi);

    // The product has no MIDI output: whatever the engine queued for the host is dropped here.
    midi.clear();
}

void FrontendProcessor::blockHoldsProcessingLock() noexcept
{
    if (! resetPending.exchange(false))
        return;

    // The adapter is inside its block: what it rendered ahead goes silent, and the all-notes-off
    // reaches this block, before the block's own events.
    resetModuleTree(rootChain.get());
    getBlockSizeAdapter().silenceLeftover();
    allNotesOff();
}

void FrontendProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();

    if (! isBuilt())
        return;

    allNotesOff();
}

FrontendProcessor::PrepareReport FrontendProcessor::getPrepareReport() const
{
    PrepareReport r;
    r.hostSampleRate = getHostSampleRate();
    r.hostBlockSize = getHostBlockSize();
    r.blockSizeRounded = blockSizeRounded;
    r.controllerBlockSize = getHostBlockSize();
    r.processingBlockSize = getProcessingBlockSize();
    r.processingSampleRate = getProcessingSampleRate();
    return r;
}

FrontendProcessor::PrepareReport FrontendProcessor::getLastPrepareReportOfAnyInstance()
{
    const juce::SpinLock::ScopedLockType sl(lastReportLock);
    return lastReport;
}

// Editors and timers ---------------------------------------------------------------------

juce::AudioProcessorEditor* FrontendProcessor::createEditor()
{
    waitUntilBuilt();
    return new FrontendProcessorEditor(*this);
}

juce::Point<int> FrontendProcessor::getInterfaceSize() const
{
    if (auto* sp = getInterfaceContentProcessor())
        if (auto* content = sp->getScriptingContent(); content != nullptr && content->getNumComponents() > 0)
            return { content->getContentWidth(), content->getContentHeight() };

    return { ProductInfo::interfaceWidth, ProductInfo::interfaceHeight };
}

ProcessorWithScriptingContent* FrontendProcessor::getInterfaceContentProcessor() const
{
    auto* self = const_cast<FrontendProcessor*>(this);
    return dynamic_cast<ProcessorWithScriptingContent*>(self->getInterfaceScriptProcessor());
}

void FrontendProcessor::addInterfaceParameters()
{
    ProcessorIterator<ProcessorWithScriptingContent> it(getMainSynthChain());

    while (auto* sp = it.getNextProcessor())
    {
        auto* content = sp->getScriptingContent();

        if (content == nullptr || ! sp->isFrontInterface())
            continue;

        for (int i = 0; i < content->getNumComponents(); ++i)
        {
            auto* c = content->getComponentAtIndex(i);

            if (c->canBeHostParameter() && (bool) c->getScriptObjectProperty(ScriptingApi::Content::ScriptComponent::isPluginParameter))
            {
                auto* parameter = new ScriptedControlAudioParameter(c, *this, *this, sp, i);
                addParameter(parameter);
                scriptedParameters.push_back(parameter);
            }
        }
    }
}

void FrontendProcessor::setScriptedPluginParameter(const juce::String& parameterName, float newValue)
{
    for (auto* p : scriptedParameters)
        if (p->isCalled(parameterName))
            p->setControlValueFromAnyThread(p->getParameterIndex(), newValue);
}

void FrontendProcessor::noteEditorOpened()
{
    if (numOpenEditors <= 0)
    {
        suspendUpdater.requested = false;
        applySuspendState();
    }

    ++numOpenEditors;
}

void FrontendProcessor::noteEditorClosed()
{
    if (numOpenEditors >= 2)
    {
        --numOpenEditors;
        return;
    }

    numOpenEditors = 0;
    suspendUpdater.requested = true;
    suspendUpdater.startTimer(suspendDelayMs);
}

void FrontendProcessor::showMessageBox(const juce::String& title, const juce::String& text, int iconType)
{
    if (numOpenEditors.load() > 0)
        mivo::showMessageBox(title, text, iconType, this);
    else
        MainController::showMessageBox(title, text, iconType);
}

void FrontendProcessor::applySuspendState()
{
    if (timersSuspended == suspendUpdater.requested)
        return;

    timersSuspended = suspendUpdater.requested.load();

    for (auto* m : timerManagers)
        m->setTimersSuspended(timersSuspended);

    // Modules of the tree that own timers of their own (the samplers' map notifiers).
    if (rootChain != nullptr)
    {
        ProcessorIterator<SuspendableTimer::Manager> it(rootChain.get());

        while (auto* m = it.getNextProcessor())
            m->setTimersSuspended(timersSuspended);
    }
}

// State ----------------------------------------------------------------------------------

int FrontendProcessor::getMidiChannelFilterData() const
{
    auto& channels = const_cast<ModulatorSynthChain&>(*rootChain).getActiveChannelData();
    int data = channels[16] ? 1 : 0;

    for (int c = 0; c < 16; ++c)
        if (channels[(size_t) c])
            data |= 1 << (c + 1);

    return data;
}

void FrontendProcessor::setMidiChannelFilterData(int data)
{
    if (data < 0 || data > maxMidiChannelFilterData)
        return;

    auto& channels = rootChain->getActiveChannelData();
    channels[16] = (data & 1) != 0;

    for (int c = 0; c < 16; ++c)
        channels[(size_t) c] = (data & (1 << (c + 1))) != 0;
}

bool FrontendProcessor::isAcceptedUserPresetPath(const juce::String& path) const
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath(path))
        return false;

    std::error_code ec;
    const auto resolved = std::filesystem::canonical(std::filesystem::path(path.toStdString()), ec);

    if (ec || ! std::filesystem::is_regular_file(resolved, ec))
        return false;

    const juce::File file(juce::String(resolved.string()));

    if (! file.hasFileExtension(".preset"))
        return false;

    juce::Array<juce::File> roots { FrontendHandler::getUserPresetDirectory() };

    for (int i = 0; i < expansionHandler->getNumExpansions(); ++i)
        if (auto* e = expansionHandler->getExpansion(i))
            roots.add(e->getSubDirectory(FileHandlerBase::UserPresets));

    for (const auto& root : roots)
    {
        if (root == juce::File())
            continue;

        const auto resolvedRoot = std::filesystem::weakly_canonical(std::filesystem::path(root.getFullPathName().toStdString()), ec);

        if (! ec && file.isAChildOf(juce::File(juce::String(resolvedRoot.string()))))
            return true;
    }

    return false;
}

juce::ValueTree FrontendProcessor::exportState()
{
    waitUntilBuilt();
    applyPendingHostValues();

    auto state = exportStateWithoutModules();
    auto modules = getModuleStateManager().exportAsValueTree();

    if (modules.isValid())
        state.addChild(modules, 0, nullptr);

    return state;
}

juce::ValueTree FrontendProcessor::exportStateWithoutModules()
{
    // The module states come first; the controller's module state manager is the only state
    // manager of that id and stays registered until this processor goes (see the destructor).
    auto& presets = getUserPresetHandler();
    juce::ValueTree state(controlDataId);

    if (auto* e = expansionHandler->getCurrentExpansion())
        state.setProperty(currentExpansionId, e->getName(), nullptr);

    presets.storeStateManagers(state, midiAutomationId);

    if (presets.isUsingCustomDataModel())
    {
        presets.storeStateManagers(state, customJsonId);
    }
    else
    {
        rootChain->saveInterfaceData(state);
    }

    state.setProperty(midiChannelFilterDataId, getMidiChannelFilterData(), nullptr);
    state.setProperty(programId, currentProgram, nullptr);
    state.setProperty(hostTempoId, globalBPM, nullptr);
    state.setProperty(userPresetId, presets.getCurrentPresetFile().getFullPathName(), nullptr);
    state.setProperty(versionId, ProductInfo::getVersion(), nullptr);

    presets.storeStateManagers(state, mpeDataId);

    if (presets.hasFrontendMacros())
    {
        const auto macros = presets.exportMacroControls();

        if (macros.isValid())
            state.addChild(macros, -1, nullptr);
    }

    // What each host parameter's control holds, by its id: the interface saves only some of
    // them, and a host expects every parameter back as it left it.
    juce::ValueTree hostValues(hostParameterValuesId);

    for (auto* p : scriptedParameters)
    {
        const auto v = p->getControlValueForState();

        if (! v.isVoid())
            hostValues.setProperty(p->getComponentName(), v, nullptr);
    }

    if (hostValues.getNumProperties() > 0)
        state.addChild(hostValues, -1, nullptr);

    return state;
}

void FrontendProcessor::applyPendingHostValues()
{
    for (auto* p : scriptedParameters)
        p->applyPendingHostValue();
}

void FrontendProcessor::waitForQueuedControlCallbacks()
{
    // Only threads whose callbacks go to the scripting thread wait (the message thread of a
    // playing instance, a host's own threads), and never with the script lock the callbacks need.
    auto& threads = getKillStateHandler();
    const auto thread = threads.getCurrentThreadType();
    const bool queues = thread == KillStateHandler::UnknownThread || (thread == KillStateHandler::MessageThread && threads.isActive());

    if (! queues || LockHelpers::isLockedBySameThread(*this, LockHelpers::ScriptLock))
        return;

    auto* sp = getInterfaceContentProcessor();
    auto* scriptOwner = sp != nullptr ? sp->getContentScriptOwner() : nullptr;

    if (scriptOwner == nullptr || ! scriptOwner->acceptsCallbackJobs())
        return;

    for (auto* p : scriptedParameters)
        p->queuePendingHostValue();

    // Behind everything queued so far.
    auto done = std::make_shared<juce::WaitableEvent>();

    if (scriptOwner->addCallbackJob(true, [done](ScriptEngineOwner*) {
            done->signal();
            return juce::Result::ok();
        }))
        done->wait(stateScriptLockAttempts);
}

bool FrontendProcessor::restoreState(const juce::ValueTree& chunk)
{
    waitUntilBuilt();

    if (! chunk.hasType(controlDataId))
    {
        writeToConsole("Plug-in state ignored: it is not a \"ControlData\" tree", 1);
        return false;
    }

    // The module tree's timers run during the restore.
    const bool wasSuspendRequested = suspendUpdater.requested;

    if (wasSuspendRequested)
    {
        suspendUpdater.requested = false;
        applySuspendState();
    }

    // The host restores on a thread of its choice: the restore works there directly instead of
    // waiting for the loading thread.
    struct ScopedStateRestoreOverride
    {
        explicit ScopedStateRestoreOverride(KillStateHandler& k) : ksh(k), previous(k.isStateRestoreOverride())
        {
            ksh.setStateRestoreOverride(true);
        }

        ~ScopedStateRestoreOverride() { ksh.setStateRestoreOverride(previous); }

        KillStateHandler& ksh;
        const bool previous;
    } restoreOverride(getKillStateHandler());

    // What the host, the editor and the audio thread sent before the restore and still waits for
    // the scripting thread would land on top of it. Dropped under the script lock, which a
    // queued callback holds while it runs: one already running ends first.
    {
        const StateCallScriptLock sl(*this);
        ProcessorIterator<ProcessorWithScriptingContent> scripts(getMainSynthChain());

        while (auto* sp = scripts.getNextProcessor())
            sp->dropQueuedControlCallbacks();

        for (auto* p : scriptedParameters)
            p->restoreBegan();
    }

    auto& presets = getUserPresetHandler();
    UserPresetHandler::ScopedInternalPresetLoadSetter internalLoad(presets);

    auto state = chunk.createCopy();
    presets.adjustPresetBeforeLoad(state);

    if (! expansionHandler->setCurrentExpansion(state[currentExpansionId].toString())
        && state[currentExpansionId].toString().isNotEmpty())
        writeToConsole("Plug-in state: the expansion " + state[currentExpansionId].toString() + " is not installed", 1);

    currentProgram = (int) state.getProperty(programId, 0);

    // The setup and values as saved; the values are not applied a second time.
    if (presets.hasFrontendMacros())
        rootChain->loadMacrosFromValueTree(state, false);

    presets.restoreStateManagers(state, midiAutomationId);

    const int filter = (int) state.getProperty(midiChannelFilterDataId, -1);

    if (filter >= 0 && filter <= maxMidiChannelFilterData)
    {
        channelData = filter;
        setMidiChannelFilterData(filter);
    }
    else if (filter != -1)
    {
        writeToConsole("Plug-in state: MIDI channel filter " + juce::String(filter) + " is out of range, kept the current one", 1);
    }

    const double tempo = (double) state.getProperty(hostTempoId, -1.0);
    globalBPM = std::isfinite(tempo) ? tempo : -1.0;

    presets.restoreStateManagers(state, modulesId);

    // Later saves write to this file: only a preset of our own folders is taken.
    const auto presetPath = state[userPresetId].toString();

    if (presetPath.isNotEmpty())
    {
        if (isAcceptedUserPresetPath(presetPath))
        {
            presets.setCurrentPresetFile(juce::File(presetPath));
        }
        else
        {
            presets.setCurrentPresetFile(juce::File());
            writeToConsole("Plug-in state: the user preset " + presetPath
                               + " is no preset file of the user-preset or an expansion's folder, ignored", 1);
        }
    }

    // The controls' values the interface does not keep itself, before it restores its own: a
    // control that shows a module's value follows the module from there.
    const auto hostValues = state.getChildWithName(hostParameterValuesId);

    for (auto* p : scriptedParameters)
        p->restoreStoredControlValue(hostValues[p->getComponentName()]);

    if (presets.isUsingCustomDataModel())
        presets.restoreStateManagers(state, customJsonId);
    else
        rootChain->restoreInterfaceData(state.getChildWithName(interfaceDataId));

    presets.restoreStateManagers(state, mpeDataId);

    for (auto* p : scriptedParameters)
        p->restoreEnded();

    presets.notifyPresetLoaded();

    if (wasSuspendRequested)
    {
        suspendUpdater.requested = true;
        suspendUpdater.startTimer(suspendDelayMs);
    }

    return true;
}

// The wrapper's listeners -------------------------------------------------------------------

struct FrontendProcessor::GatedListener : public juce::AudioProcessorListener
{
    GatedListener(FrontendProcessor& o, juce::AudioProcessorListener* l) : owner(o), target(l) {}

    template <typename Call>
    void forward(Call&& call)
    {
        // Only the message thread waits at the gate: the host calls its own listeners on its
        // threads itself, and an audio thread never waits.
        if (! juce::MessageManager::existsAndIsCurrentThread())
        {
            if (auto* l = target.load())
                call(*l);

            return;
        }

        const juce::ScopedLock sl(owner.listenerGate);

        if (auto* l = target.load())
            call(*l);
    }

    void audioProcessorParameterChanged(juce::AudioProcessor* p, int index, float newValue) override
    {
        forward([&](auto& l) { l.audioProcessorParameterChanged(p, index, newValue); });
    }

    void audioProcessorChanged(juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        forward([&](auto& l) { l.audioProcessorChanged(p, details); });
    }

    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* p, int index) override
    {
        forward([&](auto& l) { l.audioProcessorParameterChangeGestureBegin(p, index); });
    }

    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* p, int index) override
    {
        forward([&](auto& l) { l.audioProcessorParameterChangeGestureEnd(p, index); });
    }

    FrontendProcessor& owner;
    std::atomic<juce::AudioProcessorListener*> target;
};

void FrontendProcessor::addGatedListenerSlots()
{
    // JUCE walks its listener list without its lock to count it (updateHostDisplay does): the
    // list is filled here, before any thread of ours runs, and the host's own threads change no
    // more than a slot's target afterwards.
    const juce::ScopedLock sl(listenerGate);

    for (int i = 0; i < numGatedListenerSlots; ++i)
    {
        gatedListeners.push_back(std::make_unique<GatedListener>(*this, nullptr));
        PluginParameterAudioProcessor::addListener(gatedListeners.back().get());
    }
}

void FrontendProcessor::removeGatedListenerSlots()
{
    const juce::ScopedLock sl(listenerGate);

    for (auto& g : gatedListeners)
        PluginParameterAudioProcessor::removeListener(g.get());
}

void FrontendProcessor::addListener(juce::AudioProcessorListener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl(listenerGate);

    for (auto& g : gatedListeners)
        if (g->target.load() == listener)
            return;

    for (auto& g : gatedListeners)
    {
        if (g->target.load() == nullptr)
        {
            g->target.store(listener);
            return;
        }
    }

    // More listeners than a wrapper and a test host use: the list grows after all.
    gatedListeners.push_back(std::make_unique<GatedListener>(*this, listener));
    PluginParameterAudioProcessor::addListener(gatedListeners.back().get());
}

void FrontendProcessor::forEachListener(const std::function<void(juce::AudioProcessorListener&)>& f)
{
    std::vector<GatedListener*> gated;

    {
        const juce::ScopedLock sl(listenerGate);

        for (auto& g : gatedListeners)
            gated.push_back(g.get());
    }

    for (auto* g : gated)
        g->forward([&f](auto& l) { f(l); });
}

void FrontendProcessor::removeListener(juce::AudioProcessorListener* listener)
{
    const juce::ScopedLock sl(listenerGate);

    // The slot stays in JUCE's list, empty, for the next listener.
    for (auto& g : gatedListeners)
    {
        auto expected = listener;
        g->target.compare_exchange_strong(expected, nullptr);
    }
}

void FrontendProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    waitUntilBuilt();

    // A host on a thread of its own, beside the message thread's poll and the interface's timers,
    // which change the controls under the script lock: the state is read under it there too.
    // What the host sent before the save and still waits for the scripting thread is part of it.
    waitForQueuedControlCallbacks();

    const ScriptedControlAudioParameter::ScopedHostStateCall stateCall(*this);
    const StateCallScriptLock scriptLock(*this);

    applyPendingHostValues();

    // The bytes juce::ValueTree::writeToStream writes for exportState(), without its stream call
    // per field and its copy of every text. The module states are most of the state: each is
    // written and dropped before the next is made, so the whole tree never lives at once.
    const auto rest = exportStateWithoutModules();
    auto& moduleStates = getModuleStateManager();
    const bool hasModules = moduleStates.getNumModules() > 0;

    destData.reset();
    juce::MemoryOutputStream out(destData, false);

    // In small chunks: the writer's block then stays one size, which each module state reuses.
    const ValueTreeConverters::BinaryTreeWriter::Sink sink = [&out](const void* data, size_t numBytes) { out.write(data, numBytes); };
    ValueTreeConverters::BinaryTreeWriter writer(sink, 2048);

    writer.startNode(controlDataId, rest.getNumProperties());

    for (int i = 0; i < rest.getNumProperties(); ++i)
    {
        const auto name = rest.getPropertyName(i);
        writer.writeProperty(name, rest[name]);
    }

    writer.writeNumChildren(rest.getNumChildren() + (hasModules ? 1 : 0));

    if (hasModules)
    {
        const auto found = moduleStates.findRegisteredModules();
        writer.startNode(modulesId, 0);
        writer.writeNumChildren(found.size());

        // A module state that leaves nothing out but the module's editor states is written by
        // the module, its children's states without a tree (the same bytes as its exported state).
        for (const auto& module : found)
        {
            if (module.data->changesStates())
                writer.writeTree(ModuleStateManager::exportModuleState(module));
            else
                module.processor->writeExportedStateWithoutEditorStates(writer);
        }
    }

    for (const auto& child : rest)
        writer.writeTree(child);

    writer.flush();
}

void FrontendProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    waitUntilBuilt();

    // JUCE's reader trusts the sizes written in the data: check them first, and keep the
    // current state when the chunk is truncated or not ours.
    // Checked while it is read, in one pass.
    juce::ValueTree tree;

    if (data == nullptr || sizeInBytes <= 0 || ! ValueTreeConverters::readBinaryValueTreeIfSafe(data, (size_t) sizeInBytes, tree))
    {
        writeToConsole("Plug-in state ignored: " + juce::String(sizeInBytes) + " bytes that hold no value tree", 1);
        return;
    }

    // The reader pads a truncated chunk with zeros; a complete chunk is exactly one tree, so
    // writing the tree again must give the same bytes.
    const auto rewritten = ValueTreeConverters::writeBinaryValueTree(tree);

    if (! tree.isValid() || rewritten.getSize() != (size_t) sizeInBytes
        || std::memcmp(rewritten.getData(), data, (size_t) sizeInBytes) != 0)
    {
        writeToConsole("Plug-in state ignored: the chunk of " + juce::String(sizeInBytes)
                           + " bytes is truncated or has data after its tree", 1);
        return;
    }

    // Until the restore is whole, nothing of it reaches the host as an edit.
    const ScriptedControlAudioParameter::ScopedHostStateCall stateCall(*this);
    restoreState(tree);
}
} // namespace mivo
