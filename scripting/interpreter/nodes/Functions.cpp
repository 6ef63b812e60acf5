#include "scripting/interpreter/nodes/Functions.h"

#include "scripting/interpreter/ExecutionGuard.h"
#include "scripting/interpreter/builtins/ArrayClass.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/interpreter/nodes/CallHelpers.h"
#include "scripting/interpreter/nodes/NumberAccess.h"
#include "scripting/interpreter/parser/ScriptParser.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <algorithm>
#include <type_traits>
#include <unordered_set>

namespace mivo
{
namespace
{
const juce::Identifier& thisId()
{
    static const juce::Identifier id("this");
    return id;
}
} // namespace

namespace
{
// Enough for the recursion depths scripts usually reach; deeper calls allocate.
constexpr size_t maxSpareScopeObjects = 32;
} // namespace

bool RootObject::FunctionObject::isSpareScopeThread() const noexcept
{
    const auto current = juce::Thread::getCurrentThreadId();
    auto owner = spareScopeThread.load(std::memory_order_relaxed);

    if (owner == nullptr && spareScopeThread.compare_exchange_strong(owner, current))
        return true;

    return owner == current;
}

juce::DynamicObject::Ptr RootObject::FunctionObject::takeScopeObject(bool keepsSpares) const
{
    if (keepsSpares && !spareScopeObjects.empty())
    {
        auto spare = std::move(spareScopeObjects.back());
        spareScopeObjects.pop_back();
        return spare;
    }

    auto o = createScopeObject();
    o->setProperty(thisId(), juce::var());

    for (auto& p : parameters)
        o->setProperty(p, juce::var());

    if (o->getProperties().size() != parameters.size() + 1)
        return nullptr;

    return o;
}

void RootObject::FunctionObject::recycleScopeObject(juce::DynamicObject::Ptr scopeObject, bool keepsSpares) const
{
    auto& properties = scopeObject->getProperties();

    // The scope object must not keep the caller's object alive.
    if (scopeObject->getReferenceCount() > 1)
    {
        scopeObject->removeProperty(thisId());
        return;
    }

    const int numFixed = parameters.size() + 1;
    static const juce::var none;

    // Names the body set beyond the parameters go, from the last.
    for (int i = properties.size(); --i >= numFixed;)
    {
        ExecutionGuard::replaceValue(*properties.getVarPointerAt(i), none);
        properties.remove(properties.getName(i));
    }

    // The fixed entries in place: the set is the object's own, its entries may be written through.
    auto* entries = const_cast<juce::NamedValueSet::NamedValue*>(static_cast<const juce::NamedValueSet&>(properties).begin());

    // A number owns nothing and the next call overwrites it: it may stay.
    for (int i = numFixed; --i > 0;)
        if (!NumberAccess::isNumber(entries[i].value))
            ExecutionGuard::replaceValue(entries[i].value, none);

    // "this" is the caller's object, which the caller still holds: nothing nested goes with it.
    // Taken out rather than overwritten, so that the slot is left void without a copy.
    {
        juce::var caller;
        NumberAccess::moveInto(caller, entries[0].value);
    }

    if (keepsSpares && spareScopeObjects.size() < maxSpareScopeObjects)
        spareScopeObjects.push_back(std::move(scopeObject));
}

//==============================================================================
namespace
{
/** The names any call's scope object may hold, for all engines: a name missing here is
    looked up in the root alone, past the scopes of the running calls. Only parsing and the
    rare property set on a scope object add names. */
struct ScopeNameRegistry
{
    juce::SpinLock lock;
    std::unordered_set<const void*> names;

