#include "scripting/interpreter/ExecutionGuard.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/interpreter/data/FixLayoutObjects.h"
#include "scripting/interpreter/data/RootData.h"
#include "scripting/interpreter/data/ScriptMemory.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "scripting/interpreter/nodes/ApiCallSite.h"
#include "scripting/interpreter/nodes/CallHelpers.h"
#include "scripting/interpreter/nodes/NumberAccess.h"
#include "scripting/interpreter/parser/ScriptTokeniser.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <algorithm>
#include <cstring>

namespace mivo
{
namespace
{
// Arrays grow to the assigned index; beyond this a script asks for gigabytes by mistake.
constexpr int maxArrayIndex = 1 << 24;

/** What a literal of that many values takes: the values and the array or object around them. */
size_t smallDataBytes(size_t numValues)
{
    return numValues * (sizeof(juce::var) + sizeof(juce::Identifier)) + 64;
}

/** Sets a property as an assignment does. A plain object's present value is overwritten in place
    (no second search, and a deep chain goes iteratively) and a new one appended after that one
    search; other objects may watch their properties through setProperty. A new property is
    checked first: the object's entries are a juce::Array as well. */
void assignProperty(const RootObject::SourceLocation& location, juce::DynamicObject& object, const juce::Identifier& name,
                    const juce::var& newValue)
{
    auto& properties = object.getProperties();
    const bool isPlain = typeid(object) == typeid(juce::DynamicObject);

    if (auto* v = isPlain ? properties.getVarPointer(name) : nullptr)
    {
        ExecutionGuard::replaceValue(*v, newValue);
        return;
    }

    if ((isPlain || !properties.contains(name)) && !ScriptMemory::mayAddProperty(object))
        location.throwError(ScriptMemory::outOfMemoryMessage);

    if (auto* entries = isPlain ? ContainerLayout::getEntries(properties) : nullptr)
        entries->add(juce::NamedValueSet::NamedValue(name, newValue));
    else
        object.setProperty(name, newValue);
}
} // namespace

bool RootObject::Expression::getNumber(const Scope& s, PlainNumber& result) const
{
    // Only plain reads answer getPointer, and reading them changes nothing.
    auto* p = getPointer(s);
    return p != nullptr && NumberAccess::read(*p, result);
}

bool RootObject::Expression::getCondition(const Scope& s) const
{
    return NumberAccess::isTrue(getResult(s));
}

juce::var* RootObject::UnqualifiedName::findInScopeObject(juce::DynamicObject* object, RootObject* root) const
{
    if (object == nullptr)
        return nullptr;

    auto& properties = object->getProperties();
    const auto& constProperties = static_cast<const juce::NamedValueSet&>(properties);
    const auto* entries = constProperties.begin();
    const auto numProperties = static_cast<int>(constProperties.end() - entries);
    const int hint = slotHint.load(std::memory_order_relaxed);

    // The set is the object's own, not const: its entries may be written through.
    if (juce::isPositiveAndBelow(hint, numProperties) && entries[hint].name == name)
        return const_cast<juce::var*>(&entries[hint].value);

    // The root can hold thousands of variables; it keeps an index.
    if (object == root)
    {
        auto* found = root->findRootProperty(name);

        if (found != nullptr)
            slotHint.store(static_cast<int>((reinterpret_cast<const char*>(found) - reinterpret_cast<const char*>(&entries->value))
                                            / static_cast<std::ptrdiff_t>(sizeof(*entries))),
                           std::memory_order_relaxed);

        return found;
    }

    for (int i = 0; i < numProperties; ++i)
    {
        if (entries[i].name == name)
        {
            slotHint.store(i, std::memory_order_relaxed);
            return const_cast<juce::var*>(&entries[i].value);
        }
    }

    return nullptr;
}

[[gnu::always_inline]] inline const RootObject::Scope* RootObject::UnqualifiedName::firstScopeToSearch(const Scope& s) const
{
    auto* scope = &s;

    // Deep recursion would otherwise search every running call's scope for a root name.
    if (scope->outermost != nullptr && !FunctionObject::mayBeScopeName(name, scopeNameCache))
        return scope->outermost;

    return scope;
}

// Inlined into the readers and assign: the hot part of every name access.
[[gnu::always_inline]] inline juce::var* RootObject::UnqualifiedName::findAtHintInInnermostScope(const Scope& s) const
{
    // The innermost scope is searched first anyway: a hit at the remembered slot there needs
    // neither the scope name test nor a walk (loop counters, parameters, root variables).
    if (auto* object = s.scopeObject)
    {
        const auto& properties = static_cast<const juce::NamedValueSet&>(object->getProperties());
        const auto* entries = properties.begin();
        const int hint = slotHint.load(std::memory_order_relaxed);

        if (juce::isPositiveAndBelow(hint, static_cast<int>(properties.end() - entries)) && entries[hint].name == name)
            return const_cast<juce::var*>(&entries[hint].value);
    }

    return nullptr;
}

const juce::var* RootObject::UnqualifiedName::findVariable(const Scope& s) const
{
    // The callers tried the innermost scope's remembered slot already.
    auto* first = firstScopeToSearch(s);

    // A root variable (a loop counter without var) at its remembered slot: no further call.
    if (first != nullptr && first->scopeObject == s.root && s.root != nullptr)
    {
        const auto& properties = static_cast<const juce::NamedValueSet&>(s.root->getProperties());
        const auto* entries = properties.begin();
        const int hint = slotHint.load(std::memory_order_relaxed);

        if (juce::isPositiveAndBelow(hint, static_cast<int>(properties.end() - entries)) && entries[hint].name == name)
            return const_cast<juce::var*>(&entries[hint].value);
    }

    for (auto* scope = first; scope != nullptr; scope = scope->parent)
        if (auto* found = findInScopeObject(scope->scopeObject, s.root))
            return found;

    return nullptr;
}

juce::var RootObject::UnqualifiedName::getResult(const Scope& s) const
{
    static const juce::Identifier thisName("this");
    const juce::var* found = findAtHintInInnermostScope(s);

    if (found == nullptr)
        found = findVariable(s);

    if (found != nullptr && (NumberAccess::isNumber(*found) || !found->isUndefined()))
        return *found;

    if (name == thisName)
        return s.root->currentThisObject.get();

    return found != nullptr ? *found : juce::var::undefined();
}

bool RootObject::UnqualifiedName::getNumber(const Scope& s, PlainNumber& result) const
{
    const juce::var* found = findAtHintInInnermostScope(s);

    if (found == nullptr)
        found = findVariable(s);

    return found != nullptr && NumberAccess::read(*found, result);
}

const juce::var* RootObject::UnqualifiedName::getPointer(const Scope& s) const
{
    // The remembered slot inline: a hit (most reads in loops) makes no further call.
    const juce::var* found = findAtHintInInnermostScope(s);

    if (found == nullptr)
        found = findVariable(s);

    return found != nullptr && (NumberAccess::isNumber(*found) || !found->isUndefined()) ? found : nullptr;
}

juce::var* RootObject::UnqualifiedName::getNumberSlot(const Scope& s) const
{
    // The same search as assign: the slot found first is the one it would overwrite.
    auto* found = findAtHintInInnermostScope(s);

    if (found == nullptr)
        found = const_cast<juce::var*>(findVariable(s));

    return found != nullptr && NumberAccess::isNumber(*found) ? found : nullptr;
}

void RootObject::UnqualifiedName::assign(const Scope& s, const juce::var& newValue) const
{
    if (auto* v = findAtHintInInnermostScope(s))
    {
        ExecutionGuard::replaceValue(*v, newValue);
        return;
    }

    for (auto* scope = firstScopeToSearch(s); scope != nullptr; scope = scope->parent)
    {
        if (auto* v = findInScopeObject(scope->scopeObject, s.root))
        {
            ExecutionGuard::replaceValue(*v, newValue);
            return;
        }
    }

    if (auto* v = findProperty(s.root, name))
    {
        ExecutionGuard::replaceValue(*v, newValue);
        return;
    }

    if (allowUnqualifiedDefinition)
    {
        s.root->setProperty(name, newValue);
        return;
    }

    location.throwError("Unqualified assignments are not supported anymore. Use `var` or `const var` or `reg` for definitions");
}

RootObject::LiteralValue::LiteralValue(const SourceLocation& l, const juce::var& v)
    : Expression(l), isNumber(NumberAccess::isNumber(v)), value(v)
{
}

bool RootObject::LiteralValue::getNumber(const Scope&, PlainNumber& result) const
{
    return isNumber && NumberAccess::read(value, result);
}

RootObject::ConstReference::ConstReference(const SourceLocation& l, JavascriptNamespace* n, int i)
    : Expression(l), ns(n), index(i)
{
}

juce::var RootObject::ConstReference::getResult(const Scope& s) const
{
    if (auto* v = getPointer(s))
        return *v;

    return {};
}

const juce::var* RootObject::ConstReference::getPointer(const Scope&) const
{
    // The entries read inline: getValueAt is a call of its own.
    if (auto* n = ns.get())
    {
        const auto& constants = static_cast<const juce::NamedValueSet&>(n->constants);

        if (juce::isPositiveAndBelow(index, static_cast<int>(constants.end() - constants.begin())))
            return &constants.begin()[index].value;
    }

    return nullptr;
}

bool RootObject::ConstReference::isConstant() const
{
    const auto v = getResult(Scope(nullptr, nullptr, nullptr));
    return !v.isArray() && !v.isObject();
}

RootObject::RegisterName::RegisterName(const SourceLocation& l, VarRegister* r, int i, const juce::Identifier& n)
    : Expression(l), registers(r), index(i), data(r->getRegisterValuePointer(i)), name(n)
{
    jassert(data != nullptr);
}

juce::var* RootObject::RegisterName::getNumberSlot(const Scope&) const
{
    return NumberAccess::isNumber(*data) ? data : nullptr;
}

void RootObject::RegisterName::assign(const Scope&, const juce::var& newValue) const
{
    ExecutionGuard::replaceValue(*data, newValue);
}

juce::var* findNamedSlot(juce::NamedValueSet& set, const juce::Identifier& name, std::atomic<int>& hint) noexcept
{
    // Only the const set gives its entries; the set itself is not const, so they may be written.
    const auto* entries = static_cast<const juce::NamedValueSet&>(set).begin();
    const auto numEntries = static_cast<int>(static_cast<const juce::NamedValueSet&>(set).end() - entries);
    const int at = hint.load(std::memory_order_relaxed);

    if (juce::isPositiveAndBelow(at, numEntries) && entries[at].name == name)
        return const_cast<juce::var*>(&entries[at].value);

    for (int i = 0; i < numEntries; ++i)
    {
        if (entries[i].name == name)
        {
            hint.store(i, std::memory_order_relaxed);
            return const_cast<juce::var*>(&entries[i].value);
        }
    }

    return nullptr;
}

void setNamedSlot(juce::NamedValueSet& set, const juce::Identifier& name, juce::var&& value, std::atomic<int>& hint)
{
    // As NamedValueSet::set: an equal value of the same type is left as it is.
    if (auto* v = findNamedSlot(set, name, hint))
    {
        if (!v->equalsWithSameType(value))
            *v = std::move(value);

        return;
    }

    set.set(name, std::move(value));
}

juce::var* RootObject::LocalReference::findSlot() const
{
    // The slot the hint names, checked here: an inline function's body reads its locals at
    // nearly every node, and the hint nearly always holds.
    auto& locals = inlineFunction->getLocals();
    const auto* entries = static_cast<const juce::NamedValueSet&>(locals).begin();
    const auto numEntries = static_cast<int>(static_cast<const juce::NamedValueSet&>(locals).end() - entries);
    const int at = slotHint.load(std::memory_order_relaxed);

    if (juce::isPositiveAndBelow(at, numEntries) && entries[at].name == name)
        return const_cast<juce::var*>(&entries[at].value);

    return findNamedSlot(locals, name, slotHint);
}

juce::var RootObject::LocalReference::getResult(const Scope&) const
{
    if (auto* v = findSlot())
        return *v;

    return {};
}

void RootObject::LocalReference::assign(const Scope&, const juce::var& newValue) const
{
    auto& locals = inlineFunction->getLocals();

    // As NamedValueSet::set, without a copy of the value when it is not taken.
    if (auto* v = findNamedSlot(locals, name, slotHint))
    {
        if (!v->equalsWithSameType(newValue))
            *v = newValue;

        return;
    }

    locals.set(name, newValue);
}

juce::var RootObject::CallbackLocalReference::getResult(const Scope&) const
{
    if (auto* v = callback->locals.getVarPointer(name))
        return *v;

    return {};
}

void RootObject::CallbackLocalReference::assign(const Scope&, const juce::var& newValue) const
{
    callback->locals.set(name, newValue);
}

//==============================================================================
namespace
{
int readIndex(const RootObject::Expression& e, const RootObject::Scope& s)
{
    if (auto* p = e.getPointer(s))
    {
        if (PlainNumber n; NumberAccess::read(*p, n))
            return n.isDouble ? static_cast<int>(n.floating) : static_cast<int>(n.integer);

        return static_cast<int>(*p);
    }

    return static_cast<int>(e.getResult(s));
}
} // namespace

juce::var RootObject::ArraySubscript::getResult(const Scope& s) const
{
    // The container is read in place when the index cannot change anything.
    ValueHolder holder;
    const auto& o = index->isPlainRead() ? readValue(*object, s, holder) : computeValue(*object, s, holder);

    // An array's object is neither a buffer nor assignable: test for the common case first.
    if (auto* a = NumberAccess::readArray(o))
    {
        const int i = readIndex(*index, s);
        return juce::isPositiveAndBelow(i, a->size()) ? a->getReference(i) : juce::var();
    }

    if (auto* b = VariantBufferHelpers::getBuffer(o))
        return static_cast<double>(b->getSampleChecked(static_cast<int>(index->getResult(s))));

    if (auto* assignable = castRemembered<AssignableObject>(o.getObject()))
    {
        return assignable->getAssignedValue(resolveIndex(s, *assignable));
    }

    if (auto* d = getDynamicObjectOf(o))
    {
        const auto key = ScriptValueHelpers::toText(index->getResult(s));

        if (key.isEmpty())
            return juce::var::undefined();

        return d->getProperty(key);
    }

    return juce::var::undefined();
}

const juce::var* RootObject::ArraySubscript::getPointer(const Scope& s) const
{
    // Only when reading the index changes nothing: otherwise getResult keeps the order.
    if (!index->isPlainRead())
        return nullptr;

    auto* o = object->getPointer(s);

    if (o == nullptr)
        return nullptr;

    if (auto* a = NumberAccess::readArray(*o))
    {
        const int i = readIndex(*index, s);
        return juce::isPositiveAndBelow(i, a->size()) ? &a->getReference(i) : nullptr;
    }

    return nullptr;
}

void RootObject::ArraySubscript::assign(const Scope& s, const juce::var& newValue) const
{
    ValueHolder holder;
    const auto& o = index->isPlainRead() ? readValue(*object, s, holder) : computeValue(*object, s, holder);

    if (auto* a = NumberAccess::readArray(o))
    {
        const int i = readIndex(*index, s);

        if (i < 0)
            return;

        if (i > maxArrayIndex)
            location.throwError("Array index out of range: " + juce::String(i));

        if (i < a->size())
        {
            ExecutionGuard::replaceValue(a->getReference(i), newValue);
            return;
        }

        if (!ScriptMemory::mayGrowArray(o, i + 1))
            location.throwError(ScriptMemory::outOfMemoryMessage);

        a->ensureStorageAllocated(i + 1);

        while (a->size() < i)
            a->add(juce::var::undefined());

        a->add(newValue);
        return;
    }

    if (auto* b = VariantBufferHelpers::getBuffer(o))
    {
        b->setSampleChecked(static_cast<int>(index->getResult(s)), static_cast<float>(static_cast<double>(newValue)));
        return;
    }

    if (auto* assignable = castRemembered<AssignableObject>(o.getObject()))
    {
        assignable->assign(resolveIndex(s, *assignable), newValue);
        return;
    }

    if (auto* d = getDynamicObjectOf(o))
    {
        const auto key = ScriptValueHelpers::toText(index->getResult(s));

        if (key.isEmpty())
            location.throwError("Cannot assign to this expression!");

        assignProperty(location, *d, key, newValue);
        return;
    }

    location.throwError("Cannot assign to this expression!");
}

int RootObject::ArraySubscript::resolveIndex(const Scope& s, AssignableObject& target) const
{
    auto kind = indexKind.load(std::memory_order_relaxed);

    if (kind == unknownKind)
    {
        if (dynamic_cast<DotOperator*>(index.get()) != nullptr)
            kind = constantOfConstObject;
        else if (dynamic_cast<LiteralValue*>(index.get()) != nullptr || dynamic_cast<ConstReference*>(index.get()) != nullptr
                 || dynamic_cast<ApiConstant*>(index.get()) != nullptr)
            kind = constantValue;
        else
            kind = computedValue;

        indexKind.store(kind, std::memory_order_relaxed);
    }

    if (kind == computedValue)
        return static_cast<int>(index->getResult(s));

    if (kind == constantValue)
    {
        // A name ("gain") gives each object its own index: asked of the object every time.
        const auto v = index->getResult(s);
        const auto i = target.getCachedIndex(v);

        if (i == -1)
            location.throwError("Property " + ScriptValueHelpers::toText(v) + " not found");

        return i;
    }

    if (const auto known = constObjectIndex.load(std::memory_order_relaxed); known != -1)
        return known;

    auto* dot = static_cast<DotOperator*>(index.get());
    auto* constRef = dynamic_cast<ConstReference*>(dot->parent.get());
    auto* object = constRef != nullptr ? dynamic_cast<ConstScriptingObject*>(constRef->getResult(s).getObject()) : nullptr;

    if (object == nullptr)
        location.throwError("[]-access using dot operator only valid with const objects as parent");

    const auto c = object->getConstantByIndex(object->getConstantIndex(dot->child));

    if (!c.isInt() && !c.isInt64())
        location.throwError("[]- access only possible with int values");

    const auto i = static_cast<int>(c);
    constObjectIndex.store(i, std::memory_order_relaxed);
    return i;
}

RootObject::Statement* RootObject::ArraySubscript::getChildStatement(int i) const
{
    return i == 0 ? object.get() : (i == 1 ? index.get() : nullptr);
}

bool RootObject::ArraySubscript::replaceChildStatement(StatementPtr& n, Statement* c)
{
    if (replaceExpressionSlot(object, n, c))
        return true;

    if (!replaceExpressionSlot(index, n, c))
        return false;

    indexKind.store(unknownKind, std::memory_order_relaxed);
    constObjectIndex.store(-1, std::memory_order_relaxed);
    return true;
}

juce::var RootObject::DotOperator::getResult(const Scope& s) const
{
    ValueHolder holder;
    const auto& p = readValue(*parent, s, holder);
    static const juce::Identifier lengthId("length");

    if (child == lengthId)
    {
        if (auto* a = NumberAccess::readArray(p))
            return a->size();

        if (auto* b = VariantBufferHelpers::getBuffer(p))
            return b->getSize();

        if (p.isString())
            return p.toString().length();
    }

    if (auto* o = getDynamicObjectOf(p))
    {
        if (auto* v = o->getProperties().getVarPointer(child))
            return *v;

        return o->getProperty(child);
    }

    if (auto* api = castRemembered<ConstScriptingObject>(p.getObject()))
    {
        const int constantIndex = api->getConstantIndex(child);

        if (constantIndex >= 0)
            return api->getConstantByIndex(constantIndex);
    }

    if (auto* fixedObject = castRemembered<fixobj::ObjectReference>(p.getObject()))
    {
        if (auto* member = fixedObject->getMember(child))
            return member->getValue();

        location.throwError("can't find property " + child.toString());
    }

    if (auto* dotObject = castRemembered<AssignableDotObject>(p.getObject()))
        return dotObject->getDotProperty(child);

    return juce::var::undefined();
}

bool RootObject::DotOperator::getNumber(const Scope& s, PlainNumber& result) const
{
    static const juce::Identifier lengthId("length");

    if (child == lengthId)
    {
        if (auto* p = parent->getPointer(s))
        {
            // The same lengths as getResult gives, as the 32-bit ints it returns.
            int length = -1;

            if (auto* a = NumberAccess::readArray(*p))
                length = a->size();
            else if (auto* b = VariantBufferHelpers::getBuffer(*p))
                length = b->getSize();
            else if (p->isString())
                length = p->toString().length();

            if (length >= 0)
            {
                result = PlainNumber();
                result.integer = length;
                result.isInt32 = true;
                return true;
            }
        }
    }

    return Expression::getNumber(s, result);
}

const juce::var* RootObject::DotOperator::getPointer(const Scope& s) const
{
    static const juce::Identifier lengthId("length");
    auto* p = parent->getPointer(s);

    // "length" may be computed from an array, buffer or string: getResult decides.
    if (p == nullptr || child == lengthId)
        return nullptr;

    if (auto* o = getDynamicObjectOf(*p))
        return o->getProperties().getVarPointer(child);

    return nullptr;
}

juce::var* RootObject::DotOperator::getNumberSlot(const Scope& s) const
{
    static const juce::Identifier lengthId("length");
    auto* p = parent->getPointer(s);

    if (p == nullptr || child == lengthId)
        return nullptr;

    // As in assign: only a plain object's present property is overwritten in place.
    auto* o = getDynamicObjectOf(*p);

    if (o == nullptr || typeid(*o) != typeid(juce::DynamicObject))
        return nullptr;

    auto* v = o->getProperties().getVarPointer(child);
    return v != nullptr && NumberAccess::isNumber(*v) ? v : nullptr;
}

void RootObject::DotOperator::assign(const Scope& s, const juce::var& newValue) const
{
    ValueHolder holder;
    const auto& p = readValue(*parent, s, holder);

    if (auto* o = getDynamicObjectOf(p))
    {
        assignProperty(location, *o, child, newValue);
        return;
    }

    if (auto* member = castRemembered<fixobj::ObjectReference::MemberReference>(p.getObject()))
    {
        member->setValue(newValue);
        return;
    }

    if (auto* fixedObject = castRemembered<fixobj::ObjectReference>(p.getObject()))
    {
        if (auto* member = fixedObject->getMember(child))
        {
            member->setValue(newValue);
            return;
        }

        location.throwError("Can't find property " + child.toString());
    }

    if (auto* dotObject = castRemembered<AssignableDotObject>(p.getObject()))
    {
        if (!dotObject->assign(child, newValue))
            location.throwError("Cannot assign to " + child.toString() + " property");

        return;
    }

    location.throwError("Cannot assign to this expression!");
}

juce::var RootObject::Assignment::getResult(const Scope& s) const
{
    if (appendPlan.tryRun(s, *target, *newValue))
        return target->getResult(s);

    auto value = newValue->getResult(s);
    target->assign(s, value);
    return value;
}

namespace
{
// A number computed without a var goes straight into a slot holding a number; getNumber and
// getNumberSlot change nothing, so the value is still taken before the target is looked at.
// Tried before the string append plan: that one needs a string on the left, this one a number.
bool tryAssignNumber(const RootObject::Scope& s, const RootObject::Expression& target, const RootObject::Expression& value)
{
    PlainNumber n;

    if (!value.canGiveNumber() || !value.getNumber(s, n))
        return false;

    if (auto* slot = target.getNumberSlot(s); slot != nullptr && NumberAccess::write(*slot, n))
        return true;

    target.assign(s, NumberAccess::toVar(n));
    return true;
}
} // namespace

RootObject::Statement::PerformResult RootObject::Assignment::perform(const Scope& s, juce::var*) const
{
    if (!tryAssignNumber(s, *target, *newValue) && !appendPlan.tryRun(s, *target, *newValue))
        target->assign(s, newValue->getResult(s));

    return ok;
}

RootObject::SelfAssignment::SelfAssignment(const SourceLocation& l, Expression* dest, ExpPtr source)
    : Expression(l), target(dest), newValue(std::move(source)), valueOperator(dynamic_cast<const BinaryOperator*>(newValue.get()))
{
    using NumberOp = BinaryOperator::NumberOp;

    if (valueOperator == nullptr || valueOperator->lhs.get() != target
        || (valueOperator->numberOp != NumberOp::add && valueOperator->numberOp != NumberOp::subtract))
        return;

    if (auto* literal = dynamic_cast<const LiteralValue*>(valueOperator->rhs.get()))
    {
        PlainNumber n;

        if (NumberAccess::read(literal->value, n) && !n.isDouble)
        {
            const auto magnitude = static_cast<juce::uint64>(n.integer);
            stepBits = valueOperator->numberOp == NumberOp::add ? magnitude : juce::uint64(0) - magnitude;
            stepOperand = literal;
        }
    }
}

RootObject::Statement::PerformResult RootObject::SelfAssignment::perform(const Scope& s, juce::var*) const
{
    // x++ on a whole number (a loop's counter): the step is added in the slot, nothing is read
    // through the operator.
    if (stepOperand != nullptr && valueOperator->rhs.get() == stepOperand && valueOperator->lhs.get() == target)
        if (auto* slot = target->getNumberSlot(s); slot != nullptr && NumberAccess::addToWholeNumber(*slot, stepBits))
            return ok;

    // x++ and x += n on a number: the slot found once is read and written in place.
    if (valueOperator != nullptr && valueOperator->lhs.get() == target)
        if (auto* slot = target->getNumberSlot(s); slot != nullptr && valueOperator->applyToNumberSlot(s, *slot))
            return ok;

    if (!tryAssignNumber(s, *target, *newValue) && !appendPlan.tryRun(s, *target, *newValue))
        target->assign(s, newValue->getResult(s));

    return ok;
}

//==============================================================================
bool StringAppendPlan::plan(const RootObject::Expression& target, const RootObject::Expression& value) const
{
    // ((x + a) + b) + c: the right operands, from the outermost operator. Walked once to see
    // whether there is a plan at all (most assignments have none), before anything is kept.
    size_t numParts = 0;
    bool onlyAddsNumbers = true;
    const RootObject::Expression* e = &value;

    while (auto* op = dynamic_cast<const RootObject::BinaryOperator*>(e))
    {
        if (op->operation != TokenTypes::plus || !op->rhs->isPlainRead())
            return false;

        // x++ and x += 1 count, and are not worth a string test on every run.
        if (onlyAddsNumbers)
        {
            auto* literal = dynamic_cast<const RootObject::LiteralValue*>(op->rhs.get());
            onlyAddsNumbers = literal != nullptr && NumberAccess::isNumber(literal->value);
        }

        ++numParts;
        e = op->lhs.get();
    }

    if (numParts == 0 || !e->isPlainRead() || onlyAddsNumbers)
        return false;

    // Only names and registers: other targets have their own assignment rules and errors.
    if (dynamic_cast<const RootObject::UnqualifiedName*>(&target) == nullptr
        && dynamic_cast<const RootObject::RegisterName*>(&target) == nullptr)
        return false;

    std::vector<const RootObject::Expression*> found(numParts);
    e = &value;

    for (size_t i = numParts; i-- > 0;)
    {
        auto* op = static_cast<const RootObject::BinaryOperator*>(e);
        found[i] = op->rhs.get();
        e = op->lhs.get();
    }

    parts = std::move(found);
    leftmost = e;
    return true;
}

bool StringAppendPlan::ownsLastText() const noexcept
{
    const auto current = juce::Thread::getCurrentThreadId();
    auto owner = lastTextThread.load(std::memory_order_relaxed);

    if (owner == nullptr && lastTextThread.compare_exchange_strong(owner, current))
        return true;

    return owner == current;
}

bool StringAppendPlan::tryRunWithPlan(const RootObject::Scope& s, const RootObject::Expression& target, const RootObject::Expression& value) const
{
    auto current = state.load(std::memory_order_acquire);

    if (current == unplanned)
    {
        if (!state.compare_exchange_strong(current, planning, std::memory_order_acquire))
            return false;

        current = plan(target, value) ? planned : noPlan;
        state.store(current, std::memory_order_release);
    }

    if (current != planned)
        return false;

    // The same storage on both sides, holding a string, and parts that are not that storage:
    // reading them changes nothing, so nothing has happened when this gives up.
    auto* slot = const_cast<juce::var*>(target.getPointer(s));

    if (slot == nullptr || NumberAccess::isNumber(*slot) || leftmost->getPointer(s) != slot || !slot->isString())
        return false;

    for (auto* part : parts)
    {
        auto* v = part->getPointer(s);

        if (v == nullptr || v == slot)
            return false;
    }

    // With the variable's reference dropped the text is usually ours alone and grows in place.
    auto text = slot->toString();
    *slot = juce::var();

    // strlen, not getNumBytesAsUTF8, which decodes every character.
    const bool keepsLastText = ownsLastText();
    const bool isLastText = keepsLastText && lastText.isNotEmpty()
                            && text.getCharPointer().getAddress() == lastText.getCharPointer().getAddress();
    auto numBytes = isLastText ? lastLength : std::strlen(text.toRawUTF8());

    if (keepsLastText)
        lastText = {};

    for (auto* part : parts)
    {
        const auto* v = part->getPointer(s);
        const auto piece = ScriptValueHelpers::toText(*v);
        const auto pieceBytes = std::strlen(piece.toRawUTF8());

        if (numBytes + pieceBytes > maxScriptStringBytes)
        {
            *slot = text;
            value.location.throwError("String too long");
        }

        // Room in powers of two: asking for the same room again changes nothing, so the text
        // grows geometrically without remembering its buffer. Also makes the text ours alone
        // (a copy when someone else holds it); the piece then goes behind it unmeasured.
        auto room = static_cast<size_t>(32), roomBefore = room;

        while (room < numBytes + pieceBytes + 1)
            room *= 2;

        while (roomBefore < numBytes + 1)
            roomBefore *= 2;

        if (room > roomBefore && !ScriptMemory::mayMakeText(room))
        {
            *slot = text;
            value.location.throwError(ScriptMemory::outOfMemoryMessage);
        }

        text.preallocateBytes(room);
        auto* dest = text.getCharPointer().getAddress();
        std::memcpy(dest + numBytes, piece.toRawUTF8(), pieceBytes + 1);
        numBytes += pieceBytes;
    }

    if (keepsLastText)
    {
        lastText = text;
        lastLength = numBytes;
    }

    *slot = text;
    return true;
}

RootObject::Statement* RootObject::Assignment::getChildStatement(int i) const
{
    return i == 0 ? target.get() : (i == 1 ? newValue.get() : nullptr);
}

juce::var RootObject::SelfAssignment::getResult(const Scope& s) const
{
    if (appendPlan.tryRun(s, *target, *newValue))
        return target->getResult(s);

    auto value = newValue->getResult(s);
    target->assign(s, value);
    return value;
}

juce::var RootObject::PostAssignment::getResult(const Scope& s) const
{
    auto oldValue = target->getResult(s);
    target->assign(s, newValue->getResult(s));
    return oldValue;
}

juce::var RootObject::ConditionalOp::getResult(const Scope& s) const
{
    return (condition->getCondition(s) ? trueBranch : falseBranch)->getResult(s);
}

void RootObject::ConditionalOp::assign(const Scope& s, const juce::var& v) const
{
    (condition->getCondition(s) ? trueBranch : falseBranch)->assign(s, v);
}

bool RootObject::ConditionalOp::isConstant() const
{
    return condition->isConstant() && trueBranch->isConstant() && falseBranch->isConstant();
}

RootObject::Statement* RootObject::ConditionalOp::getChildStatement(int i) const
{
    switch (i)
    {
        case 0: return condition.get();
        case 1: return trueBranch.get();
        case 2: return falseBranch.get();
        default: return nullptr;
    }
}

bool RootObject::ConditionalOp::replaceChildStatement(StatementPtr& n, Statement* c)
{
    return replaceExpressionSlot(condition, n, c) || replaceExpressionSlot(trueBranch, n, c)
           || replaceExpressionSlot(falseBranch, n, c);
}

juce::var RootObject::IsDefinedTest::getResult(const Scope& s) const
{
    const auto v = expression->getResult(s);
    return !(v.isUndefined() || v.isVoid());
}

juce::var RootObject::ObjectDeclaration::getResult(const Scope& s) const
{
    if (!ScriptMemory::maySpendSmall(smallDataBytes(initialisers.size())))
        location.throwError(ScriptMemory::outOfMemoryMessage);

    auto* o = new juce::DynamicObject();
    juce::var result(o);

    // The entries take their block at once, checked as any growth is.
    if (auto* entries = ContainerLayout::getEntries(o->getProperties()))
    {
        if (!ScriptMemory::mayGrow(*entries, static_cast<juce::int64>(initialisers.size())))
            location.throwError(ScriptMemory::outOfMemoryMessage);

        entries->ensureStorageAllocated(static_cast<int>(initialisers.size()));
    }

    for (size_t i = 0; i < initialisers.size(); ++i)
    {
        const auto value = initialisers[i]->getResult(s);

        if (!ScriptMemory::mayAddProperty(*o))
            location.throwError(ScriptMemory::outOfMemoryMessage);

        o->setProperty(names[static_cast<int>(i)], value);
    }

    return result;
}

RootObject::Statement* RootObject::ObjectDeclaration::getChildStatement(int i) const
{
    return juce::isPositiveAndBelow(i, static_cast<int>(initialisers.size())) ? initialisers[static_cast<size_t>(i)].get() : nullptr;
}

bool RootObject::ObjectDeclaration::replaceChildStatement(StatementPtr& n, Statement* c)
{
    for (auto& e : initialisers)
        if (replaceExpressionSlot(e, n, c))
            return true;

    return false;
}

juce::var RootObject::ArrayDeclaration::getResult(const Scope& s) const
{
    // Many small literals add up as one large array does: each is counted before it is made.
    if (!ScriptMemory::maySpendSmall(smallDataBytes(values.size())))
        location.throwError(ScriptMemory::outOfMemoryMessage);

    juce::Array<juce::var> a;

    if (!ScriptMemory::mayGrow(a, static_cast<juce::int64>(values.size())))
        location.throwError(ScriptMemory::outOfMemoryMessage);

    a.ensureStorageAllocated(static_cast<int>(values.size()));

    for (auto& v : values)
        a.add(v->getResult(s));

    return juce::var(std::move(a));
}

RootObject::Statement* RootObject::ArrayDeclaration::getChildStatement(int i) const
{
    return juce::isPositiveAndBelow(i, static_cast<int>(values.size())) ? values[static_cast<size_t>(i)].get() : nullptr;
}

bool RootObject::ArrayDeclaration::replaceChildStatement(StatementPtr& n, Statement* c)
{
    for (auto& e : values)
        if (replaceExpressionSlot(e, n, c))
            return true;

    return false;
}
} // namespace mivo

