#pragma once

#include "MarkdownContentProcessor.h"

namespace mivo
{
/** Walks a live database into the content and image trees of the cache files, and reads those
    files back; its Resolver and Provider answer pages and images from them. */
class DatabaseCrawler : public MarkdownContentProcessor
{
public:
    struct Logger
    {
        virtual ~Logger() { masterReference.clear(); }
        virtual void logMessage(const juce::String&) {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Logger)
    };

    /** Pages from "content.dat" in a folder. The tree is shared by every resolver of the same file
        and read again when the file changed (a documentation update replaced it). */
    class Resolver : public MarkdownParser::LinkResolver
    {
    public:
        explicit Resolver(const juce::File& root);

        juce::String getContent(const MarkdownLinkRecord& link) override;
        MarkdownLinkRecord resolveURL(const MarkdownLinkRecord& link) override;
        LinkResolver* clone(MarkdownParser*) const override { return new Resolver(rootFolder); }
        juce::Identifier getId() const override { return "CompressedDatabaseResolver"; }
        int getPriority() const override { return 4; }

    private:
        juce::File rootFolder;
        juce::ValueTree contentTree;
    };

    /** Images from "images.dat" in a folder, shared and reloaded like the resolver's pages. */
    class Provider : public MarkdownParser::ImageProvider
    {
    public:
        Provider(const juce::File& root, MarkdownParser* p);

        juce::Image getImage(const MarkdownLinkRecord& link, float width) override;
        ImageProvider* clone(MarkdownParser* p) const override { return new Provider(rootFolder, p); }
        juce::Identifier getId() const override { return "DatabaseImageProvider"; }
        int getPriority() const override { return 4; }

    private:
        juce::File rootFolder;
        juce::ValueTree imageTree;
    };

    /** The tree of a cache file, loaded once per version of the file (path, size and time). */
    static juce::ValueTree getSharedTree(const juce::File& file);

    explicit DatabaseCrawler(MarkdownDatabaseHolder& holder);
    ~DatabaseCrawler() override;

    void setLogger(Logger* logger, bool owned);
    void logMessage(const juce::String& message);

    void createContentTree();
    void createImageTree();

    /** Reads "content.dat" and "images.dat" of the folder and answers from them from then on. */
    void loadDataFiles(const juce::File& folder);

    juce::Result writeDataFiles(const juce::File& folder);

    //==============================================================================
    // The offline web site: every file lands inside the target folder, and a file that cannot
    // be written is logged with "ERROR: " and counted in the result.

    static juce::Result exportImages(const juce::File& folder, MarkdownDatabaseHolder& holder, Logger* logger,
                                     std::atomic<double>* progress);
    static juce::Result exportHtml(const juce::File& folder, MarkdownDatabaseHolder& holder, Logger* logger,
                                   std::atomic<double>* progress);

    void writeJsonScripts(const juce::File& folder);
    void createHtmlFiles(const juce::File& folder);
    void writeImagesToSubDirectory(const juce::File& folder);

    void setProgressCounter(std::atomic<double>* p) noexcept { progress = p; }
    int getNumWriteFailures() const noexcept { return numWriteFailures; }

    const juce::ValueTree& getContentTree() const noexcept { return contentTree; }
    const juce::ValueTree& getImageTree() const noexcept { return imageTree; }

private:
    void createHtmlInternal(const juce::ValueTree& node);

    /** False (and logged) when the file is outside the export folder or cannot be written. */
    bool writeText(const juce::File& target, const juce::String& text);
    bool writeData(const juce::File& target, const juce::MemoryBlock& data);
    bool checkInside(const juce::File& target);

    std::unique_ptr<Logger> ownedLogger;
    std::atomic<double>* progress = nullptr;
    int total = 0, counter = 0, numWriteFailures = 0;
    juce::File htmlDirectory;
    juce::WeakReference<Logger> logger;
    juce::ValueTree contentTree, imageTree;
    MarkdownDataBase& db;
};
} // namespace mivo
