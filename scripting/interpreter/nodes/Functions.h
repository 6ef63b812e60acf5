#pragma once

#include "scripting/interpreter/nodes/SyntaxTree.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "scripting/interpreter/nodes/ApiCallSiteCache.h"
#include "scripting/interpreter/data/PerThreadValue.h"

namespace mivo
{
/** Something whose body runs with local values that a breakpoint or the debugger can show. */
struct RootObject::LocalScopeCreator
{
    virtual ~LocalScopeCreator() = default;

    /** A new object holding copies of the local values. */
    virtual juce::DynamicObject::Ptr buildScopeObject() const = 0;
};

/** A script function value: parameters, captured values and a body. Reference-counted;
    a call gets its own scope object under the caller's scope.
*/
struct RootObject::FunctionObject : public juce::DynamicObject,
                                    public DebugableObject,
                                    public WeakCallbackHolder::CallableObject,
                                    public MivoJavascriptEngine::CyclicReferenceCheckBase,
                                    public RootObject::LocalScopeCreator
{
    FunctionObject() = default;
    ~FunctionObject() override;

    /** Calls the function with "this" and the arguments in a new scope under s. */
    juce::var invoke(const Scope& s, const juce::var::NativeFunctionArgs& args) const;

    /** The same, taking "this" over into the call's scope object. */
    juce::var invoke(const Scope& s, juce::var&& thisObject, const juce::var* arguments, int numArguments) const;

    /** The same, taking the argument values over as well: the caller drops them afterwards. */
    juce::var invokeTakingArguments(const Scope& s, juce::var&& thisObject, juce::var* arguments, int numArguments) const;

    /** Calls the function with a scope object the caller supplies and keeps. */
    juce::var invokeWithScopeObject(const Scope& s, const juce::var::NativeFunctionArgs& args, juce::DynamicObject* scopeObject) const;

    /** Names the function in its signature, "name(a, b)", which is built when asked for. */
    void setSignature(const juce::String& name);

    /** A fresh scope object for a call. Names set on it later are registered for mayBeScopeName. */
    static juce::DynamicObject::Ptr createScopeObject();

    /** Registers a name a call's scope object may hold (parameters, vars, captures). */
    static void addScopeName(const juce::Identifier& name);

    /** False when no call's scope object can hold the name, so a lookup may go straight to the
        root. The answer is kept in cache until a new name is registered. */
    static bool mayBeScopeName(const juce::Identifier& name, std::atomic<int>& cache)
    {
        // Inline: every name that misses the innermost scope asks, mostly with a current answer.
        const int known = cache.load(std::memory_order_relaxed);

        if ((known >> 1) == scopeNamesVersion.load(std::memory_order_acquire))
            return (known & 1) != 0;

        return lookUpScopeName(name, cache);
    }

    /** mayBeScopeName when the answer kept in cache is out of date. */
    static bool lookUpScopeName(const juce::Identifier& name, std::atomic<int>& cache);

    /** Counts the registrations of new scope names; a kept answer names the count it was made at. */
    static inline std::atomic<int> scopeNamesVersion { 1 };

    /** A copy with its own body, parsed again from the function's text; no captured values. */
    juce::DynamicObject::Ptr clone() override;

    void writeAsJSON(juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    RootObject::SourceLocation location;
    juce::String definitionName;
    int definitionCharIndex = 0;

    /** The function's text from its name or parameter list to its closing brace, built when
        asked for (a clone, a JSON text): a script defines many functions, and few are asked. */
    juce::String getFunctionCode() const;

    /** The text of the function is the part of text from start to end (in bytes). */
    void setFunctionCode(SourceText* text, int start, int end);
    int getCodeEnd() const noexcept { return codeEnd; }

    juce::Array<juce::Identifier> parameters;

    /** The memory of the captures and the body, and the text location points into. */
    CompiledCode::Ptr code;

    std::vector<ExpPtr> captureExpressions;
    mutable juce::NamedValueSet capturedValues;

    /** Where the body stands while it is still to be parsed (see ScriptParser::mayDeferBody);
        before body, which lives in its memory once parsed. */
    std::unique_ptr<DeferredBody> deferredBody;

    /** Null while a deferred body is still to be parsed. */
    std::unique_ptr<BlockStatement> body;

    /** The body to run, parsed first if it was deferred; raises the parse's error. */
    const BlockStatement& getBodyToRun() const
    {
        if (deferredBody != nullptr && !isDeferredBodyParsed())
            parseDeferredBody();

        return *body;
    }

    /** True when the body was deferred and has not been parsed yet. */
    bool isBodyDeferred() const noexcept { return deferredBody != nullptr && !isDeferredBodyParsed(); }
    juce::String comment;

    /** The name its signature starts with, and whether it has one (a clone has none). */
    juce::String signatureName;
    bool hasSignature = false;

private:
    // The text the function's text lies in, and where in it.
    SourceText::Ptr codeText;
    int codeStart = 0, codeEnd = 0;

public:

    /** The root data the function was parsed against; a clone is parsed against it again. */
    juce::WeakReference<JavascriptNamespace> rootNamespace;

    /** Keeps a copy of a call's local values for the debugger (taken when a breakpoint passes
        through the call); the function then shows them as children. */
    void setDebugSnapshot(const juce::NamedValueSet& locals) const;

    /** The recorded local values, or null when nothing was recorded. */
    juce::DynamicObject::Ptr getDebugSnapshot() const;

    juce::DynamicObject::Ptr buildScopeObject() const override;

    // Debug, callable and cycle-check faces (debug/FunctionDebugFaces.cpp).
    juce::Identifier getObjectName() const override { return "Function"; }
    juce::String getNameText() const override;
    juce::String getDataTypeText() const override { return "function"; }
    juce::AttributedString getDescription() const override;
    int getNumChildren() const override;
    DebugInformationBase* getChild(int index) override;
    DebugableObjectBase::SourceLocation getLocation() const override;
    bool isRealtimeSafe() const override { return false; }
    void storeCapturedValues(juce::NamedValueSet& values, bool copyOut) override;
    juce::String getComment() const override { return comment; }
    void prepareCycleCheck() override { cycleCheckActive = true; }
    bool collectReferences(CycleCheckState& state, const juce::Identifier& id) override;
    bool cycleCheckActive = false;

private:
    bool isDeferredBodyParsed() const noexcept;
    void parseDeferredBody() const;

    /** A scope object holding "this" and the parameters in that order, void; null when the
        names collapse (a repeated parameter, one named "this"). */
    juce::DynamicObject::Ptr takeScopeObject(bool keepsSpares) const;

    /** Empties a finished call's scope object and keeps it for the next call if nobody else holds
        it and this thread keeps the spares. */
    void recycleScopeObject(juce::DynamicObject::Ptr scopeObject, bool keepsSpares) const;

    /** invoke and invokeTakingArguments: the arguments are copied from const values, moved
        from others. */
    template <typename Value>
    juce::var invokeWithArguments(const Scope& s, juce::var&& thisObject, Value* arguments, int numArguments) const;

    // Scope objects of finished calls: a call then neither allocates nor searches for its entries.
    // Only the first thread that calls the function keeps them, so keeping them needs no lock.
    mutable std::vector<juce::DynamicObject::Ptr> spareScopeObjects;
    mutable std::atomic<juce::Thread::ThreadID> spareScopeThread { nullptr };

    bool isSpareScopeThread() const noexcept;

    /** Records the call's locals and gives a breakpoint without locals a copy of them. */
    void passOnBreakpoint(MivoJavascriptEngine::Breakpoint& bp, juce::DynamicObject& scopeObject) const;

    mutable juce::SpinLock snapshotLock;
    mutable juce::DynamicObject::Ptr debugSnapshot;

public:

    JUCE_DECLARE_WEAK_REFERENCEABLE(FunctionObject)
};

/** A function literal with a capture list: evaluating it stores the captured values. */
struct RootObject::AnonymousFunctionWithCapture : public Expression
{
    AnonymousFunctionWithCapture(const SourceLocation& l, const juce::var& f) : Expression(l), function(f) {}

    juce::var getResult(const Scope& s) const override;

    juce::var function;
};

/** The general call node: API functions of const objects, inline functions, script
    functions, native methods of objects and built-in classes, native function values.
*/
struct RootObject::FunctionCall : public Expression
{
    using Expression::Expression;

    juce::var getResult(const Scope& s) const override;
    juce::var invokeFunction(const Scope& s, const juce::var& function, const juce::var& thisObject) const;
    Statement* getChildStatement(int i) const override;
    bool replaceChildStatement(StatementPtr& n, Statement* c) override;

    static constexpr int maxNativeArguments = 16;

private:
    enum Resolution
    {
        unresolved,
        resolving,
        resolved
    };

    // First, so that it takes the spare bytes at the end of the base.
    mutable std::atomic<int> resolution { unresolved };

public:
    ExpPtr object;
    NodeList<ExpPtr> arguments;

private:
    juce::var getResultUnchecked(const Scope& s) const;
    juce::var callApiFunction(const Scope& s, ApiClass& apiClass, int index, int declaredArgs) const;

    /** The method of a script object kept in a const, resolved by the first run: a run on another
        thread meanwhile resolves it for itself. Written before resolution says resolved. */
    struct ConstObjectMethod
    {
        ApiClass::Ptr object;
        int numArgs = -1;
        int functionIndex = -1;
    };

    /** Resolves the method into target; false when the call is not one. May raise. */
    bool resolveConstObjectMethod(const Scope& s, ConstObjectMethod& target) const;

    mutable DotOperator* resolvedDotObject = nullptr;
    mutable ConstObjectMethod constObjectMethod;

    /** Methods of script objects in plain variables and arrays (sounds[i].set(...)). */
    ApiCallSiteCache apiCache;

    /** Whether every argument is a plain read (decided by the arguments alone, once). */
    bool argumentsArePlainReads() const
    {
        const auto known = argumentShape.load(std::memory_order_relaxed);
        return known != unknownShape ? known == allPlainReads : findArgumentShape();
    }

    bool findArgumentShape() const;

    enum ArgumentShape
    {
        unknownShape,
        allPlainReads,
        someComputed
    };

    mutable std::atomic<int> argumentShape { unknownShape };

    /** Where the method stood in the properties of the object it was last called on (Content's
        functions, a JSON object's); every hit is checked against the name. */
    mutable std::atomic<int> propertySlotHint { -1 };
    mutable bool isConstObjectCall = false;
};

/** A call of an inline function written in script; arguments live in the node. */
struct RootObject::InlineFunction::FunctionCall : public Expression
{
    FunctionCall(const SourceLocation& l, Object* function, bool keepFunctionAlive);
    ~FunctionCall() override;

    juce::var getResult(const Scope& s) const override;
    Statement* getChildStatement(int i) const override;

    /** The function's number of parameters. First, so that it takes the spare bytes at the end
        of the base. */
    int numArgs;

    juce::ReferenceCountedObjectPtr<Object> keepAlive;
    Object* f;
    NodeList<ExpPtr> arguments;

    mutable juce::var returnVar;

private:
    // Most inline functions take a few parameters: their values live in the node (which the
    // compilation's memory holds), only longer lists on the heap.
    static constexpr int numInlineResults = 4;
    alignas(juce::var) unsigned char inlineResults[sizeof(juce::var) * numInlineResults];
    std::unique_ptr<juce::var[]> heapResults;

public:
    /** The values of the running call's parameters, numArgs of them. */
    juce::var* const parameterResults;

    JUCE_DECLARE_NON_COPYABLE(FunctionCall)
};

/** An inline function: parameters and locals bound at parse time; running call, locals and
    return value kept per thread. Not re-entrant.
*/
struct RootObject::InlineFunction::Object : public juce::DynamicObject,
                                           public DebugableObjectBase,
                                           public WeakCallbackHolder::CallableObject,
                                           public MivoJavascriptEngine::CyclicReferenceCheckBase,
                                           public RootObject::LocalScopeCreator
{
    using Ptr = juce::ReferenceCountedObjectPtr<Object>;

    Object(const juce::Identifier& name, juce::Array<juce::Identifier> parameterNames, const RootObject::SourceLocation& l);
    ~Object() override;

    /** Calls the function with values already computed (native callers, the general call node). */
    juce::var performDynamically(const Scope& s, const juce::var* values, int numValues);

    /** Runs the body; a breakpoint passing through gets this call's locals and parameters. */
    Statement::PerformResult performBody(const Scope& s, juce::var& returnSlot) const;

    void clearLocals();
    juce::NamedValueSet& getLocals() { return localProperties.get(); }

    int getNumParameters() const noexcept { return parameterNames.size(); }

    /** This thread's locals, then the parameters of the running call (void without one). */
    juce::DynamicObject::Ptr buildScopeObject() const override;

    juce::Identifier name;
    juce::Array<juce::Identifier> parameterNames;

    /** The text location points into (read by the pre-pass, maybe before any body), and the
        memory of the body; set with the body. */
    SourceText::Ptr locationText;
    CompiledCode::Ptr code;

    std::unique_ptr<BlockStatement> body;

    /** Where the body stands while it is still to be parsed (see ScriptParser::deferBody). */
    std::unique_ptr<DeferredBody> deferredBody;

    /** Parses a deferred body (once) before the function first runs; raises the parse's error. */
    void parseBodyIfDeferred()
    {
        if (deferredBody != nullptr && !isDeferredBodyParsed())
            parseDeferredBody();
    }

    /** True when the body was deferred and has not been parsed yet. */
    bool isBodyDeferred() const noexcept { return deferredBody != nullptr && !isDeferredBodyParsed(); }

    juce::String comment;
    RootObject::SourceLocation location;

    PerThreadValue<juce::var> returnValue;
    PerThreadValue<FunctionCall*> currentCall;

    /** The call that performDynamically runs as: part of the function, which needs no node of
        its own from the heap. After parameterNames, whose size it takes. */
    FunctionCall dynamicCall;
    PerThreadValue<juce::NamedValueSet> localProperties;

    // Debug, callable and cycle-check faces (debug/FunctionDebugFaces.cpp).
    juce::Identifier getObjectName() const override;
    juce::String getValueText() const override;
    /** "name(a, b)", built when asked for: only a debugger or an editor reads it. */
    juce::String getNameText() const override;
    juce::String getDataTypeText() const override { return "function"; }
    juce::AttributedString getDescription() const override;
    int getNumChildren() const override { return 0; }
    DebugableObjectBase::SourceLocation getLocation() const override;
    bool isRealtimeSafe() const override { return true; }
    juce::String getComment() const override { return comment; }
    void prepareCycleCheck() override { cycleCheckActive = true; }
    bool collectReferences(CycleCheckState& state, const juce::Identifier& id) override;
    bool cycleCheckActive = false;

private:
    bool isDeferredBodyParsed() const noexcept;
    void parseDeferredBody();

public:
    JUCE_DECLARE_WEAK_REFERENCEABLE(Object)
};

struct RootObject::InlineFunction::ParameterReference : public Expression
{
    ParameterReference(const SourceLocation& l, Object* function, int parameterIndex)
        : Expression(l), f(function), index(parameterIndex)
    {
    }

    juce::var getResult(const Scope& s) const override;

    /** The running call's parameter read where it lives; null outside a call (getResult raises). */
    const juce::var* getPointer(const Scope& s) const override;
    bool isPlainRead() const override { return true; }

    juce::String getVariableName() const override { return f->parameterNames[index].toString(); }

    Object* f;
    int index;
};
} // namespace mivo
