#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace mivo
{
/** An HTTP(S) GET whose answer is read as a stream, over libcurl directly.

    It answers what the download transfers ask of juce::WebInputStream (status, length, headers,
    reads, a cancel from any thread) without that stream's costs: JUCE's curl stream sleeps 100 ms
    before the first step of every connection and moves its buffer to the front after each read.
    Here the reading thread waits in curl's own poll, which cancel() wakes at once, and bytes are
    taken from a buffer that only moves when more than half of it has been read.

    One thread connects and reads; cancel() may come from any other.
*/
class HttpStream
{
public:
    /** The status and headers of an answer, taken line by line as they arrive; the answers of a
        redirect chain each start anew, so the last one's remain. */
    struct AnswerHead
    {
        /** One header line, with or without its line end. */
        void takeLine(const juce::String& line);

        /** The bytes of one header line as text: UTF-8 when they are valid UTF-8, otherwise one
            character per byte, as HTTP's own header charset reads them. */
        static juce::String lineText(const char* data, size_t numBytes);

        juce::StringPairArray headers;
        int statusCode = 0;
        juce::int64 totalLength = -1;
        /** The blank line of an answer that is neither interim nor a redirect being followed. */
        bool complete = false;
    };

    HttpStream(const juce::URL& url, juce::String extraHeaders, int connectionTimeoutMs);
    ~HttpStream();

    /** Waits until the answer's headers are in (redirects followed); false when no answer came,
        the stream was cancelled or the transfer failed before. */
    bool connect();

    /** Fails the transfer when no byte arrives for this long; call it before connect(). */
    void setStallTimeout(int timeoutMs);

    /** Ends a connect or read of another thread soon; later reads answer 0. */
    void cancel();

    int getStatusCode() const noexcept { return head.statusCode; }
    /** The length the answer announces, -1 when it announces none. */
    juce::int64 getTotalLength() const noexcept { return head.totalLength; }
    /** The final answer's headers; a key seen twice keeps both values joined with ",". */
    const juce::StringPairArray& getResponseHeaders() const noexcept { return head.headers; }

    /** Up to numBytes of the answer; 0 at the end, on an error or after a cancel. */
    int read(void* destination, int numBytes);

    bool isExhausted() const noexcept;
    bool isError() const noexcept;

    /** Loads the named libcurl and the functions the stream calls, unless a load already
        succeeded (the first stream loads it by itself). Returns why it failed (also written to
        the log), empty on success; a failed load changes nothing and a stream then fails. */
    static juce::String loadLibrary(const char* fileName);

    /** True when libcurl is loaded, or loads now. JUCE's own web streams load it the same way
        and would fail on a null table without it: ask this before opening one. */
    static bool isAvailable();

    /** The libcurl functions, resolved when they are first needed. */
    struct Curl;

private:
    static size_t writeCallback(char* data, size_t size, size_t count, void* self);
    static size_t headerCallback(char* data, size_t size, size_t count, void* self);

    /** One step of the transfer: waits for the sockets up to a short time, then lets curl run. */
    void step();

    const Curl* curl = nullptr;
    void* easy = nullptr;
    void* multi = nullptr;
    void* headerList = nullptr;

    juce::MemoryBlock buffer;
    size_t readPosition = 0, filled = 0;

    AnswerHead head;
    bool finished = false, failed = false;
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE(HttpStream)
};
} // namespace mivo
