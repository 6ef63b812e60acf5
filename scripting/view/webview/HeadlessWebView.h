#pragma once

#include "scripting/view/webview/PlatformWebView.h"

#include <map>

namespace mivo
{
/** A web view without a page engine: it serves its pages through the resource callback, keeps
    what a page would run (start scripts, evaluated code) and lets a caller invoke the bound
    functions as the page would. Used where no native web view exists and by the tests.
*/
class HeadlessWebView : public PlatformWebView
{
public:
    explicit HeadlessWebView(const Options& o) : options(o) {}

    void addStartScript(const juce::String& javascript) override { startScripts.add(javascript); }
    void evaluate(const juce::String& javascript) override { evaluated.add(javascript); }
    void bind(const juce::String& name, CallbackFunction f) override { bound[name] = std::move(f); }
    void navigate(const juce::String& path) override;
    std::unique_ptr<juce::Component> createNativeHost() override;
    void updateBounds(juce::Rectangle<int> b) override { bounds = b; }

    /** What the page calling the bound name would get (void for an unbound name). */
    juce::var invokeBoundFunction(const juce::String& name, const juce::var& argument) const;
    juce::StringArray getBoundNames() const;

    const juce::StringArray& getStartScripts() const noexcept { return startScripts; }
    const juce::StringArray& getEvaluatedCode() const noexcept { return evaluated; }
    bool isDebugMode() const noexcept { return options.debugMode; }

    /** The last page loaded by navigate (null when it was not found or there is no server). */
    WebViewData::Resource::Ptr getCurrentPage() const { return currentPage; }

    /** The page's resource request, as the page engine would make it. */
    WebViewData::Resource::Ptr request(const juce::String& path) const;

    juce::Rectangle<int> getBounds() const noexcept { return bounds; }

private:
    Options options;
    juce::StringArray startScripts, evaluated;
    std::map<juce::String, CallbackFunction> bound;
    WebViewData::Resource::Ptr currentPage;
    juce::Rectangle<int> bounds;
};
} // namespace mivo
