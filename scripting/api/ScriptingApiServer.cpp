/*
 * Forwards script calls to a GlobalServer that is held through a weak reference, so the methods
 * that need it ask getServer() first and fall back to a default once it is gone. The constructor
 * registers one static wrapper per script function and then joins the queue as a listener; the
 * wrappers convert the script values and call the members. Calls and downloads are only assembled
 * here and then handed to the queue, whereas isOnline opens connections itself and blocks its
 * caller meanwhile. Queue counts come back through callQueueChanged, which shares serverCallback
 * with setServerCallback under callbackLock.
 */
#include "scripting/api/ScriptingApiServer.h"

#include "scripting/interpreter/ExecutionGuard.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/objects/ScriptDownloadObject.h"
#include "toolkit/network/HttpStream.h"

namespace mivo::ScriptingApi
{
using juce::var;

namespace
{
// Guards probeOverride, which belongs to the process and not to one Server object: an override
// applies to each instance at once.
juce::SpinLock probeLock;
juce::StringArray probeOverride;

const juce::StringArray& publicProbeURLs()
{
    // The first answers a plain GET with an empty success (204).
    static const juce::StringArray urls { "https://www.google.com/generate_204", "https://www.cloudflare.com/" };
    return urls;
}

/** "file.zip?id=3&x=" -> "file.zip" and { "id": "3" }: pairs with an empty name or value are dropped. */
juce::String splitQuery(const juce::String& subURL, var& parameters)
{
    // The var takes ownership of the new object, and the raw pointer stays valid in the loop
    // because parameters holds a reference.
    auto* object = new juce::DynamicObject();
    parameters = var(object);

    for (const auto& token : juce::StringArray::fromTokens(subURL.fromFirstOccurrenceOf("?", false, false), "&", {}))
    {
        const auto name = token.upToFirstOccurrenceOf("=", false, false);
        const auto value = token.fromFirstOccurrenceOf("=", false, false);

        // Only the first "=" splits a pair: "a=1=2&b=&=4" keeps just "a" with the value "1=2". A
        // repeated name keeps its last value, and nothing is unescaped here.
        if (name.isNotEmpty() && value.isNotEmpty())
            object->setProperty(name, value);
    }

    return subURL.upToFirstOccurrenceOf("?", false, false);
}
} // namespace

struct Server::Wrapper
{
    // The unchecked cast holds because these wrappers are registered by the Server constructor
    // alone.
    static Server& self(ApiClass* o) { return *static_cast<Server*>(o); }
    static var none() { return var::undefined(); }

    static var setBaseURL(ApiClass* o, var url) { self(o).setBaseURL(url.toString()); return none(); }
    static var callWithPOST(ApiClass* o, var subURL, var parameters, var callback)
    {
        self(o).callWithPOST(subURL.toString(), parameters, callback);
        return none();
    }
    static var callWithGET(ApiClass* o, var subURL, var parameters, var callback)
    {
        self(o).callWithGET(subURL.toString(), parameters, callback);
        return none();
    }
    static var setHttpHeader(ApiClass* o, var header) { self(o).setHttpHeader(header.toString()); return none(); }
    static var downloadFile(ApiClass* o, var subURL, var parameters, var targetFile, var callback)
    {
        return self(o).downloadFile(subURL.toString(), parameters, targetFile, callback);
    }
    static var getPendingDownloads(ApiClass* o) { return self(o).getPendingDownloads(); }
    static var getPendingCalls(ApiClass* o) { return self(o).getPendingCalls(); }
    static var isOnline(ApiClass* o) { return self(o).isOnline(); }
    static var resendLastCall(ApiClass* o) { return self(o).resendLastCall(); }
    static var setNumAllowedDownloads(ApiClass* o, var n) { self(o).setNumAllowedDownloads((int) n); return none(); }
    static var setServerCallback(ApiClass* o, var f) { self(o).setServerCallback(f); return none(); }
    static var cleanFinishedDownloads(ApiClass* o) { self(o).cleanFinishedDownloads(); return none(); }
    static var isEmailAddress(ApiClass*, var email) { return Server::isEmailAddress(email.toString()); }
    static var setTimeoutMessageString(ApiClass* o, var m) { self(o).setTimeoutMessageString(m.toString()); return none(); }
    static var setEnforceTrailingSlash(ApiClass* o, var b) { self(o).setEnforceTrailingSlash((bool) b); return none(); }
};

// The 5 matches the five status constants added below. The callback starts out empty until
// setServerCallback replaces it.
Server::Server(ScriptEngineOwner* owner, GlobalServer& s)
    : ConstScriptingObject(owner, 5), server(&s), serverCallback(owner, this, var(), 1)
{
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<Server>());
    addLiteralConstant("StatusNoConnection", (int) StatusNoConnection);
    addLiteralConstant("StatusOK", (int) StatusOK);
    addLiteralConstant("StatusNotFound", (int) StatusNotFound);
    addLiteralConstant("StatusServerError", (int) StatusServerError);
    addLiteralConstant("StatusAuthenticationFail", (int) StatusAuthenticationFail);

