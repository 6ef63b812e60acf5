/*
 * Answers a web view's requests for files and carries calls between its page and the program. A
 * request is looked up among the stored resources, then among the cached files, and last in the
 * root folder, unless stored resources have been restored. In one direction the page invokes named
 * callbacks; in the other, JavaScript is sent to the registered views and can be recorded as init
 * calls. One lock guards the shared state, and foreign code such as callbacks, the error function
 * and views is run from copies after the lock is released.
 */
#include "controller/services/WebViewData.h"

#include <juce_graphics/juce_graphics.h>

#include <climits>
#include <cstdlib>

namespace mivo
{
namespace
{
/** The path with symbolic links resolved, or empty when it does not exist. */
juce::String canonicalPath(const juce::File& f)
{
    char buffer[PATH_MAX + 1] = {};

    // realpath() fails for a path that does not exist, which gives the empty result.
    if (::realpath(f.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};

    return juce::String::fromUTF8(buffer);
}

/** A file inside the folder, also after resolving links (a link in the folder may point out of it). */
bool liesInside(const juce::File& file, const juce::File& folder)
{
    // A plain comparison of the path text, made first so that most outside paths need no disk
    // access.
    if (! file.isAChildOf(folder))
        return false;

    const auto real = canonicalPath(file);
    const auto realFolder = canonicalPath(folder);
    // The added slash keeps siblings out: "/data/web2/a.js" starts with "/data/web" but not with
    // "/data/web/".
    return real.isNotEmpty() && realFolder.isNotEmpty() && real.startsWith(realFolder + "/");
}
} // namespace

WebViewData::WebViewData(const juce::String& base) : baseFolder(base) {}

WebViewData::~WebViewData()
{
    const juce::ScopedLock sl(lock);
    resources.clear();
    storedResources.clear();
    callbacks.clear();
    registeredViews.clear();
}

//==============================================================================
void WebViewData::setEnableCache(bool shouldCache)
{
    const juce::ScopedLock sl(lock);
    enableCache = shouldCache;

    // Drops the files read from the root folder; stored resources stay. The flag also decides
    // whether reset() does anything.
    if (! shouldCache)
        resources.clear();
}

bool WebViewData::isCacheEnabled() const
{
    const juce::ScopedLock sl(lock);
    return enableCache;
}

// Decides whether call() records its scripts. Switching it off leaves the recorded ones in place
// until reset().
void WebViewData::setUsePersistentCalls(bool shouldPersist)
{
    const juce::ScopedLock sl(lock);
    persistentCalls = shouldPersist;
}

bool WebViewData::usesPersistentCalls() const
{
    const juce::ScopedLock sl(lock);
    return persistentCalls;
}

void WebViewData::setUseZoom(bool shouldZoom)
{
    const juce::ScopedLock sl(lock);
    useZoom = shouldZoom;
}

bool WebViewData::usesZoom() const
{
    const juce::ScopedLock sl(lock);
    return useZoom;
}

void WebViewData::setDebugMode(bool shouldDebug)
{
    const juce::ScopedLock sl(lock);
    debugMode = shouldDebug;
}

bool WebViewData::isDebugModeEnabled() const
{
    const juce::ScopedLock sl(lock);
    return debugMode;
}

//==============================================================================
void WebViewData::setRootDirectory(const juce::String& folderPath)
{
    const juce::ScopedLock sl(lock);

    // Once a tree has been restored its resources take precedence, and a folder set afterwards is
    // ignored.
    if (serverMode == StoredResources)
        return;

    // Taken as given: whether the path is absolute is checked when a file is read.
    rootDirectory = folderPath;
    serverMode = FolderResources;
}

juce::String WebViewData::getRootDirectory() const
{
    const juce::ScopedLock sl(lock);
    return rootDirectory;
}

WebViewData::ServerMode WebViewData::getServerMode() const
{
    const juce::ScopedLock sl(lock);
    return serverMode;
}

void WebViewData::setIndexFile(const juce::String& requestPath)
{
    const juce::ScopedLock sl(lock);
    indexFile = requestPath;
}

juce::String WebViewData::getIndexFile() const
{
    const juce::ScopedLock sl(lock);
    return indexFile;
}

void WebViewData::setErrorFunction(std::function<void(const juce::String&)> f)
{
    const juce::ScopedLock sl(lock);
    errorFunction = std::move(f);
}

void WebViewData::reportError(const juce::String& message) const
{
    // Called from a copy, so a slow function does not hold up other threads at the lock, and
    // replacing it meanwhile does not destroy the one that is running.
    std::function<void(const juce::String&)> f;

    {
        const juce::ScopedLock sl(lock);
        f = errorFunction;
    }

    if (f)
        f(message);
}

// Returns the path unchanged, or an empty string when it is refused: "css/main.css" passes,
// "css/../../x" does not.
juce::String WebViewData::getSafeRelativePath(const juce::String& path)
{
    // A leading slash or tilde would make JUCE take the path as absolute and leave the folder out
    // of it.
    if (path.isEmpty() || path.startsWithChar('/') || path.startsWithChar('~') || path.containsChar('\\'))
        return {};

    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 32 || *p == 127)
            return {};

