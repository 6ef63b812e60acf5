/*
 * Copies the answer of one HTTP request into a file on a thread of its own. The start() functions
 * connect and open the file on the caller's thread, and the constructor takes status, length and
 * headers from the stream before it starts run(). From then on run() reads the stream and writes
 * the file until the answer ends, something fails or the destructor stops it.
 */
#include "scripting/objects/DownloadTransfer.h"

namespace mivo::ScriptingObjects
{
std::unique_ptr<DownloadTransfer> DownloadTransfer::start(const juce::URL& url, const juce::File& target,
                                                          const juce::URL::DownloadTaskOptions& options, int connectionTimeoutMs)
{
    auto stream = std::make_unique<HttpStream>(url, options.extraHeaders, connectionTimeoutMs);

    if (! stream->connect())
        return nullptr;

    return start(std::move(stream), target, options);
}

std::unique_ptr<DownloadTransfer> DownloadTransfer::start(std::unique_ptr<HttpStream> connected, const juce::File& target,
                                                          const juce::URL::DownloadTaskOptions& options)
{
    if (connected == nullptr)
        return nullptr;

    // The old file has to go first, since a FileOutputStream on an existing file appends to it.
    target.deleteFile();
    auto file = std::make_unique<juce::FileOutputStream>(target, fileBufferSize);

    if (! file->openedOk())
    {
        target.deleteFile();
        return nullptr;
    }

    return std::unique_ptr<DownloadTransfer>(new DownloadTransfer(std::move(file), std::move(connected), options.listener));
}

DownloadTransfer::DownloadTransfer(std::unique_ptr<juce::FileOutputStream> file, std::unique_ptr<HttpStream> s,
                                   juce::URL::DownloadTaskListener* l)
    : juce::Thread("DownloadTask thread"), fileStream(std::move(file)), stream(std::move(s)), listener(l),
      responseHeaders(stream->getResponseHeaders()), buffer((size_t) blockSize)
{
    targetLocation = fileStream->getFile();
    contentLength = stream->getTotalLength();
    httpCode = stream->getStatusCode();

    // Comes last because run() uses the fields set above.
    startThread();
}

DownloadTransfer::~DownloadTransfer()
{
    // The flag is set before cancel(), so run() sees it once its read returns and skips the
    // finished() call.
    signalThreadShouldExit();
    stream->cancel();
    waitForThreadToExit(-1);
}

juce::int64 DownloadTransfer::getContentRangeStart() const
{
    for (int i = 0; i < responseHeaders.size(); ++i)
    {
        if (! responseHeaders.getAllKeys()[i].equalsIgnoreCase("Content-Range"))
            continue;

        const auto value = responseHeaders.getAllValues()[i].trim();

        if (! value.startsWithIgnoreCase("bytes "))
            return -1;

        const auto first = value.substring(6).upToFirstOccurrenceOf("-", false, false).trim();
        return first.containsOnly("0123456789") && first.isNotEmpty() ? first.getLargeIntValue() : -1;
    }

    return -1;
}

void DownloadTransfer::run()
{
    while (! (stream->isExhausted() || stream->isError() || threadShouldExit()))
    {
        if (listener != nullptr)
            listener->progress(this, downloaded, contentLength);

        // A negative length means unknown, so only the block size limits the read. With 300000
        // bytes and a full first block, the reads ask for 262144 and then 37856.
        const auto remaining = contentLength < 0 ? std::numeric_limits<juce::int64>::max() : contentLength - downloaded;
        const auto max = (int) juce::jmin((juce::int64) blockSize, remaining);
        const auto actual = stream->read(buffer.get(), max);

        if (actual < 0 || threadShouldExit() || stream->isError())
            break;

        if (! fileStream->write(buffer.get(), (size_t) actual))
        {
            error = true;
            break;
        }

        downloaded += actual;

        if (downloaded == contentLength)
            break;
    }

    // Closes the file before finished() is called, so the buffered bytes are written by then.
    fileStream.reset();

    if (threadShouldExit() || stream->isError() || (contentLength > 0 && downloaded < contentLength))
        error = true;

    finished = true;

    if (listener != nullptr && ! threadShouldExit())
        listener->finished(this, ! error);
}
} // namespace mivo::ScriptingObjects
