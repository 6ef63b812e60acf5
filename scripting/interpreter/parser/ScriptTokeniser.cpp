#include "scripting/interpreter/parser/ScriptTokeniser.h"

#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/identifiers/IdentifierTableReader.h"
#include "toolkit/text/CheckedText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <mutex>

namespace mivo
{
namespace TokenTypes
{
#define MIVO_TOKEN_TEXT(name, text) text,
const char texts[numNumbered][textBytes] = { MIVO_SCRIPT_KEYWORDS(MIVO_TOKEN_TEXT) MIVO_SCRIPT_OPERATORS(MIVO_TOKEN_TEXT) };
#undef MIVO_TOKEN_TEXT

#define MIVO_DEFINE_TOKEN(name, text) const TokenType name = texts[name##Number];
MIVO_SCRIPT_KEYWORDS(MIVO_DEFINE_TOKEN)
MIVO_SCRIPT_OPERATORS(MIVO_DEFINE_TOKEN)
#undef MIVO_DEFINE_TOKEN

// Arrays, so that their addresses are constants and the table below is made before any code runs.
const char eofText[] = "$eof", literalText[] = "$literal", identifierText[] = "$identifier";

const TokenType eof = eofText;
const TokenType literal = literalText;
const TokenType identifier = identifierText;

#define MIVO_TOKEN_ADDRESS(name, text) texts[name##Number],
const TokenType byNumber[numNumbered + 3] = { MIVO_SCRIPT_KEYWORDS(MIVO_TOKEN_ADDRESS) MIVO_SCRIPT_OPERATORS(MIVO_TOKEN_ADDRESS)
                                              eofText, literalText, identifierText };
#undef MIVO_TOKEN_ADDRESS
} // namespace TokenTypes

namespace
{
using Ptr = juce::String::CharPointerType;

#define MIVO_LIST_TOKEN(name, text) TokenTypes::name,
const TokenType keywords[] = { MIVO_SCRIPT_KEYWORDS(MIVO_LIST_TOKEN) };
const TokenType operators[] = { MIVO_SCRIPT_OPERATORS(MIVO_LIST_TOKEN) };
#undef MIVO_LIST_TOKEN

// A fixed classification instead of iswalpha, whose answer depends on the process locale:
// ASCII letters, and non-ASCII code points outside the Latin-1 symbols, the general
// punctuation and space blocks and the specials.
bool isNonAsciiIdentifierStart(juce::juce_wchar c) noexcept
{
    if (c < 0xc0 || c == 0xd7 || c == 0xf7)
        return false;

    if ((c >= 0x2000 && c <= 0x2bff) || (c >= 0x3000 && c <= 0x303f) || (c >= 0xfe00 && c <= 0xffff))
        return false;

    return c <= 0x10ffff;
}

// Inlined: the tokeniser asks this for every character of every name.
[[gnu::always_inline]] inline bool isIdentifierStart(juce::juce_wchar c) noexcept
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';

