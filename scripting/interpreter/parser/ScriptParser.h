#pragma once

#include "scripting/interpreter/ExecutionGuard.h"
#include "scripting/interpreter/data/NameIndex.h"
#include "scripting/interpreter/data/RootData.h"
#include "scripting/interpreter/parser/ScriptTokeniser.h"

#include <atomic>
#include <mutex>

namespace mivo
{
/** The declarations a deferred body sees: those its function's compilation saw. Anything
    declared later (by another compiled text) is ignored, as it was then. */
struct MivoJavascriptEngine::RootObject::DeclarationLimits
{
    int numNamespaces = 0;
    int numApiClasses = 0;

    struct Counts
    {
        int constants = 0;
        int inlineFunctions = 0;
        int registers = 0;
    };

    Counts root, inNamespace;
};

/** A body passed over at compile time: where it stands and what it was compiled against. */
struct MivoJavascriptEngine::RootObject::DeferredBody
{
    std::shared_ptr<ScriptTokenStream> stream;
    juce::uint32 openBrace = 0, closeBrace = 0;

    /** The root data and the namespace the body stands in; weak, as they may hold its function. */
    juce::WeakReference<JavascriptNamespace> root, ownNamespace;

    DeclarationLimits limits;

    /** The parse depth where the body stands, which its parse counts from wherever it runs. */
    int parseDepth = 0;

    /** Recursive: a compilation that parses a body at once may meet it again inside it. */
    std::recursive_mutex lock;
    bool isParsing = false;
    std::atomic<bool> isParsed { false };

    /** The memory of a function literal's nodes once it is parsed. */
    CompiledCode::Ptr code;

    /** Parses the body with parse (once, under the lock; a parse of it already running on this
        thread returns at once). */
    template <typename ParseFunction>
    void parseOnce(ParseFunction&& parse)
    {
        const std::lock_guard<std::recursive_mutex> guard(lock);

        if (isParsed.load(std::memory_order_relaxed) || isParsing)
            return;

        isParsing = true;
        const juce::ScopeGuard done { [this] { isParsing = false; } };
        parse();
        isParsed.store(true, std::memory_order_release);
    }
};

/** Builds the syntax tree of one text and resolves every name it can to its storage.
    The statement half, the expression half and the declaration pre-pass live in three
    source files. Runs nothing; one parse on one thread.
*/
struct MivoJavascriptEngine::RootObject::ScriptParser
{
    /** Builds its nodes in sharedCode when given (an include joins its includer's tree), else
        in a CompiledCode of its own. */
    ScriptParser(const juce::String& program, const juce::String& externalFile, MivoSpecialData& rootData,
                 CompiledCode* sharedCode = nullptr);

    ~ScriptParser();

    /** The statements of a whole init text: built from the record of the text's first parse when
        one was made in the same environment (see ParseReplay.h), else parsed; the first successful
        parse of a long text records (finish it with finishRecording). */
    std::unique_ptr<BlockStatement> parseWholeText();

    /** Publishes what a parseWholeText that parsed recorded; after the compilation has told what
        it names (ScriptTokenStream::setNamesRecorded). */
    void finishRecording(const BlockStatement& block);

    /** True when the last parseWholeText built its statements from a record. */
    bool wasReplayed() const noexcept { return replayed; }

    /** The memory of the statements a replayed whole text runs once (not those of the bodies it
        defines): whoever holds that block holds this too, declared before it, so that the block
        goes first. Null when the text was parsed (its statements are in code). */
    CompiledCode::Ptr topLevelCode;

    /** Statements up to the next "}" or the end. */
    std::unique_ptr<BlockStatement> parseStatementList();

    /** Fills the namespace, inline function, register and const tables for the text (and its includes). */
    void preparseDeclarations(const juce::String& text, const juce::String& fileName);

    /** The key of what the pre-pass checks declarations against: the names declared so far. */
    juce::uint64 getDeclarationsKey() const;

    /** Makes the declarations an earlier pre-pass of this parser's text made, in their order. */
    void replayDeclarations(const ScriptTokenStream::Declarations& declarations);

