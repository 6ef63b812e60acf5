#pragma once

#include "controller/presets/PresetTagCache.h"
#include "controller/presets/UserPresetStateManager.h"
#include "presets/UserPresetContext.h"
#include "toolkit/mixins/EngineMixins.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace mivo
{
/** Applies user presets to the running engine, keeps the state managers, the listeners and the
    current preset file, and offers the file operations (load, step, save).

    The controller owns one. What only the controller knows (the interface script, macros,
    expansions, the voice kill, dialogs, the console) it reaches through an EngineAccess that
    the controller hands in; without one the handler behaves as an instrument with no interface.
*/
class UserPresetHandler : public UserPresetContext
{
public:
    /** The handler's listeners are the engine's user-preset listeners. */
    using Listener = UserPresetListener;

    /** The controller's side of the handler. */
    struct EngineAccess
    {
        virtual ~EngineAccess() = default;

        /** The folder below which next and previous look for presets. */
        virtual juce::File getUserPresetRoot() const = 0;

        virtual bool hasInterfaceProcessor() const { return false; }
        virtual juce::String getInterfaceProcessorId() const { return {}; }
        virtual juce::ValueTree exportInterfaceContent() { return {}; }

        /** Restores the interface's control values from the preset child naming its processor. */
        virtual void restoreInterfaceContent(const juce::ValueTree& content) { juce::ignoreUnused(content); }

        virtual bool hasFrontendMacros() const { return false; }
        virtual juce::ValueTree exportMacroControls() { return {}; }

        /** The macro manager's "macros in user presets" setting. */
        virtual bool areMacrosInUserPresets() const { return false; }

        /** Reads the macro setup ("macro_controls") before the interface restores, and the macro
            values after the other states. */
        virtual void loadMacrosFromPreset(const juce::ValueTree& preset) { juce::ignoreUnused(preset); }
        virtual void loadMacroValuesFromPreset(const juce::ValueTree& preset) { juce::ignoreUnused(preset); }

        /** While a preset is applied, samplers only note their preloads; they run at the end. */
        virtual void setShouldSkipPreloading(bool shouldSkip) { juce::ignoreUnused(shouldSkip); }
        virtual void preloadEverything() {}

        virtual bool areExpansionsEnabled() const { return false; }
        virtual juce::Array<UserPresetContext::ExpansionInfo> getLoadedExpansions() const { return {}; }

        /** Silences the voices and then runs the function (on the loading thread, or at once
            while the kill state is inactive). The default runs it at once. */
        virtual void killVoicesAndCall(std::function<void()> f) { f(); }

        /** Runs f while the module tree holds still for a walk (the engine's iterator lock);
            the default runs it at once. */
        virtual void callWithTreeHeld(const std::function<void()>& f) { f(); }

        virtual void logMessage(const juce::String& text) { DBG(text); }

        /** The controller's undo manager; undoable preset loads need one. */
        virtual juce::UndoManager* getUndoManager() { return nullptr; }

        /** The product's default user-preset name; empty when it ships no default preset. */
        virtual juce::String getDefaultUserPresetName() const { return {}; }

        /** The name of the interface control at an index; empty without one. */
        virtual juce::String getInterfaceControlName(int controlIndex) const
        {
            juce::ignoreUnused(controlIndex);
            return {};
        }

        virtual void askOkCancel(const juce::String& title, const juce::String& text, int boxType,
                                 std::function<void(bool)> onAnswer)
        {
            juce::ignoreUnused(title, text, boxType);
            onAnswer(false);
        }
    };

    explicit UserPresetHandler(EngineAccess* access = nullptr);
    ~UserPresetHandler() override;

    void setEngineAccess(EngineAccess* access) noexcept { engine = access; }

    // Listeners --------------------------------------------------------------------------

    void addListener(Listener* l);
    void removeListener(Listener* l);

    /** Tells the live listeners on the message thread, later. */
    void notifyPresetLoaded();
    void notifyPresetListChanged();

    /** The synchronous forms for callers on the message thread. */
    void sendPresetLoadedSynchronously();
    void sendPresetSavedSynchronously();

    // State managers ---------------------------------------------------------------------

    void addStateManager(UserPresetStateManager* m);
    void removeStateManager(UserPresetStateManager* m);

    bool handleStateManagers(bool save, juce::ValueTree& preset, const juce::Identifier& stateId);
    void storeStateManagers(juce::ValueTree& preset, const juce::Identifier& stateId) { handleStateManagers(true, preset, stateId); }
    void restoreStateManagers(juce::ValueTree& preset, const juce::Identifier& stateId) { handleStateManagers(false, preset, stateId); }

    /** Resets every state manager of the id (as a preset without that state would). */
    void resetStateManagers(const juce::Identifier& stateId);

    // Default preset ---------------------------------------------------------------------

    /** Keeps the product's default preset and answers the default values of interface controls. */
    class DefaultPresetManager
    {
    public:
        explicit DefaultPresetManager(UserPresetHandler& h);
        ~DefaultPresetManager();

        /** Stores a valid tree and loads the stored default; does nothing at all for a product
            without a default preset. */
        void initialise(const juce::ValueTree& defaultState);
        void restoreDefault();

        /** The "value" of the control's entry in the default preset; void when it is not there. */
        juce::var getDefaultControlValue(const juce::String& controlId) const;
        juce::var getDefaultControlValue(int controlIndex) const;

        const juce::ValueTree& getDefaultPreset() const noexcept { return defaultPreset; }

    private:
        // The controls' entries by id, made again when the preset's entries change: every host
        // parameter asks for its default.
        struct Index;

        UserPresetHandler& handler;
        juce::ValueTree defaultPreset;
        std::unique_ptr<Index> index;
    };

    /** Creates the manager on first use and initialises it with the tree (invalid: re-apply). */
    void setDefaultPresetState(const juce::ValueTree& defaultState);
    DefaultPresetManager* getDefaultPresetManager() noexcept { return defaultPresetManager.get(); }

    /** The default of an interface control for a host parameter; false without a default preset. */
    bool getDefaultValueForControl(int controlIndex, float& value) const;

    // Loading ----------------------------------------------------------------------------

    /** Stores the tree, lets the listeners adjust it and applies it once the voices are silent. */
    void loadUserPresetTree(const juce::ValueTree& preset, bool useUndoManager);
    void adjustPresetBeforeLoad(juce::ValueTree& preset);
    void applyPendingPreset();

    /** True while a preset is being applied. */
    bool isCurrentlyLoadingPreset() const noexcept { return loadingThread.load() != nullptr; }

    /** True while the calling thread applies a preset. */
    bool isLoadingPresetOnThisThread() const noexcept;
    double getSecondsSinceLastPresetLoad() const;

    // Files ------------------------------------------------------------------------------

    /** Loads a preset file without changing the current file; answers false (changing nothing)
        when the file is no preset XML. */
    bool loadPresetFile(const juce::File& file);

    /** Steps to the next or previous preset file below the user-preset folder (or in the
        current file's folder) and loads it. Answers the file it loaded, or an empty file. */
    juce::File stepPreset(bool forward, bool stayInFolder);

    /** Saves the current state: with an empty name into the current file, else as name +
        ".preset" next to the current file (or in the user-preset folder when there is none).
        A name that would leave that folder, or an empty target, is refused. */
    void saveCurrentPreset(const juce::String& name, std::function<void(const juce::Result&)> onDone = {});

    /** The same, 300 ms later; skipped when the handler is gone by then. */
    void saveCurrentPresetLater(const juce::String& name);

    /** The target a save by this name would write, or an empty file when it is refused. */
    juce::File getSaveTarget(const juce::String& name) const;

    /** True when the state a save would write now differs from the current preset file's
        (its notes, tags and other root attributes aside). False without a current file and
        while a preset is applied. Any thread (a script asks from its own): it exports the whole
        state, with the module tree held and never alongside a restore. */
    bool isCurrentPresetChanged();

    // Save flow --------------------------------------------------------------------------

    /** A place that asks the user for a preset name and saves under it (a preset browser). */
    struct SaveFlow
    {
        virtual ~SaveFlow() { masterReference.clear(); }

        /** Starts asking; false when this one cannot ask now. */
        virtual bool startSaveFlow() = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE(SaveFlow)
    };

    void addSaveFlow(SaveFlow* flow);
    void removeSaveFlow(SaveFlow* flow);

    /** Lets the newest save flow that can ask for a name do so; false when none can. Off the
        message thread the flows are asked there later, and the answer is whether one exists. */
    bool startSaveFlow();

    PresetTagCache& getTagCache() noexcept { return *tagCache; }

    /** The tags the preset browser offers, as the interface script sets them. */
    void setTagList(const juce::StringArray& tags);
    juce::StringArray getTagList() const;

    // UserPresetContext ------------------------------------------------------------------

    bool hasInterfaceProcessor() const override;
    juce::String getInterfaceProcessorId() const override;
    juce::ValueTree exportInterfaceContent() override;
    bool isUsingCustomDataModel() const override { return customStateManager != nullptr; }
    void exportStateManagers(juce::ValueTree& preset, const juce::Identifier& stateId) override;
    bool hasFrontendMacros() const override;
    juce::ValueTree exportMacroControls() override;
    bool areExpansionsEnabled() const override;
    juce::Array<ExpansionInfo> getLoadedExpansions() const override;
    juce::File getCurrentPresetFile() const override;
    void setCurrentPresetFile(const juce::File& f) override;
    void sendPresetListChanged() override { notifyPresetListChanged(); }
    void sendPresetSaved(const juce::File& presetFile) override;
    void loadPresetTree(const juce::ValueTree& preset, bool useUndo) override { loadUserPresetTree(preset, useUndo); }
    void logMessage(const juce::String& text) override;
    void askOkCancel(const juce::String& title, const juce::String& text, int boxType,
                     std::function<void(bool)> onAnswer) override;

    // Custom data model and undo ----------------------------------------------------------

    /** Keeps the interface's own data model ("CustomJSON", asked from the listeners) in
        presets from now on; the flag tells scripts whether it also persists in the host state. */
    void setUseCustomDataModel(bool persistentCustomState);
    bool isPersistentCustomState() const noexcept { return persistentCustomState; }

    /** True while the frontend restores the host's state. */
    bool isInternalPresetLoad() const noexcept { return internalPresetLoad.load(); }

    /** Marks a host-state restore for its lifetime; nests. */
    struct ScopedInternalPresetLoadSetter
    {
        explicit ScopedInternalPresetLoadSetter(UserPresetHandler& h) : handler(h), previous(h.internalPresetLoad.exchange(true)) {}
        ~ScopedInternalPresetLoadSetter() { handler.internalPresetLoad.store(previous); }

        UserPresetHandler& handler;
        const bool previous;
        JUCE_DECLARE_NON_COPYABLE(ScopedInternalPresetLoadSetter)
    };

    /** Loads asked to be undoable go through the engine's undo manager while this is set. */
    void setUndoablePresetLoads(bool shouldBeUndoable) noexcept { undoablePresetLoads = shouldBeUndoable; }

    /** The interface's own data as a preset child; asks the listeners in order. */
    class CustomStateManager : public UserPresetStateManager
    {
    public:
        explicit CustomStateManager(UserPresetHandler& h);
        juce::ValueTree exportAsValueTree() const override;
        void restoreFromValueTree(const juce::ValueTree& state) override;
        juce::Identifier getStateId() const override;
        void resetState() override {}

    private:
        UserPresetHandler& handler;
    };

    /** A preset load that can be undone; a run of loads undoes to the state before the first. */
    class UndoableUserPresetLoad : public juce::UndoableAction
    {
    public:
        UndoableUserPresetLoad(UserPresetHandler& h, const juce::ValueTree& newPreset, const juce::ValueTree& oldPreset);
        bool perform() override;
        bool undo() override;
        juce::UndoableAction* createCoalescedAction(juce::UndoableAction* next) override;

        juce::ValueTree oldPreset, newPreset;

    private:
        juce::WeakReference<UserPresetContext> handler;
    };

private:
    juce::Array<juce::WeakReference<Listener>> getLiveListeners() const;
    void postToListeners(std::function<void(UserPresetHandler&)> f);
    void callListenersLocked(const std::function<void(Listener&)>& f);

    EngineAccess* engine = nullptr;
    juce::SharedResourcePointer<PresetTagCache> tagCache;

    juce::Array<juce::WeakReference<UserPresetStateManager>> stateManagers;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    mutable juce::CriticalSection fileLock;
    juce::File currentPresetFile;

    juce::CriticalSection presetLock;
    juce::ValueTree presetToLoad;

    juce::StringArray tagList;

    juce::Array<juce::WeakReference<SaveFlow>> saveFlows;

    // The current file's state as text, read again only when the file changes.
    juce::File comparedFile;
    juce::Time comparedFileTime;
    juce::int64 comparedFileSize = -1;
    juce::String comparedState;

    std::unique_ptr<CustomStateManager> customStateManager;
    std::unique_ptr<DefaultPresetManager> defaultPresetManager;
    bool persistentCustomState = false;
    bool undoablePresetLoads = false;
    std::atomic<bool> internalPresetLoad { false };
    std::atomic<void*> loadingThread { nullptr };
    std::atomic<juce::uint32> lastLoadTime;

    // A comparison with the current file exports the states, which a restore on another thread
    // rewrites: a restore waits for a running comparison, a comparison gives way to a restore.
    std::atomic<int> statesBeingRestored { 0 }, statesBeingCompared { 0 };
    bool compareWithCurrentFile();

    JUCE_DECLARE_NON_COPYABLE(UserPresetHandler)
};
} // namespace mivo
