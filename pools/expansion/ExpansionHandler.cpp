/*
 * Finds the expansions in the product's expansions folder, builds an object for each through
 * createFunction, and answers lookups by name, root folder or wildcard from the resulting list.
 * createFunction has to be set before a scan, since without it no folder becomes an expansion. A
 * change to the list or to the current expansion is raised as an event in the notifier, and
 * deliver() passes it to the listeners at once or in a later update. A package installation runs
 * on its own thread and posts its result to the message thread, where finishInstallation()
 * rescans, tells the listeners and only then lets another installation start.
 */
#include "pools/expansion/ExpansionHandler.h"

#include "pools/expansion/ExpansionPackage.h"
#include "pools/expansion/ExpansionPackageInstaller.h"

#include "toolkit/identifiers/EngineIdentifiers.h"

#include <dirent.h>
#include <sys/stat.h>

namespace mivo
{
namespace
{
/** The child folders (hidden ones too) as JUCE's directory iterator lists them, in the directory's
    order, from its entries' types: every instance scans the expansions folder as it starts, and
    the iterator asks for each entry's status and write access besides. Links and entries of
    unknown type are looked up. */
juce::Array<juce::File> childFoldersOf(const juce::File& root)
{
    juce::Array<juce::File> folders;
    // A default File has no path to open and gives an empty list, as does a folder that can't be
    // opened.
    DIR* dir = root != juce::File() ? opendir(root.getFullPathName().toRawUTF8()) : nullptr;

    if (dir == nullptr)
        return folders;

    while (const auto* entry = readdir(dir))
    {
        const auto name = juce::String::fromUTF8(entry->d_name);

        // readdir() also returns the folder itself and its parent as "." and ".."; longer runs of
        // dots are passed over with them.
        if (name.containsOnly("."))
            continue;

        const auto child = FileHandlerBase::getPlainChildFile(root, name);
        // The entry type settles a plain folder without another system call. isDirectory() follows
        // links, so a link to a folder counts and a dangling one does not.
        const bool isFolder = entry->d_type == DT_DIR
                              || ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) && child.isDirectory());

        if (isFolder)
            folders.add(child);
    }

    closedir(dir);
    return folders;
}

// Also false when there is no message manager at all; callers then choose the asynchronous
// notification.
bool isMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// Comparator for JUCE's array sort. compare() is case-sensitive, so "Zeta" comes before "alpha".
struct NameSorter
{
    static int compareElements(const Expansion* a, const Expansion* b)
    {
        return a->getName().compare(b->getName());
    }
};

/** Calls f for each listener still there, one at a time under the lock: a listener may add or
    remove listeners, or go, while it is told. */
template <typename ListenerType, typename F>
void forEachListener(juce::CriticalSection& lock, const juce::Array<juce::WeakReference<ListenerType>>& list, F&& f)
{
    // The size is read anew in each round instead of once up front, because a call to f may change
    // the list.
    for (int i = 0;; ++i)
    {
        juce::WeakReference<ListenerType> l;

        {
            const juce::ScopedLock sl(lock);

            if (i >= list.size())
                break;

            l = list.getReference(i);
        }

        // The lock covers only the copy of the weak reference. The call runs without it, so a slow
        // listener doesn't hold up another thread that adds or removes one; a listener deleted
        // meanwhile yields null and is skipped.
        if (auto* listener = l.get())
            f(*listener);
    }
}
} // namespace

// Several events can merge into one delivery: pending only ever rises here, so a lower event
// raised while a higher one waits is absorbed by it.
void ExpansionHandler::Notifier::notifyListeners(EventType event, juce::NotificationType notificationType)
{
    auto current = pending.load();

    // A failed exchange reloads current, so the loop ends once this event is stored or another
    // thread has stored one at least as high.
    while (current < (int) event && !pending.compare_exchange_weak(current, (int) event))
    {
    }

    // A synchronous request delivers on the calling thread, before this returns. Types other than
    // these two only record the event, which then goes out with the next delivery.
    if (notificationType == juce::sendNotificationAsync)
        triggerAsyncUpdate();
    else if (notificationType == juce::sendNotificationSync)
        handleAsyncUpdate();
}

void ExpansionHandler::Notifier::handleAsyncUpdate()
{
    handler.deliver();
}

