/*
 * Picks one of the two web views at creation, with a process-wide count of live scopes, which may
 * nest, forcing the headless one.
 */
#include "scripting/view/webview/PlatformWebView.h"

#include "scripting/view/webview/GtkWebView.h"
#include "scripting/view/webview/HeadlessWebView.h"

#include <atomic>

namespace mivo
{
namespace
{
std::atomic<int> headlessScopes { 0 };
} // namespace

PlatformWebView::ScopedHeadless::ScopedHeadless()
{
    ++headlessScopes;
}

PlatformWebView::ScopedHeadless::~ScopedHeadless()
{
    --headlessScopes;
}

std::unique_ptr<PlatformWebView> PlatformWebView::create(const Options& options)
{
    // The count is tested first, so this does not start GTK while a scope lives.
    if (headlessScopes.load() == 0 && GtkWebView::isAvailable())
        return std::make_unique<GtkWebView>(options);

    return std::make_unique<HeadlessWebView>(options);
}
} // namespace mivo
