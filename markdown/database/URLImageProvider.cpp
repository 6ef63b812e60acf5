#include "URLImageProvider.h"

#include "FileBasedImageProvider.h"
#include "toolkit/network/HttpStream.h"

#include <juce_cryptography/juce_cryptography.h>

#include <atomic>

namespace mivo
{
MarkdownParser::URLImageProvider::URLImageProvider(const juce::File& cacheFolder, MarkdownParser* p)
    : ImageProvider(p), imageDirectory(cacheFolder)
{
    if (! imageDirectory.isDirectory())
        imageDirectory.createDirectory();
}

juce::String MarkdownParser::URLImageProvider::getDownloadAddress(const MarkdownLinkRecord& link)
{
    // The record cuts a web address at its first ":" after the scheme, so a port lands in the
    // extra text ("8080/a.png"); a size hint ("200px", "50%") never has a "/" after digits.
    const auto& extra = link.getExtraText();
    const auto digits = extra.initialSectionContainingOnly("0123456789");

    if (digits.isNotEmpty() && extra.substring(digits.length()).startsWithChar('/'))
        return link.toString(MarkdownLinkRecord::UrlWithAnchor) + ":" + extra;

    return link.toString(MarkdownLinkRecord::UrlWithAnchor);
}

juce::File MarkdownParser::URLImageProvider::getCacheFile(const MarkdownLinkRecord& link) const
{
    const auto address = getDownloadAddress(link);
    const auto hash = juce::SHA256(address.toUTF8()).toHexString().substring(0, 32);
    return imageDirectory.getChildFile(hash + ".img");
}

juce::Image MarkdownParser::URLImageProvider::getImage(const MarkdownLinkRecord& link, float width)
{
    if (link.getType() != MarkdownLinkRecord::WebLink)
        return {};

    const auto address = getDownloadAddress(link);

    if (! (address.startsWith("http://") || address.startsWith("https://")) || ! HttpStream::isAvailable())
        return {};

    const auto target = getCacheFile(link);

    if (! target.existsAsFile())
    {
        // The task's own finished flag is a plain bool its thread writes: the end is told through
        // the listener into an atomic instead, which also orders the task's results before our reads.
        struct EndListener : public juce::URL::DownloadTaskListener
        {
            void finished(juce::URL::DownloadTask*, bool) override { done.store(true, std::memory_order_release); }
            std::atomic<bool> done { false };
        };

        EndListener listener;
        juce::TemporaryFile temp(target);
        const auto options = juce::URL::DownloadTaskOptions().withUsePost(false).withListener(&listener);
        auto task = juce::URL(address).downloadToFile(temp.getFile(), options);

        if (task == nullptr)
            return {};

        const auto start = juce::Time::getMillisecondCounter();

        while (! listener.done.load(std::memory_order_acquire))
        {
            if (juce::Time::getMillisecondCounter() - start > (juce::uint32) timeoutMs
                || juce::Thread::currentThreadShouldExit())
                return {};

            juce::Thread::sleep(20);
        }

        const auto status = task->statusCode();
        const auto failed = task->hadError();
        task.reset();

        if (failed || (status != 0 && (status < 200 || status >= 300)))
            return {};

        if (! temp.getFile().existsAsFile() || temp.getFile().getSize() == 0)
            return {};

        // Only what decodes is kept: an error page is no image.
        if (! FileBasedImageProvider::decodeImageFile(temp.getFile()).isValid() || ! temp.overwriteTargetFileWithTemporary())
            return {};
    }

    return FileBasedImageProvider::resizeImageToFit(FileBasedImageProvider::loadCachedImage(target), width);
}
} // namespace mivo
