#include "toolkit/network/HttpStream.h"

#include <curl/curl.h>

#include <mutex>

namespace mivo
{
namespace
{
constexpr long maxRedirects = 5;
/** The longest single wait: cancel() wakes the poll earlier. */
constexpr int pollMs = 100;

void initialiseCurlOnce()
{
    static std::once_flag flag;
    std::call_once(flag, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURL* easyOf(void* p) { return static_cast<CURL*>(p); }
CURLM* multiOf(void* p) { return static_cast<CURLM*>(p); }
} // namespace

HttpStream::HttpStream(const juce::URL& url, juce::String extraHeaders, int connectionTimeoutMs)
{
    initialiseCurlOnce();
    easy = curl_easy_init();
    multi = curl_multi_init();

    if (easy == nullptr || multi == nullptr)
    {
        failed = finished = true;
        return;
    }

    auto* e = easyOf(easy);
    const auto address = url.toString(true);
    const auto userAgent = juce::String("curl/") + curl_version_info(CURLVERSION_NOW)->version;

    curl_easy_setopt(e, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent.toRawUTF8());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpStream::writeCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpStream::headerCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);

    if (connectionTimeoutMs > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, (long) connectionTimeoutMs);

    curl_slist* list = nullptr;

    for (auto line : juce::StringArray::fromLines(extraHeaders))
        if ((line = line.trim()).isNotEmpty())
            list = curl_slist_append(list, line.toRawUTF8());

    headerList = list;

    if (list != nullptr)
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

    if (curl_multi_add_handle(multiOf(multi), e) != CURLM_OK)
        failed = finished = true;
}

HttpStream::~HttpStream()
{
    if (multi != nullptr && easy != nullptr)
        curl_multi_remove_handle(multiOf(multi), easyOf(easy));

    if (easy != nullptr)
        curl_easy_cleanup(easyOf(easy));

    if (multi != nullptr)
        curl_multi_cleanup(multiOf(multi));

    curl_slist_free_all(static_cast<curl_slist*>(headerList));
}

bool HttpStream::connect()
{
    while (! head.complete && ! finished && ! cancelled.load())
        step();

    return head.complete && ! cancelled.load() && ! (finished && failed);
}

void HttpStream::cancel()
{
    cancelled = true;

    if (multi != nullptr)
        curl_multi_wakeup(multiOf(multi));
}

int HttpStream::read(void* destination, int numBytes)
{
    if (numBytes <= 0)
        return 0;

    while (filled == readPosition && ! finished && ! cancelled.load())
        step();

    if (cancelled.load())
        return 0;

    const auto n = juce::jmin((size_t) numBytes, filled - readPosition);
    memcpy(destination, static_cast<const char*>(buffer.getData()) + readPosition, n);
    readPosition += n;
    return (int) n;
}

bool HttpStream::isExhausted() const noexcept
{
    return cancelled.load() || (finished && filled == readPosition);
}

bool HttpStream::isError() const noexcept
{
    return failed || cancelled.load();
}

void HttpStream::step()
{
    int running = 0;

    if (curl_multi_perform(multiOf(multi), &running) != CURLM_OK)
    {
        failed = finished = true;
        return;
    }

    int messages = 0;

    while (auto* m = curl_multi_info_read(multiOf(multi), &messages))
    {
        if (m->msg == CURLMSG_DONE)
        {
            finished = true;
            failed = m->data.result != CURLE_OK;
        }
    }

    if (running == 0)
    {
        finished = true;
        return;
    }

    if (! finished && ! cancelled.load())
        curl_multi_poll(multiOf(multi), nullptr, 0, pollMs, nullptr);
}

size_t HttpStream::writeCallback(char* data, size_t size, size_t count, void* self)
{
    auto& s = *static_cast<HttpStream*>(self);
    const auto numBytes = size * count;

    // A body without a blank line before it (HTTP/0.9) still ends the header wait.
    s.head.complete = true;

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
    s.head.takeLine(juce::String::fromUTF8(data, (int) numBytes));
    return s.cancelled.load() ? 0 : numBytes;
}

void HttpStream::AnswerHead::takeLine(const juce::String& raw)
{
    const auto line = raw.trimEnd();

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
