/*
 * Loads libcurl at run time and drives one transfer per stream with curl's multi interface.
 * connect() and read() call step() in a loop; step() lets curl run, and curl then calls
 * headerCallback and writeCallback on that same thread, which fill the answer head and the buffer
 * that read() empties. Those members therefore need no lock, and cancel() reaches the loop through
 * an atomic flag and a wakeup of curl's poll. The function table is shared by the streams and does
 * not change once curlLoaded is set.
 */
#include "toolkit/network/HttpStream.h"

#include "toolkit/LazyLibrary.h"

#include <curl/curl.h>

#include <limits>
#include <mutex>

namespace mivo
{
namespace
{
constexpr long maxRedirects = 5;
/** The longest single wait: cancel() wakes the poll earlier. */
constexpr int pollMs = 100;

// The functions of libcurl the stream calls. The engine does not link libcurl (it and its TLS
// stack cost a host about 8 ms and 6 MB at load): the first stream loads it.
#define MIVO_CURL_FUNCTIONS(X) \
    X(curl_global_init)        \
    X(curl_version_info)       \
    X(curl_easy_init)          \
    X(curl_easy_setopt)        \
    X(curl_easy_cleanup)       \
    X(curl_slist_append)       \
    X(curl_slist_free_all)     \
    X(curl_multi_init)         \
    X(curl_multi_add_handle)   \
    X(curl_multi_remove_handle)\
    X(curl_multi_perform)      \
    X(curl_multi_info_read)    \
    X(curl_multi_poll)         \
    X(curl_multi_wakeup)       \
    X(curl_multi_cleanup)

std::mutex curlLoadLock;
std::atomic<bool> curlLoaded { false };
} // namespace

struct HttpStream::Curl
{
// Each pointer takes its type from curl's own declaration, so calls through the table are
// type-checked like direct ones.
#define MIVO_CURL_POINTER(name) decltype(&::name) name = nullptr;
    MIVO_CURL_FUNCTIONS(MIVO_CURL_POINTER)
#undef MIVO_CURL_POINTER
};

namespace
{
HttpStream::Curl loadedCurl;

/** The loaded functions, loading libcurl on the first call; null when it cannot be loaded. */
const HttpStream::Curl* getCurl()
{
    // Tries the versioned name first and stops at the first library that loads. The acquire load
    // pairs with the store in loadLibrary: a thread that sees true also sees the filled table.
    if (! curlLoaded.load(std::memory_order_acquire))
        for (const auto* fileName : { "libcurl.so.4", "libcurl.so" })
            if (HttpStream::loadLibrary(fileName).isEmpty())
                break;

    return curlLoaded.load(std::memory_order_acquire) ? &loadedCurl : nullptr;
}

CURL* easyOf(void* p) { return static_cast<CURL*>(p); }
CURLM* multiOf(void* p) { return static_cast<CURLM*>(p); }
} // namespace

juce::String HttpStream::loadLibrary(const char* fileName)
{
    const std::lock_guard<std::mutex> sl(curlLoadLock);
    static juce::String lastError;

    // Another thread may have finished the load while this one waited for the lock.
    if (curlLoaded.load())
        return {};

#define MIVO_CURL_NAME(name) #name,
    std::vector<void*> addresses;
    auto error = LazyLibrary::open(fileName, { MIVO_CURL_FUNCTIONS(MIVO_CURL_NAME) }, addresses);
#undef MIVO_CURL_NAME

    if (error.isEmpty())
    {
        // Filled locally and copied to loadedCurl only after curl's global init succeeded, so a
        // failed load leaves the shared table untouched.
        Curl functions;
        // The addresses are read in the order of the names passed to open(), since both come from
        // the same macro list.
        size_t next = 0;
#define MIVO_CURL_TAKE(name) functions.name = reinterpret_cast<decltype(functions.name)>(addresses[next++]);
        MIVO_CURL_FUNCTIONS(MIVO_CURL_TAKE)
#undef MIVO_CURL_TAKE

        if (functions.curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK)
        {
            loadedCurl = functions;
            // Set after the table is copied, because getCurl() reads the table without the lock
            // once this is true.
            curlLoaded = true;
            return {};
        }

        error = juce::String(fileName) + " does not start";
    }

    // Said once per reason: every later stream tries again and fails the same way.
    if (error != lastError)
        juce::Logger::writeToLog("Downloads cannot start: " + error);

    lastError = error;
    return error;
}

bool HttpStream::isAvailable()
{
    return getCurl() != nullptr;
}

HttpStream::HttpStream(const juce::URL& url, juce::String extraHeaders, int connectionTimeoutMs)
{
    curl = getCurl();

    // The chain stops at the first failure and leaves the later handles null, which the destructor
    // checks for. With finished set, connect() and read() never enter step().
    if (curl == nullptr || (easy = curl->curl_easy_init()) == nullptr || (multi = curl->curl_multi_init()) == nullptr)
    {
        failed = finished = true;
        return;
    }

    auto* e = easyOf(easy);
    const auto address = url.toString(true);
    const auto userAgent = juce::String("curl/") + curl->curl_version_info(CURLVERSION_NOW)->version;

    // curl copies string options, so the local strings may go out of scope after the constructor.
    curl->curl_easy_setopt(e, CURLOPT_URL, address.toRawUTF8());
    curl->curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl->curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl->curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl->curl_easy_setopt(e, CURLOPT_MAXREDIRS, maxRedirects);
    curl->curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent.toRawUTF8());
    curl->curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpStream::writeCallback);
    // The callbacks get this raw pointer back, so the stream has to stay at one address.
    curl->curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl->curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpStream::headerCallback);
    curl->curl_easy_setopt(e, CURLOPT_HEADERDATA, this);

    if (connectionTimeoutMs > 0)
        curl->curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, (long) connectionTimeoutMs);

    curl_slist* list = nullptr;

    for (auto line : juce::StringArray::fromLines(extraHeaders))
        if ((line = line.trim()).isNotEmpty())
            list = curl->curl_slist_append(list, line.toRawUTF8());

    // Unlike the strings, curl does not copy this list. It has to live as long as the easy handle
    // uses it.
    headerList = list;

    if (list != nullptr)
        curl->curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

    if (curl->curl_multi_add_handle(multiOf(multi), e) != CURLM_OK)
        failed = finished = true;
}

