#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace mivo::ValueTreeConverters
{
/** Writes the bytes juce::ValueTree::writeToStream writes, into one growing block (or in chunks to
    a sink). Besides whole trees it writes nodes field by field, so that an object can write its
    state without first building a tree of it: startNode, that many properties, then
    writeNumChildren and that many child nodes. Not copyable; one thread at a time. */
class BinaryTreeWriter
{
public:
    using Sink = std::function<void(const void*, size_t)>;

    /** Writes the children of one node of a tree in place of the ones the node holds (which are
        not written): their count with writeNumChildren, then each of them. */
    using ChildWriter = std::function<void(BinaryTreeWriter&)>;

    BinaryTreeWriter() = default;

    /** Keeps the bytes in a block of about this size until they outgrow it: for a short run of
        bytes written once, without the larger first block. */
    explicit BinaryTreeWriter(size_t firstBlockSize);

    /** Hands the bytes to the sink in chunks of about chunkSize bytes instead of keeping them (a
        chunk ends before the node that starts past the size); flush() hands over the rest. */
    BinaryTreeWriter(const Sink& sink, size_t chunkSize);

    /** The tree as juce::ValueTree::writeToStream writes it. */
    void writeTree(const juce::ValueTree& tree);

    /** The same, except that the children of the node withChildrenWrittenBy (found by identity
        anywhere in the tree) are written by the function. */
    void writeTree(const juce::ValueTree& tree, const juce::ValueTree& withChildrenWrittenBy, const ChildWriter& writeChildren);

    /** What writeTree writes for juce::ValueTree::fromXml(xml), without building that tree. */
    void writeTree(const juce::XmlElement& xml);

    /** A node's type and its number of properties; the properties follow. */
    void startNode(const juce::Identifier& type, int numProperties);

    /** One property of the node being written. */
    void writeProperty(const juce::Identifier& name, const juce::var& value);
    void writeProperty(const juce::Identifier& name, const juce::String& text);
    void writeProperty(const juce::Identifier& name, bool value);

    /** After a node's properties: how many child nodes follow. */
    void writeNumChildren(int numChildren);

    /** Bytes another writer wrote (a run of properties, counts and nodes), as they are: for a
        part that is the same every time. A chunk does not end inside them. */
    void writeBytes(const void* data, size_t numBytes);

    /** The same for bytes that start a node: a chunk may end before them, as before a node. */
    void writeNodeBytes(const void* data, size_t numBytes);

    /** Hands what was written so far to the sink and starts over in the same room. */
    void flush();

    /** The bytes written (without a sink). */
    juce::MemoryBlock take();

private:
    void startNode();
    void writeNode(const juce::ValueTree& tree, const juce::ValueTree* special, const ChildWriter* writeChildren);
    void writeNodeStart(const juce::XmlElement& xml);
    void writeTypeAndCount(const char* type, int numProperties);
    void writeNameAndBytes(const char* name, const uint8_t* bytes, size_t numBytes);

    /** Where n more bytes go; what is put there counts once advanceTo says where it ends. */
    char* room(size_t n)
    {
        return used + n <= capacity ? base + used : grow(n);
    }

    void advanceTo(const char* end) noexcept { used = size_t(end - base); }

    char* grow(size_t n);
    void write(const void* data, size_t n);
    void writeCompressedInt(int value);
    void writeText(const char* utf8);
    void writeTextProperty(const char* name, const char* value);
    void writeAttributes(const juce::XmlElement& xml);
    void writeVar(const juce::var& v);

    juce::MemoryBlock block;
    char* base = nullptr; // the block's bytes and size, read on every write
    size_t capacity = 0;
    size_t used = 0;
    const Sink* sink = nullptr;
    size_t chunkSize = 0;

    JUCE_DECLARE_NON_COPYABLE(BinaryTreeWriter)
};
} // namespace mivo::ValueTreeConverters