ExpansionHandler::ExpansionHandler(MainController* mc, FileHandlerBase& handler)
    : mainController(mc), productHandler(handler), referenceContext(handler), notifier(*this)
{
    // Lets the reference context turn wildcards into folders by asking this handler, which
    // implements the lookup.
    referenceContext.setExpansionLookup(this);

    // This is a copy: a default set later doesn't reach handlers that already exist.
    messageBox = defaultMessageBox();

    if (! messageBox)
        messageBox = [](const juce::String& title, const juce::String& text, int)
        { juce::Logger::writeToLog(title + ": " + text); };
}

// The function-local static is built on first use, so a default can be set before the first
// handler is made.
ExpansionHandler::MessageBoxFunction& ExpansionHandler::defaultMessageBox()
{
    static MessageBoxFunction f;
    return f;
}

void ExpansionHandler::setDefaultMessageBoxFunction(MessageBoxFunction f)
{
    defaultMessageBox() = std::move(f);
}

/** Runs one package installation and hands its result to the message thread. */
class ExpansionHandler::InstallThread : public juce::Thread
{
public:
    InstallThread(ExpansionHandler& h, const ExpansionPackageInstaller::Request& r)
        : juce::Thread("Expansion Installer"), request(r), installer(this), handler(&h)
    {
    }

    // Signals the thread to exit and waits up to 30 seconds. run() works on request and installer,
    // so it has to end before these members are destroyed.
    ~InstallThread() override { stopThread(30000); }

    void run() override
    {
        auto result = installer.install(request);

        // The call captures copies and not this, because the thread object may be gone when the
        // message thread gets to it. If the handler was destroyed meanwhile, the weak reference is
        // null and the result is dropped.
        juce::MessageManager::callAsync([weak = handler, result, root = request.expansionRoot] {
            if (auto* h = weak.get())
                h->finishInstallation(result, root);
        });
    }

    // Constant after construction, so getInstallInfo() can read it from another thread while run()
    // uses it.
    const ExpansionPackageInstaller::Request request;
    ExpansionPackageInstaller installer;

private:
    juce::WeakReference<ExpansionHandler> handler;
};

ExpansionHandler::~ExpansionHandler()
{
    {
        // A running installation stops and removes what it extracted.
        const juce::ScopedLock sl(installLock);
        installThread.reset();
    }

    // A delivery still queued would call into a handler that is being taken down.
    notifier.cancelPendingUpdate();
    // Cleared before the lists, so the current expansion doesn't refer to one of the objects they
    // delete. This form tells no listeners.
    setCurrent(nullptr);
    unloadedExpansions.clear();
    expansionList.clear();
    // Turns weak references to this handler null, among them the one held by an installation
    // result still in the message queue.
    masterReference.clear();
}

void ExpansionHandler::setCreateFunctionForFolderExpansions()
{
    auto* mc = mainController;
    auto* product = &productHandler;
    auto* context = &referenceContext;

    // The function only constructs the expansion. createExpansionForFolder() initialises it, and
    // its caller adds it to expansionList.
    createFunction = [mc, product, context](const juce::File& folder)
    {
        auto* e = new Expansion(mc, folder, context);
        e->setProductHandler(product);
        return e;
    };
}

juce::File ExpansionHandler::getExpansionFolder() const
{
    {
        const juce::SpinLock::ScopedLockType sl(folderCacheLock);

        // The cached path holds as long as its folder exists. When the folder has gone, the path
        // is worked out again, and the default folder is created if need be.
        if (cachedExpansionFolder.isNotEmpty() && juce::File(cachedExpansionFolder).isDirectory())
            return juce::File(cachedExpansionFolder);
    }

    auto folder = FileHandlerBase::getPlainChildFile(productHandler.getRootFolder(), expansionsFolderName);

    if (!folder.isDirectory())
        folder.createDirectory();

    // Only an absolute path to an existing folder redirects; anything else would scan some
    // folder relative to the process's working directory.
    folder = FileHandlerBase::resolveLinkFile(folder);

    // Taken only for the store: the disk work above runs outside the spin lock, so other threads
    // don't spin through it. Two threads may both work out the path, and each stores its own
    // result.
    const juce::SpinLock::ScopedLockType sl(folderCacheLock);
    cachedExpansionFolder = folder.getFullPathName();
    return folder;
}

