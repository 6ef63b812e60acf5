#include "scripting/interpreter/parser/ScriptTokeniser.h"

#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/text/CheckedText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>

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

// Which ASCII bytes start a name; bytes from 0x80 up go the decoding path.
const auto asciiNameStart = [] {
    std::array<bool, 256> table {};

    for (int c = 0; c < 128; ++c)
        table[static_cast<size_t>(c)] = isIdentifierStart(c);

    return table;
}();

// Which ASCII bytes are white space.
const auto asciiSpace = [] {
    std::array<bool, 256> table {};

    for (auto c : { ' ', '\t', '\n', '\v', '\f', '\r' })
        table[static_cast<size_t>(c)] = true;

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

// The hash the name cache and the keyword table share, over the name's bytes in words of eight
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

juce::uint64 nextStreamSerial() noexcept
{
    static std::atomic<juce::uint64> counter { 0 };
    return ++counter;
}
} // namespace

/** The names a run of reading meets that the name cache did not hold: each has its place in
    the stream's names at once, and its pooled name when the run ends (see NameCache::add).
    Lives for one run; the names are places in the text being read.
*/
struct ScriptTokenStream::NewNames
{
    NewNames(const char* textStart, const char* textEnd) noexcept : text(textStart), readableEnd(textEnd) {}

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

    /** Past the text's terminating null. */
    const char* const readableEnd;

    // Per name: its first eight bytes (the first one highest, so that most names sort by them),
    // its place, length and hash, and its index in the stream's names. Plain words, so that the
    // list grows by the code the reader's lists of landmarks already use.
    static constexpr size_t wordsPerName = 6;
    std::vector<juce::uint32> entries;
};

/** The pooled names met while reading texts on this thread, found by their bytes. Asking the
    global pool locks it and searches it, so each name is asked once across texts, not once per
    text: compiling a script again finds all its names here. Bounded: when it holds maxNames it
    forgets them all and starts over, so scripts cannot grow it without limit.
*/
class ScriptTokenStream::NameCache
{
public:
    static NameCache& forThisThread()
    {
        static thread_local NameCache cache;
        return cache;
    }

    /** The index of the name in a stream's list of names, adding it there on its first use;
        hash and prefix are the name's nameHash and namePrefix. A name new to the cache is held
        here by its place in the text of newNames until add pools it. */
    [[gnu::always_inline]] int indexIn(const char* start, const char* end, juce::uint32 hash, juce::uint64 prefix,
                                       juce::uint64 serial, std::vector<juce::Identifier>& names, NewNames& newNames)
    {
        waitingText = newNames.text;

        if (auto* slot = find(Ptr(start), Ptr(end), hash, prefix))
        {
            if (slot->owner != serial)
            {
                slot->owner = serial;
                slot->ownerIndex = static_cast<int>(names.size());
                names.push_back(slot->name);
            }

            return slot->ownerIndex;
        }

        const auto length = static_cast<juce::uint32>(end - start);
        const auto offset = static_cast<juce::uint32>(start - newNames.text);
        auto& slot = insert(hash);
        slot.hash = hash;
        slot.length = length;
        slot.prefix = prefix;
        slot.owner = serial;
        slot.ownerIndex = static_cast<int>(names.size());
        slot.waitingOffset = offset;

        names.emplace_back();
        newNames.add(offset, length, hash, static_cast<juce::uint32>(slot.ownerIndex));
        return slot.ownerIndex;
    }

