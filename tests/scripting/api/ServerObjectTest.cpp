/*
 * Runs scripts against the scripting object "Server" and checks both ends: what the loopback HTTP
 * server was asked for and what the script's function was given. A typical test serves some paths,
 * runs calls built by get() or post(), waits on the recorder and then compares its entries, which
 * are JSON text of the arguments. Waiting comes before comparing because the answers arrive on the
 * scripting thread. Tests that need a filled queue build the rig with false, queue their calls and
 * release them with setInitialised(). A few tests skip the network and call static helpers for
 * parsing, header filtering and address checks directly.
 */
#include "scripting/api/ServerScriptRig.h"

#include "controller/LockFreeDispatcher.h"
#include "scripting/api/ScriptingApiServer.h"
#include "scripting/objects/ScriptDownloadObject.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// Script source, not C++: it is pasted in as the last argument of a call. "rec" is the global the
// rig exposes, so an answer of 200 with [1, 2] becomes the entry "[200, [1, 2]]".
const char* const recordAnswer = "function(status, response) { rec.add(status, response); }";

// The sub URL is put between quotes, but the parameters are pasted in as they are and must
// therefore be a script expression, such as an object literal. The statement ends in a semicolon,
// so several results can be joined into one script.
juce::String get(const juce::String& subURL, const juce::String& parameters = "{}")
{
    return "Server.callWithGET(\"" + subURL + "\", " + parameters + ", " + recordAnswer + ");";
}

juce::String post(const juce::String& subURL, const juce::String& parameters = "{}")
{
    return "Server.callWithPOST(\"" + subURL + "\", " + parameters + ", " + recordAnswer + ");";
}
} // namespace

// The constants are read through a script array, so one comparison covers their names, their
// values and that the script can reach them.
TEST(ServerObject, ConstantsNameTheStatusCodes)
{
    ServerScriptRig rig;
    EXPECT_EQ(rig.json("[Server.StatusNoConnection, Server.StatusOK, Server.StatusNotFound, Server.StatusServerError,"
                       " Server.StatusAuthenticationFail]"),
              "[0, 200, 404, 500, 403]");
}

// Covers the two shapes an answer can take: a parsed value when the body is a JSON array or
// object, otherwise the body as a string.
TEST(ServerObject, AnswersReachTheFunctionOnTheScriptingThreadAsJsonOrText)
{
    struct Case
    {
        const char* path;
        const char* body;
        int status;
        const char* expected;
    };

    // The body of "broken" is cut off after the colon, so it can't be parsed and must arrive
    // unchanged as text. Its status of 500 shows that an error code is passed on together with the
    // body.
    const Case cases[] = {
        { "data.json", "[1, 2]", 200, "[200, [1, 2]]" },
        { "hello", "hello", 200, "[200, \"hello\"]" },
        { "empty", "", 200, "[200, \"\"]" },
        { "object", "{\"a\": 5}", 200, "[200, {\"a\": 5}]" },
        { "broken", "{\"a\": ", 500, "[500, \"{\\\"a\\\": \"]" },
    };

    ServerScriptRig rig;

    for (const auto& c : cases)
        rig.http.serveText(juce::String("/") + c.path, c.body, c.status);

    // Six calls go out in one script. The last path, "missing", was not registered, so the
    // loopback server's own 404 answer is the sixth entry.
    rig.script(get("data.json") + get("hello") + get("empty") + get("object") + get("broken") + get("missing"));
    ASSERT_TRUE(rig.recorder->waitFor(6));

    const auto entries = rig.recorder->getEntries();

    // Entry i is matched with case i, which relies on answers arriving in the order of the calls.
    for (int i = 0; i < (int) std::size(cases); ++i)
        EXPECT_EQ(entries[i], cases[i].expected) << cases[i].path;

    EXPECT_EQ(entries[5], "[404, \"not found\"]");

    // The recorder notes the thread name inside the callback, so a function run on the web thread
    // or the message thread would show up here.
    for (const auto& t : rig.recorder->getThreads())
        EXPECT_EQ(t, juce::String(JavascriptThreadPool::threadName));
}

