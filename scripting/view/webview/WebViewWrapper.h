#pragma once

#include "scripting/view/webview/PlatformWebView.h"
#include "controller/services/WebViewData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
/** The component that shows a WebViewData: it creates the platform web view (after
    construction, on the message thread), replays the data's start scripts and stored calls into
    it, binds the data's callbacks, serves the data's resources and applies the zoom.
*/
class WebViewWrapper : public juce::Component,
                       public WebViewData::View
{
public:
    explicit WebViewWrapper(WebViewData::Ptr data);
    ~WebViewWrapper() override;

    /** Creates a new platform web view for the data and loads the start page. */
    void refresh();

    /** Zooms the page by the scale (or resizes its window when the data does not zoom). */
    void updateZoom(float scale);

    /** Runs the code in the page shown now (nothing before the web view exists). */
    void evaluate(const juce::String& javascript) override;

    void resized() override;

    WebViewData* getData() const noexcept { return data.get(); }
    PlatformWebView* getPlatformWebView() const noexcept { return webView.get(); }
    float getZoomFactor() const noexcept { return zoomFactor; }

private:
    float zoomFactor = 1.0f;
    WebViewData::Ptr data;
    std::unique_ptr<PlatformWebView> webView;
    std::unique_ptr<juce::Component> nativeHost;

    void releaseNativeHost();

    JUCE_DECLARE_WEAK_REFERENCEABLE(WebViewWrapper)
    JUCE_DECLARE_NON_COPYABLE(WebViewWrapper)
};
} // namespace mivo
