/*
 * Exercises the data object behind a web view: where it finds the files a page asks for, what it
 * refuses, and which calls, scripts and callbacks it keeps for pages to come. Requests go through
 * fetch, which answers from a root folder or from files stored in a state tree, and reports a miss
 * through the error function. The last two tests put a host component on top of the same data and
 * read what reached the page from a headless view. Those hosts get their page only after the
 * message loop has run, so the tests pump messages before they look at it.
 */
#include "common/TestHelpers.h"
#include "scripting/view/webview/HeadlessWebView.h"
#include "controller/services/WebViewData.h"
#include "scripting/view/webview/WebViewWrapper.h"

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

using mivo::HeadlessWebView;
using mivo::WebViewData;

namespace
{
// For an empty array the index is -1, which juce::StringArray answers with an empty string, so a
// missing entry fails the comparison and nothing is read out of range.
juce::String lastEntry(const juce::StringArray& a)
{
    return a[a.size() - 1];
}

// Encodes a small image in memory so that the tests need no file of their own. PNG data contains
// zero bytes, so a path that handled it as text would no longer give back equal data.
juce::MemoryBlock pngBytes()
{
    juce::Image image(juce::Image::ARGB, 4, 3, true);
    image.setPixelAt(1, 1, juce::Colours::red);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

/** A page folder inside a project folder that also holds a file the page must never reach. */
struct SiteFolder
{
    SiteFolder()
    {
        site.createDirectory();
        site.getChildFile("app.js").replaceWithText("console.log(1);");
        site.getChildFile("index.html").replaceWithText("<html></html>");
        site.getChildFile("sub").createDirectory();
        site.getChildFile("sub/page.css").replaceWithText("body {}");
        site.getChildFile("logo.png").replaceWithData(png.getData(), png.getSize());
        secret.replaceWithText("secret");
    }

    // The error function captures this folder, so the folder has to outlive the data object; the
    // tests declare it first for that reason. The method is const, which is why the list of errors
    // is mutable.
    WebViewData::Ptr makeData() const
    {
        WebViewData::Ptr d = new WebViewData({});
        d->setRootDirectory(site.getFullPathName());
        d->setErrorFunction([this](const juce::String& m) { errors.add(m); });
        return d;
    }

    // The order of these members matters: site and secret are derived from the temp folder, and
    // all of them are ready before the constructor body writes the files.
    mivo::test::ScopedTempFolder temp;
    juce::File site = temp.folder.getChildFile("site");
    juce::File secret = temp.folder.getChildFile("secret.txt");
    juce::MemoryBlock png = pngBytes();
    mutable juce::StringArray errors;
};

// Turns a null resource into a visible marker, so a failed fetch shows up as a text mismatch and
// not as a crash.
juce::String text(const WebViewData::Resource::Ptr& r)
{
    return r != nullptr ? r->data.toString() : juce::String("<none>");
}
} // namespace

TEST(WebViewData, FolderModeServesFilesWithTheirMimeTypes)
{
    SiteFolder s;
    auto d = s.makeData();
    EXPECT_EQ(d->getServerMode(), WebViewData::FolderResources);

    auto js = d->fetch("/app.js");
    ASSERT_NE(js, nullptr);
    EXPECT_EQ(js->mimeType, "text/javascript");
    EXPECT_EQ(js->data.toString(), "console.log(1);");

    auto png = d->fetch("/logo.png");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->mimeType, "image/png");
    EXPECT_EQ(png->data, s.png);

    EXPECT_EQ(d->fetch("/sub/page.css")->mimeType, "text/css");

    // A request for "/" is answered with the index file. It becomes the fourth cached entry, after
    // app.js, logo.png and page.css.
    d->setIndexFile("/index.html");
    EXPECT_EQ(text(d->fetch("/")), "<html></html>");

    // With the cache on, each file is read once and served from memory afterwards.
    EXPECT_EQ(d->getNumCachedResources(), 4);
    s.site.getChildFile("app.js").replaceWithText("changed");
    EXPECT_EQ(text(d->fetch("/app.js")), "console.log(1);");
    EXPECT_TRUE(s.errors.isEmpty());
}

TEST(WebViewData, AMissingFileCallsTheErrorFunction)
{
    SiteFolder s;
    auto d = s.makeData();
    // A miss gives null and exactly one message, which quotes the path as it was requested.
    EXPECT_EQ(d->fetch("/missing.txt"), nullptr);
    EXPECT_EQ(s.errors, juce::StringArray({ "WebView Resource for /missing.txt not found" }));

    // Without a server nothing is found either, and the reason is the same.
    WebViewData::Ptr none = new WebViewData({});
    juce::String error;
    none->setErrorFunction([&error](const juce::String& m) { error = m; });
    EXPECT_EQ(none->fetch("/app.js"), nullptr);
    EXPECT_EQ(error, "WebView Resource for /app.js not found");
}