namespace mivo
{
namespace
{
thread_local const RootObject::SourceLocation* currentApiCallLocation = nullptr;

struct ScopedApiCallLocation
{
    explicit ScopedApiCallLocation(const RootObject::SourceLocation& l) noexcept : previous(currentApiCallLocation) { currentApiCallLocation = &l; }
    ~ScopedApiCallLocation() { currentApiCallLocation = previous; }

    const RootObject::SourceLocation* const previous;
};
} // namespace

ApiCallSite getCurrentApiCallSite()
{
    ApiCallSite site;

    if (auto* l = currentApiCallLocation; l != nullptr && l->text != nullptr)
    {
        if (const auto name = l->getCallbackName(); name.isNotEmpty())
            site.callback = juce::Identifier(name);

        site.line = RootObject::Error(*l, {}).lineNumber;
    }

    return site;
}

juce::var RootObject::ApiCall::getResult(const Scope& s) const
{
    StackArguments<ApiClass::maxArguments> values;
    values.evaluate(arguments, numArgs, s);

    if (apiClass == nullptr)
        location.throwError("API class does not exist");

    // Read by a console stop, which tells where the script waits.
    const ScopedApiCallLocation callSite(location);

    try
    {
        return apiClass->callFunctionTakingArguments(functionIndex, values.data(), numArgs);
    }
    catch (const juce::String& message)
    {
        location.throwError(message);
    }
}

bool RootObject::ApiCall::isConstant() const
{
    if (apiClass == nullptr || !apiClass->isConstantFoldable(name))
        return false;

    for (int i = 0; i < numArgs; ++i)
        if (!arguments[i]->isConstant())
            return false;

    return true;
}

RootObject::Statement* RootObject::ApiCall::getChildStatement(int i) const
{
    return juce::isPositiveAndBelow(i, numArgs) ? arguments[i].get() : nullptr;
}

bool RootObject::ApiCall::replaceChildStatement(StatementPtr& n, Statement* c)
{
    for (auto& a : arguments)
        if (replaceExpressionSlot(a, n, c))
            return true;

    return false;
}
} // namespace mivo