    return isNonAsciiIdentifierStart(c);
}

[[gnu::always_inline]] inline bool isIdentifierBody(juce::juce_wchar c) noexcept
{
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool isAsciiDigit(juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

int hexDigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';

    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;

    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;

    return -1;
}

// Which ASCII bytes continue a name; bytes from 0x80 up go the decoding path.
const auto asciiNameBody = [] {
    std::array<bool, 256> table {};

    for (int c = 0; c < 128; ++c)
        table[static_cast<size_t>(c)] = isIdentifierBody(c);

    return table;
}();

// The token types are addresses in one constant table, so this set is made before any code runs.
const TokenSet landmarkTypes { TokenTypes::namespace_, TokenTypes::extern_, TokenTypes::include_, TokenTypes::openBrace,
                               TokenTypes::closeBrace, TokenTypes::inline_, TokenTypes::reg_, TokenTypes::const_ };

// The first eight bytes of a name (fewer for a shorter one, the rest zero): equal for equal
// names, so that most names are told apart without comparing their texts. readableEnd is
// where the readable bytes from start end, at least past the name.
[[gnu::always_inline]] inline juce::uint64 namePrefix(const char* start, size_t length, const char* readableEnd) noexcept
{
    juce::uint64 bytes = 0;

    if (readableEnd - start >= 8)
    {
        // One load: the byte-wise form is not merged by the compiler.
        std::memcpy(&bytes, start, 8);
        bytes = juce::ByteOrder::swapIfBigEndian(bytes);
    }
    else
        for (size_t i = 0; i < length; ++i)
            bytes |= static_cast<juce::uint64>(static_cast<unsigned char>(start[i])) << (8 * i);

    return length >= 8 ? bytes : bytes & ((static_cast<juce::uint64>(1) << (8 * length)) - 1);
}

// The hash the name table and the keyword table share, over the name's bytes in words of eight
// (the first one is its prefix): a multiply per word instead of one per byte.
[[gnu::always_inline]] inline juce::uint32 nameHash(const char* start, size_t length, juce::uint64 prefix,
                                                    const char* readableEnd) noexcept
{
    constexpr juce::uint64 multiplier = 0x9e3779b97f4a7c15ull;
    auto h = (static_cast<juce::uint64>(length) ^ prefix) * multiplier;

    for (size_t i = 8; i < length; i += 8)
        h = (h ^ namePrefix(start + i, juce::jmin(static_cast<size_t>(8), length - i), readableEnd)) * multiplier;

    return static_cast<juce::uint32>(h ^ (h >> 29));
}

// The keywords by the hash of their text, in open addressing: the reader has a name's hash
// already, so telling a keyword from a name is mostly one probe.
struct Keyword
{
    const char* text = nullptr;
    juce::uint8 number = 0;
    juce::uint64 prefix = 0;
    juce::uint32 hash = 0;
    juce::uint32 length = 0;
    bool isLandmark = false;
};

constexpr size_t numKeywordSlots = 128;

const auto keywordTable = [] {
    std::array<Keyword, numKeywordSlots> table {};

    for (auto k : keywords)
    {
        // Each text lies in a row of textBytes, which can be read whole.
        const auto length = std::strlen(k);
        const auto prefix = namePrefix(k, length, k + TokenTypes::textBytes);
        const auto hash = nameHash(k, length, prefix, k + TokenTypes::textBytes);

        auto i = static_cast<size_t>(hash) & (numKeywordSlots - 1);

        while (table[i].text != nullptr)
            i = (i + 1) & (numKeywordSlots - 1);

        table[i] = { k, static_cast<juce::uint8>(TokenTypes::numberOf(k)), prefix, hash, static_cast<juce::uint32>(length), landmarkTypes.contains(k) };
    }

    return table;
}();

// The operators by first byte in list order (a longer one before its prefixes), each list
// ended by a null entry.
const auto operatorTable = [] {
    std::array<std::array<TokenType, 6>, 128> table {};

    for (auto op : operators)
    {
        // The reader lists the braces as the only landmark operators.
        jassert(landmarkTypes.contains(op) == (op == TokenTypes::openBrace || op == TokenTypes::closeBrace));

        auto& list = table[static_cast<size_t>(static_cast<unsigned char>(op[0]))];
        size_t i = 0;

        while (list[i] != nullptr)
            ++i;

        list[i] = op;
    }

    return table;
}();

// The numbers of the operators of one byte that start no longer operator, by their byte (-1 for
// the other bytes): most tokens are one of these, found with one look.
const auto singleByteOperators = [] {
    std::array<juce::int8, 128> table {};
    table.fill(-1);

    for (auto op : operators)
        if (op[1] == 0 && operatorTable[static_cast<size_t>(static_cast<unsigned char>(op[0]))][1] == nullptr)
            table[static_cast<size_t>(static_cast<unsigned char>(op[0]))] = static_cast<juce::int8>(TokenTypes::numberOf(op));

    return table;
}();

// What a token's first byte tells at one look: white space, the start of an ASCII name, an
// operator of that byte alone, a point (which may start a number), or anything else, which is
// read out of line.
enum class Lead : juce::uint8
{
    other,
    space,
    name,
    single,
    point
};

const auto leadOf = [] {
    std::array<Lead, 256> table {};

    for (int c = 0; c < 128; ++c)
    {
        const auto i = static_cast<size_t>(c);

        if (isIdentifierStart(c))
            table[i] = Lead::name;
        else if (c == '.')
            table[i] = Lead::point;
        else if (singleByteOperators[i] >= 0)
            table[i] = Lead::single;
    }

    for (auto c : { ' ', '\t', '\n', '\v', '\f', '\r' })
        table[static_cast<size_t>(c)] = Lead::space;

    return table;
}();

} // namespace

/** The names a run of reading meets for the first time in its text: each has its place in
    the stream's names at once, and its pooled name when the run ends (see NameTable::pool).
    Lives for one run; the names are places in the text being read.
*/
struct ScriptTokenStream::NewNames
{
    explicit NewNames(const char* textStart) noexcept : text(textStart) {}

    void add(juce::uint32 offset, juce::uint32 length, juce::uint32 hash, juce::uint32 nameIndex)
    {
        juce::uint64 key = 0;

        for (juce::uint32 i = 0; i < 8; ++i)
            key = (key << 8) | (i < length ? static_cast<unsigned char>(text[offset + i]) : 0u);

        const juce::uint32 words[] = { static_cast<juce::uint32>(key >> 32), static_cast<juce::uint32>(key), offset, length, hash, nameIndex };

        for (const auto& w : words)
            entries.push_back(w);
    }

    size_t size() const noexcept { return entries.size() / wordsPerName; }
    juce::uint32 offset(size_t n) const noexcept { return entries[n * wordsPerName + 2]; }
    juce::uint32 length(size_t n) const noexcept { return entries[n * wordsPerName + 3]; }
    juce::uint32 hash(size_t n) const noexcept { return entries[n * wordsPerName + 4]; }
    juce::uint32 nameIndex(size_t n) const noexcept { return entries[n * wordsPerName + 5]; }

    /** Byte order, which is the pool's order of code points as the text is UTF-8. */
    bool comesBefore(size_t a, size_t b) const noexcept
    {
        const auto* x = &entries[a * wordsPerName];
        const auto* y = &entries[b * wordsPerName];

        if (x[0] != y[0] || x[1] != y[1])
            return x[0] != y[0] ? x[0] < y[0] : x[1] < y[1];

        const auto common = juce::jmin(x[3], y[3]);
        const int c = common > 8 ? std::memcmp(text + x[2] + 8, text + y[2] + 8, common - 8) : 0;
        return c != 0 ? c < 0 : x[3] < y[3];
    }

    const char* const text;

    // Per name: its first eight bytes (the first one highest, so that most names sort by them),
    // its place, length and hash, and its index in the stream's names. Plain words, so that the
    // list grows by the code the reader's lists of landmarks already use.
    static constexpr size_t wordsPerName = 6;
    std::vector<juce::uint32> entries;
};

/** Texts of the program by their bytes, each with an index: the names, so that each is listed
    once in the stream's names and pooled once, and the plain text literals, so that a text met
    again shares its value. Open addressing on the text's hash, kept at most half full. The
    stream's own, and dropped once the end is read, so that its memory serves the parse.
*/
class ScriptTokenStream::NameTable
{
public:
    explicit NameTable(size_t numTextBytes)
    {
        // About one distinct name in 100 bytes of a long script, and one distinct text in 200.
        size_t numSlots = 64;

        while (numSlots < numTextBytes / 50)
            numSlots *= 2;

        slots.resize(numSlots);
        mask = numSlots - 1;
    }

