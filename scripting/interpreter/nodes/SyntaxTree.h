#pragma once

#include "scripting/interpreter/RootObject.h"
#include "scripting/interpreter/core/ApiClass.h"
#include "scripting/interpreter/data/VarRegister.h"
#include "scripting/interpreter/nodes/NumberAccess.h"

#include <atomic>
#include <memory>
#include <vector>

namespace mivo
{
class AssignableObject;
using RootObject = MivoJavascriptEngine::RootObject;

/** Light-weight functions bound at parse time; see Functions.h. */
struct RootObject::InlineFunction
{
    struct Object;
    struct FunctionCall;
    struct ParameterReference;
};

/** The memory of the nodes one compilation builds and the texts their positions point into.
    Nodes are taken from it one after another and never given back singly: a node's destructor
    still runs when its tree drops it, the memory goes with the last holder. Whatever keeps a
    compiled body (function objects, inline functions, callbacks, a running execute) holds it,
    declared before the body so that the body goes first.
*/
struct RootObject::CompiledCode : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<CompiledCode>;

    CompiledCode() = default;

    /** Memory for a compilation of a text of that many bytes: its first block is sized to what
        such a text's nodes usually take, so that a long text fills one block instead of a series
        of doubling ones whose last stands mostly empty. */
    explicit CompiledCode(size_t textBytes);

    /** Memory for nodes that live only as long as one run of them (a text's top-level
        statements): small blocks from the heap, resident at once and given back to the heap
        when this goes, so that what the instance allocates later takes their pages. */
    struct ShortLived
    {
    };

    explicit CompiledCode(ShortLived) : shortLived(true) {}

    ~CompiledCode() override;

    /** Room for one node, aligned for any of them. Inline: the parser takes one per node, and
        the size is known where it does. */
    [[gnu::always_inline]] void* allocate(size_t numBytes)
    {
        numBytes = (numBytes + alignment - 1) & ~(alignment - 1);

        if (numBytes > remaining)
            return allocateInNewBlock(numBytes);

        auto* result = next;
        next += numBytes;
        remaining -= numBytes;
        return result;
    }

    /** Forgets what the text's nodes usually take: the pages of a large block are then made
        resident a small run at a time as nodes reach them (a replay, whose top-level statements
        go elsewhere, takes less than a parse). */
    void expectNoSize() noexcept { expectedBytes = 0; }

    /** Keeps the text alive as long as this; positions of the nodes point into it. */
    void keepText(SourceText* text);

    static constexpr size_t alignment = 16;

private:
    void* allocateInNewBlock(size_t numBytes);

    /** Makes the next run of the current block's pages resident, as the nodes reach them. */
    void populateMore(size_t numBytes);

    std::vector<std::pair<char*, size_t>> blocks;
    char* next = nullptr;
    size_t remaining = 0;

    // The bytes of the current block past the remaining ones, whose pages are asked for only
    // when the nodes reach them (large blocks only; 0 otherwise).
    size_t unpopulated = 0;
    size_t nextBlockSize = 4096;

    // What the nodes of the text this was made for usually take (0 without one).
    size_t expectedBytes = 0;
    const bool shortLived = false;
    juce::ReferenceCountedArray<SourceText> texts;

    JUCE_DECLARE_NON_COPYABLE(CompiledCode)
};

/** Where the lists of syntax-tree nodes (arguments, statements, elements) take their room:
    from the compilation a parse on this thread names, so that a long script's hundreds of
    lists are no mallocs of their own; from the heap anywhere else (rewrite passes, runs). As
    the nodes, a list from a compilation is never given back singly and goes with it.
*/
struct NodeListMemory
{
    /** While one lives, the lists made on this thread take their room from code. Only around
        parsing: whatever else runs meanwhile would put its lists into the compilation too. */
    class Scope
    {
    public:
        explicit Scope(RootObject::CompiledCode& code) noexcept;
        ~Scope();

    private:
        RootObject::CompiledCode* const previous;
        JUCE_DECLARE_NON_COPYABLE(Scope)
    };

    static void* allocate(size_t numBytes);
    static void deallocate(void* p) noexcept;
};