TEST(ServerObject, AnswersFromOutsideAreCheckedBeforeTheyAreParsed)
{
    // 100000 nested arrays are well-formed JSON, but a recursive parser would need a stack frame
    // for each level.
    const auto deep = juce::String::repeatedString("[", 100000) + juce::String::repeatedString("]", 100000);
    // Forty nines are far beyond a 64-bit integer, which ends at 19 digits. The expected result is
    // the quoted text, not a rounded number.
    const auto huge = "[" + juce::String::repeatedString("9", 40) + "]";

    const std::pair<juce::String, juce::String> cases[] = {
        { "[1, 2]", "[1, 2]" },          { "{\"a\": [true]}", "{\"a\": [true]}" }, { "hello", "\"hello\"" },
        { "", "\"\"" },                  { "7", "\"7\"" },                              { huge, juce::JSON::toString(huge) },
    };

    // Values are compared as one-line JSON, which keeps types apart: the text 7 must come back as
    // "7" in quotes, not as the number 7.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(juce::JSON::toString(GlobalServer::parseResponse(text), true), expected) << text;

    EXPECT_EQ(GlobalServer::parseResponse(deep).toString(), deep) << "too deep to parse: the text";

    // 0xe9 followed by 0xff is not valid UTF-8, so the bytes are taken one character each: 0xe9
    // becomes U+00E9, which is c3 a9 in UTF-8, and 0xff becomes U+00FF, which is c3 bf.
    const juce::uint8 latin[] = { 'a', 0xe9, 0xff, 'b' };
    // The literal is split before the b because b is a hex digit and would otherwise be read as
    // part of the escape \xbf.
    EXPECT_EQ(GlobalServer::decodeAnswer(latin, sizeof(latin)), juce::String::fromUTF8("a\xc3\xa9\xc3\xbf" "b"));
    const char utf8[] = "gr\xc3\xbc\xc3\x9f";
    EXPECT_EQ(GlobalServer::decodeAnswer(utf8, strlen(utf8)), juce::String::fromUTF8(utf8));
}

// The slash rule needs three things at once: a POST call, the flag switched on, and a sub URL
// without a dot. "login/" shows that an existing slash is not doubled.
TEST(ServerObject, PostCallsGetATrailingSlashUnlessTheSubUrlHasADotOrTheFlagIsOff)
{
    struct Case
    {
        const char* subURL;
        bool isPost;
        bool enforce;
        const char* requested;
    };

    const Case cases[] = {
        { "login", true, true, "/login/" },      { "login.php", true, true, "/login.php" }, { "login/", true, true, "/login/" },
        { "login", true, false, "/login" },      { "login", false, true, "/login" },
    };

    for (const auto& c : cases)
    {
        // A new rig for each row keeps the request list at one entry and stops the flag from
        // carrying over.
        ServerScriptRig rig;
        rig.script(juce::String("Server.setEnforceTrailingSlash(") + (c.enforce ? "true" : "false") + ");");
        rig.script(c.isPost ? post(c.subURL, "{\"user\": \"ann\", \"id\": 7}") : get(c.subURL));
        // None of these paths is served. That doesn't matter here, as any answer ends the wait and
        // the test looks at the request.
        ASSERT_TRUE(rig.recorder->waitFor(1)) << c.subURL;

        const auto requests = rig.http.getRequests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].getPath(), c.requested) << c.subURL << " post " << c.isPost << " enforce " << c.enforce;
        EXPECT_EQ(requests[0].method, c.isPost ? "POST" : "GET");

        // POST parameters travel in the body as form text, in the order they were written and with
        // the number 7 as plain digits.
        if (c.isPost)
            EXPECT_EQ(requests[0].body, "user=ann&id=7");
    }
}

