/*
 * Loads a sample map tree, from a pool reference or handed over directly, into zones of the owning
 * sampler, and keeps both in step while the tree is edited. Both load methods go through
 * callOnLoadingThread, clear the old map, validate the new tree and pass it to parseValueTree,
 * which opens monoliths first and then builds a zone for each child. Afterwards the map listens to
 * its tree: added and removed children create and delete zones on the loading thread, and property
 * changes of a zone go to the notifier. Load errors are kept as text in lastError.
 */
#include "sampler/maps/SampleMap.h"

#include "controller/KillStateHandler.h"
#include "controller/files/FrontendHandler.h"
#include "controller/logging/DebugLogger.h"
#include "controller/LockFreeDispatcher.h"
#include "controller/samples/SampleManager.h"
#include "controller/services/OverlayMessages.h"
#include "modules/core/ModuleTreeHooks.h"
#include "pools/PoolCollection.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/maps/SampleReferenceCheck.h"
#include "sampler/sound/ModulatorSamplerSound.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
using KSH = MainController::KillStateHandler;

namespace
{
const juce::Identifier saveModeId = IdentifierTable::get("SaveMode");
const juce::Identifier rrGroupAmountId = IdentifierTable::get("RRGroupAmount");
const juce::Identifier crossfadeGammaId = IdentifierTable::get("CrossfadeGamma");
constexpr int maxRRGroupAmount = 256;
} // namespace

//==============================================================================
SampleMap::SampleMap (SampleMapOwner& o) : owner (o)
{
    data.addListener (this);
}

SampleMap::~SampleMap()
{
    // A pass on the loading thread reads the map and its owner.
    notifier.stopPasses();
    data.removeListener (this);

    if (auto* p = currentPool.get())
        p->removeListener (this);

    // The map's own reference has to go first, or the pool would still count this monolith as
    // used.
    currentMonolith = nullptr;

    if (auto* pool = getSoundPool())
        pool->clearUnreferencedMonoliths();

    // Calls still queued by callOnLoadingThread hold the map weakly; from here on they find null
    // and do nothing.
    masterReference.clear();
}

bool SampleMap::isOnLoadingThread() const
{
    auto* mc = getMainController();
    return mc != nullptr && mc->getKillStateHandler().getCurrentThreadType() == KSH::SampleLoadingThread;
}

void SampleMap::callOnLoadingThread (std::function<void()> f, bool scriptThreadMayRunIt)
{
    auto* mc = getMainController();
    auto* processor = owner.getOwnerProcessor();

    // With no controller or processor there is no thread to hand over to, so the work runs at once
    // on the caller's thread.
    if (mc == nullptr || processor == nullptr)
    {
        f();
        return;
    }

    juce::WeakReference<SampleMap> weak (this);
    auto& ksh = mc->getKillStateHandler();

    // A script that loads a map waits for the silent voices on its own thread instead of queueing.
    const auto target = scriptThreadMayRunIt && ksh.getCurrentThreadType() == KSH::JavascriptThread ? KSH::JavascriptThread
                                                                                                      : KSH::SampleLoadingThread;

    // The functions passed in capture a bare this. The weak reference is what protects them when
    // the map is deleted before their turn comes.
    ksh.killVoicesAndCall (processor, [weak, f] (Processor*)
    {
        if (weak.get() != nullptr)
            f();

        return SafeFunctionCall::OK;
    }, target);
}

juce::Identifier SampleMap::getId() const
{
    const juce::SpinLock::ScopedLockType sl (idLock);
    return sampleMapId;
}

void SampleMap::setId (juce::Identifier newId)
{
    // The old id is released after the lock, outside the readers' way.
    const juce::SpinLock::ScopedLockType sl (idLock);
    std::swap (sampleMapId, newId);
}

void SampleMap::setError (const juce::String& e)
{
    const juce::ScopedLock sl (errorLock);
    lastError = e;
}

juce::String SampleMap::getLastError() const
{
    const juce::ScopedLock sl (errorLock);
    return lastError;
}

