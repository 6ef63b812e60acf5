/*
 * Answers page loads and bound calls directly from the stored options and map; navigating is one
 * synchronous request whose result is kept as the current page.
 */
#include "scripting/view/webview/HeadlessWebView.h"

namespace mivo
{
WebViewData::Resource::Ptr HeadlessWebView::request(const juce::String& path) const
{
    return options.fetchResource ? options.fetchResource(path) : nullptr;
}

void HeadlessWebView::navigate(const juce::String& path)
{
    currentPage = request(path);
}

std::unique_ptr<juce::Component> HeadlessWebView::createNativeHost()
{
    auto c = std::make_unique<juce::Component>("WebViewHost");
    c->setInterceptsMouseClicks(false, false);
    return c;
}

juce::var HeadlessWebView::invokeBoundFunction(const juce::String& name, const juce::var& argument) const
{
    // A name bound to an empty function counts as unbound, because calling an empty std::function
    // would throw.
    auto it = bound.find(name);
    return it != bound.end() && it->second ? it->second(argument) : juce::var();
}

juce::StringArray HeadlessWebView::getBoundNames() const
{
    juce::StringArray names;

    for (const auto& b : bound)
        names.add(b.first);

    return names;
}
} // namespace mivo