// Gives nothing while expansions are switched off, because the lookup by name does so;
// getNameOfRoot() still answers then.
std::optional<juce::File> ExpansionHandler::getExpansionRoot(const juce::String& name) const
{
    if (auto* e = getExpansionFromName(name))
        return e->getRootFolder();

    return std::nullopt;
}

std::optional<juce::String> ExpansionHandler::getNameOfRoot(const juce::File& root) const
{
    if (auto* e = getExpansionFromRootFile(root))
        return e->getName();

    return std::nullopt;
}

juce::File ExpansionHandler::getSubDirectory(const juce::File& root, SubDirectoryType type) const
{
    // The expansion's own list knows its redirects (a sample folder on another drive).
    if (auto* e = getExpansionFromRootFile(root))
        return e->getSubDirectory(toInt(type));

    return ExpansionLookup::getSubDirectory(root, type);
}

ImagePool::EntryPtr ExpansionHandler::loadImageReference(const juce::String& referenceText, int loadMode)
{
    // The product's pools are the default. They also serve a reference whose wildcard names no
    // listed expansion, or one that arrives while expansions are off.
    PoolCollection* pools = productPoolCollection;

    if (auto* e = getExpansionForWildcardReference(referenceText))
        pools = e->getPoolCollection();

    if (pools == nullptr || pools->getImagePool() == nullptr)
        return {};

    return pools->getImagePool()->loadFromText(referenceText, SubDirectoryType::Images, loadMode);
}

bool ExpansionHandler::isExpansionFolder(const juce::File& folder)
{
    // What File::existsAsFile() answers, in one call: any entry but a folder.
    struct stat info {};
    // stat() follows links, so a linked info file counts. The content isn't read, so an empty info
    // file is enough to make the folder an expansion.
    return folder != juce::File() && ::stat(Expansion::getInfoFile(folder).getFullPathName().toRawUTF8(), &info) == 0
           && ! S_ISDIR(info.st_mode);
}

// Returns an object the caller must take over by adding it to expansionList. A failed initialise()
// is only reported, since the expansion stays usable; nullptr means there was nothing to create.
Expansion* ExpansionHandler::createExpansionForFolder(const juce::File& folder)
{
    if (!createFunction)
        return nullptr;

    auto* e = createFunction(folder);

    if (e == nullptr)
        return nullptr;

    const auto result = e->initialise();

    if (result.failed())
        reportInitialisationProblem(*e, result);

    return e;
}

// Call after initialise(), which loads the name used in the message.
void ExpansionHandler::reportInitialisationProblem(Expansion& e, const juce::Result& r)
{
    sendMessageToListeners("The expansion " + e.getName() + " was loaded with default properties: "
                               + r.getErrorMessage() + ". The old file was kept as "
                               + Expansion::brokenInfoFileName + ".",
                           false);
}

// Only adds: an expansion whose folder has vanished from disk stays listed. The result tells
// whether there was a new one.
bool ExpansionHandler::scanExpansionFolder()
{
    bool added = false;

    for (const auto& folder : childFoldersOf(getExpansionFolder()))
    {
        // Folders already listed are skipped first, which spares them the look at the info file
        // and keeps a folder from being added twice.
        if (getExpansionFromRootFile(folder) != nullptr || !isExpansionFolder(folder))
            continue;

        if (auto* e = createExpansionForFolder(folder))
        {
            expansionList.add(e);
            added = true;
        }
    }

    if (added)
    {
        // Sorted before the notification, so listeners that read the list find it in order.
        sortList();
        notifier.notifyListeners(ExpansionListChanged,
                                 isMessageThread() ? juce::sendNotificationSync : juce::sendNotificationAsync);
    }

    return added;
}

// Marks the known expansions' pools for a new read, which happens at their next
// getPoolCollection(). The result speaks of newly found expansions only: false doesn't mean that
// nothing will be read again.
bool ExpansionHandler::rescanExpansions()
{
    for (auto* e : expansionList)
        e->rereadPools();

    return scanExpansionFolder();
}

void ExpansionHandler::sortList()
{
    NameSorter sorter;
    // The second argument keeps expansions of equal name in their existing order, so lookups by
    // name, which take the first match, keep finding the same one.
    expansionList.sort(sorter, true);
}

