/*
 * An accept thread polls a loopback listener and gives each accepted socket a thread of its own,
 * which reads one request, records it, answers it from the path map and closes the socket. The
 * caller's thread and the connection threads share the map and the record under one mutex, while
 * the connection list has a second one. A resource is copied out under the lock, so slow, paced
 * sends do not hold it. Destruction clears a flag that the accept loop and the body loop both
 * watch, then joins the threads.
 */
#include "LoopbackHttpServer.h"

#include <sys/socket.h>

namespace mivo::test
{
namespace
{
// Bounds how long an idle accept loop takes to notice that running was cleared, and so how long
// the destructor waits for it.
constexpr int pollMs = 50;
// Applies to each byte of the head, not to the head as a whole: a client that sends one byte every
// 4 seconds is not cut off.
constexpr int readTimeoutMs = 5000;
constexpr int maxHeaderBytes = 64 * 1024;

const char* reasonFor(int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        // Clients go by the number, so a redirect may go out as "302 Status".
        default: return "Status";
    }
}

/** Reads until the pattern or the limit; false on a closed or silent connection. */
bool readUntilHeaderEnd(juce::StreamingSocket& s, juce::MemoryOutputStream& out)
{
    char c = 0;

    while (out.getDataSize() < (size_t) maxHeaderBytes)
    {
        // One byte at a time, so nothing behind the blank line is consumed: the body must still be
        // in the socket when handle() reads it.
        if (s.waitUntilReady(true, readTimeoutMs) != 1 || s.read(&c, 1, true) != 1)
            return false;

        out.writeByte(c);
        const auto size = out.getDataSize();

        // Without the size check the subtraction would point before the buffer for the first three
        // bytes.
        if (size >= 4 && std::memcmp(static_cast<const char*>(out.getData()) + size - 4, "\r\n\r\n", 4) == 0)
            return true;
    }

    return false;
}

bool writeAll(juce::StreamingSocket& s, const void* data, size_t numBytes)
{
    auto* p = static_cast<const char*>(data);

    // send() may take less than it was offered, so the loop moves on by what was taken: 150000
    // bytes go as 65536, 65536 and 18928 if each call takes its whole share.
    while (numBytes > 0)
    {
        // A client that hangs up early (a probe) must not raise SIGPIPE in the test process.
        const auto n = ::send(s.getRawSocketHandle(), p, juce::jmin(numBytes, (size_t) 65536), MSG_NOSIGNAL);

        if (n <= 0)
            return false;

        p += n;
        numBytes -= (size_t) n;
    }

    return true;
}
} // namespace

// HTTP header names ignore case. A missing header gives an empty string, which handle() relies on:
// no Content-Length reads as 0.
juce::String LoopbackHttpServer::Request::getHeader(const juce::String& name) const
{
    for (int i = 0; i < headers.size(); ++i)
        if (headers.getAllKeys()[i].equalsIgnoreCase(name))
            return headers.getAllValues()[i];

    return {};
}

LoopbackHttpServer::LoopbackHttpServer()
{
    // Port 0 lets the system pick a free port, which is then read back. If listening fails, port
    // stays 0.
    if (listener.createListener(0, "127.0.0.1"))
        port = listener.getBoundPort();

    acceptThread = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The order matters: the flag lets the accept thread end, its join guarantees that no
    // connection is added any more, and only then can the listener close and the remaining
    // connections be joined.
    running.store(false);
    acceptThread.join();
    listener.close();
    reapConnections(true);
}

juce::String LoopbackHttpServer::getBaseURL() const
{
    return "http://127.0.0.1:" + juce::String(port) + "/";
}

void LoopbackHttpServer::serve(const juce::String& path, const Resource& resource)
{
    std::lock_guard<std::mutex> sl(lock);
    // An answer already under way goes on with its own copy of the old resource.
    resources[path] = resource;
}

