#include "toolkit/valuetree/BinaryValueTreeCheck.h"

#include "toolkit/valuetree/BinaryTreeWriter.h"

#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/text/CheckedText.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace mivo::ValueTreeConverters
{
namespace
{
/** Replays juce::ValueTree::readFromStream over bounded bytes. Refuses counts that would make the
    reader allocate more than the data can back, deep nesting and text that is not valid UTF-8
    (JUCE's decoder may step past the end of such text). With Build, it makes the tree JUCE's reader
    makes in the same pass: names are read straight from the bytes and each distinct name is looked
    up in the identifier pool once, where JUCE's reader copies every name through a stream and looks
    it up again. Without, it only checks and builds nothing. */
template <bool Build>
class ValueTreeReader
{
public:
    struct Nothing
    {
    };

    using Node = std::conditional_t<Build, juce::ValueTree, Nothing>;
    using Value = std::conditional_t<Build, juce::var, Nothing>;

    ValueTreeReader(const void* d, size_t n, bool strictCheck)
        : data(static_cast<const uint8_t*>(d)), size(n), strict(strictCheck) {}

    /** Below the root, nodes of this type are checked as the rest but not built. */
    void leaveOut(const juce::Identifier& type)
    {
        leftOutType = type.getCharPointer().getAddress();
        leftOutLength = leftOutType != nullptr ? std::strlen(leftOutType) : 0;
    }

    /** False when the bytes are refused; the tree is then left invalid. */
    bool read(Node& tree)
    {
        bool valid = false, withChildren = false;
        std::optional<Node> root;

        if (! readNode(0, valid, root, withChildren) || (withChildren && ! readChildren(0, *root)))
        {
            tree = Node();
            return false;
        }

        if (root.has_value())
            tree = *root;

        return true;
    }

private:
    static constexpr int maxDepth = 512;

    size_t remaining() const noexcept { return size - position; }

    uint8_t readByte() noexcept { return position < size ? data[position++] : 0; }

    void skip(size_t n) noexcept { position += std::min(n, remaining()); }

    // Mirrors InputStream::readCompressedInt; false for magnitudes the reader cannot negate safely.
    bool readCompressedInt(int& value) noexcept
    {
        value = 0;
        const auto sizeByte = readByte();

        if (sizeByte == 0)
            return true;

        const int numBytes = sizeByte & 0x7f;

        // Most counts and sizes fit one byte.
        if (numBytes == 1 && position < size)
        {
            const int magnitude = data[position++];
            value = (sizeByte & 0x80) != 0 ? -magnitude : magnitude;
            return true;
        }

        // JUCE's writer never makes a wider count; its reader takes one for damage.
        if (numBytes > 4)
            return false;

        if (remaining() < size_t(numBytes))
        {
            position = size;
            return ! strict;
        }

        uint32_t magnitude = 0;

        for (int i = 0; i < numBytes; ++i)
            magnitude |= uint32_t(data[position++]) << (8 * i);

        if (magnitude > uint32_t(std::numeric_limits<int>::max()))
            return false;

        value = (sizeByte & 0x80) != 0 ? -int(magnitude) : int(magnitude);
        return true;
    }

    static bool isValidUTF8(const uint8_t* text, size_t length) noexcept
    {
        return CheckedText::isValidUTF8(text, length);
    }

    /** The length of the text up to its first zero byte or its end, found in the same pass that
        tells whether it is ASCII; false when the text is not valid UTF-8. Bytes from end up to
        readable may be looked at but are no part of the text. Names and values are mostly short
        ASCII, where a memchr call costs more than the scan, and a walk per byte more than a
        look at eight of them for the first that is zero or not ASCII. */
    static bool scanText(const uint8_t* start, const uint8_t* end, const uint8_t* readable, size_t& length) noexcept
    {
        auto* p = start;

        // The first byte that is zero or not ASCII ends the quick part; past the text's end, the
        // text ran ASCII to it.
        auto endsAt = [&](const uint8_t* stop, size_t& n) {
            n = size_t(std::min(stop, end) - start);
            return stop >= end || *stop == 0;
        };

#if defined(__SSE2__)
        // A byte's top bit is set when it is not ASCII, and set in the compare when it is zero.
        const auto zeroOrHigh = [](const uint8_t* at) {
            const auto bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()), bytes);
        };

        bool skippedAhead = false;

        while (p < end && readable - p >= 16)
        {
            if (const auto stops = (uint32_t) _mm_movemask_epi8(zeroOrHigh(p)); stops != 0)
            {
                if (endsAt(p + __builtin_ctz(stops), length))
                    return true;

                break;
            }

            p += 16;

            // A text that ran on for two blocks is long (the scripts): sixty-four bytes at a time
            // until a block holds a stop, which the loop above then finds.
            if (! skippedAhead && p - start >= 32)
            {
                skippedAhead = true;

                while (end - p >= 64 && readable - p >= 64)
                {
                    const auto any = _mm_or_si128(_mm_or_si128(zeroOrHigh(p), zeroOrHigh(p + 16)),
                                                  _mm_or_si128(zeroOrHigh(p + 32), zeroOrHigh(p + 48)));

                    if (_mm_movemask_epi8(any) != 0)
                        break;

                    p += 64;
                }
            }
        }
#endif

        constexpr uint64_t ones = 0x0101010101010101ull, highBits = 0x8080808080808080ull;

        while (p < end && readable - p >= 8)
        {
            uint64_t word;
            std::memcpy(&word, p, sizeof(word));

            // The lowest flag of the first term is the first zero byte (borrows only reach the
            // bytes above it); the second flags the bytes that are not ASCII.
            if (const auto stops = (((word - ones) & ~word) | word) & highBits; stops != 0)
            {
                if (endsAt(p + (firstFlagged(stops) >> 3), length))
                    return true;

                break; // not ASCII: the walk below finds the end and checks the text
            }

            p += 8;
        }

        p = std::min(p, end); // the last word may reach past the text
        bool ascii = true;

        while (p < end && *p != 0)
        {
            ascii = ascii && *p < 0x80;
            ++p;
        }

        length = size_t(p - start);
        return ascii || isValidUTF8(start, length);
    }

    /** The index of the lowest set bit: with the word read from memory in order, the first byte. */
    static int firstFlagged(uint64_t flags) noexcept
    {
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte of a word read from memory is its lowest");
        return __builtin_ctzll(flags);
    }

    // Mirrors InputStream::readString: up to a zero byte or the end; answers the text's length.
    bool readString(size_t& length) noexcept
    {
        const auto* start = data + position;
        const bool valid = scanText(start, data + size, data + size, length);
        const bool terminated = length < remaining();
        position += terminated ? length + 1 : length;

        if (strict && ! terminated)
            return false; // no terminator: the stream was cut

        return valid;
    }

    template <typename Int>
    Int readLittleEndian() noexcept
    {
        // A stream short of the bytes reads 0 and ends.
        if (remaining() < sizeof(Int))
        {
            position = size;
            return 0;
        }

        uint64_t value = 0;

        for (size_t i = 0; i < sizeof(Int); ++i)
            value |= uint64_t(data[position++]) << (8 * i);

        return (Int) value;
    }

    /** emptyBlock: set when the value is, or its array holds, a memory block of no bytes. */
    bool readVar(int depth, bool& emptyBlock, Value& value)
    {
        int numBytes = 0;

        if (! readCompressedInt(numBytes))
            return false;

        if (numBytes <= 0)
            return true;

        const auto payload = size_t(numBytes - 1);

        if (strict && payload >= remaining())
            return false; // the marker byte and the payload must both be there

        const auto marker = readByte();

        switch (marker)
        {
            case 1:                                   // int
                if constexpr (Build)
                    value = (int) readLittleEndian<uint32_t>();
                else
                    skip(4);

                return true;
            case 2: case 3:                           // bools
                if constexpr (Build)
                    value = marker == 2;

                return true;
            case 4: case 6:                           // double, int64
            {
                if constexpr (Build)
                {
                    const auto bits = readLittleEndian<uint64_t>();

                    if (marker == 6)
                    {
                        value = (juce::int64) bits;
                    }
                    else
                    {
                        double d;
                        std::memcpy(&d, &bits, sizeof(d));
                        value = d;
                    }
                }
                else
                {
                    skip(8);
                }

                return true;
            }
            case 5:                                   // string
            {
                const auto length = std::min(payload, remaining());
                const auto* text = data + position;
                size_t textLength = 0;
                const bool valid = scanText(text, text + length, data + size, textLength);
                skip(length);

                if (! valid)
                    return false;

                // As var::readFromStream: up to the first zero byte.
                if constexpr (Build)
                {
                    if (textLength <= maxSharedTextLength)
                        value = sharedText(text, textLength);
                    else
                        value = juce::String::fromUTF8(reinterpret_cast<const char*>(text), (int) textLength);
                }

                return true;
            }
            case 7:                                   // array
            {
                int count = 0;

                if (! readCompressedInt(count) || depth >= maxDepth)
                    return false;

                if (count > 0 && size_t(count) > remaining())
                    return false;

                [[maybe_unused]] juce::Array<juce::var> elements;

                for (int i = 0; i < count; ++i)
                {
                    Value element;

                    if (! readVar(depth + 1, emptyBlock, element))
                        return false;

                    if constexpr (Build)
                        elements.add(std::move(element));
                }

                if constexpr (Build)
                    value = juce::var(std::move(elements));

                return true;
            }
            case 8:                                   // binary: the reader allocates before it reads
                if (payload > remaining())
                    return false;

                emptyBlock = emptyBlock || payload == 0;

                // Made in place from the bytes: a block first and then the var would copy a large
                // blob twice.
                if constexpr (Build)
                {
                    value = payload > 0 ? juce::var(data + position, payload) : juce::var(juce::MemoryBlock());
                    withBlock = true;
                }

                skip(payload);
                return true;

            default:
                skip(payload);
                return true;
        }
    }

    /** A node's type and properties; withChildren tells whether its children follow. The node is
        made in place (a tree has no move assignment), once its properties are read. */
    bool readNode(int depth, bool& isValidTree, std::optional<Node>& node, bool& withChildren)
    {
        withChildren = false;
        const auto* type = data + position;
        size_t typeLength = 0;

        if (! readString(typeLength))
            return false;

        isValidTree = typeLength > 0;

        if (! isValidTree)
            return true;

        int numProperties = 0;

        if (! readCompressedInt(numProperties))
            return false;

        if (numProperties < 0)
        {
            if constexpr (Build)
                node.emplace(identifierFor(type, typeLength));

            return true;
        }

        if (size_t(numProperties) > remaining())
            return false;

        // A repeated name makes the reader compare the two values, and JUCE compares two empty
        // memory blocks with memcmp on null pointers: such a repeat is refused.
        std::vector<std::pair<const uint8_t*, size_t>> namesWithEmptyBlocks;

        for (int i = 0; i < numProperties; ++i)
        {
            const auto* name = data + position;
            size_t nameLength = 0;

            if (! readString(nameLength))
                return false;

            bool emptyBlock = false;
            Value value;

            // JUCE's writer never makes an empty name; its reader takes one for damage.
            if (nameLength == 0 || ! readVar(depth, emptyBlock, value))
                return false;

            if (emptyBlock)
            {
                for (const auto& [other, otherLength] : namesWithEmptyBlocks)
                    if (otherLength == nameLength && std::memcmp(other, name, nameLength) == 0)
                        return false;

                namesWithEmptyBlocks.emplace_back(name, nameLength);
            }

            if constexpr (Build)
                addProperty(identifierFor(name, nameLength), std::move(value));
        }

        if constexpr (Build)
            makeNode(node, identifierFor(type, typeLength));

        withChildren = true;
        return true;
    }

    /** Each child joins its parent before its own children are read: joining then tells no subtree. */
    bool readChildren(int depth, Node& parent)
    {
        int numChildren = 0;

        if (! readCompressedInt(numChildren))
            return false;

        // The reader reserves room for every child before reading one.
        if (numChildren > 0 && (size_t(numChildren) > remaining() || depth >= maxDepth))
            return false;

        for (int i = 0; i < numChildren; ++i)
        {
            if constexpr (Build)
            {
                if (leftOutLength > 0 && nextTypeIsLeftOut())
                {
                    if (! checkSubtree(depth + 1))
                        return false;

                    continue;
                }
            }

            bool childIsValid = false, withChildren = false;
            std::optional<Node> child;

            if (! readNode(depth + 1, childIsValid, child, withChildren))
                return false;

            if (! childIsValid)
                return true;

            if constexpr (Build)
                parent.appendChild(*child, nullptr);

            if (withChildren && ! readChildren(depth + 1, *child))
                return false;
        }

        return true;
    }

    /** Whether the node that starts here has the left-out type: its text, then a zero byte or the
        end of a stream that was cut. */
    bool nextTypeIsLeftOut() const noexcept
    {
        return remaining() >= leftOutLength && (remaining() == leftOutLength || data[position + leftOutLength] == 0)
               && std::memcmp(data + position, leftOutType, leftOutLength) == 0;
    }

    /** Reads the node that starts here and all it holds as the checking reader does, building nothing. */
    bool checkSubtree(int depth);

    template <bool>
    friend class ValueTreeReader;

    /** A property read for the node being built. A repeated name keeps its place and takes the
        later value unless it is the same value of the same type, as JUCE's reader does. */
    void addProperty(const juce::Identifier& name, juce::var&& value)
    {
        for (auto& [other, existing] : properties)
        {
            if (other == name)
            {
                if (! existing.equalsWithSameType(value))
                    existing = std::move(value);

                return;
            }
        }

        properties.emplace_back(name, std::move(value));
    }

    /** The node of the type with the properties read for it, which it takes. JUCE's setter, per
        property, looks the name up, copies the value, grows the node's array and tells the node's
        listeners, which a node in no tree yet does not have: its list constructor takes them all
        in one array. */
    void makeNode(std::optional<juce::ValueTree>& node, const juce::Identifier& type)
    {
        // The list is copied, and a copied block is a copied buffer: nodes with blocks use the setter.
        if (properties.size() < std::size(withProperties) && ! withBlock)
            withProperties[properties.size()](node, type, properties);
        else
            withSetter(node, type, properties);

        properties.clear();
        withBlock = false;
    }

    using Properties = std::vector<std::pair<juce::Identifier, juce::var>>;

    /** Each property joined void and then moved in, for wide nodes and blocks. */
    static void withSetter(std::optional<juce::ValueTree>& made, const juce::Identifier& type, Properties& p)
    {
        auto& node = made.emplace(type);

        for (auto& [name, value] : p)
        {
            node.setProperty(name, juce::var(), nullptr);
            const_cast<juce::var&>(*node.getPropertyPointer(name)) = std::move(value);
        }
    }

    // Made in the reader's slot: a tree moved there is one more call, and one more to end the moved one.
    template <size_t... I>
    static void withListOf(std::optional<juce::ValueTree>& made, const juce::Identifier& type, Properties& p, std::index_sequence<I...>)
    {
        made.emplace(type, std::initializer_list<juce::NamedValueSet::NamedValue> {
                               juce::NamedValueSet::NamedValue(std::move(p[I].first), std::move(p[I].second))... });
    }

    template <size_t N>
    static void withCount(std::optional<juce::ValueTree>& made, const juce::Identifier& type, Properties& p)
    {
        if constexpr (N == 0)
            made.emplace(type);
        else
            withListOf(made, type, p, std::make_index_sequence<N>());
    }

    template <size_t... N>
    static constexpr auto makersFor(std::index_sequence<N...>)
    {
        using Maker = void (*)(std::optional<juce::ValueTree>&, const juce::Identifier&, Properties&);
        return std::array<Maker, sizeof...(N)> { &withCount<N>... };
    }

    // By the number of properties, up to 16; wider nodes are rare and use the setter.
    static constexpr auto withProperties = makersFor(std::make_index_sequence<17>());

    /** Texts already read, by their bytes: trees hold few distinct names and short values ("0",
        "1", "1.0"), each many times. Open addressing; the keys point into the bytes being read. */
    template <typename Made>
    class SeenTexts
    {
    public:
        /** What make() made from the first text with these bytes. */
        template <typename Make>
        const Made& get(const uint8_t* text, size_t length, Make&& make)
        {
            // Nodes of one type repeat their names in one order: the text that followed the last
            // one last time is tried first, without a hash.
            if (last != none && slots[last].next != none)
            {
                const auto predicted = slots[last].next;
                const auto& p = slots[predicted];

                if (p.length == length && sameBytes(p.text, text, length))
                {
                    last = predicted;
                    return p.made;
                }
            }

            if ((numUsed + 1) * 4 > slots.size() * 3)
                grow();

            const auto h = hashOf(text, length);
            auto& slot = slotFor(slots, text, length, h);

            if (slot.text == nullptr)
            {
                slot = { text, length, h, none, make() };
                ++numUsed;
            }

            const auto index = uint32_t(&slot - slots.data());

            if (last != none)
                slots[last].next = index;

            last = index;
            return slot.made;
        }

    private:
        static constexpr uint32_t none = ~uint32_t(0);

        struct Slot
        {
            const uint8_t* text = nullptr;
            size_t length = 0;
            uint32_t hash = 0;
            uint32_t next = none; // the slot of the text that followed this one last time
            Made made {};
        };

        static uint32_t hashOf(const uint8_t* text, size_t length) noexcept
        {
            // The first and last eight bytes (or fewer) and the length: a walk over every byte
            // cost more than the lookup it serves, and texts that share both ends only probe on.
            uint64_t a = 0, b = 0;

            if (length >= 8)
            {
                std::memcpy(&a, text, 8);
                std::memcpy(&b, text + length - 8, 8);
            }
            else if (length >= 4)
            {
                uint32_t x, y;
                std::memcpy(&x, text, 4);
                std::memcpy(&y, text + length - 4, 4);
                a = x;
                b = y;
            }
            else if (length > 0)
            {
                a = uint64_t(text[0]) | uint64_t(text[length / 2]) << 8 | uint64_t(text[length - 1]) << 16;
            }

            auto h = (a * 0x9E3779B97F4A7C15ull) ^ (b + length);
            h *= 0xff51afd7ed558ccdull;
            return uint32_t(h >> 32);
        }

        template <typename Int>
        static Int load(const uint8_t* p) noexcept
        {
            Int v;
            std::memcpy(&v, p, sizeof(v));
            return v;
        }

        /** Most texts are short: two loads a side, which may overlap, instead of a memcmp call. */
        static bool sameBytes(const uint8_t* a, const uint8_t* b, size_t n) noexcept
        {
            if (n > 16)
                return std::memcmp(a, b, n) == 0;

            if (n >= 8)
                return load<uint64_t>(a) == load<uint64_t>(b) && load<uint64_t>(a + n - 8) == load<uint64_t>(b + n - 8);

            if (n >= 4)
                return load<uint32_t>(a) == load<uint32_t>(b) && load<uint32_t>(a + n - 4) == load<uint32_t>(b + n - 4);

            for (size_t i = 0; i < n; ++i)
                if (a[i] != b[i])
                    return false;

            return true;
        }

        static Slot& slotFor(std::vector<Slot>& table, const uint8_t* text, size_t length, uint32_t h) noexcept
        {
            const size_t mask = table.size() - 1;

            for (size_t i = h & mask;; i = (i + 1) & mask)
            {
                auto& s = table[i];

                if (s.text == nullptr || (s.hash == h && s.length == length && sameBytes(s.text, text, length)))
                    return s;
            }
        }

        void grow()
        {
            std::vector<Slot> bigger(slots.empty() ? 64 : slots.size() * 2);

            for (auto& s : slots)
            {
                if (s.text != nullptr)
                {
                    s.next = none; // the places move
                    slotFor(bigger, s.text, s.length, s.hash) = std::move(s);
                }
            }

            slots.swap(bigger);
            last = none;
        }

        std::vector<Slot> slots;
        size_t numUsed = 0;
        uint32_t last = none; // the slot of the last text asked for
    };

    const juce::Identifier& identifierFor(const uint8_t* name, size_t length)
    {
        return identifiers.get(name, length, [&] {
            // Checked UTF-8 already; the module's own names are found in the table without the pool.
            const auto* text = reinterpret_cast<const char*>(name);
            return IdentifierTable::get(text, text + length);
        });
    }

    /** A short text value: one string per distinct text (JUCE's strings copy on write, so a tree
        that changes one of them changes none of the others). */
    const juce::String& sharedText(const uint8_t* text, size_t length)
    {
        return values.get(text, length, [&] { return juce::String::fromUTF8(reinterpret_cast<const char*>(text), (int) length); });
    }

    static constexpr size_t maxSharedTextLength = 48;

    const uint8_t* data;
    size_t size;
    size_t position = 0;
    bool strict;
    const char* leftOutType = nullptr;
    size_t leftOutLength = 0;

    SeenTexts<juce::Identifier> identifiers;
    SeenTexts<juce::String> values;

    Properties properties; // of the node being read; unused when only checking
    bool withBlock = false; // one of them is or holds a memory block
};

