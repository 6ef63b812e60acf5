/*
 * Turns compiler output into per-file error lists and keeps what script processors share through
 * the controller. Shared objects (included files, web-view data, the widget look-and-feel) are
 * made on first request and handed out again until they are cleared. Compile listeners are held
 * weakly in two lists that are walked one after the other when a script has compiled. Web-view
 * resources are stored as trees by id, and restoring them also fills the data objects of the same
 * ids.
 */
#include "controller/services/ScriptCompileBroadcaster.h"

#include "controller/services/WebViewData.h"
#include "toolkit/lookandfeel/DeviceTypes.h"

namespace mivo
{
// For "main.js (12): warning: unused variable" the line number is 12, the level Warning and the
// message "unused variable". Without a "(" the whole line becomes the file name and the line
// number is 0.
ExternalScriptFile::RuntimeError::RuntimeError(const juce::String& line)
{
    const int open = line.indexOfChar('(');
    fileName = open >= 0 ? line.substring(0, open) : line;
    lineNumber = open >= 0 ? line.substring(open + 1).trimStart().getIntValue() : 0;

    const int close = line.indexOfChar(')');
    const auto rest = close >= 0 ? line.substring(close + 1) : juce::String();

    juce::StringArray tokens;
    tokens.addTokens(rest, ":", {});

    // The text after ")" starts with a colon, so its first token is empty and has to go before
    // tokens[0] can be the level. Running backwards keeps the remaining indices valid.
    for (int i = tokens.size(); --i >= 0;)
        if (tokens[i].trim().isEmpty())
            tokens.remove(i);

    // Anything but the exact word "warning" counts as an error.
    level = tokens.size() > 0 && tokens[0].trim() == "warning" ? Level::Warning : Level::Error;
    message = tokens.size() > 1 ? tokens[1].trim() : juce::String();

    // A line without a message does not follow the format. It stays in the list, marked Invalid.
    if (message.isEmpty())
        level = Level::Invalid;
}

void ExternalScriptFile::setRuntimeErrors(const juce::String& compilerOutput)
{
    runtimeErrors.clear();

    for (const auto& line : juce::StringArray::fromLines(compilerOutput))
        if (line.trim().isNotEmpty())
            runtimeErrors.add(RuntimeError(line));

    // Listeners get a pointer to the member array, not a copy: the next call of this method
    // changes what it points to.
    errorBroadcaster.sendMessage(juce::sendNotificationAsync, &runtimeErrors);
}

// Defined here because WebViewData is a complete type only in this file; the header just declares
// it.
GlobalScriptCompileBroadcaster::GlobalScriptCompileBroadcaster() = default;

GlobalScriptCompileBroadcaster::~GlobalScriptCompileBroadcaster()
{
    includedFiles.clear();
    firstListeners.clear();
    lastListeners.clear();
    currentScriptLaf = nullptr;
    clearWebViews();
    widgetLaf.reset();
}

// Whoever still holds a pointer to a data object keeps that object alive, but the next request for
// its id makes a new one.
void GlobalScriptCompileBroadcaster::clearWebViews()
{
    webViews.clear();
    webViewData.clear();
}

juce::ReferenceCountedObjectPtr<WebViewData> GlobalScriptCompileBroadcaster::getOrCreateWebViewData(const juce::Identifier& id)
{
    for (const auto& entry : webViewData)
        if (entry.second == id)
            return entry.first;

    // The base folder is passed on at creation, so setWebViewBaseFolder() has no effect on data
    // objects that already exist.
    webViewData.add({ new WebViewData(webViewBaseFolder), id });
    return webViewData.getReference(webViewData.size() - 1).first;
}

juce::LookAndFeel& GlobalScriptCompileBroadcaster::getOrCreateWidgetLookAndFeel(
    const std::function<std::shared_ptr<juce::LookAndFeel>()>& create)
{
    // A look-and-feel costs hundreds of colour entries: a hundred widgets share one.
    const juce::ScopedLock sl(widgetLafLock);

    // Runs under the lock, so two threads cannot both create one. The function must return an
    // object, as the result is dereferenced below; functions of later callers are not called.
    if (widgetLaf == nullptr)
        widgetLaf = create();

    return *widgetLaf;
}

void GlobalScriptCompileBroadcaster::setCurrentScriptLookAndFeel(juce::ReferenceCountedObject* laf)
{
    if (currentScriptLaf.get() != laf)
        currentScriptLaf = laf;
}

ExternalScriptFile::Ptr GlobalScriptCompileBroadcaster::getOrCreateIncludedFile(const juce::File& f)
{
    // Scripts written on case-insensitive systems name the same file in different spellings:
    // they share one object (and one error list) here.
    for (auto* existing : includedFiles)
        if (existing->getFile().getFullPathName().equalsIgnoreCase(f.getFullPathName()))
            return existing;

    ExternalScriptFile::Ptr created(new ExternalScriptFile(f));
    includedFiles.add(created);
    return created;
}

juce::String GlobalScriptCompileBroadcaster::getEmbeddedScriptContent(const juce::String& fileName) const
{
    // With a device type name "Phone", "ui/{DEVICE}.js" finds an entry stored as "ui\Phone.js".
    // Backslashes are converted in the stored name only, so callers ask with forward slashes.
    const auto wanted = fileName.replace(deviceWildcard, getDeviceTypeName());

    for (const auto& child : externalScripts)
        if (child["FileName"].toString().replaceCharacter('\\', '/') == wanted)
            return child["Content"].toString();

    return {};
}

void GlobalScriptCompileBroadcaster::addCompileListener(GlobalScriptCompileListener* l, bool first)
{
    if (l == nullptr)
        return;

    auto& list = first ? firstListeners : lastListeners;

    // Looks for duplicates in the chosen list only: a listener added once with each value of
    // "first" is called twice per compilation.
    for (const auto& r : list)
        if (r.get() == l)
            return;

    list.add(l);
}

void GlobalScriptCompileBroadcaster::removeCompileListener(GlobalScriptCompileListener* l)
{
    for (auto* list : { &firstListeners, &lastListeners })
        for (int i = list->size(); --i >= 0;)
            if (list->getReference(i).get() == l)
                list->remove(i);
}

void GlobalScriptCompileBroadcaster::clearCompileListeners()
{
    firstListeners.clear();
    lastListeners.clear();
}

// While notifications are disabled a compilation is dropped, not remembered for later.
void GlobalScriptCompileBroadcaster::notifyScriptCompiled(JavascriptProcessor* p)
{
    if (! compileNotificationsEnabled)
        return;

    for (auto* list : { &firstListeners, &lastListeners })
    {
        // The index moves on only past a live listener, because removing a dead one shifts the
        // next into its place. The size is read again on each pass, as a callback may add
        // listeners to this list.
        for (int i = 0; i < list->size();)
        {
            if (auto* l = list->getReference(i).get())
            {
                l->scriptWasCompiled(p);
                ++i;
            }
            else
                list->remove(i);
        }
    }
}

void GlobalScriptCompileBroadcaster::restoreWebViewResources(const juce::ValueTree& resources)
{
    clearWebViews();

    for (const auto& child : resources)
    {
        const auto idText = child["ID"].toString();

        // An Identifier must not be made from an empty string.
        if (idText.isEmpty())
            continue;

        const juce::Identifier id(idText);
        bool replaced = false;

        // When an id occurs twice, the later child replaces the stored tree. The copy matters
        // because a ValueTree is a handle to shared data: without it, later edits of the source
        // would show up here.
        for (auto& entry : webViews)
            if (entry.first == id)
                entry.second = child.createCopy(), replaced = true;

        if (! replaced)
            webViews.add({ id, child.createCopy() });

        getOrCreateWebViewData(id)->restoreFromValueTree(child);
    }
}

// The result shares its data with the stored tree, so editing it edits the stored one. An unknown
// id gives an invalid tree.
juce::ValueTree GlobalScriptCompileBroadcaster::getWebViewResources(const juce::Identifier& id) const
{
    for (const auto& entry : webViews)
        if (entry.first == id)
            return entry.second;

    return {};
}
} // namespace mivo
