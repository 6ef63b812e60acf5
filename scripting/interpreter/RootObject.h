#pragma once

#include <atomic>

#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "scripting/interpreter/data/NameIndex.h"
#include "scripting/interpreter/data/ScriptMemory.h"
#include "scripting/interpreter/debug/CycleCheck.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mivo
{
/** The state of one engine that scripts reach: root variables, built-in classes, root
    functions and constants, and the root data with namespaces, registers, inline functions
    and callbacks. The syntax-tree nodes, parser and data classes are declared inside it.
*/
class MivoJavascriptEngine::RootObject : public juce::DynamicObject,
                                         public MivoJavascriptEngine::CyclicReferenceCheckBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RootObject>;

    struct SourceText;
    struct CompiledCode;
    struct SourceLocation;
    struct Error;
    struct Scope;
    struct ScriptTokeniser;
    struct ScriptParser;
    struct DeclarationLimits;
    struct DeferredBody;

    struct Statement;
    struct Expression;
    struct BlockStatement;
    struct IfStatement;
    struct SwitchStatement;
    struct CaseStatement;
    struct LoopStatement;
    struct ReturnStatement;
    struct BreakStatement;
    struct ContinueStatement;
    struct LockStatement;
    struct VarStatement;
    struct GlobalVarStatement;
    struct ConstVarStatement;
    struct RegisterVarStatement;
    struct LocalVarStatement;
    struct CallbackLocalStatement;

    struct LiteralValue;
    struct UnqualifiedName;
    struct ConstReference;
    struct RegisterName;
    struct GlobalReference;
    struct LocalReference;
    struct CallbackParameterReference;
    struct CallbackLocalReference;
    struct ArraySubscript;
    struct DotOperator;
    struct Assignment;
    struct SelfAssignment;
    struct PostAssignment;
    struct ConditionalOp;
    struct IsDefinedTest;
    struct ObjectDeclaration;
    struct ArrayDeclaration;
    struct ApiConstant;
    struct ApiCall;

    struct BinaryOperatorBase;
    struct BinaryOperator;

    struct LocalScopeCreator;
    struct FunctionObject;
    struct AnonymousFunctionWithCapture;
    struct FunctionCall;
    struct InlineFunction;

    class JavascriptNamespace;
    class MivoSpecialData;
    class Callback;

    struct RewriteReport;
    class StatementRewritePass;

    RootObject();
    ~RootObject() override;

    /** Parses and runs one code text; errors propagate. */
    void execute(const juce::String& code, bool isInitCode);

    /** Parses one expression and returns its value; errors propagate. */
    juce::var evaluate(const juce::String& code);

    /** The error text of a caught error, short or long form ("EnableCallstack"). */
    juce::String buildErrorText(const Error& e, const juce::Identifier& callbackName) const;

    MivoSpecialData& getRootData() noexcept { return *rootData; }

    // Cycle check over the root variables and the root data (debug/CycleCheck.cpp).
    void prepareCycleCheck() override {}
    bool collectReferences(CycleCheckState& state, const juce::Identifier& id) override;

    /** The root variable of that name, or null; indexed, as large scripts declare thousands. */
    juce::var* findRootProperty(const juce::Identifier& name);

    // Root variables go through the index; everything else about them is DynamicObject's.
    bool hasProperty(const juce::Identifier& name) const override;
    const juce::var& getProperty(const juce::Identifier& name) const override;
    void setProperty(const juce::Identifier& name, const juce::var& newValue) override;
    void removeProperty(const juce::Identifier& name) override;

    /** A root property made only when a compiled text first names it, by the compiling thread
        before that text runs: a costly object most scripts never use. Setting the property
        drops the maker. */
    void setLazyProperty(const juce::Identifier& name, std::function<juce::var()> make);

    /** Makes the property of that name if it is still to be made; the parser calls it for every
        name it leaves to be looked up among the root's properties. */
    void makeLazyProperty(const juce::Identifier& name)
    {
        if (!lazyProperties.empty())
            makePendingProperty(name);
    }

    /** The properties still to be made, by their names. */
    int getNumPendingLazyProperties() const noexcept { return static_cast<int>(lazyProperties.size()); }
    const juce::Identifier& getPendingLazyPropertyName(int index) const noexcept
    {
        return lazyProperties[static_cast<size_t>(index)].first;
    }

    /** True when the property of that name is still to be made. */
    bool isPendingLazyProperty(const juce::Identifier& name) const noexcept
    {
        for (const auto& p : lazyProperties)
            if (p.first == name)
                return true;

        return false;
    }

    // Value helpers shared by the nodes and the built-in classes.
    static bool isStrictlyEqual(const juce::var& a, const juce::var& b);
    static bool isNumeric(const juce::var& v) noexcept;
    static bool isNumericOrUndefined(const juce::var& v) noexcept;
    static bool isFunction(const juce::var& v) noexcept;
    static juce::int64 parseOctal(juce::String::CharPointerType text);
    static juce::Identifier prototypeId();
    static juce::var* findProperty(juce::DynamicObject* object, const juce::Identifier& id);

    /** Value equality of the == operator; arrays compare element by element, to a bounded depth. */
    static bool valuesEqual(const juce::var& a, const juce::var& b);

    /** The "this" that inline functions called from native code see on this thread. */
    juce::ThreadLocalValue<juce::var> currentThisObject;

    /** The bound of the large arrays this engine's scripts hold; every run checks against it. */
    ScriptMemory memory;

    ScriptEngineOwner* owner = nullptr;
    juce::int64 timeLimit = 0;
    bool callStackEnabled = false;
    bool cycleCheckEnabled = false;

private:
    std::unique_ptr<MivoSpecialData> rootData;

    /** Position of each root property by the address of its pooled name. Entries appended to the
        property set directly are taken in on the next lookup; a removal rebuilds it, and every
        hit is checked against the set, so a stale position is never used. */
    NameIndex propertyIndex;
    int numIndexedProperties = 0;

    // Threads that run scripts outside the script lock (a test, a scripted DSP callback) may look
    // up at once: one of them at a time keeps and reads the index, the others search the set.
    std::atomic_flag indexInUse = ATOMIC_FLAG_INIT;
    std::atomic<bool> indexStale { false };

    std::vector<std::pair<juce::Identifier, std::function<juce::var()>>> lazyProperties;
    void makePendingProperty(const juce::Identifier& name);

    void rebuildPropertyIndex();
    juce::var* findIndexedProperty(const juce::Identifier& name);

    JUCE_DECLARE_NON_COPYABLE(RootObject)
};