template <bool Build>
bool ValueTreeReader<Build>::checkSubtree(int depth)
{
    ValueTreeReader<false> checker(data, size, strict);
    checker.position = position;
    bool valid = false, withChildren = false;
    std::optional<ValueTreeReader<false>::Node> node;
    const bool ok = checker.readNode(depth, valid, node, withChildren) && (! withChildren || checker.readChildren(depth, *node));
    position = checker.position;
    return ok;
}

} // namespace

bool isSafeBinaryValueTree(const void* data, size_t numBytes, bool requireCompleteStream)
{
    if (numBytes == 0)
        return true;

    ValueTreeReader<false>::Node nothing;
    return data != nullptr && ValueTreeReader<false>(data, numBytes, requireCompleteStream).read(nothing);
}

bool readBinaryValueTreeIfSafe(const void* data, size_t numBytes, juce::ValueTree& result, bool requireCompleteStream)
{
    result = {};

    if (numBytes == 0)
        return true;

    return data != nullptr && ValueTreeReader<true>(data, numBytes, requireCompleteStream).read(result);
}

bool readBinaryValueTreeLeavingOut(const void* data, size_t numBytes, juce::ValueTree& result, const juce::Identifier& leftOutType)
{
    result = {};

    if (numBytes == 0)
        return true;

    if (data == nullptr)
        return false;

    ValueTreeReader<true> reader(data, numBytes, false);
    reader.leaveOut(leftOutType);
    return reader.read(result);
}