    /** The index of the text from start to end (not empty) in the program text, or -1 when it is
        new; hash and prefix are its nameHash and namePrefix. Inlined: most names are met again. */
    [[gnu::always_inline]] int find(const char* start, const char* end, juce::uint32 hash, juce::uint64 prefix,
                                    const char* text, const char* readableEnd) const noexcept
    {
        const auto length = static_cast<juce::uint32>(end - start);

        for (auto i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask)
        {
            const auto& slot = slots[i];

            if (slot.length == 0)
                return -1;

            if (slot.hash == hash && slot.length == length && slot.prefix == prefix)
            {
                if (length <= 8)
                    return slot.index;

                // A text of up to 16 bytes is told by one more word; the one met first stands
                // before this one, so both words are readable where this one is.
                const auto* held = text + slot.offset;

                if (length <= 16 ? namePrefix(start + 8, length - 8, readableEnd) == namePrefix(held + 8, length - 8, readableEnd)
                                 : std::memcmp(start + 8, held + 8, length - 8) == 0)
                    return slot.index;
            }
        }
    }

    /** Lists a text find does not know under that index. */
    void insert(const char* start, const char* end, juce::uint32 hash, juce::uint64 prefix, const char* text, int index)
    {
        if (2 * (numEntries + 1) > slots.size())
            grow();

        auto& slot = emptySlotFor(hash);
        slot.prefix = prefix;
        slot.hash = hash;
        slot.length = static_cast<juce::uint32>(end - start);
        slot.offset = static_cast<juce::uint32>(start - text);
        slot.index = index;
        ++numEntries;
    }

    /** Adds a name find does not know to the stream's names; its index. It is pooled when its
        run ends. */
    int add(const char* start, const char* end, juce::uint32 hash, juce::uint64 prefix, std::vector<juce::Identifier>& names,
            NewNames& newNames)
    {
        const auto index = static_cast<juce::uint32>(names.size());
        insert(start, end, hash, prefix, newNames.text, static_cast<int>(index));
        names.emplace_back();
        newNames.add(static_cast<juce::uint32>(start - newNames.text), static_cast<juce::uint32>(end - start), hash, index);
        return static_cast<int>(index);
    }

    /** Pools the new names of a run and fills their places in the stream's names. JUCE's pool
        is one sorted array, and adding a name moves every name after it: added in ascending
        order, the new names never move each other. */
    static void pool(NewNames& newNames, std::vector<juce::Identifier>& names)
    {
        const auto* text = newNames.text;
        const auto numNew = newNames.size();

        // Most names are the module's own, in the table already: only the others are sorted and pooled.
        std::vector<juce::uint32> order;

        {
            const IdentifierTableReader known;

            for (juce::uint32 n = 0; n < numNew; ++n)
            {
                const auto* start = text + newNames.offset(n);
                auto& name = names[newNames.nameIndex(n)];
                name = known.find(start, start + newNames.length(n));

                if (name.isNull())
                    order.push_back(n);
            }
        }

        const auto numMissing = order.size();

        // A shell sort in place: a library sort would bring code of its own to the start-up path.
        size_t gap = 1;

        while (gap < numMissing / 3)
            gap = 3 * gap + 1;

        for (; gap > 0; gap /= 3)
        {
            for (size_t i = gap; i < numMissing; ++i)
            {
                const auto moved = order[i];
                auto j = i;

                for (; j >= gap && newNames.comesBefore(moved, order[j - gap]); j -= gap)
                    order[j] = order[j - gap];

                order[j] = moved;
            }
        }

        for (const auto n : order)
        {
            const auto* start = text + newNames.offset(n);
            names[newNames.nameIndex(n)] = IdentifierTable::get(start, start + newNames.length(n));
        }

        newNames.entries.clear();
    }

private:
    struct Slot
    {
        juce::uint64 prefix = 0;
        juce::uint32 hash = 0;

        // Zero for an empty slot: no text listed is empty.
        juce::uint32 length = 0;

        // Where the text first stands in the program, and its index.
        juce::uint32 offset = 0;
        int index = -1;
    };

    std::vector<Slot> slots;
    size_t mask = 0, numEntries = 0;

    Slot& emptySlotFor(juce::uint32 hash) noexcept
    {
        auto i = static_cast<size_t>(hash) & mask;

        while (slots[i].length != 0)
            i = (i + 1) & mask;

        return slots[i];
    }