    addFunction1("setBaseURL", Wrapper::setBaseURL);
    addFunction3("callWithPOST", Wrapper::callWithPOST);
    addFunction3("callWithGET", Wrapper::callWithGET);
    addFunction1("setHttpHeader", Wrapper::setHttpHeader);
    addFunction4("downloadFile", Wrapper::downloadFile);
    addFunction0("getPendingDownloads", Wrapper::getPendingDownloads);
    addFunction0("getPendingCalls", Wrapper::getPendingCalls);
    addFunction0("isOnline", Wrapper::isOnline);
    addFunction0("resendLastCall", Wrapper::resendLastCall);
    addFunction1("setNumAllowedDownloads", Wrapper::setNumAllowedDownloads);
    addFunction1("setServerCallback", Wrapper::setServerCallback);
    addFunction0("cleanFinishedDownloads", Wrapper::cleanFinishedDownloads);
    addFunction1("isEmailAddress", Wrapper::isEmailAddress);
    addFunction1("setTimeoutMessageString", Wrapper::setTimeoutMessageString);
    addFunction1("setEnforceTrailingSlash", Wrapper::setEnforceTrailingSlash);

    // Joined last, so that the function table and the callback are complete before the queue can
    // report a count.
    s.addListener(this);
}

Server::~Server()
{
    // The order matters: leave the queue, invalidate weak references to this object, then clear
    // the callback under the lock that callQueueChanged holds while copying it.
    if (auto* s = getServer())
        s->removeListener(this);

    masterReference.clear();

    const juce::SpinLock::ScopedLockType sl(callbackLock);
    serverCallback.clear();
}

GlobalServer* Server::getServer() const
{
    // The reference is to the ControlledObject base, hence the cast; a vanished server gives null
    // here as well.
    return dynamic_cast<GlobalServer*>(server.get());
}

void Server::setBaseURL(const juce::String& url)
{
    if (auto* s = getServer())
        s->setBaseURL(url);
}

void Server::queueCall(const juce::String& subURL, const var& parameters, const var& callback, bool isPost)
{
    auto* s = getServer();

    // Without a callable function the request is dropped silently: nothing is queued and no script
    // error appears.
    if (s == nullptr || ! WeakCallbackHolder::isCallable(callback))
        return;

    GlobalServer::PendingCallback::Ptr call(new GlobalServer::PendingCallback(getScriptProcessor(), callback));
    auto sub = subURL;

    // With the option on, a POST to "api/login" becomes "api/login/", while "api/login.php" and
    // "api/login/" stay as they are. A dot anywhere counts, so "v1.2/login" gets no slash either.
    // GET calls are left alone.
    if (isPost && s->isEnforcingTrailingSlash() && ! sub.containsChar('.') && ! sub.endsWithChar('/'))
        sub << "/";

    // URL and method must be filled in before the call is queued, because the queue's own thread
    // may pick it up from then on.
    call->url = s->buildRequestURL(sub, parameters);
    call->isPost = isPost;
    s->addPendingCallback(call);
}

void Server::callWithPOST(const juce::String& subURL, const var& parameters, const var& callback)
{
    queueCall(subURL, parameters, callback, true);
}

void Server::callWithGET(const juce::String& subURL, const var& parameters, const var& callback)
{
    queueCall(subURL, parameters, callback, false);
}

void Server::setHttpHeader(const juce::String& additionalHeader)
{
    if (auto* s = getServer())
        s->setHttpHeader(additionalHeader);
}

juce::var Server::downloadFile(const juce::String& subURL, const var& parameters, const var& targetFile, const var& callback)
{
    auto* s = getServer();
    auto* target = ScriptingObjects::ScriptFile::fromVar(targetFile);

    // Tested before the server, so a wrong target is reported even when the server is gone.
    if (target == nullptr)
    {
        reportScriptError("target file is not a file object");
        return var::undefined();
    }

    if (s == nullptr)
        return var::undefined();

    auto sub = subURL;
    auto params = parameters;

    // A query is split off only when the script passed an empty object: "file.zip?id=3" with {}
    // becomes "file.zip" and { "id": "3" }. With a filled object or a non-object the text stays
    // whole. splitQuery puts a new object into the local params, so the script's own object
    // remains empty.
    if (sub.containsChar('?') && params.getDynamicObject() != nullptr && params.getDynamicObject()->getProperties().isEmpty())
        sub = splitQuery(sub, params);

    if (target->file.isDirectory())
    {
        reportScriptError("target file is a directory");
        return var::undefined();
    }

    const auto url = s->buildRequestURL(sub, params);

    // An empty address ends here without an error report, and the script receives undefined
    // instead of a download object.
    if (url.toString(true).isEmpty())
        return var::undefined();

    GlobalServer::DownloadPtr download(new ScriptingObjects::ScriptDownloadObject(getScriptProcessor(), url, s->getHttpHeaderFor(url), target->file, callback));
    return s->addDownload(download);
}