    ExpPtr parseExpression();

    /** [captures] (parameters) { body } into the function. With mayDefer (a function handed
        straight to a call that keeps it for drawing, the mouse or a timer), a body that an earlier parse
        of the same tokens in the same environment has read without an error is passed over,
        and parsed when the function is first called (see parseDeferredBody). */
    void parseFunctionParametersAndBody(FunctionObject& f, bool mayDefer = false);

    /** Parses a deferred body into its function (once; the caller holds the body's lock). Raises
        the parse's error, or one saying the script it belonged to is gone. */
    static void parseDeferredBody(FunctionObject& f);

    /** The same for an inline function; forcing (a compilation's parse) also parses the deferred
        bodies of the inline functions this one names, as the compilation would. */
    static void parseDeferredBody(InlineFunction::Object& f, bool forcing);

    /** Parses the deferred body of an inline function a parse names, now (once): code a
        compilation reaches may run on any thread, the audio thread too. Only a call from a body
        parsed at its first call (where drawing and the mouse run) leaves it to its own first call. */
    static void parseNamedInlineBody(InlineFunction::Object& f);

    /** Returns text without the namespaces nothing after them refers to. */
    static juce::String removeUnreferencedNamespaces(const juce::String& text, int& removedCount);

    /** Walks a stream read before, building its nodes in code (a deferred body's). */
    ScriptParser(std::shared_ptr<ScriptTokenStream> stream, MivoSpecialData& rootData, CompiledCode* code);

    /** The memory of the nodes this parser builds; whatever keeps a body keeps this. */
    const CompiledCode::Ptr code;

    ScriptTokeniser tokeniser;
    MivoSpecialData& rootData;

    /** The calling thread's parse depth, which every descent counts. */
    const ExecutionGuard::ParseState parseState;

    JavascriptNamespace* currentNamespace;
    juce::Identifier currentCallback;
    FunctionObject* currentFunction = nullptr;
    InlineFunction::Object* outerInlineFunction = nullptr;
    InlineFunction::Object* currentInlineFunction = nullptr;

    struct PendingIterator
    {
        juce::Identifier name;
        LoopStatement* loop = nullptr;
    };

    std::vector<PendingIterator> pendingIteratorNames;

    /** The nodes of the lists being parsed (arguments, elements, statements), stacked here and
        moved into each list at its end, so that a list is allocated once, at its size. */
    std::vector<ExpPtr> expressionScratch;
    std::vector<StatementPtr> statementScratch;

    /** Moves the nodes stacked since base to the end of list. */
    template <typename NodePtr, typename List>
    static void moveStacked(std::vector<NodePtr>& stack, size_t base, List& list)
    {
        // By hand: the library's range insert is general code for a case that is always an
        // append of a few pointers.
        const auto numStacked = stack.size() - base;

        if (numStacked == 0)
            return;

        list.reserve(list.size() + numStacked);

        for (size_t i = base; i < stack.size(); ++i)
            list.push_back(std::move(stack[i]));

        stack.resize(base);
    }

    /** A node in this compilation's memory. */
    template <typename NodeType, typename... Args>
    std::unique_ptr<NodeType> make(Args&&... args)
    {
        static_assert(alignof(NodeType) <= 8, "a node's memory tells where it came from by its address");
        return std::unique_ptr<NodeType>(new (*code) NodeType(std::forward<Args>(args)...));
    }

    struct Recording;

private:
    using TokenTypeList = std::initializer_list<TokenType>;

    /** The parse's notes while it records, else null. */
    std::unique_ptr<Recording> recording;
    bool replayed = false;

    /** What a whole text's parse depends on besides its tokens: the declaration tables of every
        namespace, the API classes and which are still to be made, the globals, the callbacks and
        their locals, the root's properties and those still to be made. */
    juce::uint64 getReplayKey();

    class Replay;
    class RecordWriter;