juce::ValueTree readBinaryValueTree(const void* data, size_t numBytes)
{
    juce::ValueTree tree;
    readBinaryValueTreeIfSafe(data, numBytes, tree, true);
    return tree;
}

juce::ValueTree readSafeBinaryValueTree(const void* data, size_t numBytes)
{
    juce::ValueTree tree;
    readBinaryValueTreeIfSafe(data, numBytes, tree);
    return tree;
}

juce::MemoryBlock writeBinaryValueTree(const juce::ValueTree& tree)
{
    BinaryTreeWriter writer;
    writer.writeTree(tree);
    return writer.take();
}

void writeBinaryValueTree(const juce::ValueTree& tree, const std::function<void(const void*, size_t)>& sink, size_t chunkSize)
{
    BinaryTreeWriter writer(sink, chunkSize);
    writer.writeTree(tree);
    writer.flush();
}

juce::MemoryBlock writeBinaryValueTree(const juce::XmlElement& xml)
{
    BinaryTreeWriter writer;
    writer.writeTree(xml);
    return writer.take();
}

void writeBinaryValueTree(const juce::XmlElement& xml, const std::function<void(const void*, size_t)>& sink, size_t chunkSize)
{
    BinaryTreeWriter writer(sink, chunkSize);
    writer.writeTree(xml);
    writer.flush();
}
} // namespace mivo::ValueTreeConverters
