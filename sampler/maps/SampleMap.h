#pragma once

#include "controller/Dispatchable.h"
#include "controller/samples/SampleThreadPool.h"
#include "pools/PoolBase.h"
#include "pools/SharedPoolBase.h"
#include "sampler/maps/SampleMapOwner.h"
#include "sampler/sound/ZonePositions.h"
#include "sampler/streaming/MonolithInfo.h"
#include "toolkit/notifications/SuspendableTimer.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>

namespace mivo
{
class MainController;
class ModulatorSamplerSound;
class ModulatorSamplerSoundPool;

/** A sampler's zones as a "samplemap" value tree. The map creates one zone per "sample" element,
    keeps the sampler's sound list in step while the tree is edited, and tells listeners about
    changes: properties that change what a streaming sound preloads are applied on the
    sample-loading thread with the voices faded out, the others at once; listeners hear of them
    on the message thread, coalesced.

    Every load and every change of the sound list runs through callOnLoadingThread(), so the
    zones exist before the round-robin and buffer refreshes that follow them.
*/
class SampleMap : public PoolBase::Listener,
                  public juce::ValueTree::Listener
{
public:
    enum SaveMode
    {
        SingleFiles = 0,
        Monolith = 2
    };

    static constexpr const char* sampleFolderMissingText = "The sample directory does not exist";
    static constexpr const char* noMonolithText = "Can't find monolith";

    /** Largest number of zones a map may have; a tree with more is refused before anything is built. */
    static constexpr int maxNumZones = 65536;

    /** Largest number of microphone positions. */
    static constexpr int maxNumMicPositions = 32;

    /** Heard on the message thread. Held weakly: a listener that dies is skipped. */
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }

        virtual void sampleMapWasChanged (PoolReference newSampleMap) = 0;
        virtual void samplePropertyWasChanged (ModulatorSamplerSound* sound, const juce::Identifier& id, const juce::var& newValue)
        {
            juce::ignoreUnused (sound, id, newValue);
        }
        virtual void sampleAmountChanged() {}
        virtual void sampleMapCleared() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Collects edits from any thread and delivers them (see the class comment). */
    class Notifier : public Dispatchable
    {
    public:
        explicit Notifier (SampleMap& parent);
        ~Notifier() override;

        /** Stops the delivery timer while the product's timers are suspended; resuming restarts it.
            What the timer had not collected yet goes to the loading thread. */
        void setTimerSuspended (bool shouldBeSuspended);
        bool isTimerSuspended() const noexcept { return collector.isSuspended(); }

        void addPropertyChange (int soundIndex, const juce::Identifier& id, const juce::var& newValue);
        void sendMapChangeMessage (juce::NotificationType type);
        void sendSampleAmountChangeMessage();
        void triggerDispatch();
        void handleUpdates();

        /** Offline, on the rendering thread at the start of the owner's block: applies the streaming edits
            that wait for it (see SampleMapOwner::streamingEditsWaitForBlock). */
        void applyEditsBeforeBlock();

        /** Before the map goes: no pass runs or waits any more. */
        void stopPasses() noexcept { rangePass.stop(); }

        /** Streaming edits waiting for the collector (for tests and views). */
        int getNumPendingStreamingChanges() const;

        /** How often collected streaming edits were applied on the loading thread. */
        int getNumStreamingPasses() const noexcept { return numStreamingPasses.load(); }

    private:
        friend class SampleMap;

        struct PropertyChange
        {
            int soundIndex = -1;
            juce::NamedValueSet properties;
        };

        struct AsyncPropertyChange
        {
            juce::ReferenceCountedArray<ModulatorSamplerSound> sounds;
            juce::Array<juce::var> values;
            juce::Identifier id;

            // Where each sound sits in the arrays: setting a property of every sound of a large
            // map stays linear.
            std::unordered_map<const ModulatorSamplerSound*, int> positions;

            void add (ModulatorSamplerSound* sound, const juce::var& value);
        };

