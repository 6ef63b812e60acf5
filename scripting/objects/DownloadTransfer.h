#pragma once

#include "toolkit/network/HttpStream.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace mivo::ScriptingObjects
{
/** The transfer of one download: a JUCE download task that reads a URL's answer (a GET) into a
    file on a thread of its own and reports to its listener before each block and once at the end,
    as JUCE's own task does.

    It differs in what the download object needs: it reads over our own HTTP stream (JUCE's curl
    stream spends a tenth of a second on every connection and moves its buffer after each read)
    and it keeps the answer's headers, whose Content-Range tells whether a range request was
    answered from the asked byte.
*/
class DownloadTransfer : public juce::URL::DownloadTask,
                         private juce::Thread
{
public:
    static constexpr int blockSize = 256 * 1024;
    static constexpr int fileBufferSize = 256 * 1024;

    /** Connects (status and headers are known on return) and starts reading; null when the
        file cannot be written or no answer came. The target is replaced. */
    static std::unique_ptr<DownloadTransfer> start(const juce::URL& url, const juce::File& target,
                                                   const juce::URL::DownloadTaskOptions& options, int connectionTimeoutMs);

    /** Reads the answer of a stream that is already connected (only the listener of the options
        is used); null when the file cannot be written. */
    static std::unique_ptr<DownloadTransfer> start(std::unique_ptr<HttpStream> connected, const juce::File& target,
                                                   const juce::URL::DownloadTaskOptions& options);

    /** Stops the reading thread first; the listener hears nothing more. */
    ~DownloadTransfer() override;

    const juce::StringPairArray& getResponseHeaders() const noexcept { return responseHeaders; }

    /** The first byte of a "Content-Range: bytes a-b/n" answer, -1 without one. */
    juce::int64 getContentRangeStart() const;

private:
    DownloadTransfer(std::unique_ptr<juce::FileOutputStream> file, std::unique_ptr<HttpStream> stream,
                     juce::URL::DownloadTaskListener* listener);

    void run() override;

    std::unique_ptr<juce::FileOutputStream> fileStream;
    const std::unique_ptr<HttpStream> stream;
    juce::URL::DownloadTaskListener* const listener;
    const juce::StringPairArray responseHeaders;
    juce::HeapBlock<char> buffer;

    JUCE_DECLARE_NON_COPYABLE(DownloadTransfer)
};
} // namespace mivo::ScriptingObjects