void LoopbackHttpServer::serveText(const juce::String& path, const juce::String& text, int status, const juce::String& contentType)
{
    Resource r;
    r.status = status;
    r.body = juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
    r.contentType = contentType;
    serve(path, r);
}

void LoopbackHttpServer::serveBytes(const juce::String& path, const juce::MemoryBlock& bytes, bool honoursRanges, int blockSize, int pauseMs)
{
    Resource r;
    r.body = bytes;
    r.honoursRanges = honoursRanges;
    r.blockSize = blockSize;
    r.pauseMs = pauseMs;
    serve(path, r);
}

juce::Array<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    std::lock_guard<std::mutex> sl(lock);
    return requests;
}

juce::Array<LoopbackHttpServer::Request> LoopbackHttpServer::getRequestsFor(const juce::String& path) const
{
    juce::Array<Request> matching;

    // getRequests() returns a copy and has released the lock by now; taking the lock here as well
    // would deadlock, since std::mutex is not recursive. "/a?x=1" matches the path "/a".
    for (const auto& r : getRequests())
        if (r.getPath() == path)
            matching.add(r);

    return matching;
}

void LoopbackHttpServer::clearRequests()
{
    std::lock_guard<std::mutex> sl(lock);
    requests.clear();
}

int LoopbackHttpServer::findClosedPort()
{
    juce::StreamingSocket s;

    if (! s.createListener(0, "127.0.0.1"))
        return 1;

    const int p = s.getBoundPort();
    s.close();
    return p;
}

juce::MemoryBlock LoopbackHttpServer::makePattern(size_t numBytes, juce::uint32 seed)
{
    juce::MemoryBlock block(numBytes);
    auto* p = static_cast<juce::uint8*>(block.getData());
    // The + 1 makes seed 0 start at 1: from a state of 0 the shifts below yield nothing but zeros.
    // Equal seeds give equal bytes, so a test can rebuild what it expects.
    auto x = seed * 2654435761u + 1u;

    for (size_t i = 0; i < numBytes; ++i)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p[i] = (juce::uint8) (x >> 24);
    }

    return block;
}

