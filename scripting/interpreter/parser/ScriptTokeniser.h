#pragma once

#include "scripting/interpreter/RootObject.h"

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <atomic>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mivo
{
using RootObject = MivoJavascriptEngine::RootObject;
struct ParseRecord;

/** Token types: pointers to constant texts, compared by identity. */
using TokenType = const char*;

namespace TokenTypes
{
#define MIVO_SCRIPT_KEYWORDS(X) \
    X(if_, "if") X(do_, "do") X(in_, "in") \
    X(var_, "var") X(for_, "for") X(new_, "new") X(reg_, "reg") \
    X(else_, "else") X(null_, "null") X(true_, "true") X(case_, "case") \
    X(while_, "while") X(break_, "break") X(false_, "false") X(const_, "const") X(local_, "local") \
    X(return_, "return") X(typeof_, "typeof") X(switch_, "switch") X(inline_, "inline") X(global_, "global") X(extern_, "extern") \
    X(default_, "default") X(include_, "include") \
    X(continue_, "continue") X(function_, "function") X(readLock_, "readLock") \
    X(undefined_, "undefined") X(writeLock_, "writeLock") X(namespace_, "namespace") X(isDefined_, "isDefined")

#define MIVO_SCRIPT_OPERATORS(X) \
    X(semicolon, ";") X(dot, ".") X(comma, ",") \
    X(openParen, "(") X(closeParen, ")") X(openBrace, "{") X(closeBrace, "}") \
    X(openBracket, "[") X(closeBracket, "]") X(colon, ":") X(question, "?") \
    X(typeEquals, "===") X(equals, "==") X(assign, "=") \
    X(typeNotEquals, "!==") X(notEquals, "!=") X(logicalNot, "!") \
    X(plusEquals, "+=") X(plusplus, "++") X(plus, "+") \
    X(minusEquals, "-=") X(minusminus, "--") X(minus, "-") \
    X(timesEquals, "*=") X(times, "*") X(divideEquals, "/=") X(divide, "/") \
    X(moduloEquals, "%=") X(modulo, "%") X(xorEquals, "^=") X(bitwiseXor, "^") \
    X(andEquals, "&=") X(logicalAnd, "&&") X(bitwiseAnd, "&") \
    X(orEquals, "|=") X(logicalOr, "||") X(bitwiseOr, "|") \
    X(leftShiftEquals, "<<=") X(lessThanOrEqual, "<=") X(leftShift, "<<") X(lessThan, "<") \
    X(rightShiftUnsigned, ">>>") X(rightShiftEquals, ">>=") X(rightShift, ">>") X(greaterThanOrEqual, ">=") X(greaterThan, ">") \
    X(hash, "#")

#define MIVO_DECLARE_TOKEN(name, text) extern const TokenType name;
MIVO_SCRIPT_KEYWORDS(MIVO_DECLARE_TOKEN)
MIVO_SCRIPT_OPERATORS(MIVO_DECLARE_TOKEN)
#undef MIVO_DECLARE_TOKEN

/** The place of each keyword and operator in the table of texts (see numberOf). */
#define MIVO_NUMBER_TOKEN(name, text) name##Number,
enum Number : int
{
    MIVO_SCRIPT_KEYWORDS(MIVO_NUMBER_TOKEN) MIVO_SCRIPT_OPERATORS(MIVO_NUMBER_TOKEN)
};
#undef MIVO_NUMBER_TOKEN

extern const TokenType eof;
extern const TokenType literal;
extern const TokenType identifier;

// The texts of the keywords and operators lie in one table, so a type's number is its place
// there; a power of two as the row size keeps finding it a shift.
constexpr int textBytes = 16;
#define MIVO_COUNT_TOKEN(name, text) +1
constexpr int numNumbered = 0 MIVO_SCRIPT_KEYWORDS(MIVO_COUNT_TOKEN) MIVO_SCRIPT_OPERATORS(MIVO_COUNT_TOKEN);
#undef MIVO_COUNT_TOKEN
extern const char texts[numNumbered][textBytes];

/** Every type by a number that fits a byte: the keywords and operators by their place in the
    table of texts, then the end, literals and names. */
constexpr int eofNumber = numNumbered, literalNumber = numNumbered + 1, identifierNumber = numNumbered + 2;
extern const TokenType byNumber[numNumbered + 3];

/** The number of a keyword or operator type, -1 for the others (names, literals, the end). */
[[gnu::always_inline]] inline int numberOf(TokenType t) noexcept
{
    const auto offset = reinterpret_cast<std::uintptr_t>(t) - reinterpret_cast<std::uintptr_t>(&texts[0][0]);
    return offset < sizeof(texts) && offset % textBytes == 0 ? static_cast<int>(offset / textBytes) : -1;
}
} // namespace TokenTypes

/** A set of keyword and operator types whose membership test is a few instructions: the
    parser asks one at every level of every expression. */
class TokenSet
{
public:
    /** Keywords and operators only; other types are never members. */
    TokenSet(std::initializer_list<TokenType> types) noexcept;

    [[gnu::always_inline]] bool contains(TokenType t) const noexcept
    {
        const int n = TokenTypes::numberOf(t);
        return n >= 0 && ((bits[n >> 6] >> (n & 63)) & 1u) != 0;
    }

    /** The same for a type given by its number (the end, literals and names are never members). */
    [[gnu::always_inline]] bool containsNumber(int n) const noexcept
    {
        return n < TokenTypes::numNumbered && ((bits[n >> 6] >> (n & 63)) & 1u) != 0;
    }

    bool isSubsetOf(const TokenSet& other) const noexcept
    {
        for (size_t i = 0; i < std::size(bits); ++i)
            if ((bits[i] & ~other.bits[i]) != 0)
                return false;

        return true;
    }

private:
    juce::uint64 bits[(TokenTypes::numNumbered + 63) / 64] {};
};

/** The tokens of one program text, read from the text once however many passes walk them
    (the declaration pre-pass and the parser). Reading is lazy: a pass that stops early reads
    at most a run of tokens further (a search for a declaration reads the rest of the text),
    and a lexing error is kept and raised where a pass reaches it, exactly as reading the
    text again would raise it.
*/
class ScriptTokenStream
{
public:
    ScriptTokenStream(const juce::String& program, const juce::String& externalFile);
    ~ScriptTokenStream();

    /** The stream of that text, read to its end. A long text gets the stream the process read
        for the same characters and file, while that is among the last few long texts asked for:
        every instance of a plug-in compiles the same interface script. A stream read to its end
        never changes, so parsers on any threads may walk it at once; shorter texts get a stream
        of their own. */
    static std::shared_ptr<ScriptTokenStream> getShared(const juce::String& program, const juce::String& externalFile);

    /** Texts shorter than this are read for each parse: reading them costs less than keeping them. */
    static constexpr size_t minSharedBytes = 2048;

    /** How many long texts' streams are kept. */
    static constexpr size_t maxSharedStreams = 4;

    /** Reads every token; an error met on the way is kept for the pass that reaches it, as
        reading lazily would raise it. */
    void readToEnd();

    /** True when every token is read (or an error stands where reading stopped). */
    bool isFullyRead() const noexcept { return endIsRead() || error != nullptr; }

    /** True when every token up to the end is read and no error stands in the text. */
    bool isReadWithoutError() const noexcept { return endIsRead(); }

    /** Whether a parse of this text has read the function body from the opening brace at open
        (a token index) without an error, in an environment of that key (see ScriptParser): the
        same tokens in the same environment parse the same again. Gives its closing brace and
        whether nothing in it depends on more than the declarations (ScriptParser::mayDeferBody). */
    enum class Deferral : juce::uint8
    {
        unknown,
        deferrable,
        notDeferrable
    };

    bool findCheckedBody(juce::uint64 key, juce::uint32 open, juce::uint32& close, Deferral& deferral) const;

    /** Records a body; a later call for the same one only sets a deferral that was unknown. */
    void addCheckedBody(juce::uint64 key, juce::uint32 open, juce::uint32 close, Deferral deferral);

    /** The inline functions (by their pooled names) a parse of this text named outside the bodies
        it may defer, or inside the body of one so named: a later parse reads their bodies at once.
        namedBy is the inline function whose body names it, null for other code. */
    bool isNamedInlineFunction(const juce::Identifier& name) const;
    void addNamedInlineFunction(const juce::Identifier& name, const juce::Identifier* namedBy);

    /** One declaration the declaration pre-pass made, in the order it made them. */
    struct Declaration
    {
        enum Kind : juce::uint8
        {
            namespaceStart,
            namespaceEnd,
            inlineFunction,
            registerVariable,
            constant
        };

        Kind kind = constant;
        juce::Identifier name;
        juce::Array<juce::Identifier> parameters;

        /** Where it stands, in bytes from the start of the program. */
        int offset = 0;
        juce::String comment;
    };

    using Declarations = std::vector<Declaration>;

    /** What a pre-pass of this text without an error and without includes declared, in an
        environment of that key (see ScriptParser::preparseDeclarations); null when none did. */
    std::shared_ptr<const Declarations> findDeclarations(juce::uint64 key) const;
    void addDeclarations(juce::uint64 key, std::shared_ptr<const Declarations> declarations);

    /** What the first successful compilation of this whole text built, for a later one in the same
        environment to build again without parsing (see ParseReplay.h); null while none is published.
        Published once and never changed after: parsers on any threads may read it. */
    std::shared_ptr<const ParseRecord> findParseRecord() const;

    /** Publishes the record unless one stands already. */
    void publishParseRecord(std::shared_ptr<const ParseRecord> record);

    /** True for a stream getShared hands to every compilation of its text. */
    bool isSharedByTexts() const noexcept { return sharedByTexts; }

    /** True once a whole compilation of this text has told what it names: the next ones name the same. */
    bool areNamesRecorded() const noexcept { return namesRecorded.load(std::memory_order_acquire); }
    void setNamesRecorded();

    /** Twelve bytes: a long script has tens of thousands of tokens, all kept until the parse ends. */
    struct Token
    {
        /** Where the token starts, in bytes from the start of the program. */
        juce::uint32 offset = 0;

        /** A literal's index in the values, an identifier's in the names. Kept out of the token
            so that tokens are plain data, cheap to make and to move. */
        int payload = -1;

        /** The type's number (see TokenTypes::byNumber). */
        juce::uint8 number = 0;

        /** True when a block comment stands between the previous token and this one (see commentOf). */
        bool hasComment = false;
    };

    static_assert(TokenTypes::identifierNumber < 256, "a token's type number is a byte");

    [[gnu::always_inline]] static TokenType typeOf(const Token& t) noexcept { return TokenTypes::byNumber[t.number]; }

    [[gnu::always_inline]] juce::String::CharPointerType startOf(const Token& t) const noexcept
    {
        return juce::String::CharPointerType(textStart + t.offset);
    }

    /** The last block comment between the token at index (which has one) and the one before it. */
    int commentOf(size_t index) const noexcept;

    /** The value of a literal token. */
    const juce::var& getValue(const Token& t) const noexcept { return values[static_cast<size_t>(t.payload)]; }

    /** The pooled name of an identifier token. */
    const juce::Identifier& getName(const Token& t) const noexcept { return getName(t.payload); }

    /** The number of distinct names read so far. */
    size_t getNumNames() const noexcept { return names.size(); }

    /** The pooled name of that index in this text's names. */
    const juce::Identifier& getName(int nameIndex) const noexcept { return names[static_cast<size_t>(nameIndex)]; }

    /** The token at index, reading on as far as needed; raises the error standing there.
        Past the end it is the end token. */
    const Token& get(size_t index)
    {
        if (index < numRead)
            return tokens[index];

        return readUpTo(index);
    }

    const juce::String& getComment(int index) const noexcept { return comments[static_cast<size_t>(index)]; }

    /** The types whose tokens the stream lists as it reads them: the tokens that start or end
        a declaration or a block. */
    static const TokenSet& getLandmarkTypes();

    /** The index of the first token after the one at index whose type is among types (which
        lie among the landmark types), or of the end token; reads on as far as needed and raises
        an error standing before it. */
    size_t findLandmark(size_t index, const TokenSet& types);

    /** The comment attached to the last token after from and before to, or -1. */
    int findLastComment(size_t from, size_t to) const noexcept;

    const juce::String program;
    const juce::String externalFile;

    /** The record the positions of these tokens point to; a parser's nodes keep it alive. */
    const RootObject::SourceText::Ptr sourceText;

private:
    // The tokens read, in a block the reader writes through a pointer and grows itself: the
    // whole of a run is written without a check of room per token.
    juce::HeapBlock<Token> tokens;
    size_t tokenCapacity = 0;
    size_t numRead = 0;

    std::vector<juce::var> values;
    std::vector<juce::Identifier> names;
    std::vector<juce::String> comments;

    // The indices of the landmark tokens and of the tokens with a comment, in reading order,
    // and the comment of each of the latter.
    std::vector<juce::uint32> landmarks;
    std::vector<juce::uint32> commentedTokens;
    std::vector<int> tokenComments;
    std::unique_ptr<RootObject::Error> error;

    struct CheckedBody
    {
        juce::uint64 key;
        juce::uint32 open, close;
        Deferral deferral;

        /** By place, then key: a parse asks them in the order of the text. */
        bool operator<(const CheckedBody& other) const noexcept { return open != other.open ? open < other.open : key < other.key; }
    };

    std::atomic<bool> namesRecorded { false };
    bool sharedByTexts = false;
    std::shared_ptr<const ParseRecord> parseRecord;
    std::vector<std::pair<juce::uint64, std::shared_ptr<const Declarations>>> declarationLists;

    // Parsers on any threads may read and add them.
    mutable std::mutex checkedBodiesLock;
    std::vector<CheckedBody> checkedBodies;
    std::vector<const void*> namedInlineFunctions;
    std::vector<std::pair<const void*, const void*>> inlineFunctionsNamedBy;
    mutable std::vector<const void*> namedInlineFunctionsClosure;
    mutable bool namedClosureIsStale = false;

    // The reader's state.
    const char* textStart = nullptr;
    const char* textEnd = nullptr;
    RootObject::SourceLocation location;
    juce::String::CharPointerType p;
    juce::var literalValue;
    int pendingComment = -1;

    class NameTable;
    struct NewNames;

    /** Find the names and the plain texts met again; the stream's own, so that their memory
        goes with it. */
    std::unique_ptr<NameTable> nameTable, textTable;
    int emptyTextValue = -1;

    /** Tokens read in one go when a pass asks past the end of those read. */
    static constexpr size_t tokensPerRun = 256;

    const Token& readUpTo(size_t index);

    bool endIsRead() const noexcept { return numRead > 0 && tokens[numRead - 1].number == TokenTypes::eofNumber; }

    /** Room for at least one more token. */
    void growTokens();

    /** Reads on until there are target tokens, the end token or an error, which is kept. */
    void readOn(size_t target);
    void readTokens(size_t target, NewNames& newNames);

    const char* readBlockComment(const char* start);

    /** Skips white space and comments from the reader. */
    void skipComments();

    /** Gives the token of that index, just read, the block comment met before it. */
    void attachComment(juce::uint32 tokenIndex);

    /** A token's type number and payload, as reading gives them. */
    struct TokenRead
    {
        int payload = -1;
        juce::uint8 number = 0;
    };

    /** The name or keyword from s to e that starts with that byte; lists a landmark. */
    TokenRead readName(const char* s, const char* e, unsigned char byte, juce::uint32 tokenIndex, NewNames& newNames);

    void addLandmark(juce::uint32 tokenIndex);
    int addName(const char* s, const char* e, juce::uint32 hash, juce::uint64 prefix, NewNames& newNames);
    static const char* readNameRest(const char* e) noexcept;

    /** Reads a token that is neither an ASCII name nor an operator of one byte from the reader. */
    TokenRead readOtherToken(unsigned char byte, juce::uint32 tokenIndex, NewNames& newNames);

    /** Moves the literal value read to the values; its index. */
    int keepLiteralValue();
    void readNumber();
    bool readFloatLiteral();
    /** Reads a text literal; the index of its value. */
    int readStringLiteral(juce::juce_wchar quote);

    /** The index of the value of a plain text literal whose text is first to end. */
    int plainTextValue(const char* first, const char* end);
    [[noreturn]] void throwAt(juce::String::CharPointerType where, const juce::String& message);

    JUCE_DECLARE_NON_COPYABLE(ScriptTokenStream)
};

/** Walks the tokens of a script text, one current token at a time, and tracks where it stands
    so that every parse error points at its token.
*/
struct MivoJavascriptEngine::RootObject::ScriptTokeniser
{
    /** Reads the text into a new token stream. */
    ScriptTokeniser(const juce::String& program, const juce::String& externalFile);

    /** Walks a stream another tokeniser has read (or is reading), from its start. */
    explicit ScriptTokeniser(std::shared_ptr<ScriptTokenStream> tokens);

    [[gnu::always_inline]] void skip()
    {
        if (currentType != TokenTypes::eof)
            ++index;

        readCurrent();
    }

    /** Skips to the next token of one of these types or the end; the same as calling skip()
        until then, but only the token it stops at is read into the current values. */
    void skipUntilAny(const TokenSet& types);

    /** Skips to the token at target (after the current one, not past the end), as calling
        skip() until then would. */
    void skipTo(size_t target);

    /** Walks on from the token at target, with nothing before it passed. */
    void restartAt(size_t target);

    /** The index of the current token in the stream. */
    size_t getIndex() const noexcept { return index; }

    void match(TokenType expected)
    {
        if (currentType != expected)
            throwMismatch(expected);

        skip();
    }

    bool matchIf(TokenType expected)
    {
        if (currentType != expected)
            return false;

        skip();
        return true;
    }
    bool matchesAny(TokenType t1, TokenType t2) const noexcept { return currentType == t1 || currentType == t2; }

    /** True when this walks the tokens of exactly that text. */
    bool walks(const juce::String& text, const juce::String& file) const noexcept
    {
        return text.getCharPointer() == stream->program.getCharPointer() && file == stream->externalFile;
    }

    /** "identifier", "eof", "literal", or the token text in single quotes. */
    static juce::String getTokenName(TokenType t);

    /** Byte offset of the current token from the start of the program. */
    int getOffset() const noexcept;

    SourceLocation location;
    TokenType currentType = nullptr;

    /** The current type's number (TokenTypes::numberOf, or the end's, a literal's or a name's):
        what the parser's sets and tables are indexed by. */
    int currentNumber = TokenTypes::eofNumber;

    /** True when the current token's type is in the set. */
    [[gnu::always_inline]] bool currentIsAny(const TokenSet& types) const noexcept { return types.containsNumber(currentNumber); }

    /** The value of the last identifier or literal token passed (other tokens leave it in
        place): a name's text or a literal's value; void before the first. Built when asked:
        most tokens are passed without anyone reading it. */
    juce::var getCurrentValue() const { return getValueAt(getValueMark()); }

    /** The value of the current token, which is a literal; the reference holds until the next
        token is read. */
    const juce::var& getCurrentLiteral() const { return stream->getValue(stream->get(index)); }

    /** Where the current value stands, to build it later with getValueAt. */
    size_t getValueMark() const noexcept { return valueToken; }
    juce::var getValueAt(size_t mark) const;

    /** True when the value at the mark is that name, or a text literal of its text. */
    bool valueAtIs(size_t mark, const juce::Identifier& name) const
    {
        if (mark == noToken)
            return false;

        const auto& t = stream->get(mark);

        if (t.number == TokenTypes::identifierNumber)
            return stream->getName(t) == name;

        // Only a quoted literal is a text; most literals are numbers.
        const auto first = *stream->startOf(t).getAddress();
        return (first == '"' || first == '\'') && literalAtIs(mark, name);
    }

    /** The index in the stream's names of the last identifier token passed (-1 before the
        first): its name stays valid, where a reference to it does not. */
    int getCurrentNameIndex() const noexcept { return identifierName; }

    /** The pooled name of the last identifier token passed (null before the first); the
        reference holds until the next token is read. */
    const juce::Identifier& getCurrentIdentifier() const noexcept
    {
        return identifierName < 0 ? noName() : stream->getName(identifierName);
    }

    juce::String lastComment;

    const std::shared_ptr<ScriptTokenStream> stream;

private:
    static constexpr size_t noToken = ~static_cast<size_t>(0);

    size_t index = 0;
    size_t valueToken = noToken;
    int identifierName = -1;

    [[gnu::always_inline]] void readCurrent()
    {
        const auto& t = stream->get(index);

        location.location = stream->startOf(t);
        currentType = ScriptTokenStream::typeOf(t);
        currentNumber = t.number;

        if (t.hasComment)
            takeComment(stream->commentOf(index));

        // Like the reader, other tokens leave the last value in place.
        if (t.number == TokenTypes::identifierNumber)
        {
            valueToken = index;
            identifierName = t.payload;
        }
        else if (t.number == TokenTypes::literalNumber)
        {
            valueToken = index;
        }
    }

    void takeComment(int comment);
    bool literalAtIs(size_t mark, const juce::Identifier& name) const;
    [[noreturn]] void throwMismatch(TokenType expected) const;
    static const juce::Identifier& noName() noexcept;

    /** Keeps what readCurrent would have kept from the tokens after from and before the current
        index (the last comment and the last value), then reads the current token. */
    void passOverFrom(size_t from);
};
} // namespace mivo