//==============================================================================
void SampleMap::load (const PoolReference& reference)
{
    callOnLoadingThread ([this, reference]()
    {
        // Held from clearing to the last zone, so whoever takes the sound lock for reading sees
        // the old map or the finished new one, not a half-built state.
        ReadWriteSpinLock::ScopedWriteLock sl (owner.getSoundLock());
        setError ({});
        // This also stops listening to the old pool, so it must run before currentPool is
        // replaced.
        clear (juce::dontSendNotification);

        auto* mc = getMainController();
        SampleMapPool* pool = nullptr;

        if (mc != nullptr)
        {
            // The product's pool is the default; an expansion named by the reference's wildcard
            // replaces it below.
            if (auto* pc = mc->getProductPoolCollection())
                pool = pc->getSampleMapPool();

            if (auto* handler = mc->getExpansionHandlerIfCreated(); handler != nullptr && handler->isEnabled())
                if (auto* e = handler->getExpansionForWildcardReference (reference.getReferenceString()))
                    if (auto* epc = e->getPoolCollection())
                        pool = epc->getSampleMapPool();
        }

        // Set before the zones are built: getSoundPool compares currentPool with the expansion's
        // map pool to decide whose samples are used.
        currentPool = pool;
        currentReference = reference;

        if (pool != nullptr)
        {
            sampleMapData = pool->loadFromReference (reference, CacheWeak);
            pool->addListener (this);

            if (auto* tree = sampleMapData.getData(); tree != nullptr && tree->isValid())
            {
                // Loading limits values and writes defaults into the tree, and later edits change
                // it too. The copy keeps the pooled tree as it was for other users.
                const auto copy = tree->createCopy();

                if (auto error = validateTree (copy); error.isNotEmpty())
                    setError (error);
                else
                    parseValueTree (copy);
            }
            else
            {
                setError ("Can't load sample map " + reference.getReferenceString());
            }
        }
        else
        {
            setError ("No sample map pool for " + reference.getReferenceString());
        }

        resetChangeWatcher();
        // Sent after a failure as well, so listeners learn that the map is now empty.
        notifier.sendMapChangeMessage (juce::sendNotificationAsync);
    });
}

void SampleMap::loadFromValueTree (const juce::ValueTree& tree, bool scriptThreadMayRunIt)
{
    callOnLoadingThread ([this, tree]()
    {
        ReadWriteSpinLock::ScopedWriteLock sl (owner.getSoundLock());
        setError ({});
        clear (juce::dontSendNotification);

        if (auto* p = currentPool.get())
            p->removeListener (this);

        currentPool = nullptr;
        sampleMapData = {};

        // The tree is not copied here. A ValueTree is a shared handle, so the map adopts the
        // caller's tree: values are limited in place, and later edits made through other handles
        // reach the map. A refused tree leaves the map empty.
        if (auto error = validateTree (tree); error.isNotEmpty())
            setError (error);
        else
            parseValueTree (tree);

        resetChangeWatcher();
        notifier.sendMapChangeMessage (juce::sendNotificationAsync);
    }, scriptThreadMayRunIt);
}

void SampleMap::clear (juce::NotificationType n)
{
    ReadWriteSpinLock::ScopedWriteLock sl (owner.getSoundLock());

    // Requests for a sample amount message are collected while the map is being emptied and sent
    // as one at the end.
    notificationsDelayed = true;
    sampleMapData.clear();
    // An empty tree of the right type, not an invalid one, so that properties can be set on it and
    // listeners keep working.
    setNewValueTree (juce::ValueTree ("samplemap"));
    setId ({});
    sampleMapData = {};
    currentReference = {};

    if (auto* p = currentPool.get())
        p->removeListener (this);

    currentPool = nullptr;
    currentMonolith = nullptr;
    resetChangeWatcher();

    owner.sendAsyncChangeMessage();

    if (auto* pool = getSoundPool())
        pool->sendChangeMessage();

    // The load methods pass dontSendNotification, since they send their own message once the new
    // map is in place.
    if (n != juce::dontSendNotification)
        notifier.sendMapChangeMessage (n);

    notificationsDelayed = false;

    if (sampleAmountMessagePending)
    {
        sampleAmountMessagePending = false;
        sendSampleAmountChangeMessage();
    }
}