/** The allocator of the node lists (see NodeListMemory). */
template <typename T>
struct NodeListAllocator
{
    static_assert(alignof(T) <= 8, "a list's memory tells where it came from by its address");

    using value_type = T;
    using is_always_equal = std::true_type;

    NodeListAllocator() noexcept = default;

    template <typename U>
    NodeListAllocator(const NodeListAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t n) { return static_cast<T*>(NodeListMemory::allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t) noexcept { NodeListMemory::deallocate(p); }

    template <typename U>
    bool operator==(const NodeListAllocator<U>&) const noexcept
    {
        return true;
    }

    template <typename U>
    bool operator!=(const NodeListAllocator<U>&) const noexcept
    {
        return false;
    }
};

template <typename T>
using NodeList = std::vector<T, NodeListAllocator<T>>;

/** Base of every syntax-tree node: its source position and how it runs. */
struct RootObject::Statement
{
    // A parser builds its nodes in its CompiledCode; nodes made elsewhere (rewrite passes) come
    // from the heap. A header in front of each node tells delete which it was.
    static void* operator new(size_t numBytes);
    [[gnu::always_inline]] static void* operator new(size_t numBytes, CompiledCode& code) { return code.allocate(numBytes); }
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, CompiledCode&) noexcept {}

    enum PerformResult
    {
        ok = 0,
        returning,
        breaking,
        continuing
    };

    explicit Statement(const SourceLocation& l) noexcept : location(l) {}
    virtual ~Statement() = default;

    virtual PerformResult perform(const Scope&, juce::var* returnedValue) const { return ok; }
    virtual bool isConstant() const { return false; }
    virtual Statement* getChildStatement(int index) const { return nullptr; }

    /** Swaps a child for a replacement; the replaced child ends in the owning pointer. */
    virtual bool replaceChildStatement(std::unique_ptr<Statement>& newChild, Statement* childToReplace) { return false; }

    SourceLocation location;

    /** Height of the subtree, kept by the parser to bound evaluation depth. */
    int height = 1;

    JUCE_DECLARE_NON_COPYABLE(Statement)
};

using StatementPtr = std::unique_ptr<RootObject::Statement>;

/** Base of every expression node. */
struct RootObject::Expression : public Statement
{
    using Statement::Statement;

    PerformResult perform(const Scope& s, juce::var*) const override
    {
        getResult(s);
        return ok;
    }

    virtual juce::var getResult(const Scope&) const { return juce::var::undefined(); }

    /** Where the value lives, for reading it without a copy; null when it has to be computed
        (then getResult gives it). Only plain reads answer, and they change nothing, so a pointer
        stays valid until the next evaluation that may declare or resize something. */
    virtual const juce::var* getPointer(const Scope&) const { return nullptr; }

    /** True for nodes whose evaluation changes nothing (literals and plain names). */
    virtual bool isPlainRead() const { return false; }

    /** The value as a plain number without building a var, when that is cheap to tell: true only
        for expressions whose evaluation changes nothing and cannot raise (plain reads and number
        arithmetic on them). False, having changed nothing, otherwise; then getResult gives it. */
    virtual bool getNumber(const Scope& s, PlainNumber& result) const;

    /** False when getNumber can never answer, so callers need not ask (it still decides). */
    virtual bool canGiveNumber() const { return isPlainRead(); }

    /** Whether the value counts as true in a condition. */
    virtual bool getCondition(const Scope& s) const;

    /** The storage an assignment to this expression would overwrite, when it holds a plain number
        and overwriting it in place is all the assignment does; null otherwise. Changes nothing. */
    virtual juce::var* getNumberSlot(const Scope&) const { return nullptr; }

    virtual void assign(const Scope&, const juce::var&) const { location.throwError("Cannot assign to this expression!"); }
    virtual juce::String getVariableName() const { return {}; }
};

using ExpPtr = std::unique_ptr<RootObject::Expression>;

