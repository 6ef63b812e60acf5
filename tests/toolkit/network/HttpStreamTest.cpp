/*
 * Runs HttpStream against a small server on the local machine and looks at what a caller sees:
 * status, headers, length, bytes and the error flags. A stream is built from a URL, extra header
 * lines and a timeout, then connected, and only then asked for its answer and read. The cases
 * cover complete answers, redirects, refused addresses, a cancel from another thread and the
 * loading of the curl library. The last one feeds header lines straight to the answer parser.
 */
#include "toolkit/network/HttpStream.h"

#include "common/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace mivo;
using mivo::test::LoopbackHttpServer;

namespace
{
// Reads until a call returns zero or less and gives back what had come by then. A normal end and a
// broken transfer both stop the loop, so callers that care have to ask isExhausted() or isError()
// afterwards.
juce::MemoryBlock readAll(HttpStream& stream, int blockSize = 65536)
{
    juce::MemoryOutputStream out;
    juce::HeapBlock<char> block((size_t) blockSize);

    for (int n; (n = stream.read(block.get(), blockSize)) > 0;)
        out.write(block.get(), (size_t) n);

    return out.getMemoryBlock();
}

// Drops the first character of the path, its slash, before appending it to the base URL. A path
// given without that slash would lose its first letter.
juce::URL urlOf(const LoopbackHttpServer& server, const juce::String& path)
{
    return juce::URL(server.getBaseURL() + path.substring(1));
}
} // namespace

TEST(HttpStream, AnAnswerComesWithItsStatusLengthHeadersAndExactBytes)
{
    LoopbackHttpServer server;
    // This makes 3145733 bytes, so the last byte has index 3145732, as in the Content-Range below.
    // The length is no multiple of 1000 either, so the small reads can't all be full.
    const auto data = LoopbackHttpServer::makePattern(3 * 1024 * 1024 + 5);
    server.serveBytes("/data.bin", data);
    server.serveText("/missing", "gone", 404);

    // Header lines are separated by \r\n, with none after the last. The open range from byte 0
    // asks for everything, yet turns the status into 206 instead of 200.
    HttpStream stream(urlOf(server, "/data.bin"), "X-Test: one\r\nRange: bytes=0-", 2000);
    ASSERT_TRUE(stream.connect());
    EXPECT_EQ(stream.getStatusCode(), 206);
    EXPECT_EQ(stream.getTotalLength(), (juce::int64) data.getSize());
    EXPECT_EQ(stream.getResponseHeaders()["Content-Range"], "bytes 0-3145732/3145733");
    // Small reads take the buffered bytes in order.
    EXPECT_EQ(readAll(stream, 1000), data);
    EXPECT_TRUE(stream.isExhausted());
    EXPECT_FALSE(stream.isError());
    EXPECT_EQ(server.getRequestsFor("/data.bin").getFirst().getHeader("X-Test"), "one");

    HttpStream missing(urlOf(server, "/missing"), {}, 2000);
    // A 404 still counts as an answer: connect() succeeds, and the status and the body are there
    // to be read.
    ASSERT_TRUE(missing.connect());
    EXPECT_EQ(missing.getStatusCode(), 404);
    EXPECT_EQ(readAll(missing).toString(), "gone");
}

TEST(HttpStream, RedirectsAreFollowedAndOnlyTheLastAnswerCounts)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Resource hop;
    hop.status = 302;
    hop.extraHeaders = "Location: /target\r\nX-Hop: yes\r\n";
    server.serve("/start", hop);
    server.serveText("/target", "arrived");

    HttpStream stream(urlOf(server, "/start"), {}, 2000);
    ASSERT_TRUE(stream.connect());
    EXPECT_EQ(stream.getStatusCode(), 200);
    // Headers of the redirect itself must be gone once the target has answered, or callers would
    // mix up two answers.
    EXPECT_FALSE(stream.getResponseHeaders().containsKey("X-Hop"));
    EXPECT_EQ(readAll(stream).toString(), "arrived");

    // A loop of redirects ends as an error, never as an answer.
    LoopbackHttpServer::Resource loop;
    loop.status = 302;
    loop.extraHeaders = "Location: /loop\r\n";
    server.serve("/loop", loop);
    HttpStream looping(urlOf(server, "/loop"), {}, 2000);
    EXPECT_FALSE(looping.connect());
    EXPECT_TRUE(looping.isError());
}

