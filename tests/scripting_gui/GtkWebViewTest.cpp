/*
 * These tests run a real GTK web view against a small folder of pages and judge it by what the
 * pages send back. A page calls the bound function `report`, the recorder stores the arguments,
 * and the tests compare them as one-line JSON text. Calls arrive through the message loop, so each
 * wait pumps messages until a condition holds or a timeout passes. The usual order is to bind,
 * show the native host in a window, navigate, wait for the page's first call and only then
 * evaluate more code. The last test starts a separate process, because it needs one where the
 * library has not been loaded yet.
 */
#include "scripting_gui/ContentViewRig.h"
#include "scripting_gui/WidgetWindow.h"

#include "scripting/view/webview/GtkWebView.h"
#include "controller/services/WebViewData.h"
#include "scripting/view/webview/WebViewWrapper.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace mivo;

namespace
{
// Upper limit for the slow waits; a wait ends as soon as its condition holds, so only a failing
// test takes this long.
constexpr int pageTimeoutMs = 20000;

// Writes the value on a single line, which is why expected calls are spelled like `["answer",
// 42]`, with a space after each comma.
juce::String toJson(const juce::var& v)
{
    return juce::JSON::toString(v, true);
}
} // namespace

/** A page folder served through a WebViewData, and what the pages report. */
struct WebSite
{
    // The folder has to exist before the first page is written into it.
    WebSite()
    {
        site.createDirectory();
        write("index.html", "<html><head><title>Index</title><script src=\"app.js\"></script></head><body></body></html>");
        // The first report passes three arguments; its promise resolves to the recorder's 42,
        // which the page sends back as `["answer", 42]`.
        write("app.js", "report(1, \"two\", {\"three\": 3}).then(function(v) { report(\"answer\", v); });");
        // Reports 0 as second value unless a start script has set `window.started` before this
        // script runs.
        write("plain.html", "<html><head><title>Plain page</title></head><body>"
                            "<script>report(location.pathname, window.started || 0);</script></body></html>");
        write("second.html", "<html><body><script>report(location.pathname, window.started || 0);</script></body></html>");
        write("script.html", "<html><body><script>function greet(t) { onPing(t.length); }</script></body></html>");
        // The two fetches finish in no fixed order, so tests wait for each report by its content.
        write("fetch.html", "<html><body><script>"
                            "fetch('missing.txt').then(function(r) { report('missing', r.status); });"
                            "fetch('app.js').then(function(r) { report('type', r.headers.get('Content-Type')); });"
                            "</script></body></html>");

        data = new WebViewData({});
        data->setRootDirectory(site.getFullPathName());
        data->setIndexFile("/index.html");
        // This lambda and the recorder capture `this`, so the site must stay at its address and
        // outlive whatever may still call them.
        data->setErrorFunction([this](const juce::String& m) { errors.add(m); });
    }

    void write(const char* name, const char* text) const { site.getChildFile(name).replaceWithText(text); }

    PlatformWebView::Options options() const
    {
        PlatformWebView::Options o;
        // The lambda holds its own counted reference, so the data stays alive as long as the
        // options or a copy of the function do.
        WebViewData::Ptr d = data;
        o.fetchResource = [d](const juce::String& path) { return d->fetch(path); };
        return o;
    }

    /** The callback the pages call: keeps each call's arguments and answers 42. */
    WebViewData::CallbackFunction recorder()
    {
        // The thread flag can only go from true to false: one call on another thread is remembered
        // through all later ones.
        return [this](const juce::var& argument) {
            calls.add(argument);
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            return juce::var(42);
        };
    }

    // Looks at all calls kept so far, not just new ones. Clear `calls` first when the same text
    // may already have arrived.
    bool waitForCall(const juce::String& expected)
    {
        return test::pumpUntil([&] { return calls.size() > 0 && hasCall(expected); }, pageTimeoutMs);
    }

    juce::String describeCalls() const
    {
        juce::StringArray texts;

        for (const auto& c : calls)
            texts.add(toJson(c));

        return "calls: " + texts.joinIntoString(" | ");
    }

    // Compares the whole JSON text, so argument order, number format and spacing must match
    // exactly.
    bool hasCall(const juce::String& expected) const
    {
        for (const auto& c : calls)
            if (toJson(c) == expected)
                return true;

        return false;
    }

    // Declared first because `site` is built from it; it is also destroyed last, after the data
    // that serves the folder.
    test::ScopedTempFolder temp;
    juce::File site = temp.folder.getChildFile("site");
    WebViewData::Ptr data;
    juce::StringArray errors;
    juce::Array<juce::var> calls;
    bool allOnMessageThread = true;
};