/** Helper for the replacement rule of expression slots. */
bool replaceExpressionSlot(ExpPtr& slot, std::unique_ptr<RootObject::Statement>& newChild, RootObject::Statement* childToReplace);
bool replaceStatementSlot(StatementPtr& slot, std::unique_ptr<RootObject::Statement>& newChild, RootObject::Statement* childToReplace);

//==============================================================================
struct RootObject::LockStatement final : public Statement
{
    using Statement::Statement;

    /** Finds the lock of the named register or API object; raises "Can't lock this object". */
    juce::ReadWriteLock* resolveLock(const Scope& s) const;

    PerformResult perform(const Scope& s, juce::var*) const override;
    Statement* getChildStatement(int i) const override { return i == 0 ? lockedObject.get() : nullptr; }

    ExpPtr lockedObject;
    mutable juce::ReadWriteLock* lockToUse = nullptr;
    bool isReadLock = false;
};

struct RootObject::BlockStatement : public Statement
{
    using Statement::Statement;

    PerformResult perform(const Scope& s, juce::var* returnedValue) const override;
    Statement* getChildStatement(int i) const override;
    bool replaceChildStatement(StatementPtr& newChild, Statement* childToReplace) override;

    NodeList<StatementPtr> statements;
    std::vector<std::unique_ptr<LockStatement>> lockStatements;
};

struct RootObject::IfStatement : public Statement
{
    using Statement::Statement;

    PerformResult perform(const Scope& s, juce::var* returnedValue) const override;
    Statement* getChildStatement(int i) const override;
    bool replaceChildStatement(StatementPtr& newChild, Statement* childToReplace) override;

    ExpPtr condition;
    StatementPtr trueBranch, falseBranch;
};

struct RootObject::CaseStatement : public Statement
{
    using Statement::Statement;

    Statement* getChildStatement(int i) const override;

    NodeList<ExpPtr> conditions;
    std::unique_ptr<BlockStatement> body;

    /** The values of the conditions, taken by the first run and kept: the tree is shared by
        every thread running it, so another run meanwhile takes its own. */
    mutable juce::Array<juce::var> cachedValues;
    mutable std::atomic<int> cacheState { 0 };
};

struct RootObject::SwitchStatement : public Statement
{
    using Statement::Statement;

    PerformResult perform(const Scope& s, juce::var* returnedValue) const override;

    ExpPtr condition;
    std::vector<std::unique_ptr<CaseStatement>> cases;
    StatementPtr defaultCase;
};

struct RootObject::LoopStatement : public Statement
{
    using Statement::Statement;

    /** The element name of a for-in loop inside its body. */
    struct IteratorName;

    PerformResult perform(const Scope& s, juce::var* returnedValue) const override;
    Statement* getChildStatement(int i) const override;
    bool replaceChildStatement(StatementPtr& newChild, Statement* childToReplace) override;

    // The flags first, so that they take the spare bytes at the end of the base.
    bool isDoLoop = false;
    bool isForIn = false;

    StatementPtr initialiser, iterator, body;
    ExpPtr condition, iterable;

    // The object and position of a running for-in loop live on the stack of the run that runs it
    // (Statements.cpp), never here: threads and nested calls run one tree at once.

    // A function made inside the body keeps its names of the loop after the loop's code is gone.
    JUCE_DECLARE_WEAK_REFERENCEABLE(LoopStatement)
};

struct RootObject::LoopStatement::IteratorName : public Expression
{
    IteratorName(const SourceLocation& l, const juce::Identifier& n) : Expression(l), name(n) {}

    juce::var getResult(const Scope& s) const override;
    void assign(const Scope& s, const juce::var& newValue) const override;

    juce::Identifier name;
    juce::WeakReference<LoopStatement> loop;
};

struct RootObject::ReturnStatement : public Statement
{
    using Statement::Statement;

    PerformResult perform(const Scope& s, juce::var* returnedValue) const override;
    Statement* getChildStatement(int i) const override { return i == 0 ? returnValue.get() : nullptr; }
    bool replaceChildStatement(StatementPtr& n, Statement* c) override { return replaceExpressionSlot(returnValue, n, c); }

    ExpPtr returnValue;
};

struct RootObject::BreakStatement : public Statement
{
    using Statement::Statement;
    PerformResult perform(const Scope&, juce::var*) const override { return breaking; }
};