    void grow()
    {
        std::vector<Slot> old(slots.size() * 2);
        old.swap(slots);
        mask = slots.size() - 1;

        for (const auto& s : old)
            if (s.length != 0)
                emptySlotFor(s.hash) = s;
    }
};

ScriptTokenStream::ScriptTokenStream(const juce::String& programText, const juce::String& file)
    : program(programText), externalFile(file), sourceText(new RootObject::SourceText(program, externalFile)),
      p(program.getCharPointer())
{
    location.text = sourceText.get();
    location.location = p;

    const auto numBytes = std::strlen(program.toRawUTF8());
    textStart = program.toRawUTF8();
    textEnd = textStart + numBytes + 1;

    // A long script, indented and commented, has about one token per 5 bytes (dense code up to
    // one per 2.5 grows the list once), and about one distinct name and one literal in 40 bytes.
    // Asking for far more room makes a long script's list a mapping of its own, all fresh pages;
    // from the heap it takes room that earlier work left, and leaves it to the run after the parse.
    tokenCapacity = numBytes / 4 + 16;
    tokens.malloc(tokenCapacity);
    names.reserve(numBytes / 40 + 16);
    values.reserve(numBytes / 40 + 16);
    nameTable = std::make_unique<NameTable>(numBytes);
}

ScriptTokenStream::~ScriptTokenStream() = default;

void ScriptTokenStream::readToEnd()
{
    if (isFullyRead())
        return;

    try
    {
        readUpTo(std::numeric_limits<size_t>::max() - 1);
    }
    catch (const RootObject::Error&)
    {
        // Kept in the stream: raised where a pass reaches it.
    }
}

namespace
{
/** The streams of the last long texts read, the most recent last. */
struct SharedStreams
{
    std::mutex lock;
    std::vector<std::shared_ptr<ScriptTokenStream>> recent;

    /** The stream of these characters and file; numBytes is the text's length, or 0 to look only
        for a stream of the very same text (the storage a stream keeps holds its characters). */
    std::shared_ptr<ScriptTokenStream> find(const juce::String& program, size_t numBytes, const juce::String& file)
    {
        const std::lock_guard<std::mutex> sl(lock);

        for (auto i = recent.size(); i-- > 0;)
        {
            const auto& s = recent[i];
            const auto* text = s->program.toRawUTF8();
            const bool sameText = text == program.toRawUTF8()
                                  || (numBytes > 0 && std::strlen(text) == numBytes && std::memcmp(text, program.toRawUTF8(), numBytes) == 0);

            if (sameText && s->externalFile == file)
            {
                auto found = s;
                recent.erase(recent.begin() + static_cast<std::ptrdiff_t>(i));
                recent.push_back(found);
                return found;
            }
        }

        return nullptr;
    }