TEST(ServerObject, GetParametersGoIntoTheQueryInTheirOrderAndTheHeaderIsSent)
{
    ServerScriptRig rig;
    rig.http.serveText("/q", "ok");
    rig.script("Server.setHttpHeader(\"X-Token: abc\");");
    rig.script(get("q", "{\"b\": 2, \"a\": \"x y\"}"));
    ASSERT_TRUE(rig.recorder->waitFor(1));

    const auto requests = rig.http.getRequestsFor("/q");
    ASSERT_EQ(requests.size(), 1);
    // "b" was written before "a" and must stay first, so the names are not sorted. The space in "x
    // y" is escaped as %20.
    EXPECT_EQ(requests[0].getQuery(), "b=2&a=x%20y");
    EXPECT_EQ(requests[0].getHeader("X-Token"), "abc");
}

TEST(ServerObject, NoConnectionGivesStatusZeroAndTheTimeoutMessage)
{
    ServerScriptRig rig;
    // Replaces the base URL set by the rig with a port nobody listens on, so the connection is
    // refused.
    rig.script("Server.setBaseURL(\"http://127.0.0.1:" + juce::String(LoopbackHttpServer::findClosedPort()) + "/\");");
    rig.script(get("data.json"));
    ASSERT_TRUE(rig.recorder->waitFor(1));
    rig.script("Server.setTimeoutMessageString(\"offline\");");
    rig.script(get("data.json"));
    ASSERT_TRUE(rig.recorder->waitFor(2));

    // Before a message is set, the response is an empty object; afterwards it is the message text.
    // Both calls report status 0.
    EXPECT_EQ(rig.recorder->getEntries().joinIntoString(" "), "[0, {}] [0, \"offline\"]");
}

TEST(ServerObject, CallsMadeBeforeTheInstanceHasLoadedWaitForIt)
{
    ServerScriptRig rig(false);
    rig.http.serveText("/data.json", "[1, 2]");
    rig.script(get("data.json"));

    // Three waiting periods give the web thread several chances to send the call too early.
    juce::Thread::sleep(3 * GlobalServer::uninitialisedWaitMs);
    EXPECT_EQ(rig.http.getRequests().size(), 0);
    EXPECT_EQ(rig.recorder->size(), 0);
    // The call is held back, not lost: the script can still see it in the pending list.
    EXPECT_EQ((int) rig.eval("Server.getPendingCalls().length"), 1);

    rig.server().setInitialised();
    ASSERT_TRUE(rig.recorder->waitFor(1));
    EXPECT_EQ(rig.recorder->getEntries()[0], "[200, [1, 2]]");
    EXPECT_EQ((int) rig.eval("Server.getPendingCalls().length"), 0);
}

// All eight calls are queued before the instance counts as loaded, so the web thread finds a full
// queue and its order of work can be checked.
TEST(ServerObject, CallsAreAnsweredInTheOrderTheyWereMade)
{
    ServerScriptRig rig(false);
    juce::String code;

    for (int i = 0; i < 8; ++i)
    {
        rig.http.serveText("/n" + juce::String(i), juce::String(i));
        code << get("n" + juce::String(i));
    }

    rig.script(code);
    rig.server().setInitialised();
    ASSERT_TRUE(rig.recorder->waitFor(8));

    juce::StringArray expected, requested;

    for (int i = 0; i < 8; ++i)
        expected.add("[200, \"" + juce::String(i) + "\"]"); // a bare number is no JSON document

    // The order is checked on the server's side too, since ordered answers alone would not prove
    // ordered requests.
    for (const auto& r : rig.http.getRequests())
        requested.add(r.getPath());

    EXPECT_EQ(rig.recorder->getEntries().joinIntoString(" "), expected.joinIntoString(" "));
    EXPECT_EQ(requested.joinIntoString(" "), "/n0 /n1 /n2 /n3 /n4 /n5 /n6 /n7");
}

