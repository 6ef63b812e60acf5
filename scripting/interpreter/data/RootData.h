#pragma once

#include "scripting/interpreter/nodes/Functions.h"

#include <functional>
#include <utility>
#include <vector>

namespace mivo
{
/** What one rewrite pass changed. */
struct RootObject::RewriteReport
{
    juce::String name;
    int count = 0;
};

/** A pass that may replace statements of compiled bodies (an optimisation, a rewrite for
    a debugger); the root data runs its passes after every executed code text.
*/
class RootObject::StatementRewritePass
{
public:
    virtual ~StatementRewritePass() = default;

    virtual juce::String getPassName() const = 0;

    /** The statement to put in place of child inside parent (null for the top statement of a
        body): child itself when nothing changes, else a new statement the tree takes over. */
    virtual Statement* getReplacement(Statement* parent, Statement* child) = 0;

    /** Runs the pass over one body: its top statement, then every statement depth first.
        Answers the number of replacements. */
    int run(std::unique_ptr<BlockStatement>& body);

    /** Runs the pass over the body of a script or inline function value; other values answer 0. */
    int runOnValue(const juce::var& value);

private:
    int walk(Statement& parent);
};

/** The storages of one namespace block: constants, 32 registers and inline functions. */
class RootObject::JavascriptNamespace : public juce::ReferenceCountedObject,
                                        public DebugableObject,
                                        public MivoJavascriptEngine::CyclicReferenceCheckBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<JavascriptNamespace>;

    explicit JavascriptNamespace(const juce::Identifier& namespaceId);
    ~JavascriptNamespace() override;

    /** The inline function of that name declared here, or null. */
    InlineFunction::Object* findInlineFunction(const juce::Identifier& name) const;

    int getConstIndex(const juce::Identifier& name) const;

    juce::Identifier id;
    juce::ReferenceCountedArray<InlineFunction::Object> inlineFunctionList;
    juce::NamedValueSet constants;
    VarRegister registerSlots;
    juce::NamedValueSet docComments;
    juce::Array<int> registerPositions;
    juce::Array<int> constantPositions;
    int declarationPosition = 0;

    /** Runs the pass over the inline function bodies and over the functions the API class
        objects among the constants refer to. */
    virtual RewriteReport runRewritePass(StatementRewritePass& pass);

    // Debug and cycle-check faces (debug/RootDataDebug.cpp): registers, inline functions and
    // constants are the namespace's children.
    juce::Identifier getObjectName() const override { return "Namespace"; }
    juce::String getDataTypeText() const override { return "Namespace"; }
    juce::String getValueText() const override { return id.toString(); }
    juce::String getNameText() const override { return id.toString(); }
    juce::Identifier getInstanceName() const override { return id; }
    int getNumChildren() const override;
    DebugInformationBase* getChild(int index) override;
    void prepareCycleCheck() override;
    bool collectReferences(CycleCheckState& state, const juce::Identifier& id) override;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(JavascriptNamespace)
    JUCE_DECLARE_NON_COPYABLE(JavascriptNamespace)
};

/** The root namespace ("root") with everything else a compiled script declares: the
    namespaces, callbacks, include entries and the globals object.
*/
class RootObject::MivoSpecialData : public JavascriptNamespace
{
public:
    enum class StorageKind
    {
        undeclared = 0,
        localVariable,
        variable,
        registerVariable,
        constVariable,
        globalVariable
    };

    explicit MivoSpecialData(RootObject* ownerRoot);
    ~MivoSpecialData() override;

    static juce::String getStorageKindName(StorageKind kind);

    StorageKind getExistingStorageKind(const juce::Identifier& name) const;

    /** Throws "Identifier x is already defined as ..." when the name is taken by another kind. */
    void checkRedeclaration(StorageKind kind, const juce::Identifier& name) const;

    /** The namespace part, then the API classes' functions, the function values among the root
        variables, every namespace and the callback bodies. */
    RewriteReport runRewritePass(StatementRewritePass& pass) override;

    /** Runs every pass over everything compiled; the text of the passes that changed something
        ("name: count" lines and the duration), empty when none did. */
    juce::String runRewritePasses();

    /** The namespace of that name ("root" gives this), or null. */
    JavascriptNamespace* getNamespace(const juce::Identifier& name);

    Callback* findCallback(const juce::Identifier& name) const;

    struct IncludeEntry
    {
        juce::File file;
        juce::String name;
        juce::Result result = juce::Result::ok();
    };