    void add(std::shared_ptr<ScriptTokenStream> s)
    {
        const std::lock_guard<std::mutex> sl(lock);

        if (recent.size() >= ScriptTokenStream::maxSharedStreams)
            recent.erase(recent.begin());

        recent.push_back(std::move(s));
    }
};

SharedStreams& getSharedStreams()
{
    static SharedStreams streams;
    return streams;
}
} // namespace

std::shared_ptr<ScriptTokenStream> ScriptTokenStream::getShared(const juce::String& programText, const juce::String& file)
{
    auto& shared = getSharedStreams();

    // The same text as a stream's (each instance's script part of one split) needs no measuring.
    if (auto s = shared.find(programText, 0, file))
        return s;

    const auto numBytes = std::strlen(programText.toRawUTF8());

    if (numBytes < minSharedBytes)
        return std::make_shared<ScriptTokenStream>(programText, file);

    if (auto s = shared.find(programText, numBytes, file))
        return s;

    // Read outside the lock: two threads asking for the same new text both read it, and the
    // later one's stream replaces nothing the earlier one handed out.
    auto s = std::make_shared<ScriptTokenStream>(programText, file);
    s->readToEnd();
    s->sharedByTexts = true;
    shared.add(s);
    return s;
}

const ScriptTokenStream::Token& ScriptTokenStream::readUpTo(size_t index)
{
    // Reads on in runs, so that most steps of a pass find their token read.
    if (error == nullptr && !endIsRead())
        readOn(juce::jmax(index + 1, numRead + tokensPerRun));

    if (index < numRead)
        return tokens[index];

    if (endIsRead())
        return tokens[numRead - 1];

    throw *error;
}

void ScriptTokenStream::growTokens()
{
    // Tokens are plain data: the block moves as bytes.
    tokenCapacity = tokenCapacity * 2 + 16;
    tokens.realloc(tokenCapacity);
}

[[gnu::always_inline]] inline void ScriptTokenStream::readOn(size_t target)
{
    NewNames newNames(program.toRawUTF8());

    // An error met on the way stays where it stands: it is raised when a pass reaches its token.
    // Whatever ends the run, the names read so far are pooled before a pass sees their tokens.
    std::exception_ptr unexpected;

    try
    {
        readTokens(target, newNames);
    }
    catch (const RootObject::Error& e)
    {
        error = std::make_unique<RootObject::Error>(e);
    }
    catch (...)
    {
        unexpected = std::current_exception();
    }

    if (!newNames.entries.empty())
        NameTable::pool(newNames, names);

    // Every name and text is listed once the end is read: their room goes back for the parse.
    if (endIsRead())
    {
        nameTable.reset();
        textTable.reset();
    }

    if (unexpected != nullptr)
        std::rethrow_exception(unexpected);
}

[[gnu::noinline]] void ScriptTokenStream::readTokens(size_t target, NewNames& newNames)
{
    // Out of line, with the rarer tokens read by calls: the reader's place and the count stay in
    // registers through the common tokens. The members follow before each call, where an error
    // may stop the run.
    const char* s = p.getAddress();

    for (;;)
    {
        if (numRead == tokenCapacity)
            growTokens();

        Token* const block = tokens.get();
        const auto stop = static_cast<juce::uint32>(juce::jmin(target, tokenCapacity));
        auto n = static_cast<juce::uint32>(numRead);
        bool ended = false;

        while (n < stop)
        {
            auto byte = static_cast<unsigned char>(*s);

            while (leadOf[byte] == Lead::space)
                byte = static_cast<unsigned char>(*++s);

            bool commented = false;

            if (byte == '/' && (s[1] == '/' || s[1] == '*'))
            {
                numRead = n;
                p = Ptr(s);
                skipComments();
                s = p.getAddress();
                byte = static_cast<unsigned char>(*s);
                commented = pendingComment >= 0;
            }

            const auto offset = static_cast<juce::uint32>(s - textStart);
            const auto lead = leadOf[byte];
            TokenRead read;

            if (lead == Lead::single || (lead == Lead::point && !isAsciiDigit(static_cast<unsigned char>(s[1]))))
            {
                read.number = static_cast<juce::uint8>(singleByteOperators[byte]);

                if (read.number == TokenTypes::openBraceNumber || read.number == TokenTypes::closeBraceNumber)
                {
                    numRead = n;
                    addLandmark(n);
                }

                ++s;
            }
            else if (lead == Lead::name)
            {
                auto* e = s + 1;

                while (asciiNameBody[static_cast<unsigned char>(*e)])
                    ++e;

                if (static_cast<unsigned char>(*e) >= 0x80)
                    e = readNameRest(e);

                numRead = n;
                read = readName(s, e, byte, n, newNames);
                s = e;
            }
            else
            {
                numRead = n;
                p = Ptr(s);
                read = readOtherToken(byte, n, newNames);
                s = p.getAddress();
            }

            auto& t = block[n];
            t.offset = offset;
            t.payload = read.payload;
            t.number = read.number;
            t.hasComment = false;

            if (commented)
            {
                numRead = n + 1;
                p = Ptr(s);
                attachComment(n);
            }

            ++n;

            if (read.number == TokenTypes::eofNumber)
            {
                ended = true;
                break;
            }
        }

        numRead = n;
        p = Ptr(s);

        if (ended || numRead >= target)
            return;
    }
}

void ScriptTokenStream::attachComment(juce::uint32 tokenIndex)
{
    commentedTokens.push_back(tokenIndex);
    tokenComments.push_back(pendingComment);
    tokens[tokenIndex].hasComment = true;
    pendingComment = -1;
}

void ScriptTokenStream::skipComments()
{
    // On the bytes: white space and the comment marks are ASCII, and no byte of a longer
    // character is one of them.
    const auto* s = p.getAddress();

    for (;;)
    {
        while (leadOf[static_cast<unsigned char>(*s)] == Lead::space)
            ++s;

        if (*s != '/')
            break;

        if (s[1] == '/')
        {
            const auto* lineEnd = std::strchr(s, '\n');
            s = lineEnd != nullptr ? lineEnd : s + std::strlen(s);
            continue;
        }

        if (s[1] != '*')
            break;

        s = readBlockComment(s);
    }

    p = Ptr(s);
}

[[gnu::always_inline]] inline ScriptTokenStream::TokenRead ScriptTokenStream::readName(const char* s, const char* e, unsigned char byte,
                                                                                       juce::uint32 tokenIndex, NewNames& newNames)
{
    TokenRead read;
    const auto numBytes = static_cast<size_t>(e - s);
    const auto prefix = namePrefix(s, numBytes, textEnd);
    const auto hash = nameHash(s, numBytes, prefix, textEnd);

    // Keywords are lower-case ASCII words of 2 to 9 letters: only those are looked up.
    if (numBytes >= 2 && numBytes <= 9 && byte >= 'a' && byte <= 'z')
    {
        for (auto i = static_cast<size_t>(hash) & (numKeywordSlots - 1);; i = (i + 1) & (numKeywordSlots - 1))
        {
            const auto& k = keywordTable[i];

            if (k.text == nullptr)
                break;

            if (k.hash == hash && k.length == numBytes && k.prefix == prefix && (numBytes <= 8 || s[8] == k.text[8]))
            {
                if (k.isLandmark)
                    addLandmark(tokenIndex);

                read.number = k.number;
                return read;
            }
        }
    }

    read.payload = nameTable->find(s, e, hash, prefix, textStart, textEnd);

    // The place first: an error in pooling leaves the reader past the name.
    if (read.payload < 0)
    {
        p = Ptr(e);
        read.payload = addName(s, e, hash, prefix, newNames);
    }

    read.number = static_cast<juce::uint8>(TokenTypes::identifierNumber);
    return read;
}

[[gnu::noinline]] void ScriptTokenStream::addLandmark(juce::uint32 tokenIndex)
{
    landmarks.push_back(tokenIndex);
}

[[gnu::noinline]] int ScriptTokenStream::addName(const char* s, const char* e, juce::uint32 hash, juce::uint64 prefix, NewNames& newNames)
{
    return nameTable->add(s, e, hash, prefix, names, newNames);
}

const char* ScriptTokenStream::readNameRest(const char* e) noexcept
{
    auto end = Ptr(e);

    while (isIdentifierBody(*end))
        ++end;

    return end.getAddress();
}

const TokenSet& ScriptTokenStream::getLandmarkTypes()
{
    return landmarkTypes;
}

size_t ScriptTokenStream::findLandmark(size_t index, const TokenSet& types)
{
    jassert(types.isSubsetOf(getLandmarkTypes()));

    auto next = static_cast<size_t>(std::upper_bound(landmarks.begin(), landmarks.end(), static_cast<juce::uint32>(index)) - landmarks.begin());

    for (;;)
    {
        for (; next < landmarks.size(); ++next)
            if (types.contains(typeOf(tokens[landmarks[next]])))
                return landmarks[next];

        if (endIsRead())
            return numRead - 1;

        // Every token read lies before the one sought: raise the error a walk over the tokens
        // would meet here, or read the rest of the text, as such a search passes most of it.
        if (error != nullptr)
            throw *error;

        try
        {
            readUpTo(std::numeric_limits<size_t>::max() - 1);
        }
        catch (const RootObject::Error&)
        {
            // The error is kept: raised above unless a landmark stands before it.
        }
    }
}

int ScriptTokenStream::findLastComment(size_t from, size_t to) const noexcept
{
    const auto after = std::lower_bound(commentedTokens.begin(), commentedTokens.end(), static_cast<juce::uint32>(to));

    if (after == commentedTokens.begin() || *(after - 1) <= from)
        return -1;

    return tokenComments[static_cast<size_t>(after - commentedTokens.begin()) - 1];
}

bool ScriptTokenStream::findCheckedBody(juce::uint64 key, juce::uint32 open, juce::uint32& close, Deferral& deferral) const
{
    const std::lock_guard<std::mutex> lock(checkedBodiesLock);
    const auto at = std::lower_bound(checkedBodies.begin(), checkedBodies.end(), CheckedBody { key, open, 0, Deferral::unknown });

    if (at == checkedBodies.end() || at->open != open || at->key != key)
        return false;

    close = at->close;
    deferral = at->deferral;
    return true;
}

void ScriptTokenStream::addCheckedBody(juce::uint64 key, juce::uint32 open, juce::uint32 close, Deferral deferral)
{
    const std::lock_guard<std::mutex> lock(checkedBodiesLock);
    const CheckedBody body { key, open, close, deferral };
    const auto at = std::lower_bound(checkedBodies.begin(), checkedBodies.end(), body);

    if (at == checkedBodies.end() || at->open != open || at->key != key)
        checkedBodies.insert(at, body);
    else if (at->deferral == Deferral::unknown)
        at->deferral = deferral;
}

std::shared_ptr<const ParseRecord> ScriptTokenStream::findParseRecord() const
{
    const std::lock_guard<std::mutex> lock(checkedBodiesLock);
    return parseRecord;
}

void ScriptTokenStream::publishParseRecord(std::shared_ptr<const ParseRecord> record)
{
    const std::lock_guard<std::mutex> lock(checkedBodiesLock);

    if (parseRecord == nullptr)
        parseRecord = std::move(record);
}

std::shared_ptr<const ScriptTokenStream::Declarations> ScriptTokenStream::findDeclarations(juce::uint64 key) const
{
    const std::lock_guard<std::mutex> lock(checkedBodiesLock);

    for (const auto& [k, list] : declarationLists)
        if (k == key)
            return list;

    return nullptr;
}

void ScriptTokenStream::addDeclarations(juce::uint64 key, std::shared_ptr<const Declarations> declarations)
{
    const std::lock_guard<std::mutex> lock(checkedBodiesLock);

    for (const auto& entry : declarationLists)
        if (entry.first == key)
            return;

    declarationLists.emplace_back(key, std::move(declarations));
}

void ScriptTokenStream::setNamesRecorded()
{
    // What the next compilations ask, worked out by the one that recorded it.
    isNamedInlineFunction({});
    namesRecorded.store(true, std::memory_order_release);
}

bool ScriptTokenStream::isNamedInlineFunction(const juce::Identifier& name) const
{
    const std::lock_guard<std::mutex> lock(checkedBodiesLock);
    const auto contains = [](const std::vector<const void*>& list, const void* key) {
        return std::find(list.begin(), list.end(), key) != list.end();
    };

    // Those named by the body of one named, and so on, until no more are found.
    if (namedClosureIsStale)
    {
        namedInlineFunctionsClosure = namedInlineFunctions;

        for (bool grew = true; grew;)
        {
            grew = false;

            for (const auto& [named, by] : inlineFunctionsNamedBy)
            {
                if (!contains(namedInlineFunctionsClosure, named) && contains(namedInlineFunctionsClosure, by))
                {
                    namedInlineFunctionsClosure.push_back(named);
                    grew = true;
                }
            }
        }

        std::sort(namedInlineFunctionsClosure.begin(), namedInlineFunctionsClosure.end());
        namedClosureIsStale = false;
    }

    return std::binary_search(namedInlineFunctionsClosure.begin(), namedInlineFunctionsClosure.end(), name.getCharPointer().getAddress());
}

void ScriptTokenStream::addNamedInlineFunction(const juce::Identifier& name, const juce::Identifier* namedBy)
{
    const std::lock_guard<std::mutex> lock(checkedBodiesLock);
    const void* key = name.getCharPointer().getAddress();

    if (namedBy == nullptr)
    {
        if (std::find(namedInlineFunctions.begin(), namedInlineFunctions.end(), key) != namedInlineFunctions.end())
            return;

        namedInlineFunctions.push_back(key);
    }
    else
    {
        const std::pair<const void*, const void*> entry { key, namedBy->getCharPointer().getAddress() };

        if (std::find(inlineFunctionsNamedBy.begin(), inlineFunctionsNamedBy.end(), entry) != inlineFunctionsNamedBy.end())
            return;

        inlineFunctionsNamedBy.push_back(entry);
    }

    namedClosureIsStale = true;
}

int ScriptTokenStream::commentOf(size_t index) const noexcept
{
    const auto at = std::lower_bound(commentedTokens.begin(), commentedTokens.end(), static_cast<juce::uint32>(index));
    jassert(at != commentedTokens.end() && *at == index);
    return tokenComments[static_cast<size_t>(at - commentedTokens.begin())];
}

TokenSet::TokenSet(std::initializer_list<TokenType> types) noexcept
{
    for (auto t : types)
    {
        const int n = TokenTypes::numberOf(t);
        jassert(n >= 0);

        if (n >= 0)
            bits[n >> 6] |= static_cast<juce::uint64>(1) << (n & 63);
    }
}

//==============================================================================
RootObject::ScriptTokeniser::ScriptTokeniser(const juce::String& program, const juce::String& externalFile)
    : ScriptTokeniser(ScriptTokenStream::getShared(program, externalFile))
{
}

RootObject::ScriptTokeniser::ScriptTokeniser(std::shared_ptr<ScriptTokenStream> tokens) : stream(std::move(tokens))
{
    location.text = stream->sourceText.get();
    location.location = stream->program.getCharPointer();
    readCurrent();
}

int RootObject::ScriptTokeniser::getOffset() const noexcept
{
    return location.getCharIndex();
}

juce::String RootObject::ScriptTokeniser::getTokenName(TokenType t)
{
    if (t[0] == '$')
        return juce::String(t + 1);

    return "'" + juce::String(t) + "'";
}

juce::var RootObject::ScriptTokeniser::getValueAt(size_t mark) const
{
    if (mark == noToken)
        return {};

    const auto& t = stream->get(mark);
    return t.number == TokenTypes::identifierNumber ? juce::var(stream->getName(t).toString()) : stream->getValue(t);
}

bool RootObject::ScriptTokeniser::literalAtIs(size_t mark, const juce::Identifier& name) const
{
    // A quoted literal (valueAtIs has looked): a text of the name starts with the name's first
    // character, or with an escape.
    const auto& t = stream->get(mark);
    const auto start = stream->startOf(t);
    const auto first = name.getCharPointer()[0];

    if (first > 0 && first < 0x80 && start[1] != static_cast<char>(first) && start[1] != '\\')
        return false;

    const auto& v = stream->getValue(t);
    return v.isString() && name == juce::StringRef(v.toString());
}

const juce::Identifier& RootObject::ScriptTokeniser::noName() noexcept
{
    static const juce::Identifier none;
    return none;
}

void RootObject::ScriptTokeniser::takeComment(int comment)
{
    lastComment = stream->getComment(comment);
}

void RootObject::ScriptTokeniser::skipUntilAny(const TokenSet& types)
{
    if (currentType == TokenTypes::eof)
        return;

    const auto from = index;

    if (types.isSubsetOf(ScriptTokenStream::getLandmarkTypes()))
    {
        index = stream->findLandmark(from, types);
    }
    else
    {
        do
            ++index;
        while (stream->get(index).number != TokenTypes::eofNumber && !types.contains(ScriptTokenStream::typeOf(stream->get(index))));
    }

    passOverFrom(from);
}

void RootObject::ScriptTokeniser::skipTo(size_t target)
{
    jassert(target >= index);
    const auto from = index;
    index = target;
    passOverFrom(from);
}

void RootObject::ScriptTokeniser::restartAt(size_t target)
{
    index = target;
    valueToken = noToken;
    identifierName = -1;
    lastComment = {};
    readCurrent();
}

void RootObject::ScriptTokeniser::passOverFrom(size_t from)
{
    // What readCurrent would have kept from the tokens passed over: the last comment and the
    // last value.
    const int comment = stream->findLastComment(from, index);

    if (comment >= 0)
        lastComment = stream->getComment(comment);

    for (auto i = index; --i > from;)
    {
        const auto& t = stream->get(i);

        if (t.number == TokenTypes::identifierNumber || t.number == TokenTypes::literalNumber)
        {
            valueToken = i;

            if (t.number == TokenTypes::identifierNumber)
                identifierName = t.payload;

            break;
        }
    }

    readCurrent();
}

void RootObject::ScriptTokeniser::throwMismatch(TokenType expected) const
{
    location.throwError("Found " + getTokenName(currentType) + " when expecting " + getTokenName(expected));
}

//==============================================================================
void ScriptTokenStream::throwAt(Ptr where, const juce::String& message)
{
    location.location = where;
    location.throwError(message);
}

const char* ScriptTokenStream::readBlockComment(const char* start)
{
    const Ptr begin(start);
    auto end = juce::CharacterFunctions::find(begin + 2, juce::CharPointer_ASCII("*/"));
    const juce::String text(begin, end.isEmpty() ? begin.findTerminatingNull() : end);
    const int docStart = text.indexOf("/**");
    comments.push_back(docStart >= 0 ? text.substring(docStart + 3).trim() : juce::String());
    pendingComment = static_cast<int>(comments.size()) - 1;

    if (end.isEmpty())
        throwAt(begin, "Unterminated '/*' comment");

    return (end + 2).getAddress();
}

ScriptTokenStream::TokenRead ScriptTokenStream::readOtherToken(unsigned char byte, juce::uint32 tokenIndex, NewNames& newNames)
{
    const auto* s = p.getAddress();
    TokenRead read;

    if (byte >= 0x80 && isNonAsciiIdentifierStart(*p))
    {
        const auto* e = readNameRest(s);
        read = readName(s, e, byte, tokenIndex, newNames);
        p = Ptr(e);
        return read;
    }

    if (isAsciiDigit(byte))
    {
        readNumber();
        read.number = TokenTypes::literalNumber;
        read.payload = keepLiteralValue();
        return read;
    }

    if (byte == '"' || byte == '\'')
    {
        read.payload = readStringLiteral(byte);
        read.number = TokenTypes::literalNumber;
        return read;
    }

    // A point before a digit may start a number.
    if (byte == '.' && isAsciiDigit(static_cast<unsigned char>(s[1])) && readFloatLiteral())
    {
        read.number = TokenTypes::literalNumber;
        read.payload = keepLiteralValue();
        return read;
    }

    // Operators are ASCII: only those starting with this byte are tried, longest first.
    if (byte > 0 && byte < 128)
    {
        for (auto op : operatorTable[byte])
        {
            if (op == nullptr)
                break;

            const auto* o = op + 1;
            const auto* u = s + 1;

            while (*o != 0 && *o == *u)
            {
                ++o;
                ++u;
            }

            if (*o == 0)
            {
                if (op == TokenTypes::openBrace || op == TokenTypes::closeBrace)
                    addLandmark(tokenIndex);

                p = Ptr(u);
                read.number = static_cast<juce::uint8>(TokenTypes::numberOf(op));
                return read;
            }
        }
    }

    if (byte == 0)
    {
        read.number = TokenTypes::eofNumber;
        return read;
    }

    throwAt(p, "Unexpected character '" + juce::String::charToString(*p) + "' in source");
}

[[gnu::always_inline]] inline int ScriptTokenStream::keepLiteralValue()
{
    values.push_back(std::move(literalValue));
    return static_cast<int>(values.size()) - 1;
}

[[gnu::always_inline]] inline void ScriptTokenStream::readNumber()
{
    const auto* s = p.getAddress();

    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hexDigitValue(s[2]) >= 0)
    {
        juce::uint64 value = 0;
        auto* t = s + 2;

        for (int digit; (digit = hexDigitValue(*t)) >= 0; ++t)
            value = value * 16 + static_cast<juce::uint64>(digit);

        literalValue = static_cast<juce::int64>(value);
        p = Ptr(t);
        return;
    }