struct RootObject::ContinueStatement : public Statement
{
    using Statement::Statement;
    PerformResult perform(const Scope&, juce::var*) const override { return continuing; }
};

struct RootObject::VarStatement : public Expression
{
    using Expression::Expression;

    PerformResult perform(const Scope& s, juce::var*) const override;
    juce::var getResult(const Scope& s) const override;
    Statement* getChildStatement(int i) const override { return i == 0 ? initialiser.get() : nullptr; }
    bool replaceChildStatement(StatementPtr& n, Statement* c) override { return replaceExpressionSlot(initialiser, n, c); }

    juce::Identifier name;
    ExpPtr initialiser;
};

struct RootObject::GlobalVarStatement : public Statement
{
    using Statement::Statement;

    PerformResult perform(const Scope& s, juce::var*) const override;
    Statement* getChildStatement(int i) const override { return i == 0 ? initialiser.get() : nullptr; }

    juce::Identifier name;
    ExpPtr initialiser;
};

struct RootObject::ConstVarStatement : public Statement
{
    using Statement::Statement;

    PerformResult perform(const Scope& s, juce::var*) const override;
    Statement* getChildStatement(int i) const override { return i == 0 ? initialiser.get() : nullptr; }
    bool replaceChildStatement(StatementPtr& n, Statement* c) override { return replaceExpressionSlot(initialiser, n, c); }

    JavascriptNamespace* ns = nullptr;
    juce::Identifier name;
    ExpPtr initialiser;
};

struct RootObject::RegisterVarStatement : public Statement
{
    using Statement::Statement;

    PerformResult perform(const Scope& s, juce::var*) const override;
    Statement* getChildStatement(int i) const override { return i == 0 ? initialiser.get() : nullptr; }

    VarRegister* registers = nullptr;
    juce::Identifier name;
    ExpPtr initialiser;
};

struct RootObject::LocalVarStatement : public Expression
{
    using Expression::Expression;

    PerformResult perform(const Scope& s, juce::var*) const override;
    juce::var getResult(const Scope& s) const override;
    Statement* getChildStatement(int i) const override { return i == 0 ? initialiser.get() : nullptr; }
    bool replaceChildStatement(StatementPtr& n, Statement* c) override { return replaceExpressionSlot(initialiser, n, c); }

    InlineFunction::Object* inlineFunction = nullptr;
    juce::Identifier name;
    ExpPtr initialiser;

    // Where the name stood in the locals last time; every hit is checked against the name.
    mutable std::atomic<int> slotHint { -1 };
};

struct RootObject::CallbackLocalStatement : public Statement
{
    using Statement::Statement;

    PerformResult perform(const Scope& s, juce::var*) const override;
    Statement* getChildStatement(int i) const override { return i == 0 ? initialiser.get() : nullptr; }

    Callback* callback = nullptr;
    juce::Identifier name;
    ExpPtr initialiser;
};

//==============================================================================
struct RootObject::LiteralValue : public Expression
{
private:
    // First, so that it takes the spare bytes at the end of the base: literals are the most
    // common node of a long script.
    bool isNumber = false;

public:
    LiteralValue(const SourceLocation& l, const juce::var& v);

    juce::var getResult(const Scope&) const override { return value; }
    bool getNumber(const Scope&, PlainNumber& result) const override;
    bool canGiveNumber() const override { return isNumber; }
    const juce::var* getPointer(const Scope&) const override { return &value; }
    bool isPlainRead() const override { return true; }
    bool isConstant() const override { return true; }

    juce::var value;
};

struct RootObject::UnqualifiedName : public Expression
{
    UnqualifiedName(const SourceLocation& l, const juce::Identifier& n) : Expression(l), name(n) {}

    juce::var getResult(const Scope& s) const override;
    const juce::var* getPointer(const Scope& s) const override;
    bool getNumber(const Scope& s, PlainNumber& result) const override;
    bool isPlainRead() const override { return true; }
    juce::var* getNumberSlot(const Scope& s) const override;
    void assign(const Scope& s, const juce::var& newValue) const override;
    juce::String getVariableName() const override { return name.toString(); }