/** A real web view on the site, its native window shown in a top-level window. */
struct WebPage
{
    // Leaves host and window empty if the created view is not a GtkWebView, so tests check `view`
    // before using the page. The 320 x 200 host fits inside the 400 x 300 window with room to
    // grow.
    explicit WebPage(WebSite& s, PlatformWebView::Options o, juce::Rectangle<int> bounds = { 0, 0, 320, 200 })
        : site(s), platform(PlatformWebView::create(o)), view(dynamic_cast<GtkWebView*>(platform.get()))
    {
        if (view == nullptr)
            return;

        // Bound before any navigation, so that the scripts of the first page already find
        // `report`.
        view->bind("report", site.recorder());
        host = view->createNativeHost();
        window = std::make_unique<test::WidgetWindow>(*host, bounds, 400, 300);
        // The view learns its size only through this call, made once the host has its place in the
        // window.
        view->updateBounds(host->getBounds());
    }

    explicit WebPage(WebSite& s) : WebPage(s, s.options()) {}

    // The window refers to the host, so it goes before the host and the view behind it.
    ~WebPage() { window.reset(); }

    /** Runs the code until the page reports the expected call (a page may still be loading). */
    bool askUntil(const juce::String& javascript, const juce::String& expected)
    {
        // With 200 ms a round, the code may be evaluated about a hundred times, so it must be
        // harmless to repeat.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) pageTimeoutMs;

        while (juce::Time::getMillisecondCounter() < end)
        {
            // Drops everything recorded before, including calls made by the page itself; wait for
            // those before asking.
            site.calls.clear();
            view->evaluate(javascript);

            if (test::pumpUntil([&] { return site.hasCall(expected); }, 200))
                return true;
        }

        return false;
    }

    // Only a reference: the site must outlive the page. The fixture's member does, as pages are
    // locals of the test body.
    WebSite& site;
    std::unique_ptr<PlatformWebView> platform;
    // Points into `platform`, which owns the view and is declared earlier because this cast needs
    // it.
    GtkWebView* view = nullptr;
    std::unique_ptr<juce::Component> host;
    std::unique_ptr<test::WidgetWindow> window;
};

// Each test gets a fresh site, while the environment is prepared once, before GTK first starts for
// this suite.
class GtkWebViewTest : public ::testing::Test
{
protected:
    // A virtual X server has no GPU: WebKit draws in software.
    static void SetUpTestSuite()
    {
        // The final 0 keeps a value that is already set in the environment.
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);

        // A locale GTK would take from the environment if it were allowed to.
        localeBefore = std::setlocale(LC_ALL, nullptr);
        setenv("LC_ALL", "C.UTF-8", 1);
    }

    // Kept as a copy, since a later setlocale call may overwrite the text it returned.
    static inline std::string localeBefore;

    // A failed assertion here skips the test body, so no test touches a view without GTK.
    void SetUp() override { ASSERT_TRUE(GtkWebView::isAvailable()) << "GTK cannot start on the display"; }

    WebSite site;
};

TEST_F(GtkWebViewTest, AFolderPageCallsABoundFunctionThatAnswersOnTheMessageThread)
{
    // Registered on the data instead of the view: the wrapper creates its view itself and loads
    // the index page without a navigate call.
    site.data->addCallback("report", site.recorder());
    WebViewWrapper wrapper(site.data);
    test::WidgetWindow window(wrapper, { 0, 0, 320, 200 }, 400, 300);

    ASSERT_TRUE(test::pumpUntil([&] { return wrapper.getPlatformWebView() != nullptr; }));
    ASSERT_NE(dynamic_cast<GtkWebView*>(wrapper.getPlatformWebView()), nullptr);

    // app.js calls report with three arguments and reports the promised answer.
    ASSERT_TRUE(site.waitForCall("[1, \"two\", {\"three\": 3}]"));
    ASSERT_TRUE(site.waitForCall("[\"answer\", 42]"));
    EXPECT_TRUE(site.allOnMessageThread);
    EXPECT_TRUE(site.errors.isEmpty()) << site.errors.joinIntoString("\n");
}

TEST_F(GtkWebViewTest, EvaluatedCodeRunsInTheShownPageAndCallsBack)
{
    WebPage page(site);
    ASSERT_NE(page.view, nullptr);
    page.view->navigate("/plain.html");
    ASSERT_TRUE(site.waitForCall("[\"/plain.html\", 0]"));

    // A single argument arrives as itself.
    ASSERT_TRUE(page.askUntil("report(document.title + ' ' + (2 + 3));", "\"Plain page 5\""));
    EXPECT_EQ(page.view->getCurrentUrl(), "mivo://app/plain.html");
}