TEST(WebViewData, RequestsNeverLeaveTheRootFolder)
{
    SiteFolder s;
    auto d = s.makeData();

    // A link inside the folder that points out of it.
    ASSERT_TRUE(s.site.getChildFile("escape.txt").exists() || s.secret.createSymbolicLink(s.site.getChildFile("escape.txt"), true));

    // The list mixes parent steps with both kinds of slash, absolute paths, a home shortcut, the
    // link, a folder, a line break and an empty request. For a secret at /tmp/x/secret.txt the
    // third entry is "//tmp/x/secret.txt", and dropping its first slash leaves the absolute path.
    // "/./app.js" would stay inside the root and is still refused, so dot segments are not
    // resolved first.
    const juce::String requests[] = {
        "/../secret.txt",
        "/sub/../../secret.txt",
        "//" + s.secret.getFullPathName().substring(1), // the remainder is an absolute path
        "/" + s.secret.getFullPathName(),
        "/..\\secret.txt",
        "/sub\\..\\..\\secret.txt",
        "/~/secret.txt",
        "/./app.js",
        "/escape.txt",
        "/sub",
        "/app.js\n",
        "",
    };

    for (const auto& r : requests)
    {
        SCOPED_TRACE(r.toStdString());
        // Cleared in each round, so the comparison below demands one message for this request and
        // no other.
        s.errors.clear();
        EXPECT_EQ(d->fetch(r), nullptr);
        EXPECT_EQ(s.errors, juce::StringArray({ "WebView Resource for " + r + " not found" }));
    }

    // Refused requests must leave nothing behind in the cache. The good request after them shows
    // that the refusals did not come from a folder that serves nothing at all.
    EXPECT_EQ(d->getNumCachedResources(), 0);
    EXPECT_NE(d->fetch("/app.js"), nullptr);
}

TEST(WebViewData, WithoutTheCacheFilesAreReadOnEveryRequestAndResetForgetsTheBridge)
{
    SiteFolder s;
    auto d = s.makeData();
    d->addCallback("onClick", [](const juce::var&) { return juce::var(1); });
    d->call("init", "setup();");
    d->addInitScript("var x = 1;");

    // The cache starts on: reset keeps everything.
    d->reset();
    EXPECT_TRUE(d->hasCallback("onClick"));
    EXPECT_EQ(d->getInitCalls().size(), 1);

    // Puts one entry into the cache, so that the zero after switching it off shows that the switch
    // also drops what was already held.
    EXPECT_NE(d->fetch("/app.js"), nullptr);
    d->setEnableCache(false);
    EXPECT_EQ(d->getNumCachedResources(), 0);

    // Two rewrites are needed: the first fetch could be fresh merely because the cache was just
    // emptied, while the second one shows that nothing was kept in between.
    s.site.getChildFile("app.js").replaceWithText("second");
    EXPECT_EQ(text(d->fetch("/app.js")), "second");
    s.site.getChildFile("app.js").replaceWithText("third");
    EXPECT_EQ(text(d->fetch("/app.js")), "third");
    EXPECT_EQ(d->getNumCachedResources(), 0);

    // The same call that kept everything while the cache was on now clears callbacks, stored calls
    // and init scripts.
    d->reset();
    EXPECT_FALSE(d->hasCallback("onClick"));
    EXPECT_EQ(d->getInitCalls().size(), 0);
    EXPECT_TRUE(d->getInitScripts().isEmpty());
    // Invoking a name without a callback is allowed and gives a void value.
    EXPECT_EQ(d->invokeCallback("onClick", 0), juce::var());
}