void SampleMap::setNewValueTree (const juce::ValueTree& tree)
{
    // Assigning to a ValueTree that has listeners triggers a redirect callback, so the map
    // detaches first and attaches again to the new tree. The zones are built on nodes of the old
    // tree and are deleted before it is let go.
    data.removeListener (this);
    owner.deleteAllZones();

    {
        const juce::ScopedLock sl (notifier.pendingChangesLock);
        notifier.sampleAmountWasChanged = true;
    }

    notifier.triggerDispatch();

    data = tree;
    data.addListener (this);

    // The map already listens at this point, so writing the default runs crossfadeGammaChanged,
    // just after the old zones were deleted.
    if (! data.hasProperty (crossfadeGammaId))
        data.setProperty (crossfadeGammaId, 1.0, nullptr);
}

// Building the zones writes into the tree ("Duplicate", defaults), so the watcher starts after it.
void SampleMap::resetChangeWatcher()
{
    // The new watcher is made before the lock is taken. The old one ends up in w, which is
    // declared before the lock and therefore destroyed after its release.
    auto w = std::make_unique<ChangeWatcher> (data);
    const juce::ScopedLock sl (watcherLock);
    changeWatcher.swap (w);
}

bool SampleMap::hasUnsavedChanges() const
{
    const juce::ScopedLock sl (watcherLock);
    return changeWatcher != nullptr && changeWatcher->wasChanged();
}

SampleMap::ChangeWatcher::ChangeWatcher (const juce::ValueTree& tree) : data (tree)
{
    // JUCE keeps listeners per ValueTree handle, so the watcher registers on its own handle to the
    // shared tree and must leave through the same one.
    data.addListener (this);
}

SampleMap::ChangeWatcher::~ChangeWatcher()
{
    data.removeListener (this);
}

void SampleMap::setMicPositionsFromNames (const juce::StringArray& names)
{
    juce::StringArray suffixes (names);
    owner.setNumMicPositions (names.size(), suffixes);
    owner.sendAsyncChangeMessage();
}

void SampleMap::parseValueTree (const juce::ValueTree& tree)
{
    // Before the map listens: a zone never plays or shows a value outside its property's range.
    for (auto zone : tree)
        ZoneProperties::limitLoadedValues (zone);

    setNewValueTree (tree);

    const auto idText = data[SamplePropertyIds::ID].toString();
    setId (idText.isNotEmpty() ? juce::Identifier (idText) : juce::Identifier());

    // Must come before the zones: addSound throws for a monolith map whose monolith is not open.
    if (isMonolith())
        loadMonolithData();

    // A missing amount counts as 1, and stored values are held to 1..256: 0 becomes 1 and 1000
    // becomes 256.
    owner.setRRGroupAmount (juce::jlimit (1, maxRRGroupAmount, ZoneProperties::toInt (data.getProperty (rrGroupAmountId, 1))));

    const int micChildren = data.getChild (0).getNumChildren();
    const auto names = SampleReferenceCheck::getMicPositionNames (data);

    // Names decide the number of positions when there are some. Otherwise the first zone's
    // children do: three give 3, while a zone without children or an empty map gives 1. A static
    // matrix is left alone.
    if (! owner.isUsingStaticMatrix())
    {
        if (! names.isEmpty())
            setMicPositionsFromNames (names);
        else
            owner.setNumMicPositions (juce::jmax (1, micChildren), {});
    }

    // Each addSound below asks for a sample amount message; they are merged into one after the
    // loop.
    notificationsDelayed = true;

    auto* mc = getMainController();
    const int n = data.getNumChildren();

    for (int i = 0; i < n; ++i)
    {
        // Four zones report 0, 0.25, 0.5 and 0.75; the value 1 is not reached here.
        if (mc != nullptr)
            mc->getSampleManager().setPreloadProgress ((double) i / (double) juce::jmax (1, n));

        auto child = data.getChild (i);

        try
        {
            // Already on the loading thread (or the engine is not running): build the zone here,
            // so the refreshes below see every zone.
            addSound (child);
        }
        catch (const StreamingSamplerSound::LoadingError& e)
        {
            setError (e.fileName + ": " + e.errorDescription);

            if (mc != nullptr)
                mc->sendOverlayMessage (DeactiveOverlayState::SampleFolderMissing, {});

            // The first sample that fails ends the loop. Zones built before it stay, and a missing
            // folder does not raise one message per sample.
            break;
        }
        catch (const juce::String& e)
        {
            setError (e);

            if (mc != nullptr)
                mc->sendOverlayMessage (DeactiveOverlayState::SampleFolderMissing, {});

            break;
        }
    }

    // These refreshes look at the zones as a whole, so they wait until the loop is over.
    owner.refreshRRGroupAmountFromSounds();

    if (! owner.isRoundRobinEnabled())
        owner.refreshRRMap();

    owner.refreshStreamingBuffers();

    notificationsDelayed = false;

    if (sampleAmountMessagePending)
    {
        sampleAmountMessagePending = false;
        sendSampleAmountChangeMessage();
    }
}