    StatementPtr parseStatement();
    StatementPtr parseVar();
    StatementPtr parseConstVar();
    StatementPtr parseRegisterVar();
    StatementPtr parseGlobalVar();
    StatementPtr parseLocalVar();
    StatementPtr parseNamespace();
    StatementPtr parseInlineFunction();
    StatementPtr parseFunctionStatement();
    StatementPtr parseCallback();
    StatementPtr parseIf();
    StatementPtr parseDoOrWhileLoop(bool isDoLoop);
    StatementPtr parseForLoop();
    StatementPtr parseReturn();
    StatementPtr parseSwitch();
    StatementPtr parseLock(bool isReadLock);
    StatementPtr parseInclude();
    StatementPtr parseBlock();
    StatementPtr continueDeclarationList(StatementPtr first, bool matchSemicolon);
    StatementPtr matchEndOfStatement(StatementPtr s);

    /** Parser descents that start at the same token, counted and checked at once: raises
        exactly where the innermost of them, checked one by one, would (ExecutionGuard's
        ParseDescent for one level), with the stack limit this parser learnt when it began. */
    class Descent
    {
    public:
        Descent(const ScriptParser& p, int numLevels) : depth(p.parseState.depth), levels(numLevels)
        {
            char probe = 0;

            if (depth + levels > ExecutionGuard::maxParseDepth || reinterpret_cast<std::uintptr_t>(&probe) < p.stackLimit)
                p.tokeniser.location.throwError("Script nested too deeply");

            depth += levels;
        }

        ~Descent() { depth -= levels; }

    private:
        int& depth;
        const int levels;

        JUCE_DECLARE_NON_COPYABLE(Descent)
    };

    /** The calling thread's stack limit as an address (learnt now if not known yet), 0 when it
        cannot be told: no frame lies below that. */
    static std::uintptr_t stackLimitOf(const ExecutionGuard::ParseState& state);

    const std::uintptr_t stackLimit;

    /** The operators of that level and the tighter ones (0 the loosest) over unary operands. */
    ExpPtr parseBinaryLevel(int level);

    /** The ternary, assignment or "in" form after a whole expression's operands. */
    ExpPtr continueExpression(ExpPtr lhs, size_t noted);

    /** The operators of that level and the tighter ones after the operand a. */
    ExpPtr continueBinaryLevel(int level, ExpPtr a);

    /** A unary operand: parseUnary's descent and work, without its call for a plain factor. */
    ExpPtr parseOperand();

    ExpPtr parseOptionalInitialiser();
    ExpPtr parseUnary();

    /** A factor; outerLevels counts the descents of callers that start at its token and were
        left to it to count. */
    ExpPtr parseFactor(JavascriptNamespace* ns = nullptr, int outerLevels = 0);
    ExpPtr parseIdentifierFactor(JavascriptNamespace* ns);

    /** The suffixes (member, call, subscript, post-increment) after e; e itself without one. */
    [[gnu::always_inline]] ExpPtr parseSuffixes(ExpPtr e)
    {
        return tokeniser.currentIsAny(suffixStarts) ? parseSuffixList(std::move(e)) : std::move(e);
    }

    ExpPtr parseSuffixList(ExpPtr e);
    static const TokenSet suffixStarts;
    void parseCallArguments(NodeList<ExpPtr>& arguments, bool mayDeferFunctions = false);

    /** True for the methods that keep a function to call it when drawing, on a mouse event or
        from a timer: the message or scripting thread calls it, never the audio thread (a timer's
        call is a job on the scripting thread). */
    static bool keepsFunctionForInterface(const juce::Identifier& method) noexcept;

    /** Set by parseCallArguments for an argument that is a function literal whose body may be
        deferred; taken by the literal. */
    bool nextFunctionMayDefer = false;

    /** The limits of the deferred body being parsed, else null (see DeclarationLimits). */
    const DeclarationLimits* limits = nullptr;

    /** False only while a body is parsed at its first call (see parseNamedInlineBody). */
    bool parsesNamedBodies = true;

