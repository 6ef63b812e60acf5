#pragma once

#include "controller/ControlledObject.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace mivo
{
namespace ScriptingObjects
{
class ScriptDownloadObject;
}

/** The one queue of web requests of a plug-in instance. The "Server" objects of the script
    processors hand it their calls and downloads; its own thread, "Server Thread", performs the
    calls one after another, drives the downloads and hands every answer back to the script
    through the scripting thread, so script functions never run on it.

    Nothing is worked before the instance has finished loading (setInitialised) and a base URL
    has been set. The lists and the settings the web thread reads (header, time-out answer) are
    shared with the script side under one lock; the number settings are atomic.
*/
class GlobalServer : public ControlledObject
{
public:
    static constexpr const char* threadName = "Server Thread";
    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int uninitialisedWaitMs = 200;
    static constexpr int idleWaitMs = 500;
    static constexpr int stopTimeoutMs = 10000;

    using DownloadPtr = juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptDownloadObject>;

    /** One queued call; scripts see it only as an opaque object. */
    struct PendingCallback : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<PendingCallback>;

        /** Binds the function (two arguments, high priority, kept alive) to the owner. */
        PendingCallback(ScriptEngineOwner* owner, const juce::var& function);

        /** Whether the function and the engine of its compilation still exist. */
        bool canBeCalled() const { return callback.canBeCalled(); }

        WeakCallbackHolder callback;
        juce::URL url;
        juce::String extraHeader;
        bool isPost = false;

        // Written by the web thread and reset by a requeue, both under the server's lock.
        int status = 0;
        const juce::uint32 creationTime;
        juce::uint32 requestStartTime = 0, responseTime = 0;
        juce::var response;
    };

    /** Told how many calls are queued and how many downloads are listed. */
    struct Listener
    {
        virtual ~Listener() { masterReference.clear(); }

        virtual void callQueueChanged(int numItems) { juce::ignoreUnused(numItems); }
        virtual void downloadListChanged(int numItems) { juce::ignoreUnused(numItems); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    explicit GlobalServer(MainController* mc);
    ~GlobalServer() override;

    /** Set once the instance has loaded its module tree and preset: only then is anything sent. */
    void setInitialised() noexcept { initialised.store(true); }
    bool isInitialised() const noexcept { return initialised.load(); }

    /** Makes the text the base of every call and starts the web thread. */
    void setBaseURL(const juce::String& url);
    juce::URL getBaseURL() const;

    /** The base URL with subURL as child path; an object's properties become URL parameters in
        their order, a text becomes the POST data, other values add nothing. */
    juce::URL buildRequestURL(const juce::String& subURL, const juce::var& parameters) const;

    /** Queues the call with the current header and makes it the last call. */
    void addPendingCallback(PendingCallback::Ptr call);

    /** Queues the call again; fails for a null call or one whose script is gone. */
    juce::Result requeueCall(PendingCallback::Ptr call);
    bool requeueLastCall();
    PendingCallback::Ptr getLastCall() const;

    /** Lists the download, or answers the listed one of the same URL and target file, which then
        calls the new download's function. */
    juce::var addDownload(DownloadPtr download);

    juce::var getPendingCalls() const;
    juce::var getPendingDownloads() const;
    int getNumPendingCalls() const;
    int getNumDownloads() const;

    void setHttpHeader(const juce::String& header);
    juce::String getHttpHeader() const;

    /** The header to send to url: lines that carry credentials (authorisation, cookies, tokens,
        keys, secrets) go only over https or to this machine; the others are held back and named
        on the console. */
    juce::String getHttpHeaderFor(const juce::URL& url);

    /** The header without the credential lines that must not go to url; their names are added to
        withheld. */
    static juce::String filterHeaderForURL(const juce::String& header, const juce::URL& url, juce::StringArray& withheld);

    /** Values below 1 would keep every download waiting forever: they are refused (false). */
    bool setNumAllowedDownloads(int maxNumberOfParallelDownloads);
    int getNumAllowedDownloads() const noexcept { return maxParallelDownloads.load(); }

    void cleanFinishedDownloads() noexcept { cleanRequested.store(true); }

    void setTimeoutMessageString(const juce::String& message);
    juce::var getTimeoutMessage() const;

    void setEnforceTrailingSlash(bool shouldAddSlash) noexcept { enforceTrailingSlash.store(shouldAddSlash); }
    bool isEnforcingTrailingSlash() const noexcept { return enforceTrailingSlash.load(); }

    void addListener(Listener* l);
    void removeListener(Listener* l);

    /** Tells every listener the number of downloads (true) or of queued calls (false). */
    void sendListenerMessage(bool downloads);

    /** The largest answer read; the rest of a longer body is dropped. */
    static constexpr size_t maxAnswerBytes = 64 * 1024 * 1024;

    /** The body as text: UTF-8, or byte by byte (Latin-1) when it is not valid UTF-8. */
    static juce::String decodeAnswer(const void* data, size_t numBytes);

    /** The text of an answer as the script receives it: parsed JSON (an object or array, checked
        before parsing), else the text itself. */
    static juce::var parseResponse(const juce::String& text);

    bool isThreadRunning() const { return webThread.isThreadRunning(); }

    /** Asks the web thread to end and waits for it (the scripting thread pool stops it first). */
    void stopThread();

private:
    class WebThread : public juce::Thread
    {
    public:
        explicit WebThread(GlobalServer& s) : juce::Thread(GlobalServer::threadName), server(s) {}
        void run() override;

    private:
        GlobalServer& server;
    };

    /** One pass over the download list; false when the thread was asked to exit. */
    bool processDownloads();

    /** Performs every queued call in order; false when the thread was asked to exit. */
    bool processCalls();

    /** Takes the oldest call out of the queue, null when it is empty. */
    PendingCallback::Ptr takeNextCall();

    /** Whether the call's script still exists; asked under the script lock, against a
        compilation replacing the engine meanwhile. */
    bool isCallable(const PendingCallback& call);

    void performCall(PendingCallback& call);

    std::atomic<bool> initialised { false };
    std::atomic<bool> enforceTrailingSlash { true };
    std::atomic<bool> cleanRequested { false };
    std::atomic<int> maxParallelDownloads { 1 };

    // Guards the lists, the last call, the base URL and the texts the web thread reads.
    juce::CriticalSection queueLock;
    juce::URL baseURL;
    juce::String extraHeader;
    juce::var timeoutMessage { "{}" };
    juce::ReferenceCountedArray<PendingCallback> pendingCalls;
    juce::ReferenceCountedArray<ScriptingObjects::ScriptDownloadObject> downloads;
    PendingCallback::Ptr lastCall;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    WebThread webThread { *this };

    JUCE_DECLARE_NON_COPYABLE(GlobalServer)
};
} // namespace mivo