    bool allowUnqualifiedDefinition = false;
    juce::Identifier name;

private:
    /** Where the name stood in the object it was last found in; tried before a full search. */
    juce::var* findInScopeObject(juce::DynamicObject* object, RootObject* root) const;
    /** The search through the scopes, once the innermost one's remembered slot has missed. */
    const juce::var* findVariable(const Scope& s) const;
    juce::var* findAtHintInInnermostScope(const Scope& s) const;

    mutable std::atomic<int> slotHint { -1 };

    /** Whether a call's scope object may hold the name; see FunctionObject::mayBeScopeName. */
    mutable std::atomic<int> scopeNameCache { 0 };

    /** The first scope to search: the outermost one when no call's scope can hold the name. */
    const Scope* firstScopeToSearch(const Scope& s) const;
};

struct RootObject::ConstReference : public Expression
{
    ConstReference(const SourceLocation& l, JavascriptNamespace* n, int i);

    juce::var getResult(const Scope&) const override;

    /** The constant read where it lives: reading it changes nothing. */
    const juce::var* getPointer(const Scope&) const override;
    bool isPlainRead() const override { return true; }

    void assign(const Scope&, const juce::var&) const override { location.throwError("Can't assign to this expression!"); }
    bool isConstant() const override;

    juce::WeakReference<JavascriptNamespace> ns;
    int index;
};

struct RootObject::RegisterName : public Expression
{
    RegisterName(const SourceLocation& l, VarRegister* r, int i, const juce::Identifier& n);

    juce::var getResult(const Scope&) const override { return *data; }
    const juce::var* getPointer(const Scope&) const override { return data; }
    bool isPlainRead() const override { return true; }
    juce::var* getNumberSlot(const Scope&) const override;
    void assign(const Scope&, const juce::var& newValue) const override;

    VarRegister* registers;
    int index;
    juce::var* data;
    juce::Identifier name;
};

struct RootObject::GlobalReference : public Expression
{
    GlobalReference(const SourceLocation& l, juce::DynamicObject* g, const juce::Identifier& n)
        : Expression(l), globals(g), name(n)
    {
    }

    juce::var getResult(const Scope&) const override { return globals->getProperty(name); }
    void assign(const Scope&, const juce::var& newValue) const override { globals->setProperty(name, newValue); }

    juce::DynamicObject::Ptr globals;
    juce::Identifier name;
};

/** The value of name in set, looked for at hint first (and hint moved to where it is); null when
    the set has no such name. */
juce::var* findNamedSlot(juce::NamedValueSet& set, const juce::Identifier& name, std::atomic<int>& hint) noexcept;

/** NamedValueSet::set with the slot found through hint: the same result, without a search when
    the name stands where it stood last time. */
void setNamedSlot(juce::NamedValueSet& set, const juce::Identifier& name, juce::var&& value, std::atomic<int>& hint);

struct RootObject::LocalReference : public Expression
{
    LocalReference(const SourceLocation& l, InlineFunction::Object* f, const juce::Identifier& n)
        : Expression(l), inlineFunction(f), name(n)
    {
    }

    // Where the name stood in the locals last time; every hit is checked against the name.
    // First, so that it takes the spare bytes at the end of the base.
    mutable std::atomic<int> slotHint { -1 };

    juce::var getResult(const Scope&) const override;

    /** The local read where it lives: reading it changes nothing. */
    const juce::var* getPointer(const Scope&) const override { return findSlot(); }
    bool isPlainRead() const override { return true; }

    void assign(const Scope&, const juce::var& newValue) const override;
    juce::String getVariableName() const override { return name.toString(); }

    /** This thread's slot of the local, found at the remembered position when it is still there. */
    juce::var* findSlot() const;

    InlineFunction::Object* inlineFunction;
    juce::Identifier name;
};

struct RootObject::CallbackParameterReference : public Expression
{
    CallbackParameterReference(const SourceLocation& l, juce::var* d) : Expression(l), data(d) {}