TEST_F(GtkWebViewTest, AStartScriptRunsInEveryPage)
{
    WebPage page(site);
    ASSERT_NE(page.view, nullptr);
    // Adds to whatever is there, so 1 proves both that the script ran once and that each page
    // starts with a new window object.
    page.view->addStartScript("window.started = (window.started || 0) + 1;");

    for (auto* path : { "/plain.html", "/second.html", "/plain.html" })
    {
        // The third round expects the same text as the first and would pass on the old call
        // without this.
        site.calls.clear();
        page.view->navigate(path);
        EXPECT_TRUE(site.waitForCall("[" + toJson(juce::String(path)) + ", 1]")) << path;
    }
}

TEST_F(GtkWebViewTest, AMissingResourceIsA404AndReachesTheErrorFunction)
{
    WebPage page(site);
    ASSERT_NE(page.view, nullptr);
    page.view->navigate("/fetch.html");

    ASSERT_TRUE(site.waitForCall("[\"missing\", 404]"));
    ASSERT_TRUE(site.waitForCall("[\"type\", \"text/javascript\"]")) << site.describeCalls();
    // The page asked for `missing.txt` relative to `/fetch.html`, so the error names it from the
    // root.
    EXPECT_TRUE(site.errors.contains("WebView Resource for /missing.txt not found")) << site.errors.joinIntoString("\n");
}

TEST_F(GtkWebViewTest, WithoutAServerEveryPageIsMissing)
{
    // Empty options carry no fetch function, yet `report` is still bound, so the page shown
    // instead can be questioned.
    WebPage page(site, {});
    ASSERT_NE(page.view, nullptr);
    page.view->navigate("/plain.html");

    // The 404 answer loads in place of the page: its own script never runs.
    ASSERT_TRUE(page.askUntil("report(document.body.textContent);", "\"Not Found\""));
    EXPECT_TRUE(page.view->getRefusedNavigations().isEmpty());
}

TEST_F(GtkWebViewTest, ForeignAddressesAndNewWindowsAreRefused)
{
    WebPage page(site);
    ASSERT_NE(page.view, nullptr);
    page.view->navigate("/plain.html");
    ASSERT_TRUE(site.waitForCall("[\"/plain.html\", 0]"));

    // Windows opened by the page are blocked before they exist.
    ASSERT_TRUE(page.askUntil("report('popup', window.open('http://example.org/popup') === null);", "[\"popup\", true]"));

    // Evaluated once and not through askUntil, as repeats could add more refusals. A count of
    // exactly 1 also shows that the blocked popups left no entry.
    page.view->evaluate("location.href = 'http://example.org/';");
    ASSERT_TRUE(test::pumpUntil([&] { return page.view->getRefusedNavigations().size() == 1; }, pageTimeoutMs));
    EXPECT_EQ(page.view->getRefusedNavigations()[0], "http://example.org/");

    // The page stays where it was.
    ASSERT_TRUE(page.askUntil("report(location.href);", "\"mivo://app/plain.html\""));
    EXPECT_EQ(page.view->getCurrentUrl(), "mivo://app/plain.html");
}

TEST_F(GtkWebViewTest, BrokenBridgeMessagesAreIgnored)
{
    WebPage page(site);
    ASSERT_NE(page.view, nullptr);
    page.view->navigate("/plain.html");
    ASSERT_TRUE(site.waitForCall("[\"/plain.html\", 0]"));

    // In turn: broken JSON, a number instead of text, an id that is no number, and arguments that
    // are no array. The last two lines bind a name in the page only; its promise still resolves,
    // with an empty value.
    const char* code = "var h = window.webkit.messageHandlers.mivoBridge;"
                       "h.postMessage('{broken'); h.postMessage(7);"
                       "h.postMessage(JSON.stringify({ name: 'report', id: 'x', args: 5 }));"
                       "h.postMessage(JSON.stringify({ name: 'report', id: 1, args: 5 }));"
                       "window.__mivoBridge.bind('nobody');"
                       "nobody(1).then(function(v) { report('unbound', v === null || v === undefined); });";
    site.calls.clear();
    page.view->evaluate(code);
    ASSERT_TRUE(site.waitForCall("[\"unbound\", true]"));
    // The broken messages were posted before the one that arrived, so a single call means none of
    // them reached the recorder.
    EXPECT_EQ(site.calls.size(), 1);
}

