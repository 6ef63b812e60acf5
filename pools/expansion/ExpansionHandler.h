#pragma once

#include "pools/ControllerReferenceContext.h"
#include "pools/expansion/Expansion.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace mivo
{
class MainController;

/** Finds the expansion packs in the expansions folder, creates and initialises one expansion
    per folder, keeps them listed by name, tracks the current one and tells its listeners.

    Expansions are never deleted while the handler lives: unloading moves them aside, so weak
    holders stay valid. The lists take no lock: change them from one thread at a time.
*/
class ExpansionHandler : public ControllerReferenceContext::ExpansionLookup
{
public:
    using CreateFunction = std::function<Expansion*(const juce::File&)>;

    /** Shows a message to the user: title, text, icon type (3: warning). Must not block. */
    using MessageBoxFunction = std::function<void(const juce::String&, const juce::String&, int)>;

    static constexpr const char* expansionsFolderName = "Expansions";

    enum EventType
    {
        Nothing = 0,
        CurrentExpansionChanged,
        ExpansionListChanged
    };

    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }

        /** By default the same as a change of the current expansion. */
        virtual void expansionListChanged(Expansion* currentExpansion) { currentExpansionChanged(currentExpansion); }
        virtual void currentExpansionChanged(Expansion* /*currentExpansion*/) {}
        virtual void messageLogged(const juce::String& /*message*/, bool /*isCritical*/) {}

        /** On the message thread when a package installation ended; the expansion is the one the
            package installed or updated (null when it failed). */
        virtual void expansionPackageInstalled(Expansion* /*installed*/, const juce::Result& /*result*/) {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    /** Holds the pending event; a higher event wins over a lower one until delivery. */
    class Notifier : public juce::AsyncUpdater
    {
    public:
        explicit Notifier(ExpansionHandler& h) : handler(h) {}
        ~Notifier() override { cancelPendingUpdate(); }

        /** Raises the pending event, then delivers by the notification type: async later on the
            message thread, sync now on this thread, the other types not at all (yet). */
        void notifyListeners(EventType event, juce::NotificationType notificationType);

        void handleAsyncUpdate() override;

        EventType getPendingEvent() const noexcept { return (EventType) pending.load(); }

        /** Back to Nothing, unless a different event was raised since `delivered` was read. */
        void clearPendingEvent(EventType delivered) noexcept
        {
            auto expected = (int) delivered;
            pending.compare_exchange_strong(expected, (int) Nothing);
        }

    private:
        ExpansionHandler& handler;
        std::atomic<int> pending { Nothing };
    };

    /** Empty marker of a build with expansions switched off. */
    struct Disabled
    {
        virtual ~Disabled() = default;
    };

    /** The product handler gives the root of the expansions folder; it must outlive this handler. */
    ExpansionHandler(MainController* mc, FileHandlerBase& productHandler);
    ~ExpansionHandler() override;

    void setEnabled(bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept override { return enabled; }

    void setCreateFunction(CreateFunction f) { createFunction = std::move(f); }

    /** Creates plain folder expansions. */
    void setCreateFunctionForFolderExpansions();

    /** The product's "Expansions" folder, or the folder its "LinkWindows" file names when that
        is an absolute path to an existing folder. Safe to call from any thread. */
    juce::File getExpansionFolder() const override;

    // What pool references need: the listed expansions by name and by root.
    std::optional<juce::File> getExpansionRoot(const juce::String& name) const override;
    std::optional<juce::String> getNameOfRoot(const juce::File& root) const override;
    juce::File getSubDirectory(const juce::File& root, SubDirectoryType type) const override;

    /** Resolves references against the product's folders and the listed expansions. Folder
        expansions made by this handler use it for their pools. */
    const PoolReferenceContext& getReferenceContext() const noexcept { return referenceContext; }

    /** The product's pools, which serve every reference without an expansion wildcard. Not owned. */
    void setProductPools(PoolCollection* productPools) noexcept { productPoolCollection = productPools; }

    /** Loads an image through the pools of the file handler that serves the reference text.
        The empty handle when that handler has no pools or nothing could be loaded. */
    ImagePool::EntryPtr loadImageReference(const juce::String& referenceText, int loadMode);

    /** Adds the expansions of new folders; true when one was added. Never removes any. */
    bool scanExpansionFolder();

    /** The user's rescan: adds the expansions of new folders, and has every listed one read its
        sample maps and MIDI files from disk again, so that a bank rebuilt with other maps lists
        those. True when an expansion was added. */
    bool rescanExpansions();

    /** Creates and initialises one expansion; the caller owns it. Null without a creation function. */
    Expansion* createExpansionForFolder(const juce::File& folder);

    /** Turns a new child folder of the expansions folder into an expansion. */
    void addNewExpansion(const juce::File& folder);

    static bool isExpansionFolder(const juce::File& folder);

    int getNumExpansions() const noexcept { return enabled ? expansionList.size() : 0; }
    Expansion* getExpansion(int index) const;
    Expansion* getExpansionFromName(const juce::String& name) const;
    Expansion* getExpansionFromRootFile(const juce::File& folder) const;
    Expansion* getExpansionForWildcardReference(const juce::String& text) const;
    juce::var getListOfExpansionNames() const;

    /** Any thread: a host saves its state from its own thread while the interface changes the bank. */
    Expansion* getCurrentExpansion() const
    {
        const juce::SpinLock::ScopedLockType sl(currentLock);
        return currentExpansion.get();
    }

    /** An empty name clears the current expansion (true when there was one). A name that matches
        no listed expansion clears it and returns false. */
    bool setCurrentExpansion(const juce::String& name);
    void setCurrentExpansion(Expansion* e, juce::NotificationType notificationType);

    /** Takes the expansion out of the list without deleting it. */
    void unloadExpansion(Expansion* e);

    /** The file handler whose pools serve a reference text: the expansion its wildcard names, else the product's. */
    FileHandlerBase& getFileHandlerForReference(const juce::String& referenceText) const;

    void addListener(Listener* l);
    void removeListener(Listener* l);

    /** Tells every live listener now, on this thread. */
    void sendMessageToListeners(const juce::String& message, bool isCritical);

    void setMessageBoxFunction(MessageBoxFunction f) { messageBox = std::move(f); }

    /** The message box a new handler starts with. The interface library sets one that shows an
        alert window; while none is set (headless) the message is written to the log. */
    static void setDefaultMessageBoxFunction(MessageBoxFunction f);

    // Package installation ---------------------------------------------------------------

    /** Package installations extract 24-bit packages at their full dynamics. */
    void setInstallFullDynamics(bool shouldInstallFullDynamics) noexcept { installFullDynamics = shouldInstallFullDynamics; }
    bool getInstallFullDynamics() const noexcept { return installFullDynamics.load(); }

    /** The folder a package of that expansion installs into: the listed expansion's root, else a new
        child folder of the expansions folder; an empty file for a name no folder can carry. */
    juce::File getInstallRoot(const juce::String& expansionName) const;

    /** Fails, saying why, for an expansion name that is no plain folder name: empty, with a path
        separator or a control character, dots alone, a leading "~" or a device name Windows
        reserves. Characters a file name cannot carry (":", "?", ...) are left out of the folder. */
    static juce::Result checkFolderName(const juce::String& expansionName);

    /** Starts installing the package on a worker thread (samples into the folder, or the expansion's
        own samples folder for an empty file). False, with a critical message to the listeners, when
        the file is no package or an installation runs already. When it ends, the message thread scans
        the folder and tells the listeners (expansionPackageInstalled). */
    bool installFromPackage(const juce::File& package, const juce::File& sampleFolder, int* installationId = nullptr);

    /** What the current or last installation does; any thread. */
    struct InstallInfo
    {
        /** Counts the installations this handler accepted; 0 before the first. */
        int id = 0;
        juce::File package, expansionRoot, sampleFolder;
        /** From the start until the listeners were told the end. */
        bool running = false;
        /** The message thread has its result; the listeners are being told or were told. */
        bool ended = false, succeeded = false;
        juce::String error;
        double progress = 0.0, totalProgress = 0.0;
        juce::String status;
    };

    InstallInfo getInstallInfo() const;

    Notifier& getNotifier() noexcept { return notifier; }
    FileHandlerBase& getProductHandler() const noexcept { return productHandler; }
    MainController* getMainController() const noexcept { return mainController; }

private:
    static MessageBoxFunction& defaultMessageBox();

    class InstallThread;

    void sortList();
    void finishInstallation(const juce::Result& result, const juce::File& root);
    void deliver();
    void reportInitialisationProblem(Expansion& e, const juce::Result& r);

    MainController* const mainController;
    FileHandlerBase& productHandler;
    ControllerReferenceContext referenceContext;
    PoolCollection* productPoolCollection = nullptr;

    mutable juce::SpinLock folderCacheLock;
    mutable juce::String cachedExpansionFolder;

    bool enabled = true;
    CreateFunction createFunction;
    MessageBoxFunction messageBox;
    Notifier notifier;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    std::atomic<bool> installFullDynamics { false };
    mutable juce::CriticalSection installLock;
    std::unique_ptr<InstallThread> installThread;
    // Under the lock: from the start until the message thread has told the end.
    bool installing = false;
    int installId = 0;
    bool installEnded = false, installSucceeded = false;
    juce::String installError;

    juce::OwnedArray<Expansion> expansionList;
    juce::OwnedArray<Expansion> unloadedExpansions;
    juce::WeakReference<Expansion> currentExpansion; // written through setCurrent() only
    mutable juce::SpinLock currentLock;

    void setCurrent(Expansion* e)
    {
        const juce::SpinLock::ScopedLockType sl(currentLock);
        currentExpansion = e;
    }

    JUCE_DECLARE_WEAK_REFERENCEABLE(ExpansionHandler)
    JUCE_DECLARE_NON_COPYABLE(ExpansionHandler)
};
} // namespace mivo
