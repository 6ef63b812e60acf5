#pragma once

#include "scripting/interpreter/nodes/SyntaxTree.h"
#include "toolkit/ClassCastCache.h"

#include <new>
#include <optional>
#include <typeinfo>

namespace mivo
{
/** dynamic_cast with a pointer test of the exact type first: the hot call and subscript paths
    mostly see exactly T; any other class is cast as the last object of its class was.
*/
template <typename T, typename Base>
T* castWithExactTypeFirst(Base* object)
{
    if (object == nullptr)
        return nullptr;

    if (&typeid(*object) == &typeid(T))
        return static_cast<T*>(object);

    return castRemembered<T>(object);
}

/** var::getDynamicObject() without a dynamic_cast for plain objects, the common case. */
inline juce::DynamicObject* getDynamicObjectOf(const juce::var& v)
{
    return castWithExactTypeFirst<juce::DynamicObject>(v.getObject());
}

/** Room for a computed value, constructed only when used: a var's constructor and destructor
    are out-of-line calls, too many for the hot paths that mostly read in place. */
using ValueHolder = std::optional<juce::var>;

/** The value of an expression: a plain read in place, anything else computed into holder. */
inline const juce::var& readValue(const RootObject::Expression& e, const RootObject::Scope& s, ValueHolder& holder)
{
    if (auto* p = e.getPointer(s))
        return *p;

    return holder.emplace(e.getResult(s));
}

/** The value of an expression computed into holder. */
inline const juce::var& computeValue(const RootObject::Expression& e, const RootObject::Scope& s, ValueHolder& holder)
{
    return holder.emplace(e.getResult(s));
}

/** The argument values of one call on the stack; only the slots in use are constructed, so a
    call with one argument does not build and destroy sixteen vars.
*/
template <int maxSize>
class StackArguments
{
public:
    StackArguments() = default;

    ~StackArguments()
    {
        for (int i = 0; i < numValues; ++i)
            values()[i].~var();
    }

    /** Evaluates the first min(size, maxSize) expressions; a throwing one leaves the earlier ones owned. */
    void evaluate(const NodeList<ExpPtr>& expressions, const RootObject::Scope& s, int maxToUse = maxSize)
    {
        evaluate(expressions.data(), juce::jmin(static_cast<int>(expressions.size()), maxToUse), s);
    }

    void evaluate(const ExpPtr* expressions, int numExpressions, const RootObject::Scope& s)
    {
        const int n = juce::jmin(numExpressions, maxSize);

        for (int i = 0; i < n; ++i)
        {
            new (values() + numValues) juce::var(expressions[i]->getResult(s));
            ++numValues;
        }
    }

    const juce::var* data() const noexcept { return values(); }
    juce::var* data() noexcept { return values(); }
    int size() const noexcept { return numValues; }

private:
    juce::var* values() noexcept { return reinterpret_cast<juce::var*>(storage); }
    const juce::var* values() const noexcept { return reinterpret_cast<const juce::var*>(storage); }

    alignas(juce::var) unsigned char storage[sizeof(juce::var) * maxSize];
    int numValues = 0;

    JUCE_DECLARE_NON_COPYABLE(StackArguments)
};
} // namespace mivo
