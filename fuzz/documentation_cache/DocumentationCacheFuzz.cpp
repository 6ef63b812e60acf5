// Input: mode byte, then a downloaded "content.dat" or "images.dat". Bit 0 clear: the bytes are
// read as the content cache into a database, its flat list, search index and table of contents
// are made and the tree is written back; bit 0 set: they are read as the image cache and every
// image entry is decoded. Either way the updater's check of the bytes must agree with the reader,
// and so must the expansion the updater runs while a download arrives (in chunks of 8^n
// bytes, n from bits 1-2) wherever it completes.

#include "FuzzSupport.h"

#include "markdown/database/DocumentationCacheFile.h"
#include "markdown/database/MarkdownDataBase.h"
#include "toolkit/compression/ZCompressor.h"
#include "toolkit/compression/ZstdFrameExpander.h"
#include "pools/PoolItemLoaders.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    fuzz::initialiseOnce();

    if (size < 1)
        return 0;

    const auto mode = data[0];
    juce::MemoryBlock block(data + 1, size - 1);
    juce::ValueTree tree;

    const bool read = DocumentationCacheFile::readTree(block, tree).wasOk() && tree.isValid();

    // The updater's check of a download must pass exactly the bytes the reader takes.
    if (DocumentationCacheFile::checkData(block).wasOk() != read)
        std::abort();

    {
        zstd::ZstdFrameExpander expander(zstd::ZCompressorBase::maxContentSize, block.getSize());
        const size_t chunk = size_t(1) << (3 * ((mode >> 1) & 3));

        for (size_t pos = 0; pos < block.getSize(); pos += chunk)
            expander.write(data + 1 + pos, std::min(chunk, block.getSize() - pos));

        if (expander.isComplete())
        {
            juce::ValueTree streamed;

            if (DocumentationCacheFile::readExpandedTree(expander.getData(), expander.getSize(), streamed).wasOk() != read
                || DocumentationCacheFile::checkExpandedData(expander.getData(), expander.getSize()).wasOk() != read
                || (read && ! streamed.isEquivalentTo(tree)))
                std::abort();
        }
    }

    if (! read)
        return 0;

    if ((mode & 1) == 0)
    {
        MarkdownDataBase db;
        db.rootItem.loadFromValueTree(tree);
        db.getFlatList();
        db.createSearchIndex();
        juce::JSON::toString(db.rootItem.toJSON());
        juce::MemoryBlock out;
        DocumentationCacheFile::writeTree(db.rootItem.toValueTree(), out);
    }
    else
    {
        for (const auto& image : tree)
            if (auto* b = image.getProperty("Data").getBinaryData())
            {
                // As the cached image provider decodes them.
                juce::MemoryInputStream in(b->getData(), b->getSize(), false);
                mivo::PoolHelpers::decodeImageChecked(in);
            }
    }

    return 0;
}
