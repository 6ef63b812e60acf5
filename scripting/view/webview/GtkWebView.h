#pragma once

#include "scripting/view/webview/PlatformWebView.h"

#include <map>
#include <memory>

namespace mivo
{
/** The native web view of the Linux build: a WebKitGTK view inside a GtkPlug that a
    juce::XEmbedComponent hosts, running in this process with GTK's main context pumped from a
    timer on the message thread.

    Pages come only from the engine: the view loads "mivo://app/<path>" and every such request is
    answered by Options::fetchResource (a missing one gets a 404). Navigation anywhere else than
    "mivo:", "about:blank" and "about:srcdoc" (links, dropped files, scripts) is refused, and the
    view never opens a window of its own. A bound name becomes a page function that posts its arguments as JSON; the callback sees
    a single argument as itself, several as an array and none as undefined, and its result
    resolves the promise the page function returned. Developer extras only in debug mode.

    Message thread only. Create it through PlatformWebView::create, which falls back to the
    headless view where GTK cannot start (no X display, no WebKitGTK library).
*/
class GtkWebView : public PlatformWebView
{
public:
    /** The scheme the pages are served under. */
    static constexpr const char* scheme = "mivo";

    /** True when GTK is (or now becomes) initialised on an X display. Tries once per process;
        WebKitGTK is loaded here, not with the engine. */
    static bool isAvailable();

    /** Loads the named WebKitGTK library and everything the view calls of it, unless a load
        already succeeded. Returns why it failed (also written to the log), empty on success; a
        failed load changes nothing. */
    static juce::String loadLibrary(const char* fileName);

    /** The page address of a request path ("/" is the start page). Needs isAvailable(). */
    static juce::String getUrlForPath(const juce::String& path);

    /** Needs isAvailable(). */
    explicit GtkWebView(const Options& options);
    ~GtkWebView() override;

    void addStartScript(const juce::String& javascript) override;
    void evaluate(const juce::String& javascript) override;
    void bind(const juce::String& name, CallbackFunction f) override;
    void navigate(const juce::String& path) override;
    std::unique_ptr<juce::Component> createNativeHost() override;
    void updateBounds(juce::Rectangle<int> bounds) override;

    /** The X window id of the plug that the native host embeds. */
    unsigned long getPlugWindowId() const noexcept;

    /** The address the page shows now (empty before the first load). */
    juce::String getCurrentUrl() const;

    /** The addresses the view refused to go to, oldest first. */
    const juce::StringArray& getRefusedNavigations() const noexcept { return refused; }

    /** The size GTK gave the page's widget (0 x 0 before it is mapped). */
    juce::Rectangle<int> getAllocatedBounds() const;

    /** True when the page has the developer tools (debug mode). */
    bool hasDeveloperExtras() const;

    /** Runs GTK's pending events now (bounded), as the timer does. */
    static void pumpEvents();

private:
    struct Native;

    void handleResourceRequest(void* request);
    void handleScriptMessage(const juce::String& json);
    bool shouldAllowNavigation(const juce::String& url);
    void runJavascript(const juce::String& javascript);

    Options options;
    std::unique_ptr<Native> native;
    std::map<juce::String, CallbackFunction> bound;
    juce::StringArray refused;

    JUCE_DECLARE_WEAK_REFERENCEABLE(GtkWebView)
    JUCE_DECLARE_NON_COPYABLE(GtkWebView)
};
} // namespace mivo