    /** Pools the new names of a run and fills their places in the stream's names. JUCE's pool
        is one sorted array, and adding a name moves every name after it: added in ascending
        order, the new names never move each other. */
    [[gnu::always_inline]] void add(NewNames& newNames, juce::uint64 serial, std::vector<juce::Identifier>& names)
    {
        const auto* text = newNames.text;
        const auto numNew = newNames.size();
        waitingText = text;

        // A shell sort in place: a library sort would bring code of its own to the start-up path.
        std::vector<juce::uint32> order;

        for (juce::uint32 n = 0; n < numNew; ++n)
            order.push_back(n);

        size_t gap = 1;

        while (gap < numNew / 3)
            gap = 3 * gap + 1;

        for (; gap > 0; gap /= 3)
        {
            for (size_t i = gap; i < numNew; ++i)
            {
                const auto moved = order[i];
                auto j = i;

                for (; j >= gap && newNames.comesBefore(moved, order[j - gap]); j -= gap)
                    order[j] = order[j - gap];

                order[j] = moved;
            }
        }

        try
        {
            for (const auto n : order)
            {
                const Ptr start(text + newNames.offset(n)), end(text + newNames.offset(n) + newNames.length(n));
                // The module's own names are in the table already; others go on to the pool.
                juce::Identifier name = IdentifierTable::get(start.getAddress(), end.getAddress());
                names[newNames.nameIndex(n)] = name;

                // Its slot, unless the cache was cleared since the name was met.
                const auto prefix = namePrefix(start.getAddress(), newNames.length(n), newNames.readableEnd);
                auto* slot = find(start, end, newNames.hash(n), prefix);

                if (slot == nullptr)
                {
                    slot = &insert(newNames.hash(n));
                    slot->hash = newNames.hash(n);
                    slot->length = newNames.length(n);
                    slot->prefix = prefix;
                    slot->owner = serial;
                    slot->ownerIndex = static_cast<int>(newNames.nameIndex(n));

                    // Waiting, so that it takes the name below.
                    slot->waitingOffset = newNames.offset(n);
                }

                if (slot->waitingOffset != pooled)
                {
                    slot->name = std::move(name);
                    slot->waitingOffset = pooled;
                }
            }
        }
        catch (...)
        {
            // No slot may keep a place in a text that goes away.
            clear();
            throw;
        }

        newNames.entries.clear();
    }

private:
    static constexpr juce::uint32 pooled = ~0u;

    struct Slot
    {
        juce::uint32 hash = 0;
        juce::uint32 length = 0;
        juce::uint64 prefix = 0;
        juce::Identifier name;

        // The last stream that listed this name, and where.
        juce::uint64 owner = 0;
        int ownerIndex = -1;

        // A new name's place in the text being read until it is pooled.
        juce::uint32 waitingOffset = pooled;
    };

    static constexpr size_t minSlots = 1024, maxNames = 8192;

    std::vector<Slot> slots;
    size_t numNames = 0;
    const char* waitingText = nullptr;

    /** The slot holding the name, or nullptr. */
    Slot* find(Ptr start, Ptr end, juce::uint32 hash, juce::uint64 prefix)
    {
        const auto* text = start.getAddress();
        const auto length = static_cast<size_t>(end.getAddress() - text);

        if (slots.empty())
            return nullptr;

        for (auto mask = slots.size() - 1, i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask)
        {
            auto& slot = slots[i];

            if (slot.length == 0)
                return nullptr;

            if (slot.hash == hash && slot.length == length && slot.prefix == prefix)
            {
                if (length <= 8)
                    return &slot;

                const auto* held = slot.waitingOffset == pooled ? slot.name.getCharPointer().getAddress() : waitingText + slot.waitingOffset;

                if (std::equal(text + 8, text + length, held + 8))
                    return &slot;
            }
        }
    }

    /** The empty slot a name not held goes to. */
    [[gnu::always_inline]] Slot& insert(juce::uint32 hash)
    {
        if (slots.empty())
            slots.resize(minSlots);

        // Kept at most half full so that probe runs stay short.
        if (2 * (numNames + 1) > slots.size())
        {
            if (numNames + 1 > maxNames)
                clear();
            else
                grow();
        }

        auto i = static_cast<size_t>(hash) & (slots.size() - 1);

        while (slots[i].length != 0)
            i = (i + 1) & (slots.size() - 1);

        ++numNames;
        return slots[i];
    }

    void grow()
    {
        std::vector<Slot> old(slots.size() * 2);
        old.swap(slots);
        const auto mask = slots.size() - 1;

        for (auto& s : old)
        {
            if (s.length == 0)
                continue;

            auto i = static_cast<size_t>(s.hash) & mask;

            while (slots[i].length != 0)
                i = (i + 1) & mask;

            slots[i] = std::move(s);
        }
    }