void SampleMap::loadMonolithData()
{
    auto* pool = getSoundPool();

    if (pool == nullptr)
    {
        setError ("No sample pool");
        return;
    }

    // A monolith with the same ID that is already open in the pool is shared, which skips the
    // search for its files.
    if (auto existing = pool->getMonolith (getMonolithID()))
    {
        currentMonolith = existing;
        return;
    }

    auto* mc = getMainController();

    try
    {
        MonolithFileReference reference (data);

        // The sound pool's folder is searched before the project's, so a map from an expansion
        // finds its own files first. For a product map both can be the same folder, which is then
        // listed once.
        if (auto* handler = getFileHandler())
        {
            const auto folder = handler->getSubDirectory ((int) SubDirectoryType::Samples);

            if (folder.isDirectory())
                reference.sampleRoots.addIfNotAlreadyThere (folder);
        }

        if (mc != nullptr)
        {
            const auto projectFolder = mc->getProjectHandler().getSubDirectory ((int) SubDirectoryType::Samples);

            if (projectFolder.isDirectory())
                reference.sampleRoots.addIfNotAlreadyThere (projectFolder);
        }

        // Caught at the end of this method, where the result's message becomes the last error.
        if (reference.sampleRoots.isEmpty())
            throw juce::Result::fail (sampleFolderMissingText);

        const auto files = reference.getAllFiles();

        // No error is set here. currentMonolith stays null, and the first addSound then throws
        // noMonolithText.
        if (files.isEmpty())
            return;

        if (reference.numChannels < 2)
        {
            owner.setNumMicPositions (1, {});
        }
        else
        {
            const auto names = SampleReferenceCheck::getMicPositionNames (data);

            // Names are used only when there is exactly one per channel: three channels with two
            // names fall back to a single position.
            if (names.size() != reference.numChannels)
                owner.setNumMicPositions (1, {});
            else
                setMicPositionsFromNames (names);
        }

        currentMonolith = pool->loadMonolithicData (data, files);
    }
    catch (const juce::Result& r)
    {
        setError (r.getErrorMessage());
    }
    catch (const SampleLoadingError& e)
    {
        setError (e.fileName + ": " + e.errorDescription);
    }

    // Both load methods empty lastError before parsing, so any text found here comes from the
    // steps above.
    if (currentMonolith == nullptr && getLastError().isNotEmpty())
    {
        if (mc != nullptr)
            mc->sendOverlayMessage (DeactiveOverlayState::ErrorMessage, getLastError());

        owner.deleteAllZones();
    }
}