    /** Parses a deferred body with a parser that prepare sets up; gives the body and its memory. */
    template <typename Prepare>
    static std::unique_ptr<BlockStatement> parseDeferred(DeferredBody& deferred, const SourceLocation& where, CompiledCode::Ptr& code,
                                                         Prepare&& prepare);

    /** Where a body that may be deferred stands, and the key an error-free parse of it is
        recorded under. */
    struct BodyCheck
    {
        bool isToBeRecorded = false;
        ScriptTokenStream::Deferral deferral = ScriptTokenStream::Deferral::unknown;
        juce::uint64 key = 0;
        size_t open = 0, close = 0;
    };

    /** For the body at the opening brace (the current token) of a function literal, or of
        ownFunction: when an earlier parse has read it without an error and nothing in it depends
        on more than the declarations (mayDeferBody), passes over it and gives its deferred body;
        else reads nothing and gives null, with check telling whether a successful parse is to be
        recorded: call parseCheckedBody then. */
    std::unique_ptr<DeferredBody> deferBody(const InlineFunction::Object* ownFunction, BodyCheck& check);

    /** "{ statements }", recorded as read without an error when check says so. */
    std::unique_ptr<BlockStatement> parseCheckedBody(BodyCheck& check);

    /** Set while a function literal's body that may be deferred is parsed at once (see
        noteNamedInlineFunction). */
    int numDeferrableBodiesParsed = 0;

    /** Tells the stream about an inline function this parse names outside the bodies it may
        defer, and in which inline function's body if in one: a later parse reads its body at
        once when code outside those bodies reaches it (see ScriptTokenStream::isNamedInlineFunction). */
    void noteNamedInlineFunction(const InlineFunction::Object& f);
    std::vector<std::pair<const InlineFunction::Object*, const InlineFunction::Object*>> namedInlineFunctions;

    /** What a recording parse's state was at an earlier place, for mayDeferBody asked once the
        parse is done (see Recording): the globals then, and which root properties and API classes
        were still to be made. */
    struct StateAt
    {
        int numGlobals = 0;
        std::function<bool(const juce::Identifier&)> wasPending;
        std::function<bool(int)> wasApiClassPending;
    };

    /** True when nothing in the body from the opening brace at open (of a function literal, or
        of ownFunction) depends on this parser's state beyond the declaration tables, nor makes
        anything: no declaration keyword but var (and local in an inline function), no nested
        function, no name that is a global, a namespace, a root property or API class still to be
        made, an iterator pending, ownFunction itself, a parameter or local of the enclosing inline
        function or callback, and no var of a const's or register's name; with at, as the state was there. */
    bool mayDeferBody(size_t open, const InlineFunction::Object* ownFunction, const StateAt* at = nullptr);

    /** What mayDeferBody found about each of the stream's names, with that many globals. */
    enum NameCheck : juce::uint8
    {
        unchecked,
        independent,
        dependsOnState
    };

    std::vector<NameCheck> checkedNames;
    int namesCheckedWithGlobals = -1;

    /** The key of what a body's parse depends on besides its tokens: the API classes, the
        declaration tables' sizes, the globals and the root properties still to be made where
        this parse stands. */
    juce::uint64 getEnvironmentKey();

    juce::uint64 tablesKey = 0;
    int tablesKeySizes[8] = { -1, -1, -1, -1, -1, -1, -1, -1 };
    const JavascriptNamespace* tablesKeyNamespace = nullptr;

    // The last key and the counts it was made with.
    juce::uint64 lastKey = 0;
    int lastKeyGlobals = -1, lastKeyPending = -1;
    juce::Identifier lastKeyCallback;

    DeclarationLimits getCurrentLimits() const;
    ExpPtr parseInlineFunctionCall(InlineFunction::Object* f);
    juce::var parseFunctionDefinition(juce::Identifier& functionName, bool mayDefer = false);
    juce::Identifier parseIdentifier();
    ExpPtr parseApiMember();
    ExpPtr parseApiCall(ApiClass& apiClass, const juce::Identifier& member);

