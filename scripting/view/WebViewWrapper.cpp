/*
 * Puts a page widget on the interface for a script web view and zooms it when the global scale
 * factor changes. The constructor takes the page data from the script component, builds the widget
 * around it and then registers for scale changes; the destructor takes that registration back.
 */
#include "scripting/view/WebViewWrapper.h"

#include "controller/MainController.h"
#include "scripting/components/ScriptWebViewComponent.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/view/ScriptComponentWrapperFactory.h"
#include "scripting/view/ScriptContentComponent.h"
#include "scripting/view/webview/WebViewWrapper.h"

namespace mivo::ScriptCreatedComponentWrappers
{
namespace
{
using ScriptWebView = ScriptingApi::Content::ScriptWebView;

const ScriptComponentWrapperFactory::Registration<WebViewWrapper> webViewRegistration { ScriptWebView::getStaticObjectName() };
} // namespace

WebViewWrapper::WebViewWrapper(ScriptContentComponent& content, int index) : ScriptCreatedComponentWrapper(content, index)
{
    auto* wv = dynamic_cast<ScriptWebView*>(getScriptComponent());
    // A component of another type gets fresh data made from an empty argument, so the widget has a
    // data object to hold either way.
    WebViewData::Ptr data = wv != nullptr ? wv->getWebViewData() : new WebViewData({});

    setWidget(std::make_unique<mivo::WebViewWrapper>(data));
    applyInitialState();

    auto* sp = content.getScriptProcessor();

    if (auto* gsm = dynamic_cast<GlobalSettingManager*>(sp != nullptr ? sp->getContentController() : nullptr))
    {
        // Kept as a weak reference: the destructor skips the removal when the manager has gone
        // first.
        settings = gsm;
        gsm->addScaleFactorListener(this);
    }
}

WebViewWrapper::~WebViewWrapper()
{
    if (auto* gsm = settings.get())
        gsm->removeScaleFactorListener(this);
}

mivo::WebViewWrapper* WebViewWrapper::getHost() const
{
    return dynamic_cast<mivo::WebViewWrapper*>(getComponent());
}

void WebViewWrapper::updateComponent(int propertyIndex, const juce::var& newValue)
{
    // The own properties reach the data through the component; the host reads them on refresh.
    if (propertyIndex < ScriptComponent::numProperties)
        ScriptCreatedComponentWrapper::updateComponent(propertyIndex, newValue);
}

void WebViewWrapper::scaleFactorChanged(float newScaleFactor)
{
    // Null when the widget is not the page host; the new factor is then dropped.
    if (auto* host = getHost())
        host->updateZoom(newScaleFactor);
}
} // namespace mivo::ScriptCreatedComponentWrappers