void SampleMap::addSound (juce::ValueTree& sampleElement)
{
    if (isMonolith() && currentMonolith == nullptr)
        throw juce::String (noMonolithText);

    ModulatorSamplerSound::Ptr sound (new ModulatorSamplerSound (this, sampleElement, currentMonolith.get()));
    owner.prepareVoicesForZones();

    {
        auto* mc = getMainController();
        std::unique_ptr<ScopedEngineLock> sl;

        // The lock covers just the insertion; creating the sound and filling its preload buffers
        // stay outside, so the engine is held up briefly. Without a controller there is no engine
        // to lock.
        if (mc != nullptr)
            sl = std::make_unique<ScopedEngineLock> (*mc, LockHelpers::SampleLock);

        owner.addZone (sound.get());
    }

    // Lazy loading puts off reading audio: only the file reference is checked now.
    if (owner.isLazyLoading())
        sound->checkFileReference();
    else
        sound->initPreloadBuffers (owner.getPreloadSize());

    // A zone added after the sampler was reversed must play in the same direction as the others.
    sound->setReversed (owner.isReversed());
    sendSampleAmountChangeMessage();
}

void SampleMap::crossfadeGammaChanged (const juce::var& value)
{
    const float gamma = (float) (double) value;
    // The read lock keeps a load from exchanging the zones during the walk over all their
    // microphone samples.
    ReadWriteSpinLock::ScopedReadLock sl (owner.getSoundLock());

    for (int i = 0; i < owner.getNumZones(); ++i)
        if (auto* zone = owner.getZone (i))
            for (int m = 0; m < zone->getNumMultiMicSamples(); ++m)
                zone->getReferenceToSound (m)->setCrossfadeGamma (gamma);
}

//==============================================================================
juce::String SampleMap::getMonolithID() const { return SampleReferenceCheck::getMonolithID (data); }

float SampleMap::getCrossfadeGamma() const { return (float) (double) data.getProperty (crossfadeGammaId, 1.0); }

PoolReference SampleMap::getReference() const { return currentReference; }

ModulatorSamplerSoundPool* SampleMap::getSoundPool() const
{
    if (soundPoolOverride != nullptr)
        return soundPoolOverride;

    auto* mc = getMainController();

    if (mc == nullptr)
        return nullptr;

    // An expansion's samples are used only when the reference names that expansion and currentPool
    // is its map pool. A map loaded from a tree has no current pool, so it takes the product's
    // samples.
    if (auto* handler = mc->getExpansionHandlerIfCreated(); handler != nullptr && handler->isEnabled())
        if (auto* pool = currentPool.get())
            if (auto* e = handler->getExpansionForWildcardReference (getReference().getReferenceString()))
                if (auto* pc = e->getPoolCollection(); pc != nullptr && pc->getSampleMapPool() == pool)
                    return dynamic_cast<ModulatorSamplerSoundPool*> (pc->getSamplePool());

    if (auto* pc = mc->getProductPoolCollection())
        return dynamic_cast<ModulatorSamplerSoundPool*> (pc->getSamplePool());

    return nullptr;
}

FileHandlerBase* SampleMap::getFileHandler() const
{
    // Asking the pool first makes a map from an expansion look in that expansion's folders; the
    // project handler is the fallback.
    if (auto* pool = getSoundPool())
        return pool->getFileHandler();

    auto* mc = getMainController();
    return mc != nullptr ? &mc->getProjectHandler() : nullptr;
}

