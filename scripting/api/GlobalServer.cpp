/*
 * Works off a plug-in instance's web requests on one background thread, fed by script-side callers
 * through two lists guarded by queueLock. A call is stamped with its header, appended, taken out
 * from the front, sent without the lock held and answered through its callback. A download stays
 * listed over many passes, and its own atomic flags decide what each pass does with it. The thread
 * starts with the first base URL but idles until the instance is initialised. Listeners have a
 * separate lock and are told of changes only after queueLock has been released.
 */
#include "scripting/api/GlobalServer.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "scripting/objects/ScriptDownloadObject.h"
#include "toolkit/network/HttpStream.h"
#include "toolkit/text/CheckedText.h"

namespace mivo
{
using juce::var;
using Download = ScriptingObjects::ScriptDownloadObject;

// The 2 is the argument count of the script function and has to match the args array that
// performCall hands over: the status, then the answer.
GlobalServer::PendingCallback::PendingCallback(ScriptEngineOwner* owner, const juce::var& function)
    : callback(owner, nullptr, function, 2), creationTime(juce::Time::getMillisecondCounter())
{
    callback.highPriority = true;
    callback.keepCallableAlive();
}

//==============================================================================
GlobalServer::GlobalServer(MainController* mc) : ControlledObject(mc)
{
}

GlobalServer::~GlobalServer()
{
    // The thread has to end before the lists are emptied, since its passes read both lists and the
    // queue lock.
    stopThread();

    const juce::ScopedLock sl(queueLock);
    pendingCalls.clear();
    downloads.clear();
    lastCall = nullptr;
}

// The notify wakes a thread that sleeps in wait(), so it sees the exit flag at once. A thread busy
// with a transfer gets up to stopTimeoutMs, 10 seconds, to reach its next exit check.
void GlobalServer::stopThread()
{
    webThread.signalThreadShouldExit();
    webThread.notify();
    webThread.stopThread(stopTimeoutMs);
}

// A new base does not touch calls that are already queued, because performCall sends to the URL
// stored in the call. Later calls of this method find the thread running and only swap the base.
void GlobalServer::setBaseURL(const juce::String& url)
{
    {
        const juce::ScopedLock sl(queueLock);
        baseURL = juce::URL(url);
    }

    if (! webThread.isThreadRunning())
        webThread.startThread();
}

juce::URL GlobalServer::getBaseURL() const
{
    const juce::ScopedLock sl(queueLock);
    return baseURL;
}

// Works on a copy of the base URL, so nothing is locked while the parameters are added. An object
// with a = 1 and b = 2 ends as ?a=1&b=2 when it is sent in the address.
juce::URL GlobalServer::buildRequestURL(const juce::String& subURL, const juce::var& parameters) const
{
    auto url = getBaseURL().getChildURL(subURL);

    if (auto* object = parameters.getDynamicObject())
    {
        // One by one: the parameters keep the object's order.
        for (const auto& p : object->getProperties())
            url = url.withParameter(p.name.toString(), p.value.toString());
    }
    else if (parameters.isString())
    {
        url = url.withPOSTData(parameters.toString());
    }

    return url;
}

void GlobalServer::addPendingCallback(PendingCallback::Ptr call)
{
    if (call == nullptr)
        return;

    // Found before the lock is taken, as it may write to the console. The header is fixed at this
    // moment: a later setHttpHeader changes new calls only, and a requeued call keeps the one it
    // has.
    const auto header = getHttpHeaderFor(call->url);

    {
        const juce::ScopedLock sl(queueLock);
        call->extraHeader = header;
        pendingCalls.add(call);
        lastCall = call;
    }

    // Ends the idle wait early; otherwise the call could lie in the queue for up to idleWaitMs.
    webThread.notify();
    sendListenerMessage(false);
}

juce::Result GlobalServer::requeueCall(PendingCallback::Ptr call)
{
    if (call == nullptr)
        return juce::Result::fail("Callback was deleted");

    // Asked before queueLock is taken: isCallable takes the script lock, and the two locks are not
    // nested here.
    if (! isCallable(*call))
        return juce::Result::fail("Callback was from previous compilation");

    {
        // The results of the previous run are wiped in the same locked step that queues the call,
        // so the web thread cannot take it with an old answer still in place.
        const juce::ScopedLock sl(queueLock);
        call->requestStartTime = 0;
        call->responseTime = 0;
        call->response = var();
        call->status = 0;
        pendingCalls.add(call);
    }

    webThread.notify();
    return juce::Result::ok();
}

bool GlobalServer::requeueLastCall()
{
    auto call = getLastCall();
    return call != nullptr && requeueCall(call).wasOk();
}

GlobalServer::PendingCallback::Ptr GlobalServer::getLastCall() const
{
    const juce::ScopedLock sl(queueLock);
    return lastCall;
}

juce::var GlobalServer::addDownload(DownloadPtr download)
{
    if (download == nullptr)
        return {};

    {
        const juce::ScopedLock sl(queueLock);

        // For a duplicate the listed object takes over the function and the new object is not
        // added. The list keeps its length, so neither the web thread nor the listeners are told.
        for (auto* d : downloads)
        {
            if (d->isSameDownload(*download))
            {
                d->takeOverCallback(*download);
                return var(d);
            }
        }

        downloads.add(download);
    }

    webThread.notify();
    sendListenerMessage(true);
    return var(download.get());
}

// Each var holds a reference, so the entries stay valid after the web thread has taken them out of
// the queue. A call being performed is no longer in this list.
juce::var GlobalServer::getPendingCalls() const
{
    juce::Array<var> list;
    const juce::ScopedLock sl(queueLock);

    for (auto* c : pendingCalls)
        list.add(var(c));

    return list;
}

juce::var GlobalServer::getPendingDownloads() const
{
    juce::Array<var> list;
    const juce::ScopedLock sl(queueLock);

    for (auto* d : downloads)
        list.add(var(d));

    return list;
}

int GlobalServer::getNumPendingCalls() const
{
    const juce::ScopedLock sl(queueLock);
    return pendingCalls.size();
}

int GlobalServer::getNumDownloads() const
{
    const juce::ScopedLock sl(queueLock);
    return downloads.size();
}

void GlobalServer::setHttpHeader(const juce::String& header)
{
    const juce::ScopedLock sl(queueLock);
    extraHeader = header;
}

juce::String GlobalServer::getHttpHeader() const
{
    const juce::ScopedLock sl(queueLock);
    return extraHeader;
}

namespace
{
// Matches parts of the name, ignoring case, so that custom names are caught too: "X-Api-Key"
// matches through "key". The breadth is the price: "X-Keyboard" would be held back as well.
bool looksLikeCredential(const juce::String& headerName)
{
    const auto name = headerName.trim().toLowerCase();

    if (name == "authorization" || name == "proxy-authorization" || name == "cookie")
        return true;

    for (auto* part : { "auth", "token", "key", "secret", "session", "password", "cookie" })
        if (name.contains(part))
            return true;

    return false;
}

bool isSecureTarget(const juce::URL& url)
{
    const auto address = url.toString(false);

    if (address.startsWithIgnoreCase("https://"))
        return true;

    // Loopback never leaves the machine.
    const auto host = url.getDomain().toLowerCase().upToFirstOccurrenceOf(":", false, false);
    return address.startsWithIgnoreCase("http://")
        && (host == "localhost" || host.startsWith("127.") || url.getDomain() == "[::1]");
}
} // namespace

// For a plain http address on another machine, the lines "Accept: a" and "Cookie: b" give back
// "Accept: a", and "Cookie" is added to withheld.
juce::String GlobalServer::filterHeaderForURL(const juce::String& header, const juce::URL& url, juce::StringArray& withheld)
{
    if (header.isEmpty() || isSecureTarget(url))
        return header;

    juce::StringArray kept;

    for (const auto& line : juce::StringArray::fromLines(header))
    {
        const auto name = line.upToFirstOccurrenceOf(":", false, false);

        if (line.containsChar(':') && looksLikeCredential(name))
            withheld.addIfNotAlreadyThere(name.trim());
        else if (line.isNotEmpty())
            kept.add(line);
    }

    // With nothing withheld the header goes back unchanged, its own line breaks and blank lines
    // included; only a shortened one is rebuilt.
    return withheld.isEmpty() ? header : kept.joinIntoString("\r\n");
}

juce::String GlobalServer::getHttpHeaderFor(const juce::URL& url)
{
    juce::StringArray withheld;
    auto header = filterHeaderForURL(getHttpHeader(), url, withheld);

    // Prints the names of the withheld lines, not their values, and the address without its
    // parameters.
    if (! withheld.isEmpty())
        getMainController()->writeToConsole("Server: the header " + juce::String(withheld.size() == 1 ? "line " : "lines ")
                                                + withheld.joinIntoString(", ") + " not sent to " + url.toString(false)
                                                + ": credentials are sent only over https",
                                            1);

    return header;
}

bool GlobalServer::setNumAllowedDownloads(int maxNumberOfParallelDownloads)
{
    if (maxNumberOfParallelDownloads < 1)
        return false;

    maxParallelDownloads.store(maxNumberOfParallelDownloads);
    return true;
}

void GlobalServer::setTimeoutMessageString(const juce::String& message)
{
    const juce::ScopedLock sl(queueLock);
    timeoutMessage = message;
}

juce::var GlobalServer::getTimeoutMessage() const
{
    const juce::ScopedLock sl(queueLock);
    return timeoutMessage;
}

// Adding a listener twice has no effect, so it is called once for each message.
void GlobalServer::addListener(Listener* l)
{
    const juce::ScopedLock sl(listenerLock);

    for (const auto& w : listeners)
        if (w.get() == l)
            return;

    listeners.add(l);
}

void GlobalServer::removeListener(Listener* l)
{
    const juce::ScopedLock sl(listenerLock);

    // Runs backwards because remove() shifts the later entries down. Entries whose listener has
    // been deleted are cleared out on the way.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference(i).get() == l || listeners.getReference(i).get() == nullptr)
            listeners.remove(i);
}

void GlobalServer::sendListenerMessage(bool forDownloads)
{
    // Counted before listenerLock is taken, so queueLock is not requested while that lock is held.
    // The lists may have changed again by the time a listener reads the number.
    const int count = forDownloads ? getNumDownloads() : getNumPendingCalls();

    // Held while the listeners run: a listener removes itself under it before it goes.
    const juce::ScopedLock sl(listenerLock);

    for (const auto& w : listeners)
    {
        if (auto* l = w.get())
        {
            if (forDownloads)
                l->downloadListChanged(count);
            else
                l->callQueueChanged(count);
        }
    }
}

juce::String GlobalServer::decodeAnswer(const void* data, size_t numBytes)
{
    numBytes = juce::jmin(numBytes, maxAnswerBytes);

    if (CheckedText::isValidUTF8(data, numBytes))
        return juce::String::fromUTF8(static_cast<const char*>(data), (int) numBytes);

    // JUCE's UTF-8 reader runs past the end of broken sequences: take the bytes as they are.
    juce::String text;
    // Characters from 0x80 to 0xff take two bytes in UTF-8, so doubling the size avoids growing
    // the string again and again.
    text.preallocateBytes(numBytes * 2);
    auto* bytes = static_cast<const juce::uint8*>(data);

    // A zero byte would end the string, so it becomes the replacement character. The bytes 41 E9
    // 00 give "A", "é" and U+FFFD.
    for (size_t i = 0; i < numBytes; ++i)
        text += juce::String::charToString((juce::juce_wchar) (bytes[i] != 0 ? bytes[i] : 0xfffd));

    return text;
}

juce::var GlobalServer::parseResponse(const juce::String& text)
{
    if (text.isEmpty())
        return text;

    var parsed;

    // Deep nesting or oversized numbers from a server must not take the engine down.
    if (CheckedText::parseJson(text, parsed).failed())
        return text;

    return parsed;
}

//==============================================================================
void GlobalServer::WebThread::run()
{
    while (! threadShouldExit())
    {
        // setInitialised only sets a flag and wakes nobody, hence the short polling: work begins
        // at most about uninitialisedWaitMs after it.
        if (! server.isInitialised())
        {
            wait(uninitialisedWaitMs);
            continue;
        }

        if (! server.processDownloads() || ! server.processCalls())
            return;

        // The wait is bounded because some requests come without a notify, such as
        // cleanFinishedDownloads, and because listed downloads are only moved on by repeated
        // passes.
        wait(idleWaitMs);
    }
}

bool GlobalServer::processDownloads()
{
    // Working on a copy lets script threads add downloads during the pass, and its references keep
    // an entry alive after it has left the list.
    juce::ReferenceCountedArray<Download> snapshot;

    {
        const juce::ScopedLock sl(queueLock);
        snapshot = downloads;
    }

    if (snapshot.isEmpty())
    {
        // A clean request for an empty list is used up here; left set, it would remove a download
        // that is added and finished later.
        cleanRequested.store(false);
        return true;
    }

    const int limit = maxParallelDownloads.load();
    // Taken at the start: a request made while this pass runs is served by the next one.
    const bool clean = cleanRequested.exchange(false);
    // Counts the running transfers met so far in list order, so earlier entries keep their places
    // when the limit shrinks. With a limit of 1 and two running, the first makes the count 1 and
    // the second is asked to pause. Its halt follows in the next pass, since that check lies
    // above.
    int running = 0;
    bool changed = false;

    for (auto* d : snapshot)
    {
        if (webThread.threadShouldExit())
            return false;

        if (d->waitingToStart.load() && running < limit)
        {
            d->beginDownload();
            changed = true;
        }

        if (webThread.threadShouldExit())
            return false;

        if (d->pauseRequested.load())
            d->haltDownload();

        if (d->transferRunning.load())
        {
            if (running < limit)
                ++running;
            else
                d->pauseRequested.store(true);
        }

        if (webThread.threadShouldExit())
            return false;

        if (d->attemptDone.load())
            d->appendPartialFile();

        if (clean && d->attemptDone.load())
        {
            const juce::ScopedLock sl(queueLock);
            downloads.removeObject(d);
            changed = true;
        }
    }

    if (changed)
        sendListenerMessage(true);

    return true;
}

GlobalServer::PendingCallback::Ptr GlobalServer::takeNextCall()
{
    const juce::ScopedLock sl(queueLock);

    if (pendingCalls.isEmpty())
        return nullptr;

    return pendingCalls.removeAndReturn(0);
}

bool GlobalServer::isCallable(const PendingCallback& call)
{
    // A compilation replaces the engine under the script lock.
    if (auto* mc = getMainController())
    {
        ScopedEngineLock sl(*mc, LockHelpers::ScriptLock);
        return call.canBeCalled();
    }

    return call.canBeCalled();
}

// Goes on until the queue is empty, including calls added meanwhile; the next download pass comes
// after that. A call whose script is gone is dropped without an answer.
bool GlobalServer::processCalls()
{
    bool changed = false;

    while (auto call = takeNextCall())
    {
        if (webThread.threadShouldExit())
            return false;

        if (! isCallable(*call))
            continue;

        performCall(*call);
        changed = true;
    }

    if (changed)
        sendListenerMessage(false);

    return ! webThread.threadShouldExit();
}

void GlobalServer::performCall(PendingCallback& call)
{
    juce::URL url;
    juce::String header;
    var timeoutAnswer;

    {
        // Everything the request needs is copied here, so the lock is not held during a transfer
        // that may take seconds.
        const juce::ScopedLock sl(queueLock);
        call.requestStartTime = juce::Time::getMillisecondCounter();
        url = call.url;
        header = call.extraHeader;
        timeoutAnswer = timeoutMessage;
    }

    int status = 0;
    // The same URL parameters travel in the body for a POST and in the address otherwise.
    const auto handling = call.isPost ? juce::URL::ParameterHandling::inPostData : juce::URL::ParameterHandling::inAddress;
    auto options = juce::URL::InputStreamOptions(handling)
                       .withExtraHeaders(header)
                       .withConnectionTimeoutMs(connectionTimeoutMs)
                       .withStatusCode(&status);

    juce::String text;

    // Without libcurl the call is answered as a time-out.
    if (auto stream = HttpStream::isAvailable() ? url.createInputStream(options) : nullptr)
    {
        juce::MemoryBlock body;
        stream->readIntoMemoryBlock(body, (ssize_t) maxAnswerBytes);
        text = decodeAnswer(body.getData(), body.getSize());
    }
    else
    {
        // This text passes through parseResponse like a real answer, so a time-out message written
        // as JSON can reach the script as an object. If no request was made, status stays 0.
        text = timeoutAnswer.toString();
    }

    // Asked a second time because the script may have been recompiled during the transfer; the
    // answer is then dropped and the call's fields stay unset.
    if (webThread.threadShouldExit() || ! isCallable(call))
        return;

    // Parsed before the lock is taken, so a large answer does not hold up script threads that use
    // the queue.
    const auto answer = parseResponse(text);

    {
        const juce::ScopedLock sl(queueLock);
        call.status = status;
        call.responseTime = juce::Time::getMillisecondCounter();
        call.response = answer;
    }

    // The call's fields are filled in before the function is handed its arguments, and queueLock
    // is already free, so a script that queues its next request in reaction is not blocked by this
    // one.
    var args[2] = { status, answer };
    call.callback.call(args, 2);
}
} // namespace mivo
