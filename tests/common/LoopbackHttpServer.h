#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mivo::test
{
/** A small HTTP/1.1 server on 127.0.0.1 for the tests and benchmarks of web requests: it serves
    the resources it is given (whole or by byte range), answers 404 for everything else, keeps a
    record of the requests and closes every connection after one answer. Each connection runs on
    its own thread, so several downloads can be in flight at once.
*/
class LoopbackHttpServer
{
public:
    struct Request
    {
        juce::String method, target, body;
        juce::StringPairArray headers;

        /** The target without its query. */
        juce::String getPath() const { return target.upToFirstOccurrenceOf("?", false, false); }
        juce::String getQuery() const { return target.fromFirstOccurrenceOf("?", false, false); }
        juce::String getHeader(const juce::String& name) const;
    };

    struct Resource
    {
        int status = 200;
        juce::MemoryBlock body;
        juce::String contentType = "application/octet-stream";
        /** Answers a "Range: bytes=a-b" request with 206 and that part (off: always the whole body). */
        bool honoursRanges = true;
        /** A broken server: its range answers start this many bytes before the asked start. */
        int rangeShift = 0;
        /** When above 0, the body goes out in blocks of this size with a pause after each. */
        int blockSize = 0;
        int pauseMs = 0;
        /** Header lines sent as they are ("Location: /b\r\n" for a redirect). */
        juce::String extraHeaders;
    };

    /** Listens on a free port of 127.0.0.1 from construction on. */
    LoopbackHttpServer();
    ~LoopbackHttpServer();

    int getPort() const noexcept { return port; }

    /** "http://127.0.0.1:<port>/" */
    juce::String getBaseURL() const;

    /** Serves the resource at the path ("/data.json"); replaces one of the same path. */
    void serve(const juce::String& path, const Resource& resource);
    void serveText(const juce::String& path, const juce::String& text, int status = 200, const juce::String& contentType = "text/plain");
    void serveBytes(const juce::String& path, const juce::MemoryBlock& bytes, bool honoursRanges = true, int blockSize = 0, int pauseMs = 0);

    juce::Array<Request> getRequests() const;
    juce::Array<Request> getRequestsFor(const juce::String& path) const;
    void clearRequests();

    /** A port of 127.0.0.1 where nothing listens (it was free a moment ago). */
    static int findClosedPort();

    /** Bytes of a fixed pattern (not a repeating short cycle, so misplaced ranges show). */
    static juce::MemoryBlock makePattern(size_t numBytes, juce::uint32 seed = 1);

private:
    void acceptLoop();
    void handle(std::unique_ptr<juce::StreamingSocket> socket);
    void answer(juce::StreamingSocket& socket, const Request& request);

    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<bool> running { true };

    mutable std::mutex lock;
    std::map<juce::String, Resource> resources;
    juce::Array<Request> requests;

    struct Connection
    {
        std::thread thread;
        std::atomic<bool> done { false };
    };

    /** Joins the connections that have ended. */
    void reapConnections(bool all);

    std::mutex threadLock;
    std::vector<std::unique_ptr<Connection>> connections;
    std::thread acceptThread;
};
} // namespace mivo::test