HttpStream::~HttpStream()
{
    if (curl == nullptr)
        return;

    // The order matters: the easy handle leaves the multi handle before either is cleaned up, and
    // the header list goes last because the easy handle refers to it.
    if (multi != nullptr && easy != nullptr)
        curl->curl_multi_remove_handle(multiOf(multi), easyOf(easy));

    if (easy != nullptr)
        curl->curl_easy_cleanup(easyOf(easy));

    if (multi != nullptr)
        curl->curl_multi_cleanup(multiOf(multi));

    curl->curl_slist_free_all(static_cast<curl_slist*>(headerList));
}

bool HttpStream::connect()
{
    while (! head.complete && ! finished && ! cancelled.load())
        step();

    // An HTTP error status such as 404 still counts as connected; the caller reads it from
    // getStatusCode().
    return head.complete && ! cancelled.load() && ! (finished && failed);
}

void HttpStream::setStallTimeout(int timeoutMs)
{
    if (curl == nullptr || easy == nullptr || timeoutMs <= 0)
        return;

    // curl counts the stall in whole seconds: below one byte a second for that long.
    curl->curl_easy_setopt(easyOf(easy), CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounds up, so 1500 ms becomes 2 s and 200 ms becomes 1 s rather than 0, which would switch
    // the limit off.
    curl->curl_easy_setopt(easyOf(easy), CURLOPT_LOW_SPEED_TIME, (long) ((timeoutMs + 999) / 1000));
}

void HttpStream::cancel()
{
    // Set before the wakeup, so the woken thread finds the flag when it checks its loop condition.
    cancelled = true;

    if (multi != nullptr)
        curl->curl_multi_wakeup(multiOf(multi));
}

int HttpStream::read(void* destination, int numBytes)
{
    if (numBytes <= 0)
        return 0;

    // Waits only while nothing is buffered, so a read may return less than asked: with 1000 unread
    // bytes, a request for 4096 gets 1000.
    while (filled == readPosition && ! finished && ! cancelled.load())
        step();

    if (cancelled.load())
        return 0;

    const auto n = juce::jmin((size_t) numBytes, filled - readPosition);

    // An empty answer has no buffer at all: memcpy must not see its null pointer.
    if (n == 0)
        return 0;

    memcpy(destination, static_cast<const char*>(buffer.getData()) + readPosition, n);
    readPosition += n;
    return (int) n;
}

bool HttpStream::isExhausted() const noexcept
{
    // The end of the transfer is not enough, as buffered bytes may still wait to be read.
    return cancelled.load() || (finished && filled == readPosition);
}

bool HttpStream::isError() const noexcept
{
    return failed || cancelled.load();
}

void HttpStream::step()
{
    int running = 0;

    if (curl->curl_multi_perform(multiOf(multi), &running) != CURLM_OK)
    {
        failed = finished = true;
        return;
    }

    int messages = 0;

    // curl_multi_perform reports only trouble of the multi handle; the transfer's own result
    // arrives as a message here.
    while (auto* m = curl->curl_multi_info_read(multiOf(multi), &messages))
    {
        if (m->msg == CURLMSG_DONE)
        {
            finished = true;
            failed = m->data.result != CURLE_OK;
        }
    }

    // Ends the stream even if no message came, otherwise the callers' loops would never stop.
    if (running == 0)
    {
        finished = true;
        return;
    }

    if (! finished && ! cancelled.load())
        curl->curl_multi_poll(multiOf(multi), nullptr, 0, pollMs, nullptr);
}

size_t HttpStream::writeCallback(char* data, size_t size, size_t count, void* self)
{
    auto& s = *static_cast<HttpStream*>(self);
    const auto numBytes = size * count;

    // A body without a blank line before it (HTTP/0.9) still ends the header wait.
    s.head.complete = true;

    // Taking fewer bytes than offered makes curl abort the transfer.
    if (s.cancelled.load())
        return 0;

    // What was read moves to the front only when it is more than half of the buffer.
    if (s.readPosition > 0 && s.readPosition >= s.filled / 2)
    {
        const auto left = s.filled - s.readPosition;
        memmove(s.buffer.getData(), static_cast<char*>(s.buffer.getData()) + s.readPosition, left);
        s.filled = left;
        s.readPosition = 0;
    }

    // Growth at least doubles the block: with 16384 bytes allocated and unread, a further 10000
    // need 26384 and get 32768.
    if (s.filled + numBytes > s.buffer.getSize())
        s.buffer.setSize(juce::jmax(s.filled + numBytes, s.buffer.getSize() * 2), false);

    memcpy(static_cast<char*>(s.buffer.getData()) + s.filled, data, numBytes);
    s.filled += numBytes;
    return numBytes;
}

size_t HttpStream::headerCallback(char* data, size_t size, size_t count, void* self)
{
    auto& s = *static_cast<HttpStream*>(self);
    const auto numBytes = size * count;
    s.head.takeLine(AnswerHead::lineText(data, numBytes));
    return s.cancelled.load() ? 0 : numBytes;
}

juce::String HttpStream::AnswerHead::lineText(const char* data, size_t numBytes)
{
    // JUCE's UTF-8 reader steps over the end of a cut multi-byte sequence: a server's bytes are
    // checked first.
    const auto n = (int) juce::jmin(numBytes, (size_t) std::numeric_limits<int>::max());

    if (juce::CharPointer_UTF8::isValidString(data, n))
        return juce::String::fromUTF8(data, n);

    // Each byte becomes the character of the same number, so 0xE9 turns into U+00E9. Two bytes per
    // character are enough, since these take at most two in UTF-8.
    juce::String text;
    text.preallocateBytes((size_t) n * 2);

    for (int i = 0; i < n; ++i)
        text += juce::String::charToString((juce::juce_wchar) (unsigned char) data[i]);

    return text;
}

void HttpStream::AnswerHead::takeLine(const juce::String& raw)
{
    const auto line = raw.trimEnd();

    // A status line starts a new answer and drops what the previous one left: "HTTP/1.1 200 OK"
    // gives 200 from the text after the first space.
    if (line.startsWithIgnoreCase("HTTP/"))
    {
        headers.clear();
        totalLength = -1;
        complete = false;
        statusCode = line.fromFirstOccurrenceOf(" ", false, false).getIntValue();
        return;
    }

    if (line.isEmpty())
    {
        // The end of one answer's headers; an interim or followed redirect answer is not the last.
        const bool interim = statusCode >= 100 && statusCode < 200;
        // A 301 with a Location keeps connect() waiting for the next answer, while a 304 without
        // one is final. The key look-up ignores case, so "location" matches too.
        const bool followed = statusCode >= 300 && statusCode < 400 && headers.containsKey("Location");
        complete = ! interim && ! followed;
        return;
    }

    const auto key = line.upToFirstOccurrenceOf(":", false, false).trim();
    const auto value = line.fromFirstOccurrenceOf(":", false, false).trim();

    if (key.isEmpty())
        return;

    const auto previous = headers[key];
    headers.set(key, previous.isEmpty() ? value : previous + "," + value);

    if (key.equalsIgnoreCase("Content-Length") && value.containsOnly("0123456789") && value.isNotEmpty())
        totalLength = value.getLargeIntValue();
}
} // namespace mivo

#undef MIVO_CURL_FUNCTIONS