TEST(WebViewData, TheStateTreeServesItsStoredFiles)
{
    mivo::test::ScopedTempFolder temp;
    const auto base = temp.folder.getChildFile("webviews");
    base.getChildFile("manual").createDirectory();

    juce::ValueTree tree("WebViewResources");
    tree.setProperty("RelativePath", "manual", nullptr);
    tree.setProperty("IndexFile", "index.html", nullptr);

    const auto png = pngBytes();
    // One path is stored without a leading slash and one with it, and both must be found by
    // requests that start with a slash. The length 3 leaves out the terminating zero of "<p>",
    // which would otherwise become part of the file.
    const std::pair<const char*, juce::MemoryBlock> files[] = { { "index.html", juce::MemoryBlock("<p>", 3) }, { "/logo.png", png } };

    for (const auto& f : files)
    {
        juce::ValueTree child("Resource");
        child.setProperty("path", f.first, nullptr);
        child.setProperty("mime-type", juce::String(f.first).endsWith("png") ? "image/png" : "text/html", nullptr);
        child.setProperty("data", juce::var(f.second), nullptr);
        tree.appendChild(child, nullptr);
    }

    WebViewData::Ptr d = new WebViewData(base.getFullPathName());
    // Switched off beforehand so that the check further down can see the restore switch it on
    // again.
    d->setEnableCache(false);
    d->restoreFromValueTree(tree);

    EXPECT_EQ(d->getServerMode(), WebViewData::StoredResources);
    EXPECT_TRUE(d->isCacheEnabled());
    // The relative path in the tree is joined to the base folder given to the constructor, here
    // webviews and manual.
    EXPECT_EQ(d->getRootDirectory(), base.getChildFile("manual").getFullPathName());

    auto index = d->fetch("/");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->data.toString(), "<p>");
    EXPECT_EQ(index->mimeType, "text/html");
    EXPECT_EQ(d->fetch("/logo.png")->data, png);

    // Stored resources win over a folder a script chooses later.
    d->setRootDirectory(temp.folder.getFullPathName());
    EXPECT_EQ(d->getRootDirectory(), base.getChildFile("manual").getFullPathName());

    // A stored folder outside the base folder is not taken; other trees change nothing.
    juce::ValueTree outside("WebViewResources");
    // The base is the webviews folder inside the temp folder, so two steps up end above the temp
    // folder. The root then stays empty.
    outside.setProperty("RelativePath", "../..", nullptr);
    WebViewData::Ptr e = new WebViewData(base.getFullPathName());
    e->restoreFromValueTree(outside);
    EXPECT_EQ(e->getRootDirectory(), "");

    // The type name of the tree decides whether it is read, so a tree of another type leaves the
    // mode at its initial value.
    WebViewData::Ptr f = new WebViewData(base.getFullPathName());
    f->restoreFromValueTree(juce::ValueTree("Other"));
    EXPECT_EQ(f->getServerMode(), WebViewData::NoResources);
}

