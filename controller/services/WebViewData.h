#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

namespace mivo
{

/** The engine side of one web view, shared by every host that shows it: where its files come
    from (a folder, or resources stored in the product's state), the functions the page may call,
    and the calls replayed into every new page.

    Script-side setters may run on the scripting thread while a host fetches resources on the
    message thread: the lists are guarded by one lock, and no function is called while it is held.
*/
class WebViewData : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WebViewData>;
    using CallbackFunction = std::function<juce::var(const juce::var&)>;

    enum ServerMode
    {
        NoResources = 0,
        FolderResources,
        StoredResources
    };

    struct Resource
    {
        using Ptr = std::shared_ptr<const Resource>;

        juce::String path;
        juce::String mimeType;
        juce::MemoryBlock data;
    };

    /** Files larger than this are not served from the folder (a page cannot make us read a disk image). */
    static constexpr juce::int64 maxResourceFileSize = 256 * 1024 * 1024;

    explicit WebViewData(const juce::String& baseFolder);
    ~WebViewData() override;

    // Flags -------------------------------------------------------------------------------------

    void setEnableCache(bool shouldCache);
    bool isCacheEnabled() const;
    void setUsePersistentCalls(bool shouldPersist);
    bool usesPersistentCalls() const;
    void setUseZoom(bool shouldZoom);
    bool usesZoom() const;
    void setDebugMode(bool shouldDebug);
    bool isDebugModeEnabled() const;

    // Resources ---------------------------------------------------------------------------------

    /** Serves files from the folder, unless stored resources are served. */
    void setRootDirectory(const juce::String& folderPath);
    juce::String getRootDirectory() const;
    ServerMode getServerMode() const;

    void setIndexFile(const juce::String& requestPath);
    juce::String getIndexFile() const;

    void setErrorFunction(std::function<void(const juce::String&)> f);

    /** The resource for a request path ("/" is the index file): a stored one, else (folder mode)
        a file below the root folder; never anything outside it. Null and an error message
        "WebView Resource for <path> not found" when there is none. */
    Resource::Ptr fetch(const juce::String& requestPath);

    /** Takes over a "WebViewResources" tree (any other tree changes nothing). */
    void restoreFromValueTree(const juce::ValueTree& tree);

    int getNumCachedResources() const;

    /** The remainder of a request path when it names something inside a folder: relative, no ".."
        or "." segment, no backslash, no control character; empty otherwise. */
    static juce::String getSafeRelativePath(const juce::String& path);

    /** "text/javascript" for a ".js" file, "image/<ext>" for a file an image format reads, else "text/<ext>". */
    static juce::String getMimeType(const juce::String& path, const juce::MemoryBlock& data);

    // Page bridge -------------------------------------------------------------------------------

    /** Binds the function under the name (replacing one of the same name). */
    void addCallback(const juce::String& name, CallbackFunction f);
    juce::StringArray getCallbackNames() const;
    bool hasCallback(const juce::String& name) const;

    /** What the page gets when it calls the name: the bound function's result, or void. */
    juce::var invokeCallback(const juce::String& name, const juce::var& argument) const;

    /** Stores the code under the id (ignoring case, replacing older code) when calls persist,
        then evaluates it in every open page. Message thread. */
    void call(const juce::String& id, const juce::String& javascript);

    /** Calls a page function with one argument (written as JSON); false for a name that is not a
        plain or dotted identifier (nothing is run or stored). Message thread. */
    bool callFunction(const juce::String& functionName, const juce::var& argument);

    /** The code callFunction runs. */
    static juce::String createFunctionCall(const juce::String& functionName, const juce::var& argument);
    static bool isValidFunctionName(const juce::String& name);

    juce::StringPairArray getInitCalls() const;
    void addInitScript(const juce::String& javascript);
    juce::StringArray getInitScripts() const;

    /** With the cache off: forgets cached resources, callbacks, stored calls and start scripts. */
    void reset();

    // Hosts -------------------------------------------------------------------------------------

    /** An open page of the data (the web-view component is one): calls are run in it. */
    class View
    {
    public:
        virtual ~View() { masterReference.clear(); }

        /** Runs the code in the page shown now. */
        virtual void evaluate(const juce::String& javascript) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(View)
    };

    void registerView(View* host);
    void deregisterView(View* host);
    int getNumRegisteredViews() const;

private:
    struct CallbackItem
    {
        juce::String name;
        CallbackFunction function;
    };

    Resource::Ptr readFromRootDirectory(const juce::String& requestPath) const;
    void reportError(const juce::String& message) const;

    juce::CriticalSection lock;
    const juce::String baseFolder;
    bool useZoom = true;
    bool persistentCalls = true;
    bool debugMode = false;
    juce::StringPairArray initCalls { true };
    juce::Array<juce::WeakReference<View>> registeredViews;
    bool enableCache = true;
    ServerMode serverMode = NoResources;
    juce::String rootDirectory;
    juce::String indexFile { "/" };
    std::function<void(const juce::String&)> errorFunction;
    juce::StringArray initScripts;
    std::vector<Resource::Ptr> resources;
    // The product's files from the state tree: no cache, so neither the cache flag nor reset drops them.
    std::vector<Resource::Ptr> storedResources;
    std::vector<CallbackItem> callbacks;

    JUCE_DECLARE_NON_COPYABLE(WebViewData)
};
} // namespace mivo