    // Whole segments are compared, so a name such as "a..b.js" passes.
    for (const auto& segment : juce::StringArray::fromTokens(path, "/", ""))
        if (segment == ".." || segment == ".")
            return {};

    return path;
}

// The content decides between image and text, the extension supplies the rest: "/app.js" gives
// "text/javascript", "/index.html" gives "text/html", and PNG data under "/logo.png" gives
// "image/png".
juce::String WebViewData::getMimeType(const juce::String& path, const juce::MemoryBlock& data)
{
    const auto dot = path.lastIndexOfChar('.');
    const auto extension = dot > path.lastIndexOfChar('\\') && dot >= 0 ? path.substring(dot + 1) : juce::String();

    // The stream reads the block in place without copying it, so the block must outlive the
    // stream.
    juce::MemoryInputStream in(data, false);

    if (juce::ImageFileFormat::findImageFormatForStream(in) != nullptr)
        return "image/" + extension;

    return "text/" + (extension == "js" ? juce::String("javascript") : extension);
}

WebViewData::Resource::Ptr WebViewData::readFromRootDirectory(const juce::String& requestPath) const
{
    juce::String root;

    {
        // The lock covers just the mode and the folder name; the disk is read without it, so other
        // threads need not wait for the file.
        const juce::ScopedLock sl(lock);

        if (serverMode != FolderResources)
            return nullptr;

        root = rootDirectory;
    }

    // Request paths begin with a slash, which has to go before the check: "/css/main.css" becomes
    // "css/main.css".
    const auto relative = getSafeRelativePath(requestPath.substring(1));

    if (relative.isEmpty() || ! juce::File::isAbsolutePath(root))
        return nullptr;

    const juce::File folder(root);
    const auto file = folder.getChildFile(relative);

    // The text check above cannot see symbolic links; liesInside() resolves them. The size limit
    // is tested before the file is loaded into memory.
    if (! file.existsAsFile() || ! liesInside(file, folder) || file.getSize() > maxResourceFileSize)
        return nullptr;

    auto r = std::make_shared<Resource>();

    if (! file.loadFileAsData(r->data))
        return nullptr;

    // Kept in the form of the request, since fetch() compares cached entries with exactly that.
    r->path = requestPath;
    r->mimeType = getMimeType(requestPath, r->data);
    return r;
}

// The returned pointer shares ownership, so a resource stays valid for its user even if the cache
// is cleared meanwhile.
WebViewData::Resource::Ptr WebViewData::fetch(const juce::String& request)
{
    juce::String path = request;

    {
        const juce::ScopedLock sl(lock);

        // Replaced before the lookup, so the index page is found, cached and reported under its
        // own path.
        if (path == "/")
            path = indexFile;

        // Stored resources come first and win over a cached file with the same path.
        for (const auto* list : { &storedResources, &resources })
            for (const auto& r : *list)
                if (r->path == path)
                    return r;
    }

    if (auto r = readFromRootDirectory(path))
    {
        const juce::ScopedLock sl(lock);

        // From now on the cached content is served, and later edits of the file go unnoticed until
        // the cache is cleared. Without the cache the file is read again for each request.
        if (enableCache)
            resources.push_back(r);

        return r;
    }

    reportError("WebView Resource for " + path + " not found");
    return nullptr;
}

void WebViewData::restoreFromValueTree(const juce::ValueTree& tree)
{
    if (! tree.hasType("WebViewResources"))
        return;

    const juce::ScopedLock sl(lock);
    // This mode ends reading from the root folder: a path missing from the stored resources is
    // reported as not found. The enabled cache also turns reset() into a no-op.
    serverMode = StoredResources;
    enableCache = true;

    // The stored folder is relative to ours and stays inside it.
    const juce::File base(baseFolder);
    const auto relative = tree.getProperty("RelativePath", "").toString();

    // The root changes only if our base folder is an existing directory given by an absolute path.
    // A relative path that is refused leaves the root as it was.
    if (juce::File::isAbsolutePath(baseFolder) && base.isDirectory())
    {
        if (relative.isEmpty())
            rootDirectory = base.getFullPathName();
        else if (getSafeRelativePath(relative).isNotEmpty())
            rootDirectory = base.getChildFile(relative).getFullPathName();
    }

    indexFile = tree.getProperty("IndexFile", "/").toString();

    for (const auto& child : tree)
    {
        auto r = std::make_shared<Resource>();
        r->path = child["path"].toString();
        r->mimeType = child["mime-type"].toString();

        // A child without binary data still becomes a resource, with empty content.
        if (const auto* block = child["data"].getBinaryData())
            r->data = *block;

        // Appended to what is there: if a path occurs twice, fetch() returns the earlier one.
        storedResources.push_back(std::move(r));
    }
}

// Counts files cached from the root folder, not stored resources.
int WebViewData::getNumCachedResources() const
{
    const juce::ScopedLock sl(lock);
    return (int) resources.size();
}

//==============================================================================
void WebViewData::addCallback(const juce::String& name, CallbackFunction f)
{
    const juce::ScopedLock sl(lock);

    // A known name keeps its entry and gets the new function, so names stay unique.
    for (auto& c : callbacks)
    {
        if (c.name == name)
        {
            c.function = std::move(f);
            return;
        }
    }

    callbacks.push_back({ name, std::move(f) });
}

juce::StringArray WebViewData::getCallbackNames() const
{
    const juce::ScopedLock sl(lock);
    juce::StringArray names;

    // An entry with an empty function is left out, so registering one under a known name hides
    // that callback here and in hasCallback().
    for (const auto& c : callbacks)
        if (c.function)
            names.add(c.name);

    return names;
}

bool WebViewData::hasCallback(const juce::String& name) const
{
    return getCallbackNames().contains(name);
}

// Runs a copy outside the lock, so the callback may replace itself while it runs. An unknown name
// or an empty function gives a void result.
juce::var WebViewData::invokeCallback(const juce::String& name, const juce::var& argument) const
{
    CallbackFunction f;

    {
        const juce::ScopedLock sl(lock);

        for (const auto& c : callbacks)
            if (c.name == name)
                f = c.function;
    }

    return f ? f(argument) : juce::var();
}

void WebViewData::call(const juce::String& id, const juce::String& javascript)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::Array<juce::WeakReference<View>> views;