    juce::var getResult(const Scope&) const override { return *data; }
    const juce::var* getPointer(const Scope&) const override { return data; }
    bool isPlainRead() const override { return true; }

    juce::var* data;
};

struct RootObject::CallbackLocalReference : public Expression
{
    CallbackLocalReference(const SourceLocation& l, Callback* c, const juce::Identifier& n)
        : Expression(l), callback(c), name(n)
    {
    }

    juce::var getResult(const Scope&) const override;
    void assign(const Scope&, const juce::var& newValue) const override;

    Callback* callback;
    juce::Identifier name;
};

struct RootObject::ArraySubscript : public Expression
{
    using Expression::Expression;

    juce::var getResult(const Scope& s) const override;

    /** An array element read in place; anything else is computed. */
    const juce::var* getPointer(const Scope& s) const override;
    bool isPlainRead() const override { return object->isPlainRead() && index->isPlainRead(); }
    void assign(const Scope& s, const juce::var& newValue) const override;
    Statement* getChildStatement(int i) const override;
    bool replaceChildStatement(StatementPtr& n, Statement* c) override;

    ExpPtr object, index;

private:
    /** The element index for a native assignable object. Threads share the tree, and the index a
        name gives depends on the object, so only a const object's constant is kept. */
    int resolveIndex(const Scope& s, AssignableObject& target) const;

    enum IndexKind
    {
        unknownKind,
        constantOfConstObject,
        constantValue,
        computedValue
    };

    // Both decided by the index expression alone: every run that finds them unset stores the same.
    mutable std::atomic<int> indexKind { unknownKind };
    mutable std::atomic<int> constObjectIndex { -1 };
};

struct RootObject::DotOperator : public Expression
{
    DotOperator(const SourceLocation& l, ExpPtr p, const juce::Identifier& c)
        : Expression(l), parent(std::move(p)), child(c)
    {
    }

    juce::var getResult(const Scope& s) const override;

    /** The length of an array, buffer or text read in place (a loop's "i < a.length" compares
        numbers without building values); otherwise as any plain read. */
    bool getNumber(const Scope& s, PlainNumber& result) const override;

    /** A plain object's property read in place; anything else is computed. */
    const juce::var* getPointer(const Scope& s) const override;
    bool isPlainRead() const override { return parent->isPlainRead(); }
    juce::var* getNumberSlot(const Scope& s) const override;
    void assign(const Scope& s, const juce::var& newValue) const override;
    Statement* getChildStatement(int i) const override { return i == 0 ? parent.get() : nullptr; }

    ExpPtr parent;
    juce::Identifier child;
};

/** The longest text the + operator builds: repeated doubling would otherwise eat the host's
    memory within a few lines. */
constexpr size_t maxScriptStringBytes = 32 * 1024 * 1024;

/** Runs x = x + a + b (and x += a) on a string x with plain reads a, b as appends to x's own
    text with room to grow, instead of copying the whole text once per operator: building a
    string in a loop stays linear. */
class StringAppendPlan
{
public:
    /** Runs the assignment that way and returns true, or returns false having changed nothing.
        Inline: most assignments have no plan and leave at the first test. */
    bool tryRun(const RootObject::Scope& s, const RootObject::Expression& target, const RootObject::Expression& value) const
    {
        return state.load(std::memory_order_relaxed) != noPlan && tryRunWithPlan(s, target, value);
    }

private:
    bool tryRunWithPlan(const RootObject::Scope& s, const RootObject::Expression& target, const RootObject::Expression& value) const;
    bool plan(const RootObject::Expression& target, const RootObject::Expression& value) const;

    /** True on the one thread that keeps the last text; the tree is shared by every thread
        that runs it, the others measure their text. */
    bool ownsLastText() const noexcept;

    enum State
    {
        unplanned,
        planning,
        noPlan,
        planned
    };

    // Planned once by the first run (others run without a plan meanwhile); the parts are written
    // before the state says so and never change after.
    mutable std::atomic<int> state { unplanned };
    mutable std::vector<const RootObject::Expression*> parts;
    mutable const RootObject::Expression* leftmost = nullptr;