juce::String SampleMap::checkReferences (MainController* mc, const juce::ValueTree& sampleMap, const juce::File& sampleRoot,
                                         const juce::Array<juce::File>& existingFiles)
{
    // Declared at this level because context may point into it until the check below has returned.
    std::unique_ptr<PoolReferenceContext> fallback;
    const PoolReferenceContext* context = nullptr;

    if (mc != nullptr)
        if (auto* pc = mc->getProductPoolCollection())
            if (auto* samples = pc->getSamplePool())
                context = &samples->getReferenceContext();

    if (context == nullptr)
    {
        // Without a sample pool the references resolve against the given root folder.
        struct RootContext : public PoolReferenceContext
        {
            explicit RootContext (juce::File r) : root (std::move (r)) {}
            juce::File getProductSubDirectory (SubDirectoryType) const override { return root; }
            juce::File getAudioFileDirectory() const override { return {}; }
            bool areExpansionsEnabled() const override { return false; }
            juce::File getExpansionFolder() const override { return {}; }
            std::optional<juce::File> getExpansionSubDirectoryForWildcard (const juce::String&, SubDirectoryType) const override { return std::nullopt; }
            std::optional<juce::String> getInstalledExpansionName (const juce::File&) const override { return std::nullopt; }
            juce::File root;
        };

        fallback = std::make_unique<RootContext> (sampleRoot);
        context = fallback.get();
    }

    return SampleReferenceCheck::check (*context, sampleMap, sampleRoot, existingFiles,
                                        [mc] (const juce::String& title, const juce::String& text)
                                        {
                                            if (mc != nullptr)
                                                mc->getDebugLogger().logMessage (title + ": " + text);
                                        });
}

juce::String SampleMap::getMissingSampleName (MainController& mc)
{
    auto* pools = ModuleTreeHooks::get (&mc).getCurrentPools();
    auto* maps = pools != nullptr ? pools->getSampleMapPool() : nullptr;

    if (maps == nullptr || maps->getFileHandler() == nullptr)
        return {};

    const auto folder = maps->getFileHandler()->getSubDirectory (FileHandlerBase::Samples);
    // Listed once, including subfolders, and reused for the check of each map.
    const auto files = folder.findChildFiles (juce::File::findFiles, true, "*");

    maps->loadAllFilesInFolder();

    juce::String lastMissing;

    // One map that finds all its samples is enough: the others may belong to a missing add-on.
    for (int i = 0; i < maps->getNumLoadedFiles(); ++i)
    {
        auto entry = maps->loadFromReference (maps->getReference (i), PoolLoadMode::CacheWeak);

        // A map that cannot be loaded counts neither as complete nor as missing samples.
        if (entry.getData() == nullptr)
            continue;

        const auto missing = checkReferences (&mc, *entry.getData(), folder, files);

        if (missing.isEmpty())
            return {};

        // Overwritten by each incomplete map: if three maps lack a, b and c, the result is c; if
        // the second is complete, the result is empty.
        lastMissing = missing;
    }

    return lastMissing;
}

bool SampleMap::checkAllSampleReferences (MainController& mc)
{
    const auto missing = getMissingSampleName (mc);
    // Set in both directions, so a later successful check takes back an earlier failure.
    mc.getProjectHandler().setSamplesFound (missing.isEmpty());

    if (missing.isNotEmpty())
        mc.sendOverlayMessage (DeactiveOverlayState::SampleFolderMissing, "The sample " + missing + " was not found.");

    return missing.isEmpty();
}

juce::String SampleMap::validateTree (const juce::ValueTree& tree)
{
    // Returns the first problem as text, or an empty text when zones may be built. The limits are
    // inclusive: exactly maxNumZones children still pass. The tree may be three levels deep, from
    // map to zone to microphone position.
    if (! tree.hasType ("samplemap"))
        return "Not a sample map: " + tree.getType().toString();

    if (tree.getNumChildren() > maxNumZones)
        return "Too many samples: " + juce::String (tree.getNumChildren());

    if (SampleReferenceCheck::getMicPositionNames (tree).size() > maxNumMicPositions)
        return "Too many microphone positions";

    for (const auto& sample : tree)
    {
        if (sample.getNumChildren() > maxNumMicPositions)
            return "Too many microphone positions in a sample";

        for (const auto& mic : sample)
            if (mic.getNumChildren() > 0)
                return "Unexpected element below a microphone position";
    }

    return {};
}

