#include "scripting_gui/ContentViewRig.h"
#include "scripting_gui/ScriptCalls.h"

#include "scripting/components/ScriptWebViewComponent.h"
#include "scripting/view/WebViewWrapper.h"
#include "scripting/view/webview/HeadlessWebView.h"
#include "scripting/view/webview/WebViewWrapper.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
juce::String last(const juce::StringArray& a)
{
    return a[a.size() - 1];
}

const char* pageScript = "const var W = Content.addWebView(\"W\", 10, 20);\n"
                         "W.set(\"width\", 300);\n"
                         "W.set(\"height\", 150);\n"
                         "var received = [];\n"
                         "W.bindCallback(\"onPing\", function(v) { received.push(v); });\n"
                         "W.callFunction(\"foo\", \"text\");\n"
                         "W.evaluate(\"setup\", \"var ready = true;\");\n";

mivo::WebViewWrapper* hostOf(const ContentViewRig& rig)
{
    return dynamic_cast<mivo::WebViewWrapper*>(rig.widget("W"));
}

HeadlessWebView* pageOf(const ContentViewRig& rig)
{
    auto* host = hostOf(rig);
    return host != nullptr ? dynamic_cast<HeadlessWebView*>(host->getPlatformWebView()) : nullptr;
}
} // namespace

TEST(WebViewWrapper, AScriptedWebViewReplaysItsCallsAndReachesTheScript)
{
    // The page's calls are read from the stand-in's records.
    const mivo::PlatformWebView::ScopedHeadless headless;
    ContentViewRig rig(pageScript);
    ASSERT_TRUE(rig.waitFor([&] { return pageOf(rig) != nullptr; }));
    auto* host = hostOf(rig);
    EXPECT_EQ(host->getBounds(), juce::Rectangle<int>(10, 20, 300, 150));

    // The calls made in onInit were posted before the page existed: the next page replays them.
    auto* data = host->getData();
    ASSERT_TRUE(rig.waitFor([&] { return data->getInitCalls().size() >= 2; }));
    host->refresh();
    auto* page = pageOf(rig);
    ASSERT_NE(page, nullptr);

    const auto& scripts = page->getStartScripts();
    EXPECT_TRUE(scripts.contains("document.addEventListener('DOMContentLoaded', function() {foo(\"text\"); }, false);"));
    EXPECT_TRUE(scripts.contains("document.addEventListener('DOMContentLoaded', function() {var ready = true; }, false);"));
    EXPECT_EQ(page->getBoundNames(), juce::StringArray({ "onPing" }));

    // The page calls from the message thread; the script function runs on the scripting thread.
    EXPECT_EQ(page->invokeBoundFunction("onPing", 7), juce::var());
    ASSERT_TRUE(rig.waitFor([&] { return rig.scripts.get("received").size() == 1; }));
    EXPECT_EQ((int) rig.scripts.get("received")[0], 7);

    // A call made now runs in the open page at once (and is kept for the next one).
    runScript(rig, "W.callFunction(\"bar\", {\"n\": 2});");
    ASSERT_TRUE(rig.waitFor([&] { return last(page->getEvaluatedCode()).startsWith("bar("); }));
    const auto code = last(page->getEvaluatedCode());
    EXPECT_EQ((int) juce::JSON::parse(code.substring(4, code.length() - 2))["n"], 2);
}

TEST(WebViewWrapper, TheGlobalScaleFactorZoomsThePage)
{
    // The page's calls are read from the stand-in's records.
    const mivo::PlatformWebView::ScopedHeadless headless;
    ContentViewRig rig(pageScript);
    ASSERT_TRUE(rig.waitFor([&] { return pageOf(rig) != nullptr; }));

    auto* wrapper = dynamic_cast<ScriptCreatedComponentWrappers::WebViewWrapper*>(rig.wrapper("W"));
    ASSERT_NE(wrapper, nullptr);
    wrapper->scaleFactorChanged(1.5f);

    EXPECT_FLOAT_EQ(hostOf(rig)->getZoomFactor(), 1.5f);
    EXPECT_EQ(last(pageOf(rig)->getEvaluatedCode()), "document.body.style.zoom = 1.5;");
    EXPECT_EQ(hostOf(rig)->getData()->getInitCalls()["scaleFactor"], "document.body.style.zoom = 1.5;");

    // Without zoom the page window is resized instead.
    runScript(rig, "W.set(\"scaleFactorToZoom\", false);");
    wrapper->scaleFactorChanged(2.0f);
    EXPECT_EQ(last(pageOf(rig)->getEvaluatedCode()), "window.resizeTo(300, 150);");
}