    /** The API class at that place (see apiClasses), made now when it was still to be made;
        null for no such place. */
    ApiClass* getApiClass(int index);

    /** Makes every API class still to be made: for lists of all of them. */
    void makeLazyApiClasses();

    RootObject* owner;

    /** The API classes by the place of their names in apiClassIds; one registered to be made when
        a text first names it stands as null until then (lazyApiClasses holds its maker). */
    juce::ReferenceCountedArray<ApiClass> apiClasses;
    juce::Array<juce::Identifier> apiClassIds;
    std::vector<std::pair<int, std::function<ApiClass*()>>> lazyApiClasses;
    juce::ReferenceCountedArray<JavascriptNamespace> namespaces;
    juce::DynamicObject::Ptr globals;
    juce::ReferenceCountedArray<Callback> callbacks;
    juce::OwnedArray<IncludeEntry> includeEntries;

    /** Include texts the pre-pass of the current compilation has already read. */
    juce::StringArray preparsedIncludes;
    juce::StringArray includeStack;

    /** Run after every executed code text; the engine adds none itself. */
    std::vector<std::unique_ptr<StatementRewritePass>> rewritePasses;

    // Debug list (debug/RootDataDebug.cpp).
    juce::Identifier getObjectName() const override { return "RootNamespace"; }

    /** Root property names the debug list leaves out: the engine's own functions and objects. */
    static const juce::Array<juce::Identifier>& getHiddenRootNames();

    void clearDebugInformation();

    /** Constants, registers, API classes, globals, root properties, namespaces, inline
        functions, defined callbacks, then the graphics and mouse-event objects. */
    void rebuildDebugInformation(juce::DynamicObject* root);

    void prepareCycleCheck() override;
    bool collectReferences(CycleCheckState& state, const juce::Identifier& id) override;

    juce::CriticalSection debugLock;
    juce::ReferenceCountedArray<DebugInformationBase> debugEntries;

    /** Set by a compilation: the list is made when an editor or debugger first asks for it,
        since most engines (every one in a host without an editor) are never shown. */
    bool debugInformationPending = false;
};

/** One predefined entry point (onNoteOn, processBlock, ...): four parameter slots, local
    variables and a body; no scope object per run.
*/
class RootObject::Callback : public juce::DynamicObject,
                             public DebugableObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Callback>;

    static constexpr int maxParameters = 4;

    Callback(const juce::Identifier& callbackName, int numParameters, double bufferDurationMs);
    ~Callback() override;

    /** Takes the body and the memory it lives in; defined when it holds at least one statement. */
    bool setBody(std::unique_ptr<BlockStatement> newBody, CompiledCode::Ptr newCode);

    bool isDefined() const noexcept { return defined; }
    const juce::Identifier& getName() const noexcept { return name; }
    int getNumParameters() const noexcept { return numParameters; }

    /** The value slot of the parameter of that name, or null. */
    juce::var* findParameterSlot(const juce::Identifier& id);

    /** Ignored for an index outside 0 to 3. */
    void setArgument(int index, const juce::var& value);

    juce::var run(RootObject* root);
    void resetValues();

    /** {"args": parameters, "locals": locals} for a breakpoint hit inside the callback. */
    juce::var makeBreakpointScope() const;

    /** The share of the buffer duration the last run took, "0.00%" when unknown. */
    juce::String getUsageText() const;

    juce::Identifier parameterNames[maxParameters];
    juce::var parameterValues[maxParameters];
    juce::NamedValueSet locals;
    CompiledCode::Ptr code;
    std::unique_ptr<BlockStatement> body;
    double lastExecutionTime = 0.0;
    juce::Identifier name;
    int numParameters;
    double bufferDuration;

    // Debug face (debug/RootDataDebug.cpp): parameters, then locals, as children.
    juce::Identifier getObjectName() const override { return name; }
    juce::String getValueText() const override { return getUsageText(); }
    juce::String getNameText() const override { return name.toString() + "()"; }
    juce::String getDataTypeText() const override { return "Callback"; }
    int getNumChildren() const override { return numParameters + locals.size(); }
    DebugInformationBase* getChild(int index) override;

private:
    bool defined = false;
    JUCE_DECLARE_WEAK_REFERENCEABLE(Callback)

    JUCE_DECLARE_NON_COPYABLE(Callback)
};
} // namespace mivo