TEST(ServerObject, ACallInFlightIsNoLongerListedAsPending)
{
    ServerScriptRig rig;
    rig.http.serveBytes("/slow", juce::MemoryBlock("[1]", 3), true, 1, 300);
    rig.http.serveText("/fast", "[2]");
    rig.script(get("slow") + get("fast"));

    // Once the server has seen the request for /slow, that call has left the queue but its answer
    // is still due. The count of 1 is therefore the call for /fast.
    ASSERT_TRUE(pumpUntil([&] { return rig.http.getRequestsFor("/slow").size() == 1; }, 5000));
    EXPECT_EQ(rig.server().getNumPendingCalls(), 1) << "only the call behind it waits";
    ASSERT_TRUE(rig.recorder->waitFor(2));
    EXPECT_EQ(rig.recorder->getEntries().joinIntoString(" "), "[200, [1]] [200, [2]]");
    EXPECT_EQ(rig.server().getNumPendingCalls(), 0);
}

// A queued call holds a function of the script that made it. After a new compilation that function
// must not run, so the call is discarded without a request.
TEST(ServerObject, ACallOfAnEarlierCompilationIsDroppedAndCannotBeQueuedAgain)
{
    ServerScriptRig rig(false);
    rig.http.serveText("/data.json", "[1, 2]");
    rig.script(get("data.json"));

    // Compiling again while the call is still queued turns its callback into one of an earlier
    // compilation.
    const auto compiled = rig.compile(scriptText("var r;"));
    ASSERT_TRUE(compiled.r.wasOk());

    rig.server().setInitialised();
    EXPECT_TRUE(pumpUntil([&] { return rig.server().getNumPendingCalls() == 0; }, 5000));
    // An empty queue could also mean the call was just sent, so a wrong request or answer gets
    // time to arrive before the counts are read.
    juce::Thread::sleep(200);

    EXPECT_EQ(rig.http.getRequests().size(), 0);
    EXPECT_EQ(rig.recorder->size(), 0);

    // The dropped call is still remembered as the last one, yet it is refused. A null call gets a
    // different message, so the two reasons can be told apart.
    const auto again = rig.server().requeueCall(rig.server().getLastCall());
    EXPECT_EQ(again.getErrorMessage(), "Callback was from previous compilation");
    EXPECT_EQ(rig.server().requeueCall(nullptr).getErrorMessage(), "Callback was deleted");
    EXPECT_FALSE(rig.server().requeueLastCall());
}

// Both calls are queued before the web thread may work, so the queue fills once and empties once:
// one true and one false, not a pair for each call.
TEST(ServerObject, TheServerCallbackHearsWhenTheQueueFillsAndWhenItIsEmptyAgain)
{
    ServerScriptRig rig(false);
    rig.http.serveText("/a", "1");
    rig.script("Server.setServerCallback(function(isWaiting) { rec.add1(isWaiting); });");
    rig.script(get("a") + get("a"));
    rig.server().setInitialised();

    // Four entries are due: true, two answers and false.
    ASSERT_TRUE(rig.recorder->waitFor(4));
    EXPECT_TRUE(pumpUntil([&] { return rig.recorder->getEntries().contains("[false]"); }, 5000));

    auto entries = rig.recorder->getEntries();
    // removeString takes out every equal entry, so both answers go at once. This leaves open where
    // they fall relative to the false.
    entries.removeString("[200, \"1\"]");
    EXPECT_EQ(entries.joinIntoString(" "), "[true] [false]");
}

TEST(ServerObject, IsOnlineTriesTheProbesAndResendLastCallRepeatsTheCall)
{
    ServerScriptRig rig;
    rig.http.serveText("/generate_204", "");
    rig.http.serveText("/data.json", "[1, 2]");
    const auto closed = "http://127.0.0.1:" + juce::String(LoopbackHttpServer::findClosedPort()) + "/";

    // With a refused address as the sole probe, the instance counts as offline and resending
    // fails.
    ScriptingApi::Server::setOnlineProbeURLs({ closed });
    EXPECT_FALSE((bool) rig.eval("Server.isOnline()"));
    EXPECT_FALSE((bool) rig.eval("Server.resendLastCall()"));

    // The refused address comes first, so a true result shows that a failed probe leads on to the
    // next one. Resending still fails, now because there is no call to repeat.
    ScriptingApi::Server::setOnlineProbeURLs({ closed, rig.http.getBaseURL() + "generate_204" });
    EXPECT_TRUE((bool) rig.eval("Server.isOnline()"));
    EXPECT_FALSE((bool) rig.eval("Server.resendLastCall()")) << "no call yet";

    rig.script(get("data.json"));
    ASSERT_TRUE(rig.recorder->waitFor(1));
    EXPECT_TRUE((bool) rig.eval("Server.resendLastCall()"));
    ASSERT_TRUE(rig.recorder->waitFor(2));
    EXPECT_EQ(rig.recorder->getEntries().joinIntoString(" "), "[200, [1, 2]] [200, [1, 2]]");

    // The probe list is static and outlives this rig, so the loopback addresses are cleared for
    // the tests that follow.
    ScriptingApi::Server::setOnlineProbeURLs({});
}