TEST(HttpStream, OnlyWebAddressesAndOpenPortsGiveAnAnswer)
{
    // The file exists and has content, so a refusal comes from the kind of address and not from a
    // missing file.
    const auto local = juce::File::createTempFile(".txt");
    local.replaceWithText("secret");

    for (const auto& url : { juce::URL(local), juce::URL("http://127.0.0.1:" + juce::String(LoopbackHttpServer::findClosedPort()) + "/") })
    {
        HttpStream stream(url, {}, 1000);
        EXPECT_FALSE(stream.connect()) << url.toString(false);
        char byte = 0;
        // Reading after a failed connect is allowed and gives 0 bytes.
        EXPECT_EQ(stream.read(&byte, 1), 0);
        EXPECT_TRUE(stream.isError());
    }

    local.deleteFile();
}

TEST(HttpStream, ACancelFromAnotherThreadEndsAWaitingRead)
{
    LoopbackHttpServer server;
    // 64 blocks with a second's pause after each: the whole answer would take about a minute.
    server.serveBytes("/slow", LoopbackHttpServer::makePattern(64 * 1024), true, 1024, 1000);

    HttpStream stream(urlOf(server, "/slow"), {}, 2000);
    ASSERT_TRUE(stream.connect());

    // The stream is already connected here. The 300 ms end well within the server's first pause of
    // a second, so the cancel normally meets a read that is waiting for data.
    std::thread canceller([&] {
        juce::Thread::sleep(300);
        stream.cancel();
    });

    // Without the cancel this read would wait for the whole answer.
    const auto got = readAll(stream);
    canceller.join();

    // Fewer bytes than the server had to give show that the read was cut short, and a cancelled
    // stream reports an error, not a normal end.
    EXPECT_LT(got.getSize(), (size_t) 64 * 1024);
    EXPECT_TRUE(stream.isError());
}

namespace
{
// Body of the child process. Both failing loads have to come before the first stream, so that a
// good answer afterwards shows that a refused library does not keep the real one from loading.
// loadLibrary() returns the reason as text, which goes to stderr for the parent to match.
[[noreturn]] void reportCurlLoads(const LoopbackHttpServer& server)
{
    const auto missing = HttpStream::loadLibrary("libmivo-no-such-curl.so.4");
    const auto notCurl = HttpStream::loadLibrary("libz.so.1");

    // The first stream loads the real library by itself.
    HttpStream stream(urlOf(server, "/text"), {}, 2000);
    const bool answered = stream.connect() && stream.getStatusCode() == 200 && readAll(stream).toString() == "hello";
    std::fprintf(stderr, "missing: %s\nwrong: %s\nanswered after: %s\n", missing.toRawUTF8(), notCurl.toRawUTF8(),
                 answered ? "yes" : "no");
    // Straight out: the report is all this process is for.
    std::fflush(stderr);
    std::_Exit(0);
}
} // namespace

// In a process of its own: there, no stream has loaded the library before.
TEST(HttpStreamLibrary, AMissingOrWrongLibraryIsRefusedWithItsReasonAndTheRealOneStillLoads)
{
    // The "threadsafe" style starts the test program anew for the child instead of only forking,
    // so libraries loaded by earlier tests are not carried over. The child runs this body again
    // from the top and therefore has a server of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LoopbackHttpServer server;
    server.serveText("/text", "hello");
    EXPECT_EXIT(reportCurlLoads(server), testing::ExitedWithCode(0),
                "missing: libmivo-no-such-curl\\.so\\.4: cannot open.*"
                "wrong: libz\\.so\\.1 lacks curl_global_init, .*curl_multi_cleanup\n"
                "answered after: yes");
}

// A line that is valid UTF-8 is decoded as such, so the bytes c3 a9 become one character. In a
// line that is not, each byte becomes the character with its value: the cut sequence e2 82 gives
// the two characters 0xe2 and 0x82.
TEST(HttpStreamAnswerHead, HeaderBytesThatAreNoUtf8ReadAsOneCharacterPerByte)
{
    struct Case
    {
        std::string bytes;
        juce::String value;
    };

    // A cut multi-byte sequence at the end of the line made JUCE's reader step past the bytes.
    const Case cases[] = {
        { "X-Name: caf\xc3\xa9\r\n", juce::String(juce::CharPointer_UTF8("caf\xc3\xa9")) },
        { "X-Name: caf\xe9\r\n", "caf" + juce::String::charToString(0xe9) },
        { "X-Name: \xe2\x82", juce::String::charToString(0xe2) + juce::String::charToString(0x82) },
    };

    for (const auto& c : cases)
    {
        mivo::HttpStream::AnswerHead head;
        head.takeLine("HTTP/1.1 200 OK\r\n");
        // The length is passed along because the third case ends in the middle of a sequence, with
        // no line ending after it.
        head.takeLine(mivo::HttpStream::AnswerHead::lineText(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(head.headers["X-Name"], c.value) << c.bytes;
    }
}