// A thread must be joined before its Connection is erased, as destroying a joinable std::thread
// ends the process. Connection threads never take threadLock, so joining under it cannot deadlock.
void LoopbackHttpServer::reapConnections(bool all)
{
    std::lock_guard<std::mutex> sl(threadLock);

    for (auto it = connections.begin(); it != connections.end();)
    {
        if (all || (*it)->done.load())
        {
            (*it)->thread.join();
            it = connections.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

void LoopbackHttpServer::acceptLoop()
{
    while (running.load())
    {
        if (listener.waitUntilReady(true, pollMs) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> socket(listener.waitForNextConnection());

        if (socket == nullptr)
            continue;

        reapConnections(false);

        auto connection = std::make_unique<Connection>();
        // The Connection lives on the heap, so this pointer holds while the vector grows and moves
        // its elements.
        auto* c = connection.get();
        auto* raw = socket.release();

        {
            std::lock_guard<std::mutex> sl(threadLock);
            c->thread = std::thread([this, c, raw] {
                handle(std::unique_ptr<juce::StreamingSocket>(raw));
                // Set last, so a join after seeing it waits only for the thread to return.
                c->done.store(true);
            });
            connections.push_back(std::move(connection));
        }
    }
}

void LoopbackHttpServer::handle(std::unique_ptr<juce::StreamingSocket> socket)
{
    juce::MemoryOutputStream head;

    if (! readUntilHeaderEnd(*socket, head))
        return;

    const auto lines = juce::StringArray::fromLines(head.toString().trimEnd());

    if (lines.isEmpty())
        return;

    Request request;
    const auto requestLine = juce::StringArray::fromTokens(lines[0], " ", {});
    request.method = requestLine[0];
    request.target = requestLine[1];

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto name = lines[i].upToFirstOccurrenceOf(":", false, false).trim();

        if (name.isNotEmpty())
            request.headers.set(name, lines[i].fromFirstOccurrenceOf(":", false, false).trim());
    }

    const auto contentLength = request.getHeader("Content-Length").getLargeIntValue();

    // A body of 16 MiB or more is left unread; the request is still recorded, with an empty body.
    if (contentLength > 0 && contentLength < (1 << 24))
    {
        juce::MemoryBlock body((size_t) contentLength);

        if (socket->read(body.getData(), (int) contentLength, true) != (int) contentLength)
            return;

        request.body = body.toString();
    }

    {
        // Recorded before the answer goes out, so a client that has its answer can count on
        // finding its request in the record.
        std::lock_guard<std::mutex> sl(lock);
        requests.add(request);
    }

    answer(*socket, request);
    socket->close();
}

void LoopbackHttpServer::answer(juce::StreamingSocket& socket, const Request& request)
{
    Resource resource;
    bool found = false;

    {
        std::lock_guard<std::mutex> sl(lock);
        auto it = resources.find(request.getPath());

        if (it != resources.end())
        {
            resource = it->second;
            found = true;
        }
    }

    if (! found)
    {
        resource.status = 404;
        resource.body = juce::MemoryBlock("not found", 9);
        resource.contentType = "text/plain";
    }

    const auto total = (juce::int64) resource.body.getSize();
    // end is inclusive, so an empty body has end -1 and length 0.
    juce::int64 start = 0, end = total - 1;
    int status = resource.status;
    juce::String extra = resource.extraHeaders;
    const auto range = request.getHeader("Range");

    if (status == 200 && resource.honoursRanges && range.startsWith("bytes="))
    {
        const auto rangeText = range.fromFirstOccurrenceOf("=", false, false);
        // For 1000 bytes, "bytes=100-199" gives start 100, end 199 and length 100. A rangeShift of
        // 10 moves the start to 90, and the Content-Range header says so too.
        start = juce::jmax((juce::int64) 0, rangeText.upToFirstOccurrenceOf("-", false, false).getLargeIntValue() - resource.rangeShift);
        const auto endText = rangeText.fromFirstOccurrenceOf("-", false, false).trim();

        if (endText.isNotEmpty())
            end = juce::jmin(total - 1, endText.getLargeIntValue());

        // "bytes=1000-" on 1000 bytes starts behind the last byte: 0 and -1 make the length 0, so
        // the 416 has no body.
        if (start >= total || start > end)
        {
            status = 416;
            start = 0;
            end = -1;
            extra << "Content-Range: bytes */" << total << "\r\n";
        }
        else
        {
            status = 206;
            extra << "Content-Range: bytes " << start << "-" << end << "/" << total << "\r\n";
        }
    }

    const auto length = juce::jmax((juce::int64) 0, end - start + 1);
    juce::String header;
    header << "HTTP/1.1 " << status << " " << reasonFor(status) << "\r\n"
           << "Content-Type: " << resource.contentType << "\r\n"
           << "Content-Length: " << length << "\r\n"
           << "Accept-Ranges: " << (resource.honoursRanges ? "bytes" : "none") << "\r\n"
           << extra << "Connection: close\r\n\r\n";

    // A HEAD request gets the length the body would have, but no body.
    if (! writeAll(socket, header.toRawUTF8(), header.getNumBytesAsUTF8()) || request.method == "HEAD")
        return;

    auto* data = static_cast<const char*>(resource.body.getData()) + start;
    const auto block = resource.blockSize > 0 ? (juce::int64) resource.blockSize : length;

    // Checking running between blocks ends a paced answer early when the server is destroyed. 1000
    // bytes in blocks of 300 go as 300, 300, 300 and 100 with three pauses.
    for (juce::int64 sent = 0; sent < length && running.load();)
    {
        const auto n = juce::jmin(block, length - sent);

        if (! writeAll(socket, data + sent, (size_t) n))
            return;

        sent += n;

        if (resource.pauseMs > 0 && sent < length)
            juce::Thread::sleep(resource.pauseMs);
    }
}
} // namespace mivo::test
