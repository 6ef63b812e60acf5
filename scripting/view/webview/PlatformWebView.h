#pragma once

#include "controller/services/WebViewData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace mivo
{
/** The operations the engine uses of a platform web view: start scripts, evaluation, named
    callbacks the page can call, resources served by the engine and a native window shown in a
    component. Message thread only.
*/
class PlatformWebView
{
public:
    struct Options
    {
        bool debugMode = false;

        /** Serves a request path; null gives the page no data. */
        std::function<WebViewData::Resource::Ptr(const juce::String& path)> fetchResource;
    };

    using CallbackFunction = WebViewData::CallbackFunction;

    /** The web view of this build: the WebKitGTK one where GTK starts on an X display, else the
        headless one (no page is drawn, calls are recorded). */
    static std::unique_ptr<PlatformWebView> create(const Options& options);

    /** While one lives, create answers the headless view (for callers that inspect its records). */
    struct ScopedHeadless
    {
        ScopedHeadless();
        ~ScopedHeadless();
        JUCE_DECLARE_NON_COPYABLE(ScopedHeadless)
    };

    virtual ~PlatformWebView() = default;

    /** Runs the code at the start of every page loaded from now on. */
    virtual void addStartScript(const juce::String& javascript) = 0;

    /** Runs the code in the page shown now. */
    virtual void evaluate(const juce::String& javascript) = 0;

    /** Makes a function the page can call under the name. */
    virtual void bind(const juce::String& name, CallbackFunction f) = 0;

    /** Loads a page by request path ("/" is the index file). */
    virtual void navigate(const juce::String& path) = 0;

    /** The component that shows the native window (owned by the caller). */
    virtual std::unique_ptr<juce::Component> createNativeHost() = 0;

    /** Follows the native host's bounds. */
    virtual void updateBounds(juce::Rectangle<int> bounds) { juce::ignoreUnused(bounds); }
};
} // namespace mivo