TEST_F(GtkWebViewTest, TheNativeWindowFollowsUpdateBounds)
{
    WebPage page(site);
    ASSERT_NE(page.view, nullptr);
    page.view->navigate("/plain.html");
    ASSERT_TRUE(site.waitForCall("[\"/plain.html\", 0]"));
    ASSERT_TRUE(page.askUntil("report(innerWidth, innerHeight);", "[320, 200]"));

    // One size below and one above the starting 320 x 200, both within the window.
    for (auto size : { juce::Rectangle<int>(0, 0, 240, 150), juce::Rectangle<int>(0, 0, 380, 260) })
    {
        page.host->setBounds(size);
        // Moving the host is followed by an explicit update; the page may lay out later, so its
        // size is asked for repeatedly.
        page.view->updateBounds(page.host->getBounds());
        const auto expected = "[" + juce::String(size.getWidth()) + ", " + juce::String(size.getHeight()) + "]";
        EXPECT_TRUE(page.askUntil("report(innerWidth, innerHeight);", expected)) << expected;
        EXPECT_EQ(page.view->getAllocatedBounds().getWidth(), size.getWidth());
    }
}

TEST_F(GtkWebViewTest, DeveloperExtrasOnlyInDebugMode)
{
    for (bool debug : { false, true })
    {
        auto options = site.options();
        options.debugMode = debug;
        // Needs neither host nor window: the setting can be read from the view right after
        // construction.
        GtkWebView view(options);
        EXPECT_EQ(view.hasDeveloperExtras(), debug);
    }
}

TEST_F(GtkWebViewTest, StartingGtkKeepsTheProcessLocale)
{
    // Number formats of the whole engine depend on it.
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), localeBefore);
}

TEST_F(GtkWebViewTest, AScriptedWebViewReplaysItsCallsIntoARealPageThatCallsTheScript)
{
    test::ContentViewRig rig("const var W = Content.addWebView(\"W\", 0, 0);\n"
                             "W.set(\"width\", 300);\n"
                             "var received = [];\n"
                             "W.bindCallback(\"onPing\", function(v) { received.push(v); });\n"
                             "W.callFunction(\"greet\", \"hello\");\n");

    auto* host = dynamic_cast<WebViewWrapper*>(rig.widget("W"));
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(rig.waitFor([&] { return host->getPlatformWebView() != nullptr; }));
    ASSERT_NE(dynamic_cast<GtkWebView*>(host->getPlatformWebView()), nullptr);

    // The stored call runs in the page once it has loaded; the page's call reaches the script.
    ASSERT_TRUE(rig.waitFor([&] { return host->getData()->getInitCalls().size() >= 1; }));
    // The script's call was stored before there was a page to run it. Now the folder and index are
    // set, and the refresh loads the page that defines `greet`.
    host->getData()->setRootDirectory(site.site.getFullPathName());
    host->getData()->setIndexFile("/script.html");
    host->refresh();

    ASSERT_TRUE(rig.waitFor([&] { return rig.scripts.get("received").size() == 1; }, pageTimeoutMs));
    // `greet("hello")` passes the text's length to `onPing`, so the script receives 5.
    EXPECT_EQ((int) rig.scripts.get("received")[0], 5);
}

namespace
{
[[noreturn]] void reportWebKitLoads()
{
    // Each failed load returns its reason as text. Both failures come first, to show that they do
    // not spoil the real load after them.
    const auto missing = GtkWebView::loadLibrary("libmivo-no-such-webkit.so.0");
    const auto notWebKit = GtkWebView::loadLibrary("libz.so.1");
    const bool available = GtkWebView::isAvailable();
    std::fprintf(stderr, "missing: %s\nwrong: %s\navailable after: %s\n", missing.toRawUTF8(), notWebKit.toRawUTF8(),
                 available ? "yes" : "no");
    // Straight out: the report is all this process is for.
    std::fflush(stderr);
    std::_Exit(0);
}
} // namespace

// In a process of its own: there, no view has loaded the library before.
TEST(GtkWebViewLibrary, AMissingOrWrongLibraryIsRefusedWithItsReasonAndTheRealOneStillLoads)
{
    // This style runs the test program again for the child process instead of continuing in a fork
    // of the current one, which may already have GTK loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(reportWebKitLoads(), testing::ExitedWithCode(0),
                "missing: libmivo-no-such-webkit\\.so\\.0: cannot open.*"
                "wrong: libz\\.so\\.1 lacks g_bytes_new, .*gtk_init_check, .*webkit_web_view_run_javascript_finish\n"
                "available after: yes");
}
