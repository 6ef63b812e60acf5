#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace mivo
{
/** The XML files this process parsed, each kept with the status its file had then (device, inode,
    size, modification and change times): every instance of the product reads the same settings
    files as it starts, and a file whose status is unchanged holds the same document. A file that
    changed (written by another process too) is read again; FileHandlerBase::replaceTextFile drops
    the copy of the file it writes. Any thread.
*/
struct KnownXmlFiles
{
    struct Read
    {
        bool exists = false; // a regular file was there
        juce::Result result = juce::Result::ok(); // why it gave no document, when it exists
        std::shared_ptr<const juce::XmlElement> xml; // null whenever result failed or it is missing
    };

    /** The document the file holds, parsed as CheckedText::parseXmlFile does; a document that fails
        to parse is not kept. */
    static Read read(const juce::File& file);

    /** Drops the kept document of that file: this process wrote or removed it. */
    static void forget(const juce::File& file);
};
} // namespace mivo