// The rig is not loaded, so an accepted call would stay in the queue and be counted. script() also
// checks that the wrong argument raises no script error.
TEST(ServerObject, CallsWithoutAFunctionAreIgnored)
{
    ServerScriptRig rig(false);
    rig.script("Server.callWithGET(\"a\", {}, 5); Server.callWithPOST(\"a\", {}, \"text\");");
    EXPECT_EQ(rig.server().getNumPendingCalls(), 0);
}

// The rows ask for text before the @, and after it a dot with text on both sides. "a.b@c" fails
// because its dot stands before the @.
TEST(ServerObject, EmailAddressesArePlausibilityChecked)
{
    const std::pair<const char*, bool> cases[] = { { "a@b.c", true },       { "@b.c", false },   { "a@.c", false },
                                                   { "a@b.", false },       { "ab.c", false },   { "name@host.example.org", true },
                                                   { "a.b@c", false },      { "", false } };

    for (const auto& [text, valid] : cases)
        EXPECT_EQ(ScriptingApi::Server::isEmailAddress(text), valid) << text;
}

TEST(ServerObject, DownloadArgumentsAreCheckedAndTheQueryOfTheSubUrlBecomesParameters)
{
    ServerScriptRig rig(false);
    RecordingErrorSink errors;
    // createTempFile only picks an unused name, so the directory has to be created separately.
    const auto folder = juce::File::createTempFile("folder");
    ASSERT_TRUE(folder.createDirectory());
    rig.exposeFile("folder", folder);
    rig.exposeFile("target", folder.getChildFile("file.zip"));

    EXPECT_TRUE(rig.eval("Server.downloadFile(\"file.zip\", {}, 5, function() {})").isUndefined());
    EXPECT_TRUE(errors.contains("target file is not a file object"));
    EXPECT_TRUE(rig.eval("Server.downloadFile(\"file.zip\", {}, folder, function() {})").isUndefined());
    EXPECT_TRUE(errors.contains("target file is a directory"));

    // The part after the question mark is cut from the URL and split into parameters. "x=" has no
    // value and is left out, so id=3 remains.
    rig.script("var d = Server.downloadFile(\"file.zip?id=3&x=\", {}, target, function() {});");
    EXPECT_EQ(rig.eval("d.getFullURL()").toString(), rig.http.getBaseURL() + "file.zip");
    EXPECT_EQ(rig.eval("Server.getPendingDownloads().length"), juce::var(1));

    // The script sees the URL without its query, so the parameters are read from the download
    // object itself.
    const auto listed = rig.server().getPendingDownloads();
    auto* download = dynamic_cast<ScriptingObjects::ScriptDownloadObject*>(listed[0].getObject());
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->getRequestURL().getParameterNames(), juce::StringArray({ "id" }));
    EXPECT_EQ(download->getRequestURL().getParameterValues(), juce::StringArray({ "3" }));

    folder.deleteRecursively();
}