    // One pass over the digits: a point or an exponent makes it a float (an exponent without
    // digits does not, and leaves the whole number before it), a leading zero an octal number.
    auto* end = s;
    juce::uint64 value = 0;

    while (isAsciiDigit(static_cast<unsigned char>(*end)))
        value = value * 10 + static_cast<juce::uint64>(*end++ - '0');

    if ((*end == '.' || *end == 'e' || *end == 'E') && readFloatLiteral())
        return;

    if (s[0] == '0')
    {
        value = 0;

        for (auto* d = s + 1; d < end; ++d)
        {
            if (*d >= '8')
                throwAt(p, "Decimal digit in octal constant");

            value = value * 8 + static_cast<juce::uint64>(*d - '0');
        }
    }

    literalValue = static_cast<juce::int64>(value);
    p = Ptr(end);
}

bool ScriptTokenStream::readFloatLiteral()
{
    const auto* start = p.getAddress();
    auto* t = start;
    int numDigits = 0, numFractionDigits = 0;
    juce::uint64 digits = 0;

    while (isAsciiDigit(static_cast<unsigned char>(*t)))
    {
        digits = digits * 10 + static_cast<juce::uint64>(*t++ - '0');
        ++numDigits;
    }

    const bool hasPoint = *t == '.';

    if (hasPoint)
    {
        ++t;

        while (isAsciiDigit(static_cast<unsigned char>(*t)))
        {
            digits = digits * 10 + static_cast<juce::uint64>(*t++ - '0');
            ++numDigits;
            ++numFractionDigits;
        }
    }

    if (numDigits == 0)
        return false;

    const bool hasExponent = *t == 'e' || *t == 'E';

    if (hasExponent)
    {
        ++t;

        if (*t == '+' || *t == '-')
            ++t;

        if (!isAsciiDigit(static_cast<unsigned char>(*t)))
            return false;

        while (isAsciiDigit(static_cast<unsigned char>(*t)))
            ++t;
    }

    if (!hasPoint && !hasExponent)
        return false;

    // Up to 15 digits and no exponent, the digits and the power of ten are exact doubles, and
    // one division rounds as reading the text does; anything else is read as text.
    static constexpr double powersOfTen[] = { 1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };

    if (!hasExponent && numDigits <= 15)
        literalValue = static_cast<double>(digits) / powersOfTen[numFractionDigits];
    else
        literalValue = CheckedText::parseDouble(juce::String(Ptr(start), Ptr(t)));

    p = Ptr(t);
    return true;
}