    ExpPtr makeBinary(TokenType op, ExpPtr a, ExpPtr b);
    ExpPtr makeSelfAssignment(TokenType op, ExpPtr target, ExpPtr rhs, bool isPost);

    /** Sets the node's height from its children; raises when the tree grows too tall. */
    template <typename NodeType>
    std::unique_ptr<NodeType> checked(std::unique_ptr<NodeType> node);

    /** The same for a node whose tallest child is known to be that high. */
    template <typename NodeType>
    std::unique_ptr<NodeType> checkedOver(std::unique_ptr<NodeType> node, int childHeight);

    /** Include handling: the resolved name and content of an include; empty when there is no
        such file. Raises at where for a path that is no regular file or too large to be a script. */
    juce::String getIncludeFileContent(const juce::String& name, bool checkDuplicates, juce::String& resolvedName,
                                       const SourceLocation& where) const;
    juce::String resolveIncludeName(const juce::String& name) const;

    /** What a namespace holds under a name. */
    struct StorageLookup
    {
        InlineFunction::Object* inlineFunction = nullptr;
        int constIndex = -1;
        int registerIndex = -1;

        /** The name's place among the API classes; the root's lookups only. */
        int apiClassIndex = -1;
    };

    struct StorageCacheSlot
    {
        const char* name = nullptr;
        JavascriptNamespace* ns = nullptr;
        int numConstants = 0;
        int numInlineFunctions = 0;
        int numApiClasses = 0;
        StorageLookup lookup;
    };

    /** The lookup of a name in a namespace, asked once per name and namespace (and again when
        the namespace has declared more since): the parser asks it for most names it meets.
        The reference holds until the next lookup. */
    const StorageLookup& lookUpStorage(JavascriptNamespace& ns, const juce::Identifier& name);
    void fillStorageLookup(StorageCacheSlot& slot, JavascriptNamespace& ns, const juce::Identifier& name);
    void growStorageCache();
    static size_t hashOf(const StorageCacheSlot& slot) noexcept;

    std::vector<StorageCacheSlot> storageCache;
    size_t numCachedLookups = 0;

    /** The places of a namespace's declarations by name, so that filling a lookup does not
        search its lists. Kept up to date as they grow, as declarations are only ever added. */
    struct DeclarationIndex
    {
        JavascriptNamespace* ns = nullptr;
        int numConstants = 0;
        int numInlineFunctions = 0;
        int numApiClasses = 0;
        int numDocComments = 0;
        NameIndex constants, inlineFunctions, apiClasses, docComments;
    };

    std::vector<std::unique_ptr<DeclarationIndex>> declarationIndices;
    DeclarationIndex& getDeclarationIndex(JavascriptNamespace& ns);

    /** The index asked for last: most asks are for the namespace the parser stands in. */
    DeclarationIndex* lastDeclarationIndex = nullptr;

    /** NamedValueSet::set on the namespace's constants or doc comments, with the name found
        by the index. A declaration without a comment adds no entry: reading a missing one gives
        the same empty text. */
    void setConstant(JavascriptNamespace& ns, const juce::Identifier& name, const juce::var& value);
    void setDocComment(JavascriptNamespace& ns, const juce::Identifier& name, const juce::String& comment);
    static void setIndexed(juce::NamedValueSet& set, int index, const juce::Identifier& name, const juce::var& value);

    /** MivoSpecialData::checkRedeclaration, with the root's constants found by the index instead
        of a search of their list. */
    void checkRedeclaration(MivoSpecialData::StorageKind kind, const juce::Identifier& name);
    bool isInsideFunctionLiteral() const noexcept { return currentFunction != nullptr; }

    /** The inline function's locals on this thread: finding them searches the function's
        per-thread list, so the last one found is kept. */
    juce::NamedValueSet& localsOf(InlineFunction::Object& f)
    {
        if (&f != localsOwner)
        {
            localsOwner = &f;
            locals = &f.getLocals();
        }

        return *locals;
    }

    InlineFunction::Object* localsOwner = nullptr;
    juce::NamedValueSet* locals = nullptr;
};
} // namespace mivo
