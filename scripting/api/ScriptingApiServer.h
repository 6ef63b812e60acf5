#pragma once

#include "toolkit/identifiers/StaticIdentifier.h"
#include "scripting/api/GlobalServer.h"
#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo::ScriptingApi
{
/** The script object "Server": the script's front of the instance's web-request queue. It sets
    the service's base URL, queues GET and POST calls whose answers come back to a script
    function, starts downloads and asks whether the computer is online. The requests run on the
    queue's own thread; the answers run on the scripting thread.

    The queue outlives the object: calls and downloads stay queued when the script goes and
    are dropped when their turn comes, as their functions are gone.
*/
class Server : public ConstScriptingObject,
               public GlobalServer::Listener
{
public:
    enum StatusCodes
    {
        StatusNoConnection = 0,
        StatusOK = 200,
        StatusNotFound = 404,
        StatusServerError = 500,
        StatusAuthenticationFail = 403
    };

    Server(ScriptEngineOwner* owner, GlobalServer& server);
    ~Server() override;

    juce::Identifier getObjectName() const override { return MIVO_STATIC_ID("Server"); }
    bool objectExists() const override { return getServer() != nullptr; }

    void setBaseURL(const juce::String& url);
    void callWithPOST(const juce::String& subURL, const juce::var& parameters, const juce::var& callback);
    void callWithGET(const juce::String& subURL, const juce::var& parameters, const juce::var& callback);
    void setHttpHeader(const juce::String& additionalHeader);
    juce::var downloadFile(const juce::String& subURL, const juce::var& parameters, const juce::var& targetFile, const juce::var& callback);
    juce::var getPendingDownloads() const;
    juce::var getPendingCalls() const;
    bool isOnline();
    bool resendLastCall();
    void setNumAllowedDownloads(int maxNumberOfParallelDownloads);
    void setServerCallback(const juce::var& callback);
    void cleanFinishedDownloads();
    static bool isEmailAddress(const juce::String& email);
    void setTimeoutMessageString(const juce::String& timeoutMessage);
    void setEnforceTrailingSlash(bool shouldAddSlash);

    /** The addresses isOnline tries in order; the first answers with an empty success. */
    static juce::StringArray getOnlineProbeURLs();

    /** Points isOnline at other addresses (tests use a loopback server); empty restores the
        public ones. */
    static void setOnlineProbeURLs(const juce::StringArray& urls);

    // GlobalServer::Listener
    void callQueueChanged(int numItems) override;

private:
    struct Wrapper;

    GlobalServer* getServer() const;
    void queueCall(const juce::String& subURL, const juce::var& parameters, const juce::var& callback, bool isPost);

    juce::WeakReference<ControlledObject> server;

    // Replaced on the scripting thread while the web thread may report a count.
    juce::SpinLock callbackLock;
    WeakCallbackHolder serverCallback;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Server)
};
} // namespace mivo::ScriptingApi