        struct Collector : public LockfreeAsyncUpdater
        {
            explicit Collector (Notifier& n) : notifier (n) {}
            void handleAsyncUpdate() override;
            Notifier& notifier;
        };

        enum class Pass
        {
            VoicesSilent,   // the loading thread's call with the voices faded out
            VoicesPlaying,  // the loading thread's call while the voices play: ranges move on new sounds
            BetweenBlocks,  // the offline rendering thread between two blocks
            BeforeBlock     // the offline rendering thread in its block, before the voices render
        };

        /** Where the streaming edits gathered so far are applied: a pass that may run while the voices
            play, unless a purge state waits, which needs them silent. */
        void queueStreamingPass();
        void applyStreamingChanges (Pass pass);

        /** The pass that runs while the voices play, on the loading thread without a ticket. */
        struct RangePass : public SampleThreadPool::Job
        {
            explicit RangePass (Notifier& n) : SampleThreadPool::Job ("Sample range"), notifier (n) {}
            ~RangePass() override { detachFromQueue(); }
            int runJob() override;

            /** Waits for a run to return and drops a queued one: before the map goes. */
            void stop() noexcept { detachFromQueue(); }
            Notifier& notifier;
        };

        SampleMap& parent;
        Collector collector { *this };
        juce::CriticalSection pendingChangesLock;
        juce::OwnedArray<PropertyChange> pendingChanges;
        mutable juce::CriticalSection asyncLock;
        std::vector<AsyncPropertyChange> asyncPropertyChanges;
        // Each moved zone's positions as its writer left them, taken with the changes.
        std::unordered_map<const ModulatorSamplerSound*, ZonePositions> movedPositions;
        std::atomic<bool> dispatchPending { false };
        // A pass over the streaming changes waits for the loading thread (the collector resting).
        std::atomic<bool> streamingPassQueued { false };
        std::atomic<int> numStreamingPasses { 0 };
        // Set while a purge state waits among the streaming edits.
        std::atomic<bool> silenceWanted { false };
        // Offline: edits wait for the owner's next block.
        std::atomic<bool> editsWaitForBlock { false };
        bool mapWasChanged = false;
        bool sampleAmountWasChanged = false;
        // Last: it goes first, before what its run uses.
        RangePass rangePass { *this };

        JUCE_DECLARE_WEAK_REFERENCEABLE (Notifier)
    };

    explicit SampleMap (SampleMapOwner& owner);
    ~SampleMap() override;

    // Loading -------------------------------------------------------------------------------

    /** Loads a map through the sample-map pool of the project, or of the expansion its reference names. */
    void load (const PoolReference& reference);

    /** Installs a tree handed in directly; later edits of the map reach the caller's tree. */
    void loadFromValueTree (const juce::ValueTree& tree, bool scriptThreadMayRunIt = false);

    /** Empties the map; a type other than dontSendNotification also sends a map-changed message. */
    void clear (juce::NotificationType n);

    /** Runs f on the sample-loading thread with the owner's voices faded out (at once when this
        is that thread, or when the engine does not run). */
    void callOnLoadingThread (std::function<void()> f, bool scriptThreadMayRunIt = false);

    // Access --------------------------------------------------------------------------------

    juce::ValueTree getValueTree() const { return data; }
    /** The map's "ID"; loading rewrites it (on the loading thread, or on the host's thread during a
        state restore) while scripts ask for it on theirs. */
    juce::Identifier getId() const;
    bool isMonolith() const { return (int) data.getProperty ("SaveMode", 0) == Monolith; }
    juce::String getMonolithID() const;
    float getCrossfadeGamma() const;
    int getNumRRGroups() const { return owner.getRRGroupAmount(); }
    ModulatorSamplerSound* getSound (int index) const { return owner.getZone (index); }
    PoolReference getReference() const;
    MlacMonolithInfo* getCurrentMonolith() const noexcept { return currentMonolith.get(); }

    SampleMapOwner& getOwner() noexcept { return owner; }
    MainController* getMainController() const { return owner.getOwnerController(); }

