#include "FuzzProductSupport.h"

#include "frontend/FrontendProcessor.h"
#include "scripting/view/webview/PlatformWebView.h"

namespace mivo::fuzz
{
FrontendProcessor& getSharedProcessor()
{
    initialiseOnce();

    // The product's web views are the headless ones, as in a process without a display: the
    // display the support names has no server, and WebKitGTK would be loaded only to fail on it.
    static const PlatformWebView::ScopedHeadless headlessWebViews;

    auto& slot = detail::productControllerSlot();

    if (slot == nullptr)
    {
        slot.reset(createFrontendProcessorFromEmbeddedData());
        dispatchPendingMessages();
    }

    return static_cast<FrontendProcessor&>(*slot);
}
} // namespace mivo::fuzz