    // A stream whose names were forgotten lists a name again when it meets it: harmless.
    void clear()
    {
        slots.assign(minSlots, Slot());
        numNames = 0;
    }
};

ScriptTokenStream::ScriptTokenStream(const juce::String& programText, const juce::String& file)
    : program(programText), externalFile(file), sourceText(new RootObject::SourceText(program, externalFile)),
      p(program.getCharPointer()), serial(nextStreamSerial())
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
    tokens.reserve(numBytes / 4 + 16);
    names.reserve(numBytes / 40 + 16);
    values.reserve(numBytes / 40 + 16);
}

const ScriptTokenStream::Token& ScriptTokenStream::readUpTo(size_t index)
{
    // Reads on in runs, so that most steps of a pass find their token read.
    if (error == nullptr && (tokens.empty() || tokens.back().number != TokenTypes::eofNumber))
        readOn(juce::jmax(index + 1, tokens.size() + tokensPerRun));

    if (index < tokens.size())
        return tokens[index];

    if (!tokens.empty() && tokens.back().number == TokenTypes::eofNumber)
        return tokens.back();

    throw *error;
}

[[gnu::always_inline]] inline void ScriptTokenStream::readOn(size_t target)
{
    // The thread's cache is found once per run: left to itself, the compiler finds it again at
    // every name.
    auto* cachePointer = &NameCache::forThisThread();
    asm("" : "+r"(cachePointer));
    auto& cache = *cachePointer;
    NewNames newNames(program.toRawUTF8(), textEnd);

    // An error met on the way stays where it stands: it is raised when a pass reaches its token.
    // Whatever ends the run, the names read so far are pooled before a pass sees their tokens.
    std::exception_ptr unexpected;

    try
    {
        readTokens(target, cache, newNames);
    }
    catch (const RootObject::Error& e)
    {
        error = std::make_unique<RootObject::Error>(e);
    }
    catch (...)
    {
        unexpected = std::current_exception();
    }

    numRead = tokens.size();

    // Once every name of a script is held, a run has none.
    if (!newNames.entries.empty())
        cache.add(newNames, serial, names);

    if (unexpected != nullptr)
        std::rethrow_exception(unexpected);
}

[[gnu::always_inline]] inline void ScriptTokenStream::readTokens(size_t target, NameCache& cache, NewNames& newNames)
{
    for (auto n = tokens.size(); n < target; ++n)
        if (!readToken(static_cast<juce::uint32>(n), cache, newNames))
            break;
}

