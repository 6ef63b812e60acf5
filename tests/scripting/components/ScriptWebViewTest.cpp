/*
 * Checks a script's web view component against the data object that the controller keeps under the
 * component's name. Each test compiles a script that adds a view called WV, gets the data behind
 * it and then drives both ends: script lines through the interface, page calls through the data.
 * Work that crosses threads waits in a queue, so tests look at the state before and after they run
 * jobs or pump messages. The later tests cover where the served files come from.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "scripting/components/ScriptWebViewComponent.h"
#include "controller/LockFreeDispatcher.h"
#include "scripting/objects/ScriptFile.h"

using mivo::ScopedScriptErrorCollector;
using mivo::WebViewData;
using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;

namespace
{
// onPing records its argument and also returns v + 1, so a test can tell a call that ran at once
// from one that was only queued.
const char* webViewScript = "const wv = Content.addWebView(\"WV\", 0, 0);\n"
                            "var received = [];\n"
                            "wv.bindCallback(\"onPing\", function(v) { received.push(v); return v + 1; });\n";

// Looks the component up again on each call, since the data may outlast the component after a
// recompile. Null means that WV does not exist or has no data.
WebViewData* dataOf(TestInterface& ui)
{
    auto* wv = ui.component<Content::ScriptWebView>("WV");
    return wv != nullptr ? wv->getWebViewData() : nullptr;
}
} // namespace

TEST(ScriptWebView, TheDataBelongsToTheNameAndOutlivesARecompile)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(webViewScript).wasOk());
    auto* first = dataOf(ui);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, mc.getOrCreateWebViewData("WV").get());

    // The component's default is not pushed into the data: the data caches until it is applied.
    EXPECT_TRUE(first->isCacheEnabled());
    // With the cache still enabled a reset keeps the callback; the same call drops it further
    // down, once enableCache is false.
    ui.run("wv.reset()");
    EXPECT_TRUE(first->hasCallback("onPing"));

    ASSERT_TRUE(ui.compile(webViewScript + juce::String("wv.set(\"enableCache\", false);\nwv.set(\"enableDebugMode\", true);\n"
                                                         "wv.set(\"enablePersistence\", false);\nwv.set(\"scaleFactorToZoom\", false);\n"))
                    .wasOk());
    EXPECT_EQ(dataOf(ui), first);
    EXPECT_FALSE(first->isCacheEnabled());
    EXPECT_TRUE(first->isDebugModeEnabled());
    EXPECT_FALSE(first->usesPersistentCalls());
    EXPECT_FALSE(first->usesZoom());

    ui.run("wv.reset()");
    EXPECT_FALSE(first->hasCallback("onPing"));
}

TEST(ScriptWebView, BoundCallbacksReachTheScriptOnTheScriptingThread)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(webViewScript).wasOk());
    auto* d = dataOf(ui);
    ASSERT_NE(d, nullptr);

    // From the page's thread the call is queued for the scripting thread, never run here.
    EXPECT_EQ(d->invokeCallback("onPing", 4), juce::var());
    // The void result above is not the 5 that onPing returns for 4, and the empty array confirms
    // that the script function has not run yet.
    EXPECT_EQ((int) ui.run("received.length"), 0);
    EXPECT_EQ(ui.runJobs(), 1);
    EXPECT_EQ((int) ui.run("received[0]"), 4);

    // A second binding of the name replaces the first.
    ui.run("wv.bindCallback(\"onPing\", function(v) { received.push(-v); })");
    d->invokeCallback("onPing", 5);
    ui.runJobs();
    // The array now holds 4 and -5; had the replaced function run as well, there would be a third
    // entry.
    EXPECT_EQ((int) ui.run("received.length"), 2);
    EXPECT_EQ((int) ui.run("received[1]"), -5);
    EXPECT_EQ(d->getCallbackNames(), juce::StringArray({ "onPing" }));

    // A name that is no identifier is refused.
    ScopedScriptErrorCollector errors;
    ui.run("wv.bindCallback(\"a b\", function(v) {})");
    EXPECT_FALSE(d->hasCallback("a b"));
    EXPECT_EQ(errors.messages, juce::StringArray({ "bindCallback: illegal callback name a b" }));
}

TEST(ScriptWebView, CallsToThePageAreStoredOnTheMessageThread)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(webViewScript).wasOk());
    auto* d = dataOf(ui);
    ASSERT_NE(d, nullptr);

    ui.run("wv.callFunction(\"foo\", \"text\")");
    ui.run("wv.callFunction(\"update\", {\"a\": [1, 2]})");
    ui.run("wv.callFunction(\"count\", 3)");
    // The argument tries to close the string and the call early. Its quotes must stay escaped in
    // the stored text, so that it remains one string argument.
    ui.run("wv.callFunction(\"quote\", \"x\\\"); steal(); (\\\"\")");
    ui.run("wv.evaluate(\"setup\", \"var x = 1;\")");

    // Posted, not run on the calling thread.
    EXPECT_EQ(d->getInitCalls().size(), 0);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return d->getInitCalls().size() == 5; }));

    const auto calls = d->getInitCalls();
    EXPECT_EQ(calls["foo"], "foo(\"text\");");
    const auto update = calls["update"];
    ASSERT_TRUE(update.startsWith("update(") && update.endsWith(");"));
    // Index 7 skips "update(" and length - 2 cuts the closing ");". Parsing what is left keeps the
    // test independent of the spacing in the JSON.
    EXPECT_EQ((int) juce::JSON::parse(update.substring(7, update.length() - 2))["a"][1], 2);
    EXPECT_EQ(calls["count"], "count(3);");
    EXPECT_EQ(calls["quote"], "quote(\"x\\\"); steal(); (\\\"\");");
    // evaluate stores its code unchanged under the given key, while callFunction uses the function
    // name as the key.
    EXPECT_EQ(calls["setup"], "var x = 1;");

    ScopedScriptErrorCollector errors;
    ui.run("wv.callFunction(\"alert(1);foo\", \"x\")");
    // Pumping gives a wrongly posted call the chance to arrive before the count is checked.
    mivo::test::pumpMessages(20);
    EXPECT_EQ(d->getInitCalls().size(), 5);
    EXPECT_EQ(errors.messages, juce::StringArray({ "callFunction: illegal function name alert(1);foo" }));
}

TEST(ScriptWebView, TheIndexFileChoosesTheFolderAndTheStartPage)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(webViewScript).wasOk());
    auto* wv = ui.component<Content::ScriptWebView>("WV");
    ASSERT_NE(wv, nullptr);

    mivo::test::ScopedTempFolder temp;
    const auto index = temp.folder.getChildFile("site").getChildFile("index.html");
    index.create();
    index.replaceWithText("<p>");

    wv->setIndexFile(juce::var(new mivo::ScriptingObjects::ScriptFile(&ui, index)));
    auto* d = wv->getWebViewData();
    EXPECT_EQ(d->getRootDirectory(), index.getParentDirectory().getFullPathName());
    EXPECT_EQ(d->getIndexFile(), "/index.html");
    EXPECT_EQ(d->fetch("/")->data.toString(), "<p>");

    ScopedScriptErrorCollector errors;
    wv->setIndexFile("index.html");
    EXPECT_EQ(d->getIndexFile(), "/index.html");
    EXPECT_EQ(errors.messages, juce::StringArray({ "setIndexFile must be called with a file object" }));
}

TEST(ScriptWebView, AMissingResourceIsReportedOnTheConsole)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(webViewScript).wasOk());
    auto* d = dataOf(ui);
    ASSERT_NE(d, nullptr);

    mivo::test::ScopedTempFolder temp;
    d->setRootDirectory(temp.folder.getFullPathName());
    EXPECT_EQ(d->fetch("/missing.txt"), nullptr);

    // Console lines pass through a queue; without draining it the message might not be in the list
    // yet.
    mc.getConsoleHandler().drainQueue();
    EXPECT_TRUE(mc.getConsoleHandler().getConsoleLines().joinIntoString("\n").contains("WebView Resource for /missing.txt not found"));
}

TEST(ScriptWebView, TheProductsStoredResourcesServeTheWebViewOfTheirId)
{
    InterfaceController mc;
    juce::ValueTree views("WebViewResources");
    // The inner tree has the same type as the outer list and is matched to the component by its ID
    // property.
    juce::ValueTree view("WebViewResources");
    view.setProperty("ID", "WV", nullptr);
    view.setProperty("IndexFile", "/index.html", nullptr);
    juce::ValueTree page("Resource");
    page.setProperty("path", "/index.html", nullptr);
    page.setProperty("mime-type", "text/html", nullptr);
    // 13 is the byte count of the markup without its terminating null.
    page.setProperty("data", juce::var(juce::MemoryBlock("<b>stored</b>", 13)), nullptr);
    view.appendChild(page, nullptr);
    views.appendChild(view, nullptr);
    // Restoring comes before the compile, so the files are already there when the script creates
    // the view.
    mc.restoreWebViewResources(views);

    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(webViewScript + juce::String("wv.set(\"enableCache\", false);\n")).wasOk());
    auto* d = dataOf(ui);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getServerMode(), WebViewData::StoredResources);

    // The stored files stay when the script turns the cache off.
    auto r = d->fetch("/");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->data.toString(), "<b>stored</b>");
    EXPECT_EQ(r->mimeType, "text/html");

    // They are the product's files, not a cache: a reset keeps them too.
    ui.run("wv.reset()");
    EXPECT_NE(d->fetch("/index.html"), nullptr);
}