/** One program text and the file it came from, shared by every position in it instead of
    each token and node keeping its own copies of the two strings.
*/
struct MivoJavascriptEngine::RootObject::SourceText : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<SourceText>;

    SourceText(const juce::String& programText, const juce::String& file) : program(programText), externalFile(file) {}

    const juce::String program;
    const juce::String externalFile;

    JUCE_DECLARE_NON_COPYABLE(SourceText)
};

/** Where a token or node stands in its program text. Line and column are worked out only
    when an error is formatted. The text is not owned: whoever keeps the position keeps the
    text alive (a token stream, a compiled body's CompiledCode, a function object).
*/
struct MivoJavascriptEngine::RootObject::SourceLocation
{
    SourceText* text = nullptr;
    juce::String::CharPointerType location { nullptr };

    const juce::String& getProgram() const noexcept;
    const juce::String& getExternalFile() const noexcept;

    /** The callback a position lies in, read from the program text. */
    juce::String getCallbackName() const;

    int getCharIndex() const noexcept;

    [[noreturn]] void throwError(const juce::String& message) const;
};

/** A script error at a source position; thrown and caught by value. */
struct MivoJavascriptEngine::RootObject::Error
{
    Error() = default;
    Error(const SourceLocation& location, const juce::String& message);

    static Error fromBreakpoint(const Breakpoint& bp);

    /** "Line L, column C", or "file (L)" for an included file. */
    juce::String getLocationText() const;

    int charIndex = -1;
    int lineNumber = -1;
    int columnNumber = -1;
    juce::String message;
    juce::String externalFile;
};

/** The evaluation context handed to every node: the enclosing scope, the root and the
    object that holds this scope's var variables. Lives on the stack of whoever runs a body.
*/
struct MivoJavascriptEngine::RootObject::Scope
{
    Scope(const Scope* parentScope, RootObject* rootObject, juce::DynamicObject* object) noexcept
        : parent(parentScope),
          outermost(parentScope == nullptr ? nullptr : (parentScope->outermost != nullptr ? parentScope->outermost : parentScope)),
          root(rootObject),
          scopeObject(object)
    {
    }

    /** The variable in this scope's object or the nearest enclosing one; undefined when none has it. */
    juce::var findSymbolInParentScopes(const juce::Identifier& name) const;

    /** The property of a built-in class object of the root ("String", "Array", "Object"). */
    juce::var* findRootClassProperty(const juce::Identifier& className, const juce::Identifier& propName) const;

    /** Where the function a call of name on thisValue reaches lives (void for a method the object
        answers itself); raises "Unknown function". Valid until the objects on the way change. */
    const juce::var* findFunctionCall(const SourceLocation& location, const juce::var& thisValue, const juce::Identifier& name) const;

    const Scope* parent;

    /** The end of the parent chain, where the root's variables are; null when this is the end. */
    const Scope* outermost;

    RootObject* root;

    /** Kept alive by whoever runs the body; a plain pointer spares every call two count changes. */
    juce::DynamicObject* scopeObject;

    /** The innermost for-in loop running in this scope; its object and position are the run's. */
    mutable LoopStatement* currentLoopStatement = nullptr;
};
} // namespace mivo