void ExpansionHandler::addNewExpansion(const juce::File& folder)
{
    if (isExpansionFolder(folder))
        return;

    // Only direct children qualify, because scanExpansionFolder() looks no deeper and wouldn't
    // find the expansion at the next start.
    if (folder.getParentDirectory() != getExpansionFolder())
    {
        if (messageBox)
            messageBox("Invalid location", "An expansion must be a child folder of the expansion folder", 3);

        return;
    }

    folder.createDirectory();

    // The file starts out empty; initialise() adds the default properties and writes them.
    if (!Expansion::getInfoFile(folder).create())
        return;

    if (auto* e = createExpansionForFolder(folder))
    {
        expansionList.add(e);
        notifier.notifyListeners(ExpansionListChanged, juce::sendNotificationAsync);
    }
}

Expansion* ExpansionHandler::getExpansion(int index) const
{
    // An index outside the list gives nullptr as well, as JUCE's arrays do.
    return enabled ? expansionList[index] : nullptr;
}

Expansion* ExpansionHandler::getExpansionFromName(const juce::String& name) const
{
    if (!enabled)
        return nullptr;

    for (auto* e : expansionList)
        if (e->getData() != nullptr && e->getData()->name.get() == name)
            return e;

    return nullptr;
}

// Ignores the enabled switch, unlike the lookups by name: the scan relies on it to recognise
// folders it has already listed.
Expansion* ExpansionHandler::getExpansionFromRootFile(const juce::File& folder) const
{
    for (auto* e : expansionList)
        if (e->getRootFolder() == folder)
            return e;

    return nullptr;
}

Expansion* ExpansionHandler::getExpansionForWildcardReference(const juce::String& text) const
{
    if (!enabled)
        return nullptr;

    const auto name = Expansion::getWildcardName(text);

    // Without this check, plain text with no wildcard would match an expansion whose Name property
    // is empty. For example, "{EXP::Strings}a.wav" gives "Strings", while "a.wav" gives an empty
    // name and ends here.
    if (name.isEmpty())
        return nullptr;

    for (auto* e : expansionList)
        if (e->getProperty(ExpansionIds::Name) == name)
            return e;

    return nullptr;
}

juce::var ExpansionHandler::getListOfExpansionNames() const
{
    juce::Array<juce::var> names;

    if (enabled)
        for (auto* e : expansionList)
            names.add(e->getProperty(ExpansionIds::Name));

    return names;
}

// An empty name deselects: true when there was a current expansion to clear, false when there was
// none.
bool ExpansionHandler::setCurrentExpansion(const juce::String& name)
{
    const bool hadCurrent = getCurrentExpansion() != nullptr;

    if (hadCurrent && name.isEmpty())
    {
        setCurrent(nullptr);
        notifier.notifyListeners(CurrentExpansionChanged, juce::sendNotificationAsync);
        return true;
    }

    // Clearing first makes the overload below see a change even for the name already current. With
    // "A" current, asking for "A" notifies again, asking for "B" switches and notifies, and asking
    // for an unknown name leaves nothing current and returns false.
    setCurrent(nullptr);

    if (enabled && name.isNotEmpty())
    {
        for (auto* e : expansionList)
        {
            if (e->getProperty(ExpansionIds::Name) == name)
            {
                setCurrentExpansion(e, juce::sendNotificationAsync);
                return true;
            }
        }
    }

    // The current expansion is gone: listeners must not keep showing it.
    if (hadCurrent)
        notifier.notifyListeners(CurrentExpansionChanged, juce::sendNotificationAsync);

    return false;
}

void ExpansionHandler::setCurrentExpansion(Expansion* e, juce::NotificationType notificationType)
{
    if (e == getCurrentExpansion())
        return;

    if (e != nullptr)
    {
        const auto message = ExpansionVersionCheck::getUpgradeMessage(e->getName(),
                                                                      e->getProperty(ExpansionIds::MivoVersion));

        // Only a notice: the expansion becomes current whatever the version check says.
        if (message.isNotEmpty())
            sendMessageToListeners(message, false);
    }

    // Stored before the event is raised, because deliver() reads the current expansion at delivery
    // and not when the event was raised.
    setCurrent(e);
    notifier.notifyListeners(CurrentExpansionChanged, notificationType);
}