    // The last text built and its length: held, so its buffer cannot be reused for another
    // text, and when the variable still has it its length is known without a strlen.
    mutable std::atomic<juce::Thread::ThreadID> lastTextThread { nullptr };
    mutable juce::String lastText;
    mutable size_t lastLength = 0;
};

struct RootObject::Assignment : public Expression
{
    Assignment(const SourceLocation& l, ExpPtr dest, ExpPtr source)
        : Expression(l), target(std::move(dest)), newValue(std::move(source))
    {
    }

    juce::var getResult(const Scope& s) const override;
    PerformResult perform(const Scope& s, juce::var*) const override;
    Statement* getChildStatement(int i) const override;
    bool replaceChildStatement(StatementPtr& n, Statement* c) override { return replaceExpressionSlot(newValue, n, c); }

    ExpPtr target, newValue;
    StringAppendPlan appendPlan;
};

/** x op= y, ++x: newValue is the operator node that owns the target as its left operand. */
struct RootObject::SelfAssignment : public Expression
{
    SelfAssignment(const SourceLocation& l, Expression* dest, ExpPtr source);

    juce::var getResult(const Scope& s) const override;

    /** As a statement (x++; in a loop head) the old value is not needed. */
    PerformResult perform(const Scope& s, juce::var*) const override;
    Statement* getChildStatement(int i) const override { return i == 0 ? newValue.get() : nullptr; }

    Expression* target;
    ExpPtr newValue;
    StringAppendPlan appendPlan;

    /** newValue as an operator, found once when it is one (it is never replaced). */
    const BinaryOperator* valueOperator = nullptr;

    /** For x++, x-- and x += 3: the operator's literal right operand and the whole number it adds
        (two's complement, so that subtracting wraps as the operator does); the step is applied to
        a whole number in x's slot in place while that operand is still the operator's. */
    const Expression* stepOperand = nullptr;
    juce::uint64 stepBits = 0;
};

struct RootObject::PostAssignment : public SelfAssignment
{
    using SelfAssignment::SelfAssignment;

    juce::var getResult(const Scope& s) const override;
};

struct RootObject::ConditionalOp : public Expression
{
    using Expression::Expression;

    juce::var getResult(const Scope& s) const override;
    void assign(const Scope& s, const juce::var& v) const override;
    bool isConstant() const override;
    Statement* getChildStatement(int i) const override;
    bool replaceChildStatement(StatementPtr& n, Statement* c) override;

    ExpPtr condition, trueBranch, falseBranch;
};

struct RootObject::IsDefinedTest : public Expression
{
    IsDefinedTest(const SourceLocation& l, ExpPtr e) : Expression(l), expression(std::move(e)) {}

    juce::var getResult(const Scope& s) const override;
    bool isConstant() const override { return expression->isConstant(); }
    Statement* getChildStatement(int i) const override { return i == 0 ? expression.get() : nullptr; }

    ExpPtr expression;
};

struct RootObject::ObjectDeclaration : public Expression
{
    using Expression::Expression;

    juce::var getResult(const Scope& s) const override;
    Statement* getChildStatement(int i) const override;
    bool replaceChildStatement(StatementPtr& n, Statement* c) override;

    juce::Array<juce::Identifier> names;
    NodeList<ExpPtr> initialisers;
};

struct RootObject::ArrayDeclaration : public Expression
{
    using Expression::Expression;

    juce::var getResult(const Scope& s) const override;
    Statement* getChildStatement(int i) const override;
    bool replaceChildStatement(StatementPtr& n, Statement* c) override;

    NodeList<ExpPtr> values;
};

/** A constant of an API class, resolved by the parser. */
struct RootObject::ApiConstant : public Expression
{
    ApiConstant(const SourceLocation& l, const juce::var& v) : Expression(l), value(v) {}

    juce::var getResult(const Scope&) const override { return value; }
    bool isConstant() const override { return true; }

    // Read where it lives, as a literal is.
    const juce::var* getPointer(const Scope&) const override { return &value; }
    bool isPlainRead() const override { return true; }

    juce::var value;
};