    static ScopeNameRegistry& get()
    {
        static ScopeNameRegistry registry;
        return registry;
    }
};

const void* nameKey(const juce::Identifier& name) noexcept
{
    return name.getCharPointer().getAddress();
}

/** A call's scope object: scripts reach it as "this" of plain calls and may set anything on it. */
struct ScopeObject : public juce::DynamicObject
{
    void setProperty(const juce::Identifier& name, const juce::var& newValue) override
    {
        if (!getProperties().contains(name))
            RootObject::FunctionObject::addScopeName(name);

        juce::DynamicObject::setProperty(name, newValue);
    }
};
} // namespace

juce::DynamicObject::Ptr RootObject::FunctionObject::createScopeObject()
{
    return new ScopeObject();
}

void RootObject::FunctionObject::addScopeName(const juce::Identifier& name)
{
    auto& registry = ScopeNameRegistry::get();
    const juce::SpinLock::ScopedLockType lock(registry.lock);

    if (registry.names.insert(nameKey(name)).second)
        scopeNamesVersion.fetch_add(1);
}

bool RootObject::FunctionObject::lookUpScopeName(const juce::Identifier& name, std::atomic<int>& cache)
{
    auto& registry = ScopeNameRegistry::get();
    const int version = scopeNamesVersion.load(std::memory_order_acquire);
    int known = cache.load(std::memory_order_relaxed);

    if ((known >> 1) == version)
        return (known & 1) != 0;

    // Busy (a parse on another thread is adding names): answer safely without waiting.
    const juce::SpinLock::ScopedTryLockType lock(registry.lock);

    if (!lock.isLocked())
        return true;

    known = (version << 1) | (registry.names.count(nameKey(name)) != 0 ? 1 : 0);
    cache.store(known, std::memory_order_relaxed);
    return (known & 1) != 0;
}

juce::var RootObject::FunctionObject::invoke(const Scope& s, const juce::var::NativeFunctionArgs& args) const
{
    return invoke(s, juce::var(args.thisObject), args.arguments, args.numArguments);
}

juce::var RootObject::FunctionObject::invoke(const Scope& s, juce::var&& thisObject, const juce::var* arguments, int numArguments) const
{
    return invokeWithArguments(s, std::move(thisObject), arguments, numArguments);
}

juce::var RootObject::FunctionObject::invokeTakingArguments(const Scope& s, juce::var&& thisObject, juce::var* arguments, int numArguments) const
{
    return invokeWithArguments(s, std::move(thisObject), arguments, numArguments);
}

template <typename Value>
juce::var RootObject::FunctionObject::invokeWithArguments(const Scope& s, juce::var&& thisObject, Value* arguments, int numArguments) const
{
    const bool keepsSpares = isSpareScopeThread();
    auto functionRoot = takeScopeObject(keepsSpares);

    // One result on every path, built where the caller wants it.
    juce::var result;

    if (functionRoot == nullptr)
    {
        const juce::var::NativeFunctionArgs args(thisObject, arguments, numArguments);
        functionRoot = createScopeObject();
        functionRoot->setProperty(thisId(), args.thisObject);
        result = invokeWithScopeObject(s, args, functionRoot.get());
        functionRoot->removeProperty(thisId());
        return result;
    }

    ExecutionGuard guard(ExecutionGuard::Kind::call, location);
    auto& properties = functionRoot->getProperties();

    // "this" and the parameters stand first, in that order (see takeScopeObject); written in place.
    // A recycled scope object's "this" slot is void: the caller's object is moved in without a swap.
    auto* entries = const_cast<juce::NamedValueSet::NamedValue*>(static_cast<const juce::NamedValueSet&>(properties).begin());
    NumberAccess::moveInto(entries[0].value, thisObject);

    const int numParameters = parameters.size();

    for (int i = 0; i < numParameters; ++i)
    {
        auto& slot = entries[i + 1].value;

        if (i >= numArguments)
            slot = juce::var::undefined();
        else if (NumberAccess::copyNumber(slot, arguments[i]))
            continue;
        else if constexpr (std::is_const_v<Value>)
            slot = arguments[i];
        else
            slot = std::move(arguments[i]);
    }

    if (!captureExpressions.empty())
        for (auto& nv : capturedValues)
            functionRoot->setProperty(nv.name, nv.value);

    try
    {
        getBodyToRun().perform(Scope(&s, s.root, functionRoot.get()), &result);
    }
    catch (MivoJavascriptEngine::Breakpoint& bp)
    {
        passOnBreakpoint(bp, *functionRoot);
        throw;
    }

    recycleScopeObject(std::move(functionRoot), keepsSpares);
    return result;
}

juce::var RootObject::FunctionObject::invokeWithScopeObject(const Scope& s, const juce::var::NativeFunctionArgs& args,
                                                           juce::DynamicObject* scopeObject) const
{
    ExecutionGuard guard(ExecutionGuard::Kind::call, location);

    for (int i = 0; i < parameters.size(); ++i)
        scopeObject->setProperty(parameters.getReference(i),
                                 i < args.numArguments ? args.arguments[i] : juce::var::undefined());

    if (!captureExpressions.empty())
        for (auto& nv : capturedValues)
            scopeObject->setProperty(nv.name, nv.value);

    juce::var result;

    try
    {
        getBodyToRun().perform(Scope(&s, s.root, scopeObject), &result);
    }
    catch (MivoJavascriptEngine::Breakpoint& bp)
    {
        passOnBreakpoint(bp, *scopeObject);
        throw;
    }

    return result;
}

void RootObject::FunctionObject::passOnBreakpoint(MivoJavascriptEngine::Breakpoint& bp, juce::DynamicObject& scopeObject) const
{
    setDebugSnapshot(scopeObject.getProperties());

    if (bp.localScope == nullptr)
        bp.localScope = buildScopeObject();
}

void RootObject::FunctionObject::setDebugSnapshot(const juce::NamedValueSet& locals) const
{
    juce::DynamicObject::Ptr snapshot(new juce::DynamicObject());

    // "this" keeps its place but not the caller's object, which may hold this function.
    for (const auto& nv : locals)
        snapshot->setProperty(nv.name, nv.name == thisId() ? juce::var() : nv.value);

    const juce::SpinLock::ScopedLockType lock(snapshotLock);
    std::swap(debugSnapshot, snapshot);
}

juce::DynamicObject::Ptr RootObject::FunctionObject::getDebugSnapshot() const
{
    const juce::SpinLock::ScopedLockType lock(snapshotLock);
    return debugSnapshot;
}

juce::DynamicObject::Ptr RootObject::FunctionObject::buildScopeObject() const
{
    juce::DynamicObject::Ptr scope(new juce::DynamicObject());

    if (auto snapshot = getDebugSnapshot())
        for (const auto& nv : snapshot->getProperties())
            scope->setProperty(nv.name, nv.value);

    return scope;
}

namespace
{
// "name(a, b)": one text built in place.
juce::String signatureOf(const juce::String& name, const juce::Array<juce::Identifier>& parameters)
{
    size_t numBytes = name.getNumBytesAsUTF8() + 2;

    for (auto& p : parameters)
        numBytes += p.toString().getNumBytesAsUTF8() + 2;

    juce::String text;
    text.preallocateBytes(numBytes + 1);
    text << name << '(';

    for (int i = 0; i < parameters.size(); ++i)
    {
        if (i > 0)
            text << ", ";

        text << parameters.getReference(i).toString();
    }

    return text << ')';
}
} // namespace

RootObject::FunctionObject::~FunctionObject()
{
    // The body's nodes go before the memory they live in.
    body.reset();
}

bool RootObject::FunctionObject::isDeferredBodyParsed() const noexcept
{
    return deferredBody->isParsed.load(std::memory_order_acquire);
}

void RootObject::FunctionObject::parseDeferredBody() const
{
    // Calls from several threads may meet here: one parses, the others wait for its body, which
    // is part of the function's value, filled in once as a first call needs it.
    deferredBody->parseOnce([this] { ScriptParser::parseDeferredBody(const_cast<FunctionObject&>(*this)); });

    if (body == nullptr)
        location.throwError("The function's body is being parsed");
}

void RootObject::FunctionObject::setSignature(const juce::String& name)
{
    // Only the name is kept: a script declares thousands of functions, and only a debugger or
    // an editor reads a signature.
    signatureName = name;
    hasSignature = true;
}

juce::String RootObject::FunctionObject::getNameText() const
{
    return hasSignature ? signatureOf(signatureName, parameters) : juce::String();
}

juce::String RootObject::FunctionObject::getFunctionCode() const
{
    if (codeText == nullptr)
        return {};

    const auto* program = codeText->program.toRawUTF8();
    return juce::String(juce::CharPointer_UTF8(program + codeStart), juce::CharPointer_UTF8(program + codeEnd));
}

void RootObject::FunctionObject::setFunctionCode(SourceText* text, int start, int end)
{
    codeText = text;
    codeStart = start;
    codeEnd = juce::jmax(start, end);
}

juce::DynamicObject::Ptr RootObject::FunctionObject::clone()
{
    auto* data = dynamic_cast<MivoSpecialData*>(rootNamespace.get());

    if (data == nullptr)
        return this;

    // A named function's text starts with its name; the capture or parameter list follows it.
    const auto functionCode = getFunctionCode();
    const int listStart = functionCode.indexOfAnyOf("([");
    const auto text = listStart >= 0 ? functionCode.substring(listStart) : functionCode;

    juce::ReferenceCountedObjectPtr<FunctionObject> copy(new FunctionObject());

    try
    {
        ScriptParser parser(text, {}, *data);
        const NodeListMemory::Scope lists(*parser.code);
        parser.parseFunctionParametersAndBody(*copy);
    }
    catch (...)
    {
        return this;
    }

    copy->setFunctionCode(codeText.get(), codeStart, codeEnd);
    copy->rootNamespace = rootNamespace;
    copy->capturedValues.clear();
    return copy.get();
}

void RootObject::FunctionObject::writeAsJSON(juce::OutputStream& out, int, bool, int)
{
    out << "function " << getFunctionCode();
}

juce::var RootObject::AnonymousFunctionWithCapture::getResult(const Scope& s) const
{
    if (auto* f = dynamic_cast<FunctionObject*>(function.getDynamicObject()))
        for (auto& e : f->captureExpressions)
            f->capturedValues.set(e->getVariableName(), e->getResult(s));

    return function;
}

//==============================================================================
juce::var RootObject::FunctionCall::getResult(const Scope& s) const
{
    try
    {
        return getResultUnchecked(s);
    }
    catch (const juce::String& message)
    {
        location.throwError(message);
    }
    catch (const std::bad_alloc&)
    {
        // A native function's text or copy the system refused: the script's error, not the host's.
        location.throwError(ScriptMemory::outOfMemoryMessage);
    }
}

juce::var RootObject::FunctionCall::callApiFunction(const Scope& s, ApiClass& apiClass, int index, int declaredArgs) const
{
    if (index < 0)
        location.throwError("function not found");

    if (declaredArgs != static_cast<int>(arguments.size()))
        location.throwError("argument amount mismatch: " + juce::String(static_cast<int>(arguments.size()))
                            + ", Expected: " + juce::String(declaredArgs));

    // Arguments that all live somewhere (names, constants) are copied from there straight into
    // the call: reading them changes nothing, so no place moves before the call is made.
    if (argumentsArePlainReads())
    {
        const juce::var* places[ApiClass::maxArguments] = {};
        int numPlaces = 0;

        while (numPlaces < declaredArgs && (places[numPlaces] = arguments[static_cast<size_t>(numPlaces)]->getPointer(s)) != nullptr)
            ++numPlaces;

        if (numPlaces == declaredArgs)
            return apiClass.callFunctionWithValuesAt(index, places, declaredArgs);
    }

    StackArguments<ApiClass::maxArguments> values;
    values.evaluate(arguments, s, declaredArgs);

    return apiClass.callFunctionTakingArguments(index, values.data(), declaredArgs);
}

bool RootObject::FunctionCall::findArgumentShape() const
{
    const bool plain = std::all_of(arguments.begin(), arguments.end(), [](const ExpPtr& a) { return a->isPlainRead(); });
    argumentShape.store(plain ? allPlainReads : someComputed, std::memory_order_relaxed);
    return plain;
}

bool RootObject::FunctionCall::resolveConstObjectMethod(const Scope& s, ConstObjectMethod& target) const
{
    auto* dot = castWithExactTypeFirst<DotOperator>(object.get());

    if (dot == nullptr || castWithExactTypeFirst<ConstReference>(dot->parent.get()) == nullptr)
        return false;

    auto* cso = castRemembered<ConstScriptingObject>(dot->parent->getResult(s).getObject());

    if (cso == nullptr)
        return false;

    target.object = cso;
    cso->findFunction(dot->child, target.functionIndex, target.numArgs);

    if (target.functionIndex < 0)
        location.throwError("function not found");

    if (target.numArgs != static_cast<int>(arguments.size()))
        location.throwError("argument amount mismatch: " + juce::String(static_cast<int>(arguments.size()))
                            + ", Expected: " + juce::String(target.numArgs));

    return true;
}

juce::var RootObject::FunctionCall::getResultUnchecked(const Scope& s) const
{
    // Methods of script objects kept in consts resolve their slot once; a failed resolution
    // leaves the call to the general path from then on.
    DotOperator* dotObject = nullptr;
    auto state = resolution.load(std::memory_order_acquire);

    if (state == resolved)
    {
        if (isConstObjectCall)
            return callApiFunction(s, *constObjectMethod.object, constObjectMethod.functionIndex, constObjectMethod.numArgs);

        dotObject = resolvedDotObject;
    }
    else
    {
        dotObject = castWithExactTypeFirst<DotOperator>(object.get());
        ConstObjectMethod method;
        bool isMethod = false;

        {
            const bool claimed = state == unresolved
                                 && resolution.compare_exchange_strong(state, resolving, std::memory_order_acquire);

            const auto publish = juce::ScopeGuard{[&] {
                if (claimed)
                {
                    resolvedDotObject = dotObject;
                    constObjectMethod = method;
                    isConstObjectCall = isMethod;
                    resolution.store(resolved, std::memory_order_release);
                }
            }};

            isMethod = resolveConstObjectMethod(s, method);
        }

        if (isMethod)
            return callApiFunction(s, *method.object, method.functionIndex, method.numArgs);
    }

    if (auto* dot = dotObject)
    {
        // A script object read where it lives (a variable, an array element) is held for the call
        // by its own count: the arguments may replace what held it. No copy of the value is made.
        const auto* where = dot->parent->getPointer(s);

        if (auto* whereObject = where != nullptr ? where->getObject() : nullptr)
        {
            if (auto* cso = apiCache.findScriptObject(*whereObject))
            {
                const ApiClass::Ptr keepAlive(cso);
                int index = -1, declared = -1;
                apiCache.findFunction(*cso, dot->child, index, declared);
                return callApiFunction(s, *cso, index, declared);
            }
        }

        const auto p = where != nullptr ? *where : dot->parent->getResult(s);
        auto* pObject = p.getObject();

        if (auto* cso = where == nullptr && pObject != nullptr ? apiCache.findScriptObject(*pObject) : nullptr)
        {
            int index = -1, declared = -1;
            apiCache.findFunction(*cso, dot->child, index, declared);
            return callApiFunction(s, *cso, index, declared);
        }

        // An object's own property is what the function search finds first: found once here.
        const juce::var* ownProperty = nullptr;

        if (auto* o = getDynamicObjectOf(p))
        {
            if (auto* v = findNamedSlot(o->getProperties(), dot->child, propertySlotHint))
            {
                if (auto* inlineFunction = castWithExactTypeFirst<InlineFunction::Object>(v->getObject()))
                {
                    StackArguments<maxNativeArguments> values;
                    values.evaluate(arguments, s);
                    return inlineFunction->performDynamically(s, values.data(), values.size());
                }

                ownProperty = v;
            }
        }

        if (p.isArray())
        {
            const int callbackMethod = ArrayClass::getCallbackMethodIndex(dot->child);

            if (callbackMethod >= 0)
            {
                StackArguments<maxNativeArguments> values;
                values.evaluate(arguments, s);
                return ArrayClass::callCallbackMethod(callbackMethod, p, values.data(), values.size(), s);
            }
        }

        const auto* function = ownProperty != nullptr ? ownProperty : s.findFunctionCall(location, p, dot->child);

        // A native method is copied by the call itself, and plain-read arguments change nothing on
        // the way: used where it lives. Anything else is held by a copy for the call, which may
        // replace what held it.
        if (function->isMethod() && argumentsArePlainReads())
            return invokeFunction(s, *function, p);

        return invokeFunction(s, juce::var(*function), p);
    }

    // Read where it lives when it is a plain read (a function in a variable), without a copy.
    ValueHolder holder;
    const auto& function = readValue(*object, s, holder);

    // Script functions are the common case; test for them before inline functions. "this" is
    // built straight into the callee's slot.
    if (auto* fo = castWithExactTypeFirst<FunctionObject>(function.getObject()))
    {
        // Held by its own count: the arguments may replace what held it.
        const juce::ReferenceCountedObjectPtr<FunctionObject> keepAlive(fo);
        StackArguments<maxNativeArguments> values;
        values.evaluate(arguments, s);
        return fo->invokeTakingArguments(s, juce::var(s.scopeObject), values.data(), values.size());
    }

    // The other calls evaluate their arguments with the value in hand: a copy holds it.
    const auto f = function;

    if (auto* inlineFunction = castWithExactTypeFirst<InlineFunction::Object>(f.getObject()))
    {
        StackArguments<maxNativeArguments> values;
        values.evaluate(arguments, s);
        return inlineFunction->performDynamically(s, values.data(), values.size());
    }

    return invokeFunction(s, f, juce::var(s.scopeObject));
}

juce::var RootObject::FunctionCall::invokeFunction(const Scope& s, const juce::var& function, const juce::var& thisObject) const
{
    StackArguments<maxNativeArguments> values;
    values.evaluate(arguments, s);

    const juce::var::NativeFunctionArgs args(thisObject, values.data(), values.size());

    // Script functions first: the common case, and a method value has no object.
    if (auto* fo = castWithExactTypeFirst<FunctionObject>(function.getObject()))
        return fo->invoke(s, args);

    if (function.isMethod())
    {
        ExecutionGuard guard(ExecutionGuard::Kind::call, location);
        return function.getNativeFunction()(args);
    }

    if (auto* dot = dynamic_cast<DotOperator*>(object.get()))
        if (auto* o = getDynamicObjectOf(thisObject))
            if (o->hasMethod(dot->child))
                return o->invokeMethod(dot->child, args);

    location.throwError("This expression is not a function!");
}

RootObject::Statement* RootObject::FunctionCall::getChildStatement(int i) const
{
    if (i == 0)
        return object.get();

    return juce::isPositiveAndBelow(i - 1, static_cast<int>(arguments.size())) ? arguments[static_cast<size_t>(i - 1)].get() : nullptr;
}

bool RootObject::FunctionCall::replaceChildStatement(StatementPtr& n, Statement* c)
{
    if (replaceExpressionSlot(object, n, c))
    {
        apiCache.forgetFunction();
        return true;
    }

    for (auto& a : arguments)
    {
        if (replaceExpressionSlot(a, n, c))
        {
            argumentShape.store(unknownShape, std::memory_order_relaxed);
            return true;
        }
    }

    return false;
}

const juce::var* RootObject::Scope::findFunctionCall(const SourceLocation& location, const juce::var& thisValue,
                                                    const juce::Identifier& name) const
{
    static const juce::var none;

    if (auto* o = getDynamicObjectOf(thisValue))
    {
        if (auto* v = o->getProperties().getVarPointer(name))
            return v;

        // Follow the prototype chain, a bounded number of steps in case it loops.
        auto* p = o;

        for (int steps = 0; steps < 64; ++steps)
        {
            p = p->getProperty(prototypeId()).getDynamicObject();

            if (p == nullptr)
                break;

            if (auto* v = p->getProperties().getVarPointer(name))
                return v;
        }

        if (o->hasMethod(name))
            return &none;
    }

    // The root's class objects ("Array", "String", "Object"), cast as the last one of their class was.
    const auto classProperty = [this, &name](const juce::Identifier& className) -> juce::var* {
        if (root == nullptr)
            return nullptr;

        if (auto* cls = getDynamicObjectOf(root->getProperty(className)))
            return cls->getProperties().getVarPointer(name);

        return nullptr;
    };

    if (thisValue.isString())
        if (auto* v = classProperty(MIVO_STATIC_ID("String")))
            return v;

    if (thisValue.isArray())
        if (auto* v = classProperty(MIVO_STATIC_ID("Array")))
            return v;

    if (auto* v = classProperty(MIVO_STATIC_ID("Object")))
        return v;

    location.throwError("Unknown function '" + name.toString() + "'");
}

//==============================================================================
RootObject::InlineFunction::Object::Object(const juce::Identifier& n, juce::Array<juce::Identifier> params,
                                           const RootObject::SourceLocation& l)
    : name(n), parameterNames(std::move(params)), locationText(l.text), location(l), dynamicCall(RootObject::SourceLocation(), this, false)
{
}

RootObject::InlineFunction::Object::~Object() = default;

bool RootObject::InlineFunction::Object::isDeferredBodyParsed() const noexcept
{
    return deferredBody->isParsed.load(std::memory_order_acquire);
}

void RootObject::InlineFunction::Object::parseDeferredBody()
{
    // Only calls from bodies parsed at their first call get here (see ScriptParser::parseNamedInlineBody).
    deferredBody->parseOnce([this] { ScriptParser::parseDeferredBody(*this, false); });
}

juce::String RootObject::InlineFunction::Object::getNameText() const
{
    return signatureOf(name.toString(), parameterNames);
}

void RootObject::InlineFunction::Object::clearLocals()
{
    auto& locals = localProperties.get();

    for (int i = 0; i < locals.size(); ++i)
        *locals.getVarPointerAt(i) = juce::var();
}

RootObject::Statement::PerformResult RootObject::InlineFunction::Object::performBody(const Scope& s, juce::var& returnSlot) const
{
    try
    {
        return body->perform(s, &returnSlot);
    }
    catch (MivoJavascriptEngine::Breakpoint& bp)
    {
        if (bp.localScope == nullptr)
            bp.localScope = buildScopeObject();

        throw;
    }
}

juce::DynamicObject::Ptr RootObject::InlineFunction::Object::buildScopeObject() const
{
    juce::DynamicObject::Ptr scope(new juce::DynamicObject());

    for (const auto& nv : localProperties.get())
        scope->setProperty(nv.name, nv.value);

    const FunctionCall* call = currentCall.get();

    if (call == nullptr)
        call = &dynamicCall;

    for (int i = 0; i < parameterNames.size(); ++i)
        scope->setProperty(parameterNames.getReference(i),
                           juce::isPositiveAndBelow(i, call->numArgs) ? call->parameterResults[static_cast<size_t>(i)] : juce::var());

    return scope;
}

juce::var RootObject::InlineFunction::Object::performDynamically(const Scope& s, const juce::var* values, int numValues)
{
    ExecutionGuard guard(ExecutionGuard::Kind::call, location);
    parseBodyIfDeferred();

    if (body == nullptr)
        return juce::var::undefined();

    currentCall.get() = &dynamicCall;

    // Extra values beyond the parameters are dropped.
    const int n = juce::jmin(numValues, dynamicCall.numArgs);

    for (int i = 0; i < n; ++i)
        dynamicCall.parameterResults[static_cast<size_t>(i)] = values[i];

    auto& returnSlot = returnValue.get();
    const auto r = performBody(s, returnSlot);

    for (int i = 0; i < n; ++i)
        dynamicCall.parameterResults[static_cast<size_t>(i)] = juce::var();

    clearLocals();
    currentCall.get() = nullptr;

    return r == Statement::returning ? returnSlot : juce::var::undefined();
}

RootObject::InlineFunction::FunctionCall::FunctionCall(const SourceLocation& l, Object* function, bool keepFunctionAlive)
    : Expression(l),
      numArgs(function->getNumParameters()),
      keepAlive(keepFunctionAlive ? function : nullptr),
      f(function),
      heapResults(numArgs > numInlineResults ? new juce::var[static_cast<size_t>(numArgs)] : nullptr),
      parameterResults(heapResults != nullptr ? heapResults.get() : reinterpret_cast<juce::var*>(inlineResults))
{
    if (heapResults == nullptr)
        for (int i = 0; i < numArgs; ++i)
            new (parameterResults + i) juce::var();
}

RootObject::InlineFunction::FunctionCall::~FunctionCall()
{
    if (heapResults == nullptr)
        for (int i = 0; i < numArgs; ++i)
            parameterResults[i].~var();
}

juce::var RootObject::InlineFunction::FunctionCall::getResult(const Scope& s) const
{
    ExecutionGuard guard(ExecutionGuard::Kind::call, location);

    f->parseBodyIfDeferred();

    if (f->body == nullptr)
        location.throwError("Error at inline function parsing");

    // This thread's slot, found once: the thread stays the same for the whole call.
    auto& current = f->currentCall.get();
    current = const_cast<FunctionCall*>(this);

    // Moved into the slots the node keeps for them (constructed with numArgs entries).
    for (int i = 0; i < numArgs; ++i)
        parameterResults[static_cast<size_t>(i)] = arguments[static_cast<size_t>(i)]->getResult(s);

    const auto r = f->performBody(s, returnVar);

    if (current == this)
    {
        f->clearLocals();
        current = nullptr;
    }

    f->returnValue.get() = returnVar;

    for (int i = 0; i < numArgs; ++i)
        parameterResults[static_cast<size_t>(i)] = juce::var();

    return r == Statement::returning ? returnVar : juce::var::undefined();
}

RootObject::Statement* RootObject::InlineFunction::FunctionCall::getChildStatement(int i) const
{
    return juce::isPositiveAndBelow(i, static_cast<int>(arguments.size())) ? arguments[static_cast<size_t>(i)].get() : nullptr;
}

const juce::var* RootObject::InlineFunction::ParameterReference::getPointer(const Scope&) const
{
    if (auto* call = f->currentCall.get())
        if (juce::isPositiveAndBelow(index, call->numArgs))
            return &call->parameterResults[static_cast<size_t>(index)];

    return nullptr;
}

juce::var RootObject::InlineFunction::ParameterReference::getResult(const Scope&) const
{
    if (auto* call = f->currentCall.get())
        return juce::isPositiveAndBelow(index, call->numArgs) ? call->parameterResults[static_cast<size_t>(index)] : juce::var();

    location.throwError("Accessing parameter reference outside the function call");
}
} // namespace mivo
