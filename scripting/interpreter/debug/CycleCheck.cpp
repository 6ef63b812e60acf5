/*
 * Searches the values a script holds for containers that lead back to themselves.
 * RootObject::collectReferences starts the walk over the root variables, then the root namespace
 * and its child namespaces. CycleCheckState::check descends depth first and hands each
 * parent-child pair to checkLink before it enters the child; participants add what they hold
 * through collectReferences, which calls back into the same state. A false result at any level
 * ends the whole run, be it for a cycle, too deep a nesting or a cancel request, and only a cycle
 * fills cycleDescription.
 */
#include "scripting/interpreter/debug/CycleCheck.h"

#include "scripting/interpreter/data/RootData.h"

namespace mivo
{
using CheckBase = MivoJavascriptEngine::CyclicReferenceCheckBase;

CycleCheckState::Link::Link(const juce::var& p, const juce::var& c, const juce::Identifier& pId, const juce::Identifier& cId)
    : parent(p), child(c), parentId(pId), childId(cId)
{
    description = getDescription();
}

bool CycleCheckState::Link::isEmpty() const
{
    return parent.isVoid() && child.isVoid() && parentId.isNull() && childId.isNull();
}

juce::String CycleCheckState::Link::getDescription() const
{
    if (isEmpty())
        return {};

    return "Reference: " + parentId.toString() + " -> " + childId.toString();
}

// Leaves the path names out: the same two containers reached by another path count as the same
// link.
bool CycleCheckState::Link::operator==(const Link& other) const
{
    return areSameReference(child, other.child) && areSameReference(parent, other.parent);
}

bool CycleCheckState::areSameReference(const juce::var& a, const juce::var& b)
{
    // juce::var's == compares arrays by content, which would take two equal arrays for one and
    // might never end on an array that contains itself. Objects it already compares by pointer.
    if (a.isArray() && b.isArray())
        return a.getArray() == b.getArray();

    return a == b;
}

bool CycleCheckState::isCheckable(const juce::var& v)
{
    if (! v.isObject() && ! v.isArray())
        return false;

    if (dynamic_cast<CheckBase*>(v.getObject()) != nullptr)
        return true;

    // A container of plain values cannot be part of a cycle, so the walk skips it: [1, 2] is not
    // checkable, while [1, [2]] is.
    auto holdsContainer = [](const juce::var& x) { return x.isObject() || x.isArray(); };

    if (auto* o = v.getDynamicObject())
    {
        for (const auto& p : o->getProperties())
            if (holdsContainer(p.value))
                return true;

        return false;
    }

    if (auto* a = v.getArray())
    {
        for (const auto& e : *a)
            if (holdsContainer(e))
                return true;
    }

    return false;
}

// Plain values pass through with true, so callers need not test them first. The early returns
// leave depth raised, which does no harm as false ends the run.
bool CycleCheckState::check(const juce::var& value, const juce::Identifier& id)
{
    ++depth;
    ++numChecks;

    // The outermost call has depth 1, so level 200 is still checked and level 201 sets overflow.
    // That bounds the recursion on the call stack.
    if (depth > maxDepth)
    {
        overflow = true;
        return false;
    }

    if (shouldStop())
        return false;

    if (auto* participant = dynamic_cast<CheckBase*>(value.getObject()))
        if (! participant->collectReferences(*this, id))
            return false;

    if (auto* o = value.getDynamicObject())
    {
        // A copy keeps the loop valid if the object changes during the recursion;
        // FunctionObject::collectReferences, for one, removes a property from a snapshot.
        const auto properties = o->getProperties();

        for (const auto& p : properties)
        {
            if (! isCheckable(p.value))
                continue;

            const juce::Identifier childId(id.toString() + "." + p.name.toString());
            linkDepth = 0;

            // The link must be recorded before the descent, because the deeper steps recognise
            // their ancestors by it.
            if (! checkLink(value, p.value, id, childId) || ! check(p.value, childId))
                return false;
        }
    }
    else if (auto* a = value.getArray())
    {
        const auto elements = *a;

        for (int i = 0; i < elements.size(); ++i)
        {
            const auto& element = elements.getReference(i);

            if (! isCheckable(element))
                continue;

            const juce::Identifier childId(id.toString() + "[" + juce::String(i) + "]");
            linkDepth = 0;

            if (! checkLink(value, element, id, childId) || ! check(element, childId))
                return false;
        }
    }

    --depth;
    return true;
}

// Keeps the links transitive, so one pass over them finds a cycle of any length. After a -> b,
// adding b -> c also stores a -> c; adding c -> a then meets a -> c, builds a -> a and reports it.
// An object shared by two parents is no cycle.
bool CycleCheckState::checkLink(const juce::var& parent, const juce::var& child, const juce::Identifier& parentId,
                                const juce::Identifier& childId)
{
    ++linkDepth;

    // Links added in the loop end at the child, not at the parent, so they need no visit of their
    // own.
    const int numLinks = links.size();

    for (int i = 0; i < numLinks; ++i)
    {
        // A copy, since addLink may move the array's storage.
        const auto l = links.getReference(i);

        if (! areSameReference(l.child, parent))
            continue;

        Link candidate(l.parent, child, l.parentId, childId);

        // With a.b.x = a, the stored link a -> a.b and the new child give "Reference: a -> a.b.x".
        // An object that holds itself directly is caught one level further down, once its own link
        // is stored.
        if (! candidate.isEmpty() && areSameReference(candidate.child, candidate.parent))
        {
            // Emptied together: a key left without its link would make addLink drop that pair
            // later.
            links.clear();
            linkKeys.clear();
            cycleDescription = candidate.description;
            return false;
        }

        addLink(candidate);
    }

    addLink(Link(parent, child, parentId, childId));

    --linkDepth;
    return true;
}

const void* identityOf(const juce::var& v)
{
    // Arrays are asked for first because getObject answers null for them.
    if (auto* a = v.getArray())
        return a;

    return v.getObject();
}

void CycleCheckState::addLink(const Link& l)
{
    const auto p = identityOf(l.parent);
    const auto c = identityOf(l.child);

    // Only objects and arrays are linked; anything else falls back to the value comparison.
    if (p != nullptr && c != nullptr)
    {
        // The raw pointers stay unique because the stored link holds both containers by reference
        // count. A pair met again is dropped, so the names of its first path remain.
        if (linkKeys.insert({ p, c }).second)
            links.add(l);

        return;
    }

    links.addIfNotAlreadyThere(l);
}

//==============================================================================
bool RootObject::collectReferences(CycleCheckState& state, const juce::Identifier&)
{
    state.setStatus("Checking root variables");

    const auto properties = getProperties();

    for (const auto& p : properties)
        if (state.shouldStop() || ! state.check(p.value, p.name))
            return false;

    // The root object is no parent in any link: each variable starts a path under its own name.
    return rootData->collectReferences(state, "rootNamespace");
}

void RootObject::JavascriptNamespace::prepareCycleCheck()
{
    auto prepareValue = [](const juce::var& v)
    {
        if (auto* participant = dynamic_cast<CheckBase*>(v.getObject()))
            participant->prepareCycleCheck();
    };

    for (int i = 0; i < registerSlots.getNumUsedRegisters(); ++i)
        prepareValue(registerSlots.getRegisterValue(i));

    for (const auto& c : constants)
        prepareValue(c.value);

    for (auto* f : inlineFunctionList)
        f->prepareCycleCheck();
}

bool RootObject::JavascriptNamespace::collectReferences(CycleCheckState& state, const juce::Identifier& ownId)
{
    // Constants and registers get paths such as "rootNamespace.x", while inline functions start at
    // their bare name.
    const auto prefix = ownId.toString() + ".";
    state.setStatus("Checking namespace " + ownId.toString());

    for (const auto& c : constants)
        if (state.shouldStop() || ! state.check(c.value, juce::Identifier(prefix + c.name.toString())))
            return false;

    for (int i = 0; i < registerSlots.getNumUsedRegisters(); ++i)
        if (state.shouldStop()
            || ! state.check(registerSlots.getRegisterValue(i), juce::Identifier(prefix + registerSlots.getRegisterId(i).toString())))
            return false;

    for (auto* f : inlineFunctionList)
        if (state.shouldStop() || ! f->collectReferences(state, f->name))
            return false;

    return true;
}

void RootObject::MivoSpecialData::prepareCycleCheck()
{
    // The qualified call runs the base version for the root's own values; an unqualified one would
    // call this override again.
    JavascriptNamespace::prepareCycleCheck();

    for (auto* ns : namespaces)
        ns->prepareCycleCheck();
}

bool RootObject::MivoSpecialData::collectReferences(CycleCheckState& state, const juce::Identifier& ownId)
{
    state.setStatus("Checking root namespace");

    if (! JavascriptNamespace::collectReferences(state, ownId))
        return false;

    for (int i = 0; i < namespaces.size(); ++i)
    {
        // Written before each namespace is checked: with four of them the values are 0, 0.25, 0.5
        // and 0.75. The cast prevents an integer division, which would give 0 each time.
        if (state.progress != nullptr)
            *state.progress = (double) i / (double) namespaces.size();

        auto* ns = namespaces.getObjectPointerUnchecked(i);

        if (state.shouldStop() || ! ns->collectReferences(state, ns->id))
            return false;
    }

    return true;
}

bool RootObject::InlineFunction::Object::collectReferences(CycleCheckState& state, const juce::Identifier& ownId)
{
    // Runs on every way out, also when a cycle or a cancel request ends the loop early.
    const auto finish = juce::ScopeGuard { [this]
                                           {
                                               cycleCheckActive = false;
                                               clearLocals();
                                           } };

    const auto locals = localProperties.get();

    for (const auto& nv : locals)
        if (state.shouldStop() || ! state.check(nv.value, juce::Identifier(ownId.toString() + "." + nv.name.toString())))
            return false;

    return true;
}

bool RootObject::FunctionObject::collectReferences(CycleCheckState& state, const juce::Identifier& ownId)
{
    // Captured values are held by the function without being properties of it.
    const juce::var self(this);
    const auto captured = capturedValues;

    for (const auto& nv : captured)
    {
        if (! CycleCheckState::isCheckable(nv.value))
            continue;

        const juce::Identifier childId(ownId.toString() + "." + nv.name.toString());

        // The link from the function itself is what closes a callback cycle: if o.cb is a function
        // that captures o, o -> o.cb is already stored and the captured value leads back to o.
        if (state.shouldStop() || ! state.checkLink(self, nv.value, ownId, childId) || ! state.check(nv.value, childId))
            return false;
    }

    // The locals a breakpoint recorded; "this" is the caller's object, not the function's.
    if (auto snapshot = getDebugSnapshot())
    {
        const juce::var scope(snapshot.get());

        if (state.shouldStop() || ! state.checkLink(self, scope, ownId, "scope"))
            return false;

        // Without this, a method called on the object that owns it would be reported as a cycle.
        // The entry is gone from the recorded snapshot afterwards too.
        snapshot->removeProperty("this");
        return state.check(scope, ownId);
    }

    return true;
}
} // namespace mivo