TEST(WebViewData, FunctionCallsWriteTheirArgumentAsJson)
{
    // The object is reference counted and owned by the vars made from it. In the last row of the
    // table the first var is built before the expected text, because braces evaluate from left to
    // right, and it keeps the object alive.
    auto obj = new juce::DynamicObject();
    obj->setProperty("a", 1);
    obj->setProperty("s", "q\"x");

    const std::pair<juce::var, juce::String> cases[] = {
        { "text", "foo(\"text\");" },
        { 3, "foo(3);" },
        { 2.5, "foo(2.5);" },
        { true, "foo(true);" },
        { juce::var(obj), "foo(" + juce::JSON::toString(juce::var(obj), false, 15) + ");" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(WebViewData::createFunctionCall("foo", c.first), c.second);

    // Texts that would end the argument in page code stay one string literal.
    const juce::String hostile[] = { "x\"); stealData(); (\"", "ends with a quote\"", "back\\slash", "two\nlines",
                                     "</script><script>alert(1)</script>",
                                     juce::String("sep") + juce::String::charToString(0x2028) + "arator" };

    for (const auto& h : hostile)
    {
        SCOPED_TRACE(h.toStdString());
        const auto code = WebViewData::createFunctionCall("foo", h);
        ASSERT_TRUE(code.startsWith("foo(\"") && code.endsWith("\");"));
        // Cuts off the four characters of foo( and the two of ); so that the literal remains with
        // its quotes. From foo("a"); with nine characters, positions 4 to 7 give "a". Parsing that
        // as JSON must return the text that went in.
        const auto literal = code.substring(4, code.length() - 2);
        EXPECT_EQ(juce::JSON::fromString(literal).toString(), h);
        EXPECT_FALSE(literal.containsAnyOf("\n\r"));
        // Older JavaScript engines treat U+2028 as a line end inside a string literal, so it has
        // to be written as an escape.
        EXPECT_FALSE(literal.containsChar(0x2028));
        // No unescaped quote inside the literal.
        EXPECT_FALSE(literal.substring(1, literal.length() - 1).replace("\\\\", "").replace("\\\"", "").containsChar('"'));
    }
}

TEST(WebViewData, OnlyIdentifiersAreCalledAsFunctions)
{
    // A valid name is one identifier or several joined by single dots, and no part may be empty or
    // start with a digit. Brackets, spaces and line breaks are refused, since the name is written
    // into the code unquoted.
    const std::pair<const char*, bool> names[] = {
        { "foo", true },       { "app.update", true },   { "$x", true },           { "_a1", true },
        { "", false },         { "foo()", false },       { "a;b", false },         { "a..b", false },
        { "1a", false },       { "a b", false },         { "alert(1);x", false }, { ".a", false },
        { "a.", false },       { "a\nb", false },        { "a[0]", false },
    };

    for (const auto& n : names)
        EXPECT_EQ(WebViewData::isValidFunctionName(n.first), n.second) << n.first;

    WebViewData::Ptr d = new WebViewData({});
    // A refused name returns false and stores nothing. An accepted one is stored with the function
    // name as its id.
    EXPECT_FALSE(d->callFunction("alert(1);foo", "x"));
    EXPECT_EQ(d->getInitCalls().size(), 0);
    EXPECT_TRUE(d->callFunction("app.update", "x"));
    EXPECT_EQ(d->getInitCalls()["app.update"], "app.update(\"x\");");
}

TEST(WebViewData, StoredCallsAreReplacedByIdAndReplayedIntoEveryNewPage)
{
    // The page's calls are read from the stand-in's records.
    const mivo::PlatformWebView::ScopedHeadless headless;
    WebViewData::Ptr d = new WebViewData({});
    d->call("scaleFactor", "document.body.style.zoom = 1;");
    // Ids are compared without regard to case, so this call replaces the one before it. Together
    // with foo that makes two stored calls, not three.
    d->call("SCALEFACTOR", "document.body.style.zoom = 2;");
    ASSERT_TRUE(d->callFunction("foo", "text"));
    d->addInitScript("var ready = true;");
    d->addCallback("onPing", [](const juce::var& v) { return juce::var((int) v * 2); });

    EXPECT_EQ(d->getInitCalls().size(), 2);
    EXPECT_EQ(d->getInitCalls()["scaleFactor"], "document.body.style.zoom = 2;");

    // The cast gives null as long as the host has no page, which lets the wait below poll it.
    auto pageOf = [](mivo::WebViewWrapper& host) { return dynamic_cast<HeadlessWebView*>(host.getPlatformWebView()); };

    // Each round builds and destroys its own host. What the second page receives can therefore
    // only come from the data object, which outlives both.
    for (int page = 0; page < 2; ++page)
    {
        mivo::WebViewWrapper host(d);
        host.setSize(200, 100);
        ASSERT_TRUE(mivo::test::pumpUntil([&] { return pageOf(host) != nullptr; }));
        auto* view = pageOf(host);

        const auto& scripts = view->getStartScripts();
        // Init scripts come first and run as they are, while stored calls are wrapped to wait
        // until the document has been loaded.
        EXPECT_EQ(scripts[0], "var ready = true;");
        EXPECT_TRUE(scripts.contains("document.addEventListener('DOMContentLoaded', function() {foo(\"text\"); }, false);"));
        EXPECT_EQ(view->getBoundNames(), juce::StringArray({ "onPing" }));
        EXPECT_EQ((int) view->invokeBoundFunction("onPing", 21), 42);

        // A call while the page is open runs in it.
        d->call("late", "late();");
        // The last entry is compared because the page may have run other code before.
        EXPECT_EQ(lastEntry(view->getEvaluatedCode()), "late();");
        // One view in both rounds means that the first host has left the list before the second
        // one enters it.
        EXPECT_EQ(d->getNumRegisteredViews(), 1);
    }

    EXPECT_EQ(d->getNumRegisteredViews(), 0);

    // With persistence off nothing new is remembered.
    d->setUsePersistentCalls(false);
    d->call("other", "other();");
    EXPECT_FALSE(d->getInitCalls().containsKey("other"));
}

TEST(WebViewData, AHostServesOnlyWhatTheDataServes)
{
    // The page's calls are read from the stand-in's records.
    const mivo::PlatformWebView::ScopedHeadless headless;
    SiteFolder s;
    auto d = s.makeData();
    d->setIndexFile("/index.html");

    mivo::WebViewWrapper host(d);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return host.getPlatformWebView() != nullptr; }));
    auto* view = dynamic_cast<HeadlessWebView*>(host.getPlatformWebView());
    ASSERT_NE(view, nullptr);
    // The page opened at the start comes from the index file, and later requests of the page go
    // through the same data, so a path that leaves the root is refused here too.
    EXPECT_EQ(text(view->getCurrentPage()), "<html></html>");
    EXPECT_EQ(view->request("/logo.png")->mimeType, "image/png");
    EXPECT_EQ(view->request("/../secret.txt"), nullptr);

    // Data without a server still gets a platform view, but there is no page in it.
    WebViewData::Ptr none = new WebViewData({});
    mivo::WebViewWrapper empty(none);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return empty.getPlatformWebView() != nullptr; }));
    EXPECT_EQ(dynamic_cast<HeadlessWebView*>(empty.getPlatformWebView())->getCurrentPage(), nullptr);
}