TEST(ServerObject, DownloadLimitsBelowOneAreRefused)
{
    ServerScriptRig rig;
    RecordingErrorSink errors;

    // A refused value leaves the limit at 1 and reports an error, which makes two errors after
    // both rows.
    for (const char* value : { "0", "-2" })
    {
        rig.script(juce::String("Server.setNumAllowedDownloads(") + value + ");");
        EXPECT_EQ(rig.server().getNumAllowedDownloads(), 1) << value;
    }

    EXPECT_EQ(errors.count("the number of allowed downloads must be at least 1"), 2);
    rig.script("Server.setNumAllowedDownloads(3);");
    EXPECT_EQ(rig.server().getNumAllowedDownloads(), 3);
}

TEST(ServerObject, SettingsChangeSafelyWhileTheWebThreadWorks)
{
    ServerScriptRig rig;
    rig.script("Server.setBaseURL(\"http://127.0.0.1:" + juce::String(LoopbackHttpServer::findClosedPort()) + "/\");");

    // Refused connections use the time-out text and the header while the script replaces them.
    juce::String code;

    // Each call is followed by a new message and a new header, so the web thread reads these
    // strings while the script is writing them.
    for (int i = 0; i < 20; ++i)
        code << get("x") << "Server.setTimeoutMessageString(\"m" << i << "\"); Server.setHttpHeader(\"X-A: " << i << "\");";

    rig.script(code);
    ASSERT_TRUE(rig.recorder->waitFor(20));

    // Which message a call picks up depends on timing, so just the status is compared.
    for (const auto& e : rig.recorder->getEntries())
        EXPECT_TRUE(e.startsWith("[0, ")) << e;
}

// The header is filtered line by line: lines that look like credentials are taken out for a plain
// http address elsewhere, while the others still go. Loopback addresses keep them even without
// https.
TEST(ServerObject, CredentialHeaderLinesGoOnlyOverHttpsOrToThisMachine)
{
    struct Case
    {
        const char* url;
        const char* header;
        const char* sent;
        const char* withheld;
    };

    const Case cases[] = {
        { "https://example.com/api", "Authorization: Bearer x", "Authorization: Bearer x", "" },
        { "http://example.com/api", "Authorization: Bearer x", "", "Authorization" },
        { "http://example.com/api", "X-Token: abc\r\nAccept: text/plain", "Accept: text/plain", "X-Token" },
        { "http://example.com/api", "Cookie: s=1\r\nX-Api-Key: k\r\nX-Client: 7", "X-Client: 7", "Cookie, X-Api-Key" },
        { "http://example.com/api", "Accept: text/plain", "Accept: text/plain", "" },
        { "http://127.0.0.1:8080/api", "Authorization: Bearer x", "Authorization: Bearer x", "" },
        { "http://localhost/api", "X-Token: abc", "X-Token: abc", "" },
        { "ftp://example.com/", "X-Session: 5", "", "X-Session" },
    };

    for (const auto& c : cases)
    {
        // Filled by the filter with the names of the removed lines, without their values.
        juce::StringArray withheld;
        EXPECT_EQ(GlobalServer::filterHeaderForURL(c.header, juce::URL(c.url), withheld), c.sent) << c.url << " " << c.header;
        EXPECT_EQ(withheld.joinIntoString(", "), c.withheld) << c.url << " " << c.header;
    }
}

TEST(ServerObject, AWithheldCredentialIsNamedOnTheConsole)
{
    ServerScriptRig rig;
    // The doubled backslashes leave \r\n in the script source, where the script's own string
    // parsing turns them into a line break between two header lines.
    rig.script("Server.setHttpHeader(\"Authorization: Bearer secret\\r\\nAccept: text/plain\");");

    EXPECT_EQ(rig.server().getHttpHeaderFor(juce::URL("http://example.com/x")), "Accept: text/plain");
    // Console messages are queued, so the queue is drained before the lines are read.
    rig.mc.getConsoleHandler().drainQueue();
    const auto console = rig.mc.getConsoleHandler().getConsoleLines().joinIntoString("\n");
    EXPECT_TRUE(console.contains("Authorization not sent to http://example.com/x: credentials are sent only over https")) << console;
    // The message may name the header but must not reveal its value.
    EXPECT_FALSE(console.contains("secret"));
}
