/*
 * Keeps what a compiled script declares, namespaces, constants, inline functions, callbacks and
 * API classes, and finds them by name or index. A callback is filled through setBody() and
 * setArgument(), then run() performs its body on the root. Rewrite passes walk the statement trees
 * of these functions and callbacks and swap single nodes, each tree owning its statements.
 * Declarations are checked against the storages here so that one name can't be used for two kinds
 * of variable.
 */
#include "scripting/interpreter/data/RootData.h"

#include "scripting/interpreter/ExecutionGuard.h"

#include <cmath>

namespace mivo
{
RootObject::JavascriptNamespace::JavascriptNamespace(const juce::Identifier& namespaceId) : id(namespaceId) {}

RootObject::JavascriptNamespace::~JavascriptNamespace()
{
    masterReference.clear();
}

RootObject::InlineFunction::Object* RootObject::JavascriptNamespace::findInlineFunction(const juce::Identifier& name) const
{
    for (auto* f : inlineFunctionList)
        if (f->name == name)
            return f;

    return nullptr;
}

// The index is the position in the constants' own order, or -1 for an unknown name.
int RootObject::JavascriptNamespace::getConstIndex(const juce::Identifier& name) const
{
    // By reference: getName copies each name.
    int i = 0;

    for (const auto& c : constants)
    {
        if (c.name == name)
            return i;

        ++i;
    }

    return -1;
}

//==============================================================================
RootObject::MivoSpecialData::MivoSpecialData(RootObject* ownerRoot)
    : JavascriptNamespace("root"), owner(ownerRoot), globals(new juce::DynamicObject())
{
}

RootObject::MivoSpecialData::~MivoSpecialData()
{
    clearDebugInformation();

    // Bodies refer to namespaces and callbacks: drop them before the storages go.
    for (auto* cb : callbacks)
        cb->body.reset();

    for (auto* f : inlineFunctionList)
        f->body.reset();

    // Functions inside namespaces need the same treatment, as their bodies may refer to one
    // another across namespaces.
    for (auto* ns : namespaces)
        for (auto* f : ns->inlineFunctionList)
            f->body.reset();

    callbacks.clear();
    apiClasses.clear();
    lazyApiClasses.clear();
    namespaces.clear();
    inlineFunctionList.clear();
    constants.clear();
}

// Makes a class on first request. An index with neither a class nor a pending maker gives null.
ApiClass* RootObject::MivoSpecialData::getApiClass(int index)
{
    if (auto* c = apiClasses[index].get())
        return c;

    for (auto it = lazyApiClasses.begin(); it != lazyApiClasses.end(); ++it)
    {
        if (it->first == index)
        {
            // The maker is moved out and its entry erased before it runs. Should it ask for the
            // same index, it gets null instead of starting itself again, and the list may change
            // without harm to this loop.
            const auto make = std::move(it->second);
            lazyApiClasses.erase(it);
            apiClasses.set(index, make());
            return apiClasses[index].get();
        }
    }

    return nullptr;
}

void RootObject::MivoSpecialData::makeLazyApiClasses()
{
    // The loop ends because getApiClass() erases each entry it makes. An entry must therefore not
    // be added for an index that already has a class: the early return there would leave it at the
    // front forever.
    while (!lazyApiClasses.empty())
        getApiClass(lazyApiClasses.front().first);
}

juce::String RootObject::MivoSpecialData::getStorageKindName(StorageKind kind)
{
    switch (kind)
    {
        case StorageKind::localVariable: return "local variable";
        case StorageKind::variable: return "variable";
        case StorageKind::registerVariable: return "register variable";
        case StorageKind::constVariable: return "const variable";
        case StorageKind::globalVariable: return "global variable";
        case StorageKind::undeclared:
        default: return "undeclared";
    }
}

// The first match wins, in the order constant, register, global, root property. Locals aren't
// looked up, so localVariable is never the answer.
RootObject::MivoSpecialData::StorageKind RootObject::MivoSpecialData::getExistingStorageKind(const juce::Identifier& name) const
{
    if (constants.contains(name))
        return StorageKind::constVariable;

    if (registerSlots.getRegisterIndex(name) >= 0)
        return StorageKind::registerVariable;

    if (globals != nullptr && globals->hasProperty(name))
        return StorageKind::globalVariable;

    if (owner != nullptr && owner->hasProperty(name))
        return StorageKind::variable;

    return StorageKind::undeclared;
}

// Declaring a name again as the same kind passes, while a const named like an existing register
// throws a juce::String. Locals are exempt and may shadow any of the storages.
void RootObject::MivoSpecialData::checkRedeclaration(StorageKind kind, const juce::Identifier& name) const
{
    if (kind == StorageKind::localVariable || kind == StorageKind::undeclared || name.isNull())
        return;

    const auto existing = getExistingStorageKind(name);

    if (existing != StorageKind::undeclared && existing != StorageKind::localVariable && existing != kind)
        throw juce::String("Identifier " + name.toString() + " is already defined as " + getStorageKindName(existing));
}

RootObject::JavascriptNamespace* RootObject::MivoSpecialData::getNamespace(const juce::Identifier& name)
{
    // The root answers to its own id, "root". Only direct namespaces are searched.
    if (name == id)
        return this;

    for (auto* ns : namespaces)
        if (ns->id == name)
            return ns;

    return nullptr;
}

RootObject::Callback* RootObject::MivoSpecialData::findCallback(const juce::Identifier& name) const
{
    for (auto* cb : callbacks)
        if (cb->getName() == name)
            return cb;

    return nullptr;
}

//==============================================================================
RootObject::Callback::Callback(const juce::Identifier& callbackName, int numParams, double bufferDurationMs)
    : name(callbackName), numParameters(juce::jlimit(0, maxParameters, numParams)), bufferDuration(bufferDurationMs)
{
    // Fills every slot, not only the first numParameters, so setArgument() and findParameterSlot()
    // never meet an unset one.
    for (auto& v : parameterValues)
        v = juce::var::undefined();
}

RootObject::Callback::~Callback()
{
    masterReference.clear();
}

// An empty block is stored but counts as not defined; null removes the body. The return value
// tells whether there is anything to run.
bool RootObject::Callback::setBody(std::unique_ptr<BlockStatement> newBody, CompiledCode::Ptr newCode)
{
    // The old body goes before the memory it lives in.
    body = std::move(newBody);
    code = std::move(newCode);
    defined = body != nullptr && !body->statements.empty();
    return defined;
}

// The pointer leads into this callback's own array, so it is good only as long as the callback
// lives, and a write through it changes the argument itself.
juce::var* RootObject::Callback::findParameterSlot(const juce::Identifier& id)
{
    for (int i = 0; i < maxParameters; ++i)
        if (!parameterNames[i].isNull() && parameterNames[i] == id)
            return parameterValues + i;

    return nullptr;
}

// Indices are checked against maxParameters, not the declared count; one out of range is ignored.
void RootObject::Callback::setArgument(int index, const juce::var& value)
{
    if (juce::isPositiveAndBelow(index, maxParameters))
        parameterValues[index] = value;
}

// Uses the arguments that setArgument() left and doesn't reset them. Without a body the answer is
// undefined.
juce::var RootObject::Callback::run(RootObject* root)
{
    juce::var result = juce::var::undefined();

    if (body != nullptr)
    {
        // Must stay in scope until perform() returns, so that the guard spans the whole call.
        ExecutionGuard guard(ExecutionGuard::Kind::call, body->location);
        body->perform(Scope(nullptr, root, root), &result);
    }

    return result;
}

void RootObject::Callback::resetValues()
{
    // The names stay and only their values are emptied, so the set of locals keeps its size and
    // order.
    for (int i = 0; i < locals.size(); ++i)
        *locals.getVarPointerAt(i) = juce::var();

    for (int i = 0; i < numParameters; ++i)
        parameterValues[i] = juce::var();
}

// Builds new objects for the debugger, so later changes to a variable don't show in them. Arrays
// and objects held by a variable are still shared, not cloned. Parameters without a name are left
// out.
juce::var RootObject::Callback::makeBreakpointScope() const
{
    auto* args = new juce::DynamicObject();
    auto* localValues = new juce::DynamicObject();
    auto* scope = new juce::DynamicObject();
    juce::var result(scope);

    for (int i = 0; i < numParameters; ++i)
        if (!parameterNames[i].isNull())
            args->setProperty(parameterNames[i], parameterValues[i]);

    for (auto& nv : locals)
        localValues->setProperty(nv.name, nv.value);

    scope->setProperty("args", juce::var(args));
    scope->setProperty("locals", juce::var(localValues));
    return result;
}

// The execution time over the buffer duration, both in the same unit: 2.5 of 10 gives "25.00%".
juce::String RootObject::Callback::getUsageText() const
{
    // Before the owner is prepared the buffer duration may be 0 or not a number.
    const double share = std::isfinite(bufferDuration) && bufferDuration > 0.0 ? lastExecutionTime / bufferDuration * 100.0 : 0.0;
    return juce::String(share, 2) + "%";
}
//==============================================================================
int RootObject::StatementRewritePass::run(std::unique_ptr<BlockStatement>& body)
{
    if (body == nullptr)
        return 0;

    int count = 0;
    Statement* top = body.get();
    // The null parent marks the top of a body. A pass answers null or the same statement for no
    // change; any other answer is a new statement that the caller now owns.
    auto* replacement = getReplacement(nullptr, top);

    if (replacement != nullptr && replacement != top)
    {
        // The top of a body must stay a block; anything else is dropped.
        std::unique_ptr<Statement> owned(replacement);

        if (auto* block = dynamic_cast<BlockStatement*>(replacement))
        {
            // Released before body takes it, so that it has one owner; reset() then deletes the
            // old top.
            owned.release();
            body.reset(block);
            ++count;
        }
    }

    return count + walk(*body);
}

// Works from the top down: a child is offered to the pass before its own children. The count
// covers only swaps that took place.
int RootObject::StatementRewritePass::walk(Statement& parent)
{
    int count = 0;

    for (int i = 0;; ++i)
    {
        auto* child = parent.getChildStatement(i);

        if (child == nullptr)
            break;

        auto* replacement = getReplacement(&parent, child);

        if (replacement != nullptr && replacement != child)
        {
            // If the parent refuses the swap, this deletes the unused replacement and the walk
            // goes on with the old child.
            std::unique_ptr<Statement> swapped(replacement);

            // On success the old child ends in swapped and goes with it.
            if (parent.replaceChildStatement(swapped, child))
            {
                // The old child is deleted at the end of this block, so the walk below must use
                // the new one.
                child = replacement;
                ++count;
            }
        }

        // Visits the children of a replacement, but the replacement itself isn't offered to the
        // pass again.
        count += walk(*child);
    }

    return count;
}

// Values that hold no script function count 0, so callers can pass whatever a list or property
// contains.
int RootObject::StatementRewritePass::runOnValue(const juce::var& value)
{
    if (auto* inlineFunction = dynamic_cast<InlineFunction::Object*>(value.getObject()))
        return run(inlineFunction->body);

    if (auto* function = dynamic_cast<FunctionObject*>(value.getObject()))
        return run(function->body);

    return 0;
}

RootObject::RewriteReport RootObject::JavascriptNamespace::runRewritePass(StatementRewritePass& pass)
{
    RewriteReport report { pass.getPassName(), 0 };

    for (auto* f : inlineFunctionList)
        report.count += pass.run(f->body);

    // The list is a new value: it is held while it is walked, not dropped with the condition.
    for (const auto& nv : constants)
        if (auto* apiObject = dynamic_cast<ApiClass*>(nv.value.getObject()))
            if (const auto list = apiObject->getReferencedObjects(); auto* referenced = list.getArray())
                for (const auto& v : *referenced)
                    report.count += pass.runOnValue(v);

    return report;
}

// Adds the places only the root has to the common ones: API classes, root properties, namespaces
// and callbacks.
RootObject::RewriteReport RootObject::MivoSpecialData::runRewritePass(StatementRewritePass& pass)
{
    auto report = JavascriptNamespace::runRewritePass(pass);

    // A class still to be made holds nothing yet.
    for (auto* apiClass : apiClasses)
        if (const auto list = apiClass != nullptr ? apiClass->getReferencedObjects() : juce::var(); auto* referenced = list.getArray())
            for (const auto& v : *referenced)
                report.count += pass.runOnValue(v);

    if (owner != nullptr)
        for (const auto& nv : owner->getProperties())
            report.count += pass.runOnValue(nv.value);

    for (auto* ns : namespaces)
        report.count += ns->runRewritePass(pass).count;

    for (auto* cb : callbacks)
        report.count += pass.run(cb->body);

    return report;
}

// Each pass covers the whole script before the next starts, so later passes see the trees earlier
// ones left. Passes that changed nothing are left out, and with no change at all the text is
// empty.
juce::String RootObject::MivoSpecialData::runRewritePasses()
{
    if (rewritePasses.empty())
        return {};

    const auto start = juce::Time::getMillisecondCounter();
    juce::String text;

    for (auto& pass : rewritePasses)
    {
        const auto report = runRewritePass(*pass);

        if (report.name.isNotEmpty() && report.count > 0)
            text << report.name << ": " << report.count << "\n";
    }

    if (text.isEmpty())
        return {};

    // The counter is unsigned, so the difference stays right when it wraps around during the run.
    return text + "Optimization Duration: " + juce::String(static_cast<int>(juce::Time::getMillisecondCounter() - start)) + "ms";
}
} // namespace mivo