void ExpansionHandler::unloadExpansion(Expansion* e)
{
    const auto index = expansionList.indexOf(e);

    // A pointer that isn't in the list, such as an expansion already unloaded, changes nothing.
    if (index < 0)
        return;

    // Moved to a second list instead of deleted, so pointers others still hold stay valid; the
    // destructor clears that list. Lookups no longer find the expansion, and a later scan builds a
    // new object for its folder.
    unloadedExpansions.add(expansionList.removeAndReturn(index));

    if (getCurrentExpansion() == e)
        setCurrentExpansion(nullptr, isMessageThread() ? juce::sendNotificationSync : juce::sendNotificationAsync);
}

// Text without a wildcard, with an unknown name, or looked up while expansions are off belongs to
// the product.
FileHandlerBase& ExpansionHandler::getFileHandlerForReference(const juce::String& referenceText) const
{
    if (auto* e = getExpansionForWildcardReference(referenceText))
        return *e;

    return productHandler;
}

void ExpansionHandler::addListener(Listener* l)
{
    const juce::ScopedLock sl(listenerLock);

    // A listener added twice would otherwise be told twice.
    if (!listeners.contains(l))
        listeners.add(l);
}

void ExpansionHandler::removeListener(Listener* l)
{
    const juce::ScopedLock sl(listenerLock);
    listeners.removeAllInstancesOf(l);
}

// Goes past the notifier: each message is told at once on the calling thread and isn't merged with
// others.
void ExpansionHandler::sendMessageToListeners(const juce::String& message, bool isCritical)
{
    forEachListener(listenerLock, listeners, [&](Listener& l) { l.messageLogged(message, isCritical); });
}

namespace
{
// A package's name becomes a folder name as it is, less the characters file systems refuse.
juce::String toFolderName(const juce::String& expansionName)
{
    // The second trim() removes spaces laid bare by dropped characters: "Bass ?" loses its "?" and
    // would otherwise end in a space.
    return juce::File::createLegalFileName(expansionName.trim()).trim();
}
} // namespace

juce::Result ExpansionHandler::checkFolderName(const juce::String& expansionName)
{
    const auto name = expansionName.trim();
    const auto refuse = [&](const juce::String& why)
    {
        return juce::Result::fail("The expansion name " + expansionName.quoted() + " can't be a folder name: " + why);
    };

    if (name.isEmpty())
        return refuse("it is empty");

    // Dropping them would join the steps of a path into one name ("../../x" into "....x").
    if (name.containsAnyOf("/\\"))
        return refuse("it holds a path separator");

    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return refuse("it holds a control character");

    // The tests from here on look at the name as it would appear on disk, since dropping
    // characters can create a bad one: ".:." turns into "..", and "?~x" into "~x".
    const auto folderName = toFolderName(name);

    if (folderName.isEmpty())
        return refuse("it holds no character a folder name can carry");

    // "." and ".." lead elsewhere; Windows drops trailing dots, so any run of dots names nothing.
    if (folderName.containsOnly("."))
        return refuse("it is made of dots alone");

    // JUCE reads a path that starts with "~" as the home folder.
    if (folderName.startsWithChar('~'))
        return refuse("it starts with \"~\"");

    // Windows opens the device for these names, whatever extension follows.
    const auto base = folderName.upToFirstOccurrenceOf(".", false, false).trim();

    for (const auto* device : { "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
                                "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" })
        if (base.equalsIgnoreCase(device))
            return refuse("Windows reserves it for a device");

    return juce::Result::ok();
}

juce::File ExpansionHandler::getInstallRoot(const juce::String& expansionName) const
{
    // A listed expansion is installed over in its own folder, even if that folder is named
    // differently from the expansion.
    if (auto* e = getExpansionFromName(expansionName))
        return e->getRootFolder();

    if (checkFolderName(expansionName).failed())
        return {};

    const auto folderName = toFolderName(expansionName);
    const auto expansions = getExpansionFolder();
    const auto root = expansions.getChildFile(folderName);
    // Last check that the result is a direct child of the expansions folder, where the scan will
    // find it; otherwise the null File tells the caller to refuse.
    return root.getParentDirectory() == expansions ? root : juce::File();
}