int ScriptTokenStream::plainTextValue(const char* first, const char* end)
{
    // A text met again shares the value of its first literal.
    if (first == end)
    {
        if (emptyTextValue < 0)
        {
            literalValue = juce::String();
            emptyTextValue = keepLiteralValue();
        }

        return emptyTextValue;
    }

    const auto numBytes = static_cast<size_t>(end - first);
    const auto prefix = namePrefix(first, numBytes, textEnd);
    const auto hash = nameHash(first, numBytes, prefix, textEnd);

    if (textTable == nullptr)
        textTable = std::make_unique<NameTable>(static_cast<size_t>(textEnd - textStart) / 2);

    const int known = textTable->find(first, end, hash, prefix, textStart, textEnd);

    if (known >= 0)
        return known;

    literalValue = juce::String(Ptr(first), Ptr(end));
    const int index = keepLiteralValue();
    textTable->insert(first, end, hash, prefix, textStart, index);
    return index;
}

int ScriptTokenStream::readStringLiteral(juce::juce_wchar quote)
{
    // Most literals are plain ASCII up to their quote: the text is the value. Anything else
    // (escapes, other characters, no closing quote) is read by the JSON reader.
    const auto* first = p.getAddress() + 1;
    auto* end = first;

    while (*end != static_cast<char>(quote) && *end != '\\' && *end > 0)
        ++end;

    if (*end == static_cast<char>(quote))
    {
        p = Ptr(end + 1);
        return plainTextValue(first, end);
    }

    const auto start = p;
    juce::var value;
    auto result = juce::JSON::parseQuotedString(p, value);

    // The reader prefixes its own position ("1:5: error: "); the error carries ours.
    if (result.failed())
        throwAt(start, result.getErrorMessage().fromLastOccurrenceOf("error: ", false, false));

    literalValue = value;
    return keepLiteralValue();
}
} // namespace mivo