/** A call of an API class function by slot, resolved by the parser. */
struct RootObject::ApiCall : public Expression
{
    ApiCall(const SourceLocation& l, ApiClass* c, int index, int numArguments, const juce::Identifier& functionName)
        : Expression(l), numArgs(numArguments), functionIndex(index), name(functionName), apiClass(c)
    {
    }

    juce::var getResult(const Scope& s) const override;
    bool isConstant() const override;
    Statement* getChildStatement(int i) const override;
    bool replaceChildStatement(StatementPtr& n, Statement* c) override;

    int numArgs;
    ExpPtr arguments[ApiClass::maxArguments];
    int functionIndex;
    juce::Identifier name;
    ApiClass::Ptr apiClass;
};

//==============================================================================
struct RootObject::BinaryOperatorBase : public Expression
{
    BinaryOperatorBase(const SourceLocation& l, ExpPtr a, ExpPtr b, const char* op)
        : Expression(l), rhsIsPlainRead(b->isPlainRead()), lhs(std::move(a)), rhs(std::move(b)), operation(op)
    {
    }

    /** The left operand can be read in place while the right one is evaluated. First, so that
        it takes the spare bytes at the end of the base and the operators' own fields fit beside. */
    bool rhsIsPlainRead;

    bool isConstant() const override { return lhs->isConstant() && rhs->isConstant(); }
    Statement* getChildStatement(int i) const override;
    bool replaceChildStatement(StatementPtr& n, Statement* c) override;

    ExpPtr lhs, rhs;
    const char* operation;
};

struct RootObject::BinaryOperator : public BinaryOperatorBase
{
    using BinaryOperatorBase::BinaryOperatorBase;

    juce::var getResult(const Scope& s) const override;
    bool getNumber(const Scope& s, PlainNumber& result) const override;
    bool canGiveNumber() const override { return givesNumber; }
    bool getCondition(const Scope& s) const override;
    bool replaceChildStatement(StatementPtr& n, Statement* c) override;

    /** The operators with a plain-number shortcut; set by createBinaryOperator. */
    enum class NumberOp
    {
        none,
        add,
        subtract,
        multiply,
        divide,
        equals,
        notEquals,
        lessThan,
        lessThanOrEqual,
        greaterThan,
        greaterThanOrEqual
    };

    /** Sets the operator's number shortcut; the operands' shape decides whether it is tried. */
    void setNumberOp(NumberOp op);

    /** For x op= y with x the left operand: the arithmetic applied to the number in x's slot
        and the number y gives, written back in place. False, changing nothing, when either is
        no plain number or the operator has no number shortcut. */
    bool applyToNumberSlot(const Scope& s, juce::var& slot) const;

    NumberOp numberOp = NumberOp::none;

    /** Both operands can give numbers: arithmetic may answer getNumber, a comparison read both
        operands as numbers. Kept when a deeper node is replaced; getNumber still decides. */
    bool givesNumber = false;
    bool operandsGiveNumbers = false;

    /** The right operand is a number literal (n - 1, i < 2): its number, read without a call. */
    bool rhsIsNumberLiteral = false;
    PlainNumber rhsLiteral;

    /** The operator applied to two values. */
    juce::var evaluate(const juce::var& a, const juce::var& b) const;

    virtual juce::var getWithUndefinedArg() const { return juce::var::undefined(); }
    virtual juce::var getWithDoubles(double, double) const { return throwTypeError("Double"); }
    virtual juce::var getWithInts(juce::int64, juce::int64) const { return throwTypeError("Integer"); }
    virtual juce::var getWithArrayOrObject(const juce::var& a, const juce::var&) const
    {
        return throwTypeError(a.isArray() ? "Array" : "Object");
    }
    virtual juce::var getWithStrings(const juce::String&, const juce::String&) const { return throwTypeError("String"); }

    juce::var throwTypeError(const char* typeName) const;
};

/** Builds the operator node for an operator token ("+", "==", "&&", ...). */
ExpPtr createBinaryOperator(const char* token, const RootObject::SourceLocation& l, ExpPtr a, ExpPtr b,
                            RootObject::CompiledCode* code = nullptr);
} // namespace mivo