    {
        const juce::ScopedLock sl(lock);

        // One script is kept per id, the latest, and it is recorded even if no view is registered
        // yet.
        if (persistentCalls)
            initCalls.set(id, javascript);

        // Evaluating may register or deregister views, so the loop walks a copy. Its references
        // are weak: a view deleted on the way is skipped.
        views = registeredViews;
    }

    for (auto& v : views)
        if (auto* host = v.get())
            host->evaluate(javascript);
}

// Accepts identifiers joined by dots, such as "app.setValue". "a..b" fails on its empty part and
// "app.2x" on the leading digit. The name goes into the script unquoted, so nothing else may pass.
bool WebViewData::isValidFunctionName(const juce::String& name)
{
    if (name.isEmpty())
        return false;

    for (const auto& part : juce::StringArray::fromTokens(name, ".", ""))
    {
        if (part.isEmpty() || juce::CharacterFunctions::isDigit(part[0]))
            return false;

        if (! part.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$"))
            return false;
    }

    return true;
}

// For "setValue", true gives "setValue(true);", the text a"b gives "setValue("a\"b");" and a void
// value gives "setValue();". Booleans have their own case because a var writes true as "1".
juce::String WebViewData::createFunctionCall(const juce::String& functionName, const juce::var& argument)
{
    juce::String argumentText;

    // Strings are written as JSON string literals: a quote, backslash or line break in the text
    // can never end the argument and run as page code.
    if (argument.isString())
        argumentText = juce::JSON::toString(argument);
    else if (argument.isObject() || argument.isArray())
        argumentText = juce::JSON::toString(argument, false, 15);
    else if (argument.isBool())
        argumentText = (bool) argument ? "true" : "false";
    else
        argumentText = argument.toString();

    // JavaScript before ES2019 ends a string literal at these two characters.
    argumentText = argumentText.replace(juce::String::charToString(0x2028), "\\u2028")
                       .replace(juce::String::charToString(0x2029), "\\u2029");

    return functionName + "(" + argumentText + ");";
}

// False means the name was refused. True does not mean that a view ran the call.
bool WebViewData::callFunction(const juce::String& functionName, const juce::var& argument)
{
    if (! isValidFunctionName(functionName))
        return false;

    // The function name is the id, so with persistent calls setValue(1) followed by setValue(2)
    // leaves just "setValue(2);" recorded.
    call(functionName, createFunctionCall(functionName, argument));
    return true;
}

juce::StringPairArray WebViewData::getInitCalls() const
{
    const juce::ScopedLock sl(lock);
    return initCalls;
}

// Only stores the script; views already registered do not run it here. Scripts keep their order,
// and repeated ones are kept too.
void WebViewData::addInitScript(const juce::String& javascript)
{
    const juce::ScopedLock sl(lock);
    initScripts.add(javascript);
}

juce::StringArray WebViewData::getInitScripts() const
{
    const juce::ScopedLock sl(lock);
    return initScripts;
}

// Does nothing while the cache is enabled. Otherwise it drops cached files, callbacks, init calls
// and init scripts, but keeps stored resources, folder, index file and registered views.
void WebViewData::reset()
{
    // Declared outside the locked block so that the callbacks are destroyed after the lock is
    // released: destroying a function also destroys what it captured, which may run foreign code.
    std::vector<CallbackItem> released;

    {
        const juce::ScopedLock sl(lock);

        if (enableCache)
            return;

        resources.clear();
        released.swap(callbacks);
        initCalls.clear();
        initScripts.clear();
    }
}

//==============================================================================
void WebViewData::registerView(View* host)
{
    const juce::ScopedLock sl(lock);

    // Registering a view again changes nothing; a second entry would make call() run its script
    // twice there.
    for (auto& v : registeredViews)
        if (v.get() == host)
            return;

    registeredViews.add(host);
}

void WebViewData::deregisterView(View* host)
{
    const juce::ScopedLock sl(lock);

    // Also sweeps out entries whose view has been deleted without deregistering.
    for (int i = registeredViews.size(); --i >= 0;)
        if (registeredViews.getReference(i).get() == host || registeredViews.getReference(i).get() == nullptr)
            registeredViews.remove(i);
}

int WebViewData::getNumRegisteredViews() const
{
    const juce::ScopedLock sl(lock);
    int n = 0;

    // Deleted views may still have an entry, so the size of the list could be too high.
    for (const auto& v : registeredViews)
        n += v.get() != nullptr ? 1 : 0;

    return n;
}
} // namespace mivo