//==============================================================================
void SampleMap::addListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    // Adding a listener twice has no effect, so each is called once per message.
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void SampleMap::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    // Runs backwards because removing an entry shifts those after it. Entries whose listener has
    // died are dropped on the way.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners[i].get() == l || listeners[i].get() == nullptr)
            listeners.remove (i);
}

void SampleMap::sendSampleAmountChangeMessage()
{
    if (notificationsDelayed)
    {
        // One flag stands for any number of requests; clear and parseValueTree send the message
        // when they end the delay.
        sampleAmountMessagePending = true;
        return;
    }

    if (auto* pool = getSoundPool())
        pool->sendChangeMessage();

    owner.sendAsyncChangeMessage();
    notifier.sendSampleAmountChangeMessage();
}

void SampleMap::sendSampleDeletedMessage()
{
    // A delayed deletion shares the flag with the other message, so what is sent later also
    // informs the pool and the owner.
    if (notificationsDelayed)
    {
        sampleAmountMessagePending = true;
        return;
    }

    notifier.sendSampleAmountChangeMessage();
}

//==============================================================================
int SampleMap::indexOfZone (const juce::ValueTree& zone)
{
    // Edits walk the zones in order (a selection sets one property on each): the zone after the
    // last one found is tried first, so setting every zone stays linear.
    const int last = lastZoneIndex.load (std::memory_order_relaxed);

    // After zone 4, zone 5 is tried first, then 4 again for a second property of the same zone.
    // isPositiveAndBelow rejects guesses outside the tree.
    for (const int guess : { last + 1, last })
        if (juce::isPositiveAndBelow (guess, data.getNumChildren()) && data.getChild (guess) == zone)
        {
            lastZoneIndex.store (guess, std::memory_order_relaxed);
            return guess;
        }

    const int index = data.indexOf (zone);
    // A failed search stores -1, which makes zone 0 the next first guess.
    lastZoneIndex.store (index, std::memory_order_relaxed);
    return index;
}

void SampleMap::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    if (! data.isValid())
        return;

    // Of the map's own properties, only the crossfade gamma has to reach the zones from here.
    if (tree == data)
    {
        if (id == crossfadeGammaId)
            crossfadeGammaChanged (data[crossfadeGammaId]);

        return;
    }

    const int index = indexOfZone (tree);

    // Nodes below a zone, such as microphone positions, are not direct children of the map and end
    // here.
    if (index < 0)
        return;

    notifier.addPropertyChange (index, id, tree.getProperty (id));
}

void SampleMap::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // A node added inside a zone does not make a new zone.
    if (parent != data)
        return;

    // A second handle to the same node, not a copy of its contents; it keeps the node alive until
    // the queued call runs.
    juce::ValueTree element (child);
    callOnLoadingThread ([this, element]() mutable
    {
        try
        {
            addSound (element);
        }
        catch (const StreamingSamplerSound::LoadingError& e)
        {
            setError (e.fileName + ": " + e.errorDescription);
        }
        catch (const juce::String& e)
        {
            setError (e);
        }
    });
}

void SampleMap::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent != data)
        return;

    juce::ValueTree element (child);
    callOnLoadingThread ([this, element]()
    {
        // The zone is found by its node, not by the removed index, since other edits may have
        // moved the zones before this call runs.
        for (int i = 0; i < owner.getNumZones(); ++i)
        {
            if (auto* zone = owner.getZone (i); zone != nullptr && zone->getData() == element)
            {
                owner.deleteZone (zone);
                break;
            }
        }

        sendSampleDeletedMessage();
    });
}

void SampleMap::onEntryReloaded (PoolReference reference)
{
    // A hash of 0 is treated as having no reference, so such a map ignores reloads, as it does
    // those of other entries.
    if (currentReference.getHashCode() == 0 || reference.getHashCode() != currentReference.getHashCode())
        return;

    // The reference is captured by value because clear resets currentReference before the owner
    // loads the map again.
    callOnLoadingThread ([this, reference]()
    {
        clear (juce::dontSendNotification);
        owner.reloadSampleMap (reference);
    });
}
} // namespace mivo