[[gnu::always_inline]] inline bool ScriptTokenStream::readToken(juce::uint32 tokenIndex, NameCache& cache, NewNames& newNames)
{
    skipWhitespaceAndComments();

    Token t;
    t.offset = static_cast<juce::uint32>(p.getAddress() - textStart);
    matchToken(t, tokenIndex, cache, newNames);

    if (pendingComment >= 0)
    {
        commentedTokens.push_back(tokenIndex);
        tokenComments.push_back(pendingComment);
        t.hasComment = true;
        pendingComment = -1;
    }

    tokens.push_back(t);
    return t.number != TokenTypes::eofNumber;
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

        if (!tokens.empty() && tokens.back().number == TokenTypes::eofNumber)
            return tokens.size() - 1;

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
    : ScriptTokeniser(std::make_shared<ScriptTokenStream>(program, externalFile))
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
    // Only a quoted literal is a text; most literals are numbers.
    const auto& t = stream->get(mark);
    const auto start = stream->startOf(t);

    if (*start != '"' && *start != '\'')
        return false;

    // A text of the name starts with the name's first character, or with an escape.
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

[[gnu::always_inline]] inline void ScriptTokenStream::skipWhitespaceAndComments()
{
    // On the bytes: white space and the comment marks are ASCII, and no byte of a longer
    // character is one of them.
    const auto* s = p.getAddress();

    for (;;)
    {
        while (asciiSpace[static_cast<unsigned char>(*s)])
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

[[gnu::always_inline]] inline void ScriptTokenStream::matchToken(Token& t, juce::uint32 tokenIndex, NameCache& cache, NewNames& newNames)
{
    const auto* s = p.getAddress();
    const auto byte = static_cast<unsigned char>(*s);

    if (asciiNameStart[byte] || (byte >= 0x80 && isNonAsciiIdentifierStart(*p)))
    {
        auto* e = s;

        while (asciiNameBody[static_cast<unsigned char>(*e)])
            ++e;

        if (static_cast<unsigned char>(*e) >= 0x80)
        {
            auto end = Ptr(e);

            while (isIdentifierBody(*end))
                ++end;

            e = end.getAddress();
        }

        const auto numBytes = static_cast<size_t>(e - s);
        const auto prefix = namePrefix(s, numBytes, textEnd);
        const auto hash = nameHash(s, numBytes, prefix, textEnd);
        p = Ptr(e);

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
                        landmarks.push_back(tokenIndex);

                    t.number = k.number;
                    return;
                }
            }
        }

        t.number = TokenTypes::identifierNumber;
        t.payload = cache.indexIn(s, e, hash, prefix, serial, names, newNames);
        return;
    }

    // A point before a digit may start a number.
    if (byte < 128 && singleByteOperators[byte] >= 0 && (byte != '.' || !isAsciiDigit(static_cast<unsigned char>(s[1]))))
    {
        const auto number = singleByteOperators[byte];

        if (number == TokenTypes::openBraceNumber || number == TokenTypes::closeBraceNumber)
            landmarks.push_back(tokenIndex);

        p = Ptr(s + 1);
        t.number = static_cast<juce::uint8>(number);
        return;
    }

    if (isAsciiDigit(byte))
    {
        readNumber();
        t.number = TokenTypes::literalNumber;
        t.payload = keepLiteralValue();
        return;
    }

    if (byte == '"' || byte == '\'')
    {
        readStringLiteral(byte);
        t.number = TokenTypes::literalNumber;
        t.payload = keepLiteralValue();
        return;
    }

    if (byte == '.' && isAsciiDigit(static_cast<unsigned char>(s[1])) && readFloatLiteral())
    {
        t.number = TokenTypes::literalNumber;
        t.payload = keepLiteralValue();
        return;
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
                    landmarks.push_back(tokenIndex);

                p = Ptr(u);
                t.number = static_cast<juce::uint8>(TokenTypes::numberOf(op));
                return;
            }
        }
    }

    if (byte == 0)
    {
        t.number = TokenTypes::eofNumber;
        return;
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
    int numDigits = 0;

    while (isAsciiDigit(static_cast<unsigned char>(*t)))
    {
        ++t;
        ++numDigits;
    }

    const bool hasPoint = *t == '.';

    if (hasPoint)
    {
        ++t;

        while (isAsciiDigit(static_cast<unsigned char>(*t)))
        {
            ++t;
            ++numDigits;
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

    literalValue = CheckedText::parseDouble(juce::String(Ptr(start), Ptr(t)));
    p = Ptr(t);
    return true;
}

bool ScriptTokenStream::readStringLiteral(juce::juce_wchar quote)
{
    // Most literals are plain ASCII up to their quote: the text is the value. Anything else
    // (escapes, other characters, no closing quote) is read by the JSON reader.
    const auto* first = p.getAddress() + 1;
    auto* end = first;

    while (*end != static_cast<char>(quote) && *end != '\\' && *end > 0)
        ++end;

    if (*end == static_cast<char>(quote))
    {
        literalValue = juce::String(Ptr(first), Ptr(end));
        p = Ptr(end + 1);
        return true;
    }

    const auto start = p;
    juce::var value;
    auto result = juce::JSON::parseQuotedString(p, value);

    // The reader prefixes its own position ("1:5: error: "); the error carries ours.
    if (result.failed())
        throwAt(start, result.getErrorMessage().fromLastOccurrenceOf("error: ", false, false));

    literalValue = value;
    return true;
}
} // namespace mivo