// True means only that the installation has started; its outcome comes through
// expansionPackageInstalled() and getInstallInfo(). Each refusal is sent to the listeners as a
// critical message and returns false.
bool ExpansionHandler::installFromPackage(const juce::File& package, const juce::File& sampleFolder, int* installationId)
{
    const auto fail = [this](const juce::String& message)
    {
        sendMessageToListeners(message, true);
        return false;
    };

    // Nothing would list what it installs.
    if (! enabled)
        return fail("Expansions are switched off");

    if (! package.existsAsFile())
        return fail("The package " + package.getFullPathName() + " does not exist");

    const auto name = ExpansionPackage::getExpansionName(package);

    if (name.isEmpty())
        return fail(package.getFileName() + " is no expansion package");

    const auto root = getInstallRoot(name);

    if (root == juce::File())
    {
        const auto named = checkFolderName(name);
        // The name itself may pass while the folder it leads to does not, hence the second text.
        return fail(named.failed() ? named.getErrorMessage() : "The expansion name " + name.quoted() + " can't be a folder name");
    }

    ExpansionPackageInstaller::Request request;
    request.package = package;
    request.expansionRoot = root;
    request.sampleFolder = sampleFolder;
    request.fullDynamics = getInstallFullDynamics();

    {
        const juce::ScopedLock sl(installLock);

        // Until the message thread has listed the last one.
        if (installing)
            return fail("An expansion is being installed already");

        installing = true;
        // Clears the previous outcome, so getInstallInfo() doesn't report it under the new number.
        installEnded = installSucceeded = false;
        installError = {};
        ++installId;

        // Set before the thread starts, so the caller can match it with the id in getInstallInfo()
        // from the first moment. It stays untouched when the installation is refused.
        if (installationId != nullptr)
            *installationId = installId;

        // Replaces the thread object of the last installation. That one has already posted its
        // result, or installing would still be true, so its destructor has little to wait for.
        installThread = std::make_unique<InstallThread>(*this, request);
        installThread->startThread();
    }

    return true;
}

ExpansionHandler::InstallInfo ExpansionHandler::getInstallInfo() const
{
    const juce::ScopedLock sl(installLock);
    InstallInfo info;

    // The thread object is kept after the end, so the last installation stays readable until the
    // next replaces it. Before the first one, the default info is returned.
    if (installThread != nullptr)
    {
        const auto& r = installThread->request;
        info.package = r.package;
        info.expansionRoot = r.expansionRoot;
        info.sampleFolder = ExpansionPackageInstaller::getSampleTarget(r);
        info.id = installId;
        // While the listeners are being told of the end, running and ended are both true.
        info.running = installing;
        info.ended = installEnded;
        info.succeeded = installSucceeded;
        info.error = installError;
        info.progress = installThread->installer.getProgress();
        info.totalProgress = installThread->installer.getTotalProgress();
        info.status = installThread->installer.getStatusMessage();
    }

    return info;
}

void ExpansionHandler::finishInstallation(const juce::Result& result, const juce::File& root)
{
    Expansion* installed = nullptr;

    if (result.wasOk())
    {
        // The scan comes before the lookup, because a newly extracted folder is listed only by it.
        // An expansion installed over was listed before and is found all the same.
        scanExpansionFolder();
        installed = getExpansionFromRootFile(root);
    }
    else
    {
        sendMessageToListeners(result.getErrorMessage(), true);
    }

    {
        // The outcome is stored before the listeners are called, so one that asks getInstallInfo()
        // sees the end. The lock is released again before the calls.
        const juce::ScopedLock sl(installLock);
        installEnded = true;
        installSucceeded = result.wasOk();
        installError = result.getErrorMessage();
    }

    // installed is nullptr after a failure. A listener can't start the next installation from this
    // call, since installing is still true and the request would be refused.
    forEachListener(listenerLock, listeners, [&](Listener& l) { l.expansionPackageInstalled(installed, result); });

    // Only now: a tracker of a next installation must not take this end for its own.
    const juce::ScopedLock sl(installLock);
    installing = false;
}

void ExpansionHandler::deliver()
{
    // Read once, so that all listeners of this delivery hear of the same event even if another is
    // raised meanwhile.
    const auto event = notifier.getPendingEvent();

    // A synchronous delivery may already have told what an earlier asynchronous request was for.
    if (event == Nothing)
        return;

    forEachListener(listenerLock, listeners, [&](Listener& l) {
        // Both calls pass the expansion that is current now, so after several merged changes the
        // listeners get the latest state and not the steps between.
        if (event == CurrentExpansionChanged)
            l.currentExpansionChanged(getCurrentExpansion());
        else
            l.expansionListChanged(getCurrentExpansion());
    });

    // A higher event raised during this delivery stays pending for its own delivery.
    notifier.clearPendingEvent(event);
}
} // namespace mivo
