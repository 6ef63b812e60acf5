#include "toolkit/valuetree/BinaryTreeWriter.h"
#include "toolkit/complex_data/SafeBase64.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace mivo::ValueTreeConverters
{
namespace
{
static_assert(JUCE_STRING_UTF_TYPE == 8, "texts are written from their own storage");

// Strings keep UTF-8 with a zero byte and never hold one inside, so strlen gives their byte
// count without the per-character walk of getNumBytesAsUTF8.
const char* utf8Of(const juce::String& text) noexcept { return text.getCharPointer().getAddress(); }

const char* utf8Of(const juce::Identifier& name) noexcept { return name.getCharPointer().getAddress(); }

bool isTextElement(const juce::XmlElement& xml) noexcept { return xml.getTagName().isEmpty(); }

// As OutputStream::writeCompressedInt: a sign-and-length byte, then the magnitude's low bytes.
constexpr size_t maxCompressedIntSize = 5;

char* putCompressedInt(char* p, int value) noexcept
{
    auto magnitude = value < 0 ? (uint32_t) -(int64_t) value : (uint32_t) value;
    auto* sizeByte = p++;
    uint8_t n = 0;

    for (; magnitude > 0; magnitude >>= 8, ++n)
        *p++ = (char) (uint8_t) magnitude;

    *sizeByte = (char) (n | (value < 0 ? 0x80 : 0));
    return p;
}
} // namespace

BinaryTreeWriter::BinaryTreeWriter(const Sink& s, size_t size) : sink(&s), chunkSize(size) {}

BinaryTreeWriter::BinaryTreeWriter(size_t firstBlockSize)
{
    block.setSize(firstBlockSize);
    base = static_cast<char*>(block.getData());
    capacity = block.getSize();
}

void BinaryTreeWriter::writeTree(const juce::ValueTree& tree)
{
    writeNode(tree, nullptr, nullptr);
}

void BinaryTreeWriter::writeTree(const juce::ValueTree& tree, const juce::ValueTree& withChildrenWrittenBy,
                                 const ChildWriter& writeChildren)
{
    writeNode(tree, &withChildrenWrittenBy, &writeChildren);
}

void BinaryTreeWriter::writeNode(const juce::ValueTree& tree, const juce::ValueTree* special, const ChildWriter* writeChildren)
{
    if (! tree.isValid())
    {
        const char empty[3] = {};
        write(empty, sizeof(empty)); // an empty type, no properties, no children
        return;
    }

    startNode();
    const int numProperties = tree.getNumProperties();
    writeTypeAndCount(utf8Of(tree.getType()), numProperties);

    for (int i = 0; i < numProperties; ++i)
    {
        const auto name = tree.getPropertyName(i);
        writeProperty(name, tree.getProperty(name));
    }

    if (special != nullptr && tree == *special)
    {
        (*writeChildren)(*this);
        return;
    }

    writeCompressedInt(tree.getNumChildren());

    for (const auto& child : tree)
        writeNode(child, special, writeChildren);
}

void BinaryTreeWriter::writeTree(const juce::XmlElement& xml)
{
    // Attributes become text properties in their order (a "base64:" one a block without the
    // prefix when it decodes) and text elements are left out. No string is copied on the way.
    if (isTextElement(xml))
    {
        writeTree(juce::ValueTree());
        return;
    }

    startNode();
    writeText(utf8Of(xml.getTagName()));
    writeAttributes(xml);

    int numChildren = 0;

    for (const auto* child = xml.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        numChildren += isTextElement(*child) ? 0 : 1;

    writeCompressedInt(numChildren);

    for (const auto* child = xml.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (! isTextElement(*child))
            writeTree(*child);
}

void BinaryTreeWriter::startNode(const juce::Identifier& type, int numProperties)
{
    startNode();
    writeTypeAndCount(utf8Of(type), numProperties);
}

void BinaryTreeWriter::writeTypeAndCount(const char* type, int numProperties)
{
    // With one check for room: most nodes are short names with few properties.
    const auto typeBytes = std::strlen(type) + 1;
    auto* p = room(typeBytes + maxCompressedIntSize);
    std::memcpy(p, type, typeBytes);
    advanceTo(putCompressedInt(p + typeBytes, numProperties));
}

void BinaryTreeWriter::writeNameAndBytes(const char* name, const uint8_t* bytes, size_t numBytes)
{
    const auto nameBytes = std::strlen(name) + 1;
    auto* p = room(nameBytes + numBytes);
    std::memcpy(p, name, nameBytes);
    p += nameBytes;

    for (size_t i = 0; i < numBytes; ++i)
        p[i] = (char) bytes[i];

    advanceTo(p + numBytes);
}

void BinaryTreeWriter::writeProperty(const juce::Identifier& name, const juce::var& value)
{
    if (value.isString())
    {
        writeTextProperty(utf8Of(name), utf8Of(value.toString()));
        return;
    }

    writeText(utf8Of(name));
    writeVar(value);
}

void BinaryTreeWriter::writeProperty(const juce::Identifier& name, const juce::String& text)
{
    writeTextProperty(utf8Of(name), utf8Of(text));
}

void BinaryTreeWriter::writeProperty(const juce::Identifier& name, bool value)
{
    // The value's size (one byte: 1) and its kind, which is the value.
    const uint8_t flag[] = { 1, 1, uint8_t(value ? 2 : 3) };
    writeNameAndBytes(utf8Of(name), flag, sizeof(flag));
}

void BinaryTreeWriter::writeNumChildren(int numChildren)
{
    writeCompressedInt(numChildren);
}

void BinaryTreeWriter::writeBytes(const void* data, size_t numBytes)
{
    write(data, numBytes);
}

void BinaryTreeWriter::writeNodeBytes(const void* data, size_t numBytes)
{
    startNode();
    write(data, numBytes);
}

void BinaryTreeWriter::flush()
{
    if (used > 0)
        (*sink)(block.getData(), used);

    used = 0;
}

juce::MemoryBlock BinaryTreeWriter::take()
{
    block.setSize(used);
    used = 0;
    base = nullptr;
    capacity = 0;
    return std::move(block);
}

void BinaryTreeWriter::startNode()
{
    if (sink != nullptr && used >= chunkSize)
        flush();
}

char* BinaryTreeWriter::grow(size_t n)
{
    block.setSize(std::max(used + n, block.getSize() * 2 + 4096));
    base = static_cast<char*>(block.getData());
    capacity = block.getSize();
    return base + used;
}

void BinaryTreeWriter::write(const void* data, size_t n)
{
    auto* p = room(n);
    std::memcpy(p, data, n);
    advanceTo(p + n);
}

void BinaryTreeWriter::writeCompressedInt(int value)
{
    advanceTo(putCompressedInt(room(maxCompressedIntSize), value));
}

void BinaryTreeWriter::writeText(const char* utf8)
{
    // With its zero byte, as OutputStream::writeString.
    write(utf8, std::strlen(utf8) + 1);
}

void BinaryTreeWriter::writeTextProperty(const char* name, const char* value)
{
    // Its name (none: the value alone), the value's size, kind and text, with one check for room.
    const auto nameBytes = name != nullptr ? std::strlen(name) + 1 : 0;
    const auto valueBytes = std::strlen(value) + 1;
    auto* p = room(nameBytes + maxCompressedIntSize + 1 + valueBytes);

    if (name != nullptr)
        std::memcpy(p, name, nameBytes);

    p = putCompressedInt(p + nameBytes, (int) valueBytes + 1);
    *p++ = 5;
    std::memcpy(p, value, valueBytes);
    advanceTo(p + valueBytes);
}

void BinaryTreeWriter::writeAttributes(const juce::XmlElement& xml)
{
    const int numAttributes = xml.getNumAttributes();

    // Attributes are reached by index through a list: past a few, one copy is cheaper than the walks.
    if (numAttributes > 32)
    {
        juce::NamedValueSet properties;
        properties.setFromXmlAttributes(xml);
        writeCompressedInt(properties.size());

        for (int i = 0; i < properties.size(); ++i)
        {
            writeText(utf8Of(properties.getName(i)));
            writeVar(properties.getValueAt(i));
        }

        return;
    }

    writeCompressedInt(numAttributes);

    for (int i = 0; i < numAttributes; ++i)
    {
        const auto* name = utf8Of(xml.getAttributeName(i));
        const auto& value = xml.getAttributeValue(i);

        if (name[0] == 'b' && std::strncmp(name, "base64:", 7) == 0)
        {
            juce::MemoryBlock data;

            // Bounded by the text that carries it: a count the payload cannot fill is no block.
            if (SafeBase64::decode(value, std::numeric_limits<size_t>::max(), data))
            {
                writeText(name + 7);
                writeVar(juce::var(std::move(data)));
                continue;
            }
        }

        writeTextProperty(name, utf8Of(value));
    }
}

void BinaryTreeWriter::writeVar(const juce::var& v)
{
    if (v.isString())
    {
        const auto text = v.toString();
        writeTextProperty(nullptr, utf8Of(text));
    }
    else if (v.isInt())
    {
        // Size (one byte: 5), kind and the value: one write.
        const auto value = (uint32_t) (int) v;
        const uint8_t bytes[] = { 1, 5, 1, uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24) };
        write(bytes, sizeof(bytes));
    }
    else if (v.isBool())
    {
        const uint8_t bytes[] = { 1, 1, uint8_t((bool) v ? 2 : 3) };
        write(bytes, sizeof(bytes));
    }
    else if (v.isDouble())
    {
        const double value = v;
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        uint8_t bytes[11] = { 1, 9, 4 };

        for (size_t i = 0; i < 8; ++i)
            bytes[3 + i] = uint8_t(bits >> (8 * i));

        write(bytes, sizeof(bytes));
    }
    else
    {
        // The rarer kinds (arrays, blocks, 64-bit ints, void) go through JUCE's own writer.
        juce::MemoryOutputStream other(64);
        v.writeToStream(other);
        write(other.getData(), other.getDataSize());
    }
}
} // namespace mivo::ValueTreeConverters