juce::var Server::getPendingDownloads() const
{
    auto* s = getServer();
    return s != nullptr ? s->getPendingDownloads() : var(juce::Array<var>());
}

juce::var Server::getPendingCalls() const
{
    auto* s = getServer();
    return s != nullptr ? s->getPendingCalls() : var(juce::Array<var>());
}

// Blocks for up to one connection timeout per address and stops at the first that opens. An opened
// stream is enough: neither its status nor its content is looked at.
bool Server::isOnline()
{
    for (const auto& address : getOnlineProbeURLs())
    {
        // The counter is an unsigned 32-bit value, so the difference taken below stays right even
        // if it wraps between the two readings.
        const auto start = juce::Time::getMillisecondCounter();
        auto options = juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress)
                           .withConnectionTimeoutMs(GlobalServer::connectionTimeoutMs);
        const bool opened = HttpStream::isAvailable() && juce::URL(address).createInputStream(options) != nullptr;

        // The wait is the network's, not the script's: it does not count against its time limit.
        ExecutionGuard::extendDeadline((int) (juce::Time::getMillisecondCounter() - start));

        if (opened)
            return true;
    }

    return false;
}

bool Server::resendLastCall()
{
    auto* s = getServer();

    // The server test comes first, so a missing server costs no network wait.
    if (s == nullptr || ! isOnline())
        return false;

    return s->requeueLastCall();
}

void Server::setNumAllowedDownloads(int maxNumberOfParallelDownloads)
{
    auto* s = getServer();

    if (s != nullptr && ! s->setNumAllowedDownloads(maxNumberOfParallelDownloads))
        reportScriptError("the number of allowed downloads must be at least 1");
}

void Server::setServerCallback(const var& callback)
{
    // Built completely before the lock is taken: a web thread waiting for a spin lock burns
    // processor time, so only the move happens inside.
    WeakCallbackHolder holder(getScriptProcessor(), this, callback, 1);
    holder.setThisObject(this);
    holder.keepCallableAlive();

    const juce::SpinLock::ScopedLockType sl(callbackLock);
    serverCallback = std::move(holder);
}

void Server::cleanFinishedDownloads()
{
    if (auto* s = getServer())
        s->cleanFinishedDownloads();
}

bool Server::isEmailAddress(const juce::String& email)
{
    const int at = email.indexOfChar('@');
    const int lastStop = email.lastIndexOfChar('.');
    return at > 0 && lastStop > at + 1 && ! email.endsWithChar('.');
}

void Server::setTimeoutMessageString(const juce::String& timeoutMessage)
{
    if (auto* s = getServer())
        s->setTimeoutMessageString(timeoutMessage);
}

void Server::setEnforceTrailingSlash(bool shouldAddSlash)
{
    if (auto* s = getServer())
        s->setEnforceTrailingSlash(shouldAddSlash);
}

// Returns a copy, so isOnline can walk the list without holding the lock during its network waits.
juce::StringArray Server::getOnlineProbeURLs()
{
    const juce::SpinLock::ScopedLockType sl(probeLock);
    return probeOverride.isEmpty() ? publicProbeURLs() : probeOverride;
}

void Server::setOnlineProbeURLs(const juce::StringArray& urls)
{
    const juce::SpinLock::ScopedLockType sl(probeLock);
    probeOverride = urls;
}

void Server::callQueueChanged(int numItems)
{
    // The script only learns whether there is work: a count of 1 passes true, 0 passes false, and
    // higher counts are not passed on.
    if (numItems > 1)
        return;

    // Copied under the lock but called after its release. juce::SpinLock is not re-entrant, so a
    // setServerCallback reached from within the call would otherwise spin forever.
    std::unique_ptr<WeakCallbackHolder> callback;

    {
        const juce::SpinLock::ScopedLockType sl(callbackLock);

        if (! serverCallback.canBeCalled())
            return;

        callback = std::make_unique<WeakCallbackHolder>(serverCallback);
    }

    var args[1] = { numItems == 1 };
    callback->call(args, 1);
}
} // namespace mivo::ScriptingApi
