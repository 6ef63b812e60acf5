/*
 * Builds a fresh platform view on each refresh: the old host is released, the new view gets its
 * scripts and callbacks, its host is added, and then the start page loads. The first refresh is
 * posted by the constructor, so until the message loop runs it there is no view, and zooming,
 * resizing and evaluating have to cope with that. On destruction the host is released before the
 * view.
 */
#include "scripting/view/webview/WebViewWrapper.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mivo
{
namespace
{
// Start scripts run before the document is parsed, so the code waits for the DOM. It is pasted in
// as the handler's body, not quoted as a string.
juce::String onPageLoad(const juce::String& javascript)
{
    return "document.addEventListener('DOMContentLoaded', function() {" + javascript + " }, false);";
}
} // namespace

WebViewWrapper::WebViewWrapper(WebViewData::Ptr d) : data(std::move(d))
{
    setOpaque(false);
    data->registerView(this);

    // The component may be deleted before the posted call runs; the pointer is then null and
    // nothing happens.
    juce::Component::SafePointer<WebViewWrapper> safeThis(this);
    juce::MessageManager::callAsync([safeThis] {
        if (safeThis != nullptr)
            safeThis->refresh();
    });
}

WebViewWrapper::~WebViewWrapper()
{
    data->deregisterView(this);
    releaseNativeHost();
    webView.reset();
    data = nullptr;
}

void WebViewWrapper::releaseNativeHost()
{
    if (nativeHost == nullptr)
        return;

    removeChildComponent(nativeHost.get());

    // JUCE's embedding component answers a client's resize with an asynchronous call on itself:
    // it lets go of the client first, so no new call is queued, and goes only after the queued ones.
    if (auto* embed = dynamic_cast<juce::XEmbedComponent*>(nativeHost.get()))
    {
        embed->removeClient();

        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->hasStopMessageBeenSent())
        {
            // The posted lambda takes over ownership through a raw pointer. If posting fails, the
            // pointer is taken back and the host is deleted at once below.
            auto* host = nativeHost.release();

            if (juce::MessageManager::callAsync([host] { delete host; }))
                return;

            nativeHost.reset(host);
        }
    }

    nativeHost.reset();
}

void WebViewWrapper::refresh()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::Component::SafePointer<juce::Component> focused(juce::Component::getCurrentlyFocusedComponent());

    releaseNativeHost();

    PlatformWebView::Options options;
    options.debugMode = data->isDebugModeEnabled();

    // A data object without a server gives its pages no resources at all.
    juce::WeakReference<WebViewWrapper> weakThis(this);
    // The server mode is read at each request, so a change takes effect without a refresh. A
    // request that arrives after the wrapper has gone gets null.
    options.fetchResource = [weakThis](const juce::String& path) -> WebViewData::Resource::Ptr {
        auto* host = weakThis.get();

        if (host == nullptr || host->data->getServerMode() == WebViewData::NoResources)
            return nullptr;

        return host->data->fetch(path);
    };

    webView = PlatformWebView::create(options);

    // Scripts and bindings have to be in place before navigate, since a start script applies only
    // to pages loaded after it was added.
    for (const auto& s : data->getInitScripts())
        webView->addStartScript(s);

    if (data->usesPersistentCalls())
    {
        const auto calls = data->getInitCalls();

        for (const auto& value : calls.getAllValues())
            webView->addStartScript(onPageLoad(value));
    }

    // Bound through the data by name, so that a callback the script binds again is the one called.
    WebViewData::Ptr d = data;

    for (const auto& name : data->getCallbackNames())
        webView->bind(name, [d, name](const juce::var& argument) { return d->invokeCallback(name, argument); });

    nativeHost = webView->createNativeHost();
    addAndMakeVisible(*nativeHost);
    nativeHost->setBounds(getLocalBounds());
    webView->navigate("/");

    updateZoom(zoomFactor);

    if (focused != nullptr)
        focused->grabKeyboardFocus();
}

void WebViewWrapper::updateZoom(float scale)
{
    zoomFactor = scale;

    if (webView == nullptr || nativeHost == nullptr)
        return;

    // The host is still 0 x 0 if it was created before the wrapper had a size, so it takes the
    // current bounds first.
    if (nativeHost->getWidth() == 0 && nativeHost->getHeight() == 0)
        nativeHost->setBounds(getLocalBounds());

    webView->updateBounds(nativeHost->getBounds());

    // A scale of 1.5 gives "document.body.style.zoom = 1.5;". Without zoom, a host of 800 x 600
    // gives "window.resizeTo(800, 600);" and the scale is not used.
    const auto text = data->usesZoom() ? "document.body.style.zoom = " + juce::String(scale) + ";"
                                       : "window.resizeTo(" + juce::String(nativeHost->getWidth()) + ", "
                                             + juce::String(nativeHost->getHeight()) + ");";

    data->call("scaleFactor", text);
    // Pages loaded later repeat the text once their DOM is ready, because document.body does not
    // exist when a start script runs.
    webView->addStartScript("document.addEventListener('DOMContentLoaded', function() { " + text + "}, false);");
    resized();
}

void WebViewWrapper::evaluate(const juce::String& javascript)
{
    if (webView != nullptr)
        webView->evaluate(javascript);
}

void WebViewWrapper::resized()
{
    if (nativeHost != nullptr)
    {
        nativeHost->setBounds(getLocalBounds());

        if (webView != nullptr)
            webView->updateBounds(nativeHost->getBounds());
    }
}
} // namespace mivo