    /** The sound pool of the expansion the map came from, or the project's. Tests may set one. */
    ModulatorSamplerSoundPool* getSoundPool() const;
    void setSoundPoolOverride (ModulatorSamplerSoundPool* pool) noexcept { soundPoolOverride = pool; }

    FileHandlerBase* getFileHandler() const;

    /** The first problem with the files a map names, empty when all are found. */
    static juce::String checkReferences (MainController* mc, const juce::ValueTree& sampleMap, const juce::File& sampleRoot,
                                         const juce::Array<juce::File>& existingFiles);

    /** The first missing sample of the current sample maps against their sample folder: empty
        when one map finds all of its samples, or when there is no map. */
    static juce::String getMissingSampleName (MainController& mc);

    /** Sets the product's samples-found state from getMissingSampleName and, on a miss, shows
        "The sample <name> was not found." as the missing-sample overlay. */
    static bool checkAllSampleReferences (MainController& mc);

    /** A tree from outside (file, preset, expansion) that the map can install: counts, nesting and
        value types are checked, nothing is built. Returns an error text or empty. */
    static juce::String validateTree (const juce::ValueTree& tree);

    // Notifications ------------------------------------------------------------------------

    void addListener (Listener* l);
    void removeListener (Listener* l);
    Notifier& getNotifier() noexcept { return notifier; }

    void sendSampleMapChangeMessage (juce::NotificationType n) { notifier.sendMapChangeMessage (n); }
    void sendSampleAmountChangeMessage();
    void sendSampleDeletedMessage();

    /** Notes any edit of a map's tree (properties, added or removed children, at any depth) after
        it was loaded or cleared; order, parent and redirect changes do not count. */
    class ChangeWatcher : private juce::ValueTree::Listener
    {
    public:
        explicit ChangeWatcher (const juce::ValueTree& tree);
        ~ChangeWatcher() override;

        bool wasChanged() const noexcept { return changed.load(); }

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { changed = true; }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { changed = true; }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { changed = true; }

        juce::ValueTree data;
        std::atomic<bool> changed { false };

        JUCE_DECLARE_NON_COPYABLE (ChangeWatcher)
    };

    /** True when the map was edited since it was loaded or cleared (the sampler's state asks). */
    bool hasUnsavedChanges() const;

    /** The error of the last load, empty when it succeeded. */
    juce::String getLastError() const;

    // juce::ValueTree::Listener ------------------------------------------------------------

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;

    /** The zone's index in the map's tree, or -1. */
    int indexOfZone (const juce::ValueTree& zone);
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    // PoolBase::Listener -------------------------------------------------------------------

    void onEntryReloaded (PoolReference reference) override;

private:
    void parseValueTree (const juce::ValueTree& tree);
    void setNewValueTree (const juce::ValueTree& tree);
    void loadMonolithData();
    void addSound (juce::ValueTree& sampleElement);
    void crossfadeGammaChanged (const juce::var& value);
    void setMicPositionsFromNames (const juce::StringArray& names);
    bool isOnLoadingThread() const;
    void setError (const juce::String& e);
    void setId (juce::Identifier newId);
    void resetChangeWatcher();

    SampleMapOwner& owner;

    bool notificationsDelayed = false;
    bool sampleAmountMessagePending = false;

    Notifier notifier { *this };
    SampleMapPool::EntryPtr sampleMapData;
    PoolReference currentReference;
    juce::ValueTree data { "samplemap" };
    std::atomic<int> lastZoneIndex { -1 };
    juce::WeakReference<SampleMapPool> currentPool;
    ModulatorSamplerSoundPool* soundPoolOverride = nullptr;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    MlacMonolithInfo::Ptr currentMonolith;
    // Held only while the id is copied in or out, so a script on the audio thread never waits long.
    mutable juce::SpinLock idLock;
    juce::Identifier sampleMapId;

    mutable juce::CriticalSection errorLock;
    juce::String lastError;

    mutable juce::CriticalSection watcherLock;
    std::unique_ptr<ChangeWatcher> changeWatcher;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleMap)
    JUCE_DECLARE_NON_COPYABLE (SampleMap)
};
} // namespace mivo
