/*
 * Native functions work in place on the array held by a call's this value, and the ArrayClass
 * constructor registers them under their script names. Methods that grow the array ask
 * ScriptMemory first and throw a juce::String when it refuses, which is how script errors leave
 * this code. The callback methods take another path: getCallbackMethodIndex turns the name into an
 * index, and callCallbackMethod runs the loop with the caller's scope. CallableValues hides
 * whether a callback is a native method, a script function or an inline function.
 */
#include "scripting/interpreter/builtins/ArrayClass.h"

#include "scripting/interpreter/data/ScriptMemory.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "scripting/interpreter/nodes/Functions.h"
#include "toolkit/events/ScriptValueHelpers.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <algorithm>
#include <limits>

namespace mivo
{
namespace
{
using Args = const juce::var::NativeFunctionArgs&;
using RO = MivoJavascriptEngine::RootObject;

// Null when the this value is no array, so callers test the result before use. The pointer leads
// to the array itself, not a copy: a change is seen through every var that shares it.
juce::Array<juce::var>* self(Args a)
{
    return a.thisObject.getArray();
}

// Named apart from the root functions' helper: both files may share a unity unit.
juce::var arrayArgument(Args a, int index)
{
    // A missing argument reads as a void var, which converts to 0. Callers can therefore read
    // optional arguments without checking the count first.
    return index < a.numArguments ? a.arguments[index] : juce::var();
}

/** Room for the array of arrayValue to take newSize elements, or the script's memory error. */
void makeRoomInArray(const juce::var& arrayValue, juce::Array<juce::var>& array, juce::int64 newSize)
{
    // A request that the current elements already fill needs no room, so it cannot fail.
    if (newSize <= array.size())
        return;

    // The int limit is tested first, because the size is narrowed to int for the allocation below.
    // Throwing here happens before the storage is touched, so the array keeps its elements.
    if (newSize > std::numeric_limits<int>::max() || !ScriptMemory::mayGrowArray(arrayValue, newSize))
        throw juce::String(ScriptMemory::outOfMemoryMessage);

    array.ensureStorageAllocated(static_cast<int>(newSize));
}

/** Room for the array to lose one element, or the script's memory error. */
void checkRoomToRemoveOne(const juce::Array<juce::var>& array)
{
    // Removing can make juce::Array move the remaining elements into a smaller block, so even a
    // shrinking array may need memory. The array must not be empty, or the size asked for would be
    // -1.
    if (!ScriptMemory::mayShrink(array, array.size() - 1))
        throw juce::String(ScriptMemory::outOfMemoryMessage);
}

/** The same for a passing copy of that many elements, in the block juce::Array gives it. */
void checkRoomForCopy(int numElements)
{
    if (!ScriptMemory::mayAllocate(ScriptMemory::arrayBlockBytes(juce::jmax(0, numElements), sizeof(juce::var))))
        throw juce::String(ScriptMemory::outOfMemoryMessage);
}

// Linear search that stops at the first element equal to the argument; a this value that is no
// array contains nothing.
juce::var contains(Args a)
{
    if (auto* array = self(a))
    {
        const auto v = arrayArgument(a, 0);

        for (auto& e : *array)
            if (ScriptValueHelpers::areEqual(v, e))
                return true;
    }

    return false;
}

juce::var remove(Args a)
{
    if (auto* array = self(a))
    {
        const auto v = arrayArgument(a, 0);

        // Walks from the end so that a removal shifts only elements already visited. With [2, 2,
        // 5] and the argument 2, index 1 goes first and index 0 still holds the other 2; every
        // equal element is removed, not just the first.
        for (int i = array->size(); --i >= 0;)
        {
            if (ScriptValueHelpers::areEqual(v, array->getReference(i)))
            {
                // Asked again for each match, since the size changes with every removal. A refusal
                // leaves the matches removed so far out of the array.
                checkRoomToRemoveOne(*array);
                array->remove(i);
            }
        }
    }

    return {};
}

juce::var removeElement(Args a)
{
    if (auto* array = self(a))
    {
        const int index = static_cast<int>(arrayArgument(a, 0));

        // Negative indices and those at or past the size are ignored without an error.
        if (juce::isPositiveAndBelow(index, array->size()))
        {
            checkRoomToRemoveOne(*array);
            array->remove(index);
        }
    }

    return {};
}

// Collects the text of every element first and joins at the end, so the length limit and the
// memory check both come before the joined string is built. An empty array gives an empty string.
juce::var join(Args a)
{
    if (auto* array = self(a))
    {
        juce::StringArray parts;
        const auto separator = ScriptValueHelpers::toText(arrayArgument(a, 0));
        const auto separatorBytes = separator.getNumBytesAsUTF8();
        size_t numBytes = 0;

        if (!ScriptMemory::mayGrow(parts.strings, array->size()))
            throw juce::String(ScriptMemory::outOfMemoryMessage);

        parts.ensureStorageAllocated(array->size());

        for (auto& e : *array)
        {
            parts.add(ScriptValueHelpers::toText(e));
            // Counts a separator after every element, the last one too, so the sum is an upper
            // bound. For "a" and "b" joined by ", " it reaches 6 bytes, while the result has 4.
            numBytes += parts.strings.getReference(parts.size() - 1).getNumBytesAsUTF8() + separatorBytes;

            // Tested inside the loop so that an oversized join stops early instead of converting
            // all remaining elements.
            if (numBytes > maxScriptStringBytes)
                throw juce::String("String too long");
        }

        if (!ScriptMemory::mayMakeText(numBytes))
            throw juce::String(ScriptMemory::outOfMemoryMessage);

        return parts.joinIntoString(separator);
    }

    return juce::String();
}

juce::var push(Args a)
{
    if (auto* array = self(a))
    {
        // Takes room for all arguments at once, so a refusal comes before any of them is added.
        // The size is widened to 64 bits first to keep the sum from overflowing.
        makeRoomInArray(a.thisObject, *array, static_cast<juce::int64>(array->size()) + a.numArguments);

        for (int i = 0; i < a.numArguments; ++i)
            array->add(a.arguments[i]);

        // The new size is the result, also when no argument was given.
        return array->size();
    }

    return {};
}

juce::var pushIfNotAlreadyThere(Args a)
{
    if (auto* array = self(a))
    {
        for (int i = 0; i < a.numArguments; ++i)
        {
            bool found = false;

            // Searches the array as it stands now, including arguments added in earlier rounds:
            // pushing 3, 3 onto an empty array adds a single 3.
            for (auto& e : *array)
                found = found || ScriptValueHelpers::areEqual(a.arguments[i], e);

            if (!found)
            {
                // Room is taken one element at a time because the number of new elements is not
                // known in advance.
                makeRoomInArray(a.thisObject, *array, static_cast<juce::int64>(array->size()) + 1);
                array->add(a.arguments[i]);
            }
        }

        return array->size();
    }

    return {};
}

// Removes the last element and returns it; an empty array gives a void value and stays as it is.
juce::var pop(Args a)
{
    if (auto* array = self(a))
    {
        if (!array->isEmpty())
        {
            checkRoomToRemoveOne(*array);
            return array->removeAndReturn(array->size() - 1);
        }
    }

    return {};
}

juce::var sort(Args a)
{
    auto* array = self(a);

    if (array == nullptr || array->size() < 2)
        return {};

    // Refuse before touching anything, so a failed sort keeps every element.
    for (auto& e : *array)
        if (e.isArray() || e.isObject())
            throw juce::String("Can't compare arrays or objects");

    // A stable merge sort on a copy stays inside the array whatever the comparison answers.
    std::vector<juce::var> copy(array->begin(), array->end());
    std::stable_sort(copy.begin(), copy.end(), [](const juce::var& x, const juce::var& y) {
        // Only a negative result means "before", so values that compare equal keep their order.
        return compareScriptValues(x, y) < 0;
    });

    // Assigns into the existing slots, so the array's size and storage stay the same.
    for (int i = 0; i < array->size(); ++i)
        array->getReference(i) = copy[static_cast<size_t>(i)];

    return {};
}

// Sorts by the text of the elements with number parts compared by value, so "item2" comes before
// "item10". Arrays and objects are not refused here, unlike in sort, as everything is compared as
// text.
juce::var sortNatural(Args a)
{
    if (auto* array = self(a))
    {
        std::vector<juce::var> copy(array->begin(), array->end());
        std::stable_sort(copy.begin(), copy.end(), [](const juce::var& x, const juce::var& y) {
            return ScriptValueHelpers::toText(x).compareNatural(ScriptValueHelpers::toText(y)) < 0;
        });

        for (int i = 0; i < array->size(); ++i)
            array->getReference(i) = copy[static_cast<size_t>(i)];
    }

    return {};
}

juce::var insert(Args a)
{
    if (auto* array = self(a))
    {
        // Past the end appends; clamped there, the count cannot overflow.
        int position = juce::jmin(static_cast<int>(arrayArgument(a, 0)), array->size());
        // The first argument is the position, so only the others need room; jmax covers a call
        // without arguments, where the difference would be -1.
        makeRoomInArray(a.thisObject, *array, static_cast<juce::int64>(array->size()) + juce::jmax(0, a.numArguments - 1));

        // The position moves on with each element to keep the arguments in order: insert(10, 7, 8)
        // on [1, 2] is clamped to position 2 and gives [1, 2, 7, 8].
        for (int i = 1; i < a.numArguments; ++i)
            array->insert(position++, a.arguments[i]);
    }

    return {};
}

// Appends the elements of each array argument to this array itself and returns nothing; arguments
// that are no arrays are skipped.
juce::var concat(Args a)
{
    if (auto* array = self(a))
    {
        for (int i = 0; i < a.numArguments; ++i)
        {
            if (auto* other = a.arguments[i].getArray())
            {
                // Works per argument, as the size grows with each one. Growing moves the elements,
                // not the juce::Array object, so the pointer in other stays valid.
                makeRoomInArray(a.thisObject, *array, static_cast<juce::int64>(array->size()) + other->size());

                // Joined with itself, the array would read elements that growing it has moved.
                if (other == array)
                {
                    checkRoomForCopy(other->size());
                    const auto copy = *other;
                    array->addArray(copy);
                }
                else
                {
                    array->addArray(*other);
                }
            }
        }
    }

    return {};
}

// True when both values answer every type test alike. It is stricter than equality: the int 1 and
// the double 1.0 differ in kind, and so do 32-bit and 64-bit integers.
bool sameKind(const juce::var& x, const juce::var& y)
{
    return x.isInt() == y.isInt() && x.isInt64() == y.isInt64() && x.isDouble() == y.isDouble() && x.isBool() == y.isBool()
           && x.isString() == y.isString() && x.isArray() == y.isArray() && x.isObject() == y.isObject()
           && x.isVoid() == y.isVoid() && x.isUndefined() == y.isUndefined();
}

juce::var indexOf(Args a)
{
    if (auto* array = self(a))
    {
        const auto v = arrayArgument(a, 0);
        // A missing or negative start searches from the beginning; a start at or past the size
        // skips the loop and gives -1.
        const int start = juce::jmax(0, static_cast<int>(arrayArgument(a, 1)));
        const bool typeStrict = static_cast<int>(arrayArgument(a, 2)) != 0;

        for (int i = start; i < array->size(); ++i)
        {
            const auto& e = array->getReference(i);

            if (ScriptValueHelpers::areEqual(e, v) && (!typeStrict || sameKind(e, v)))
                return i;
        }
    }

    return -1;
}

// Looks at its first argument, not at the this value, unlike the other methods here.
juce::var isArray(Args a)
{
    return arrayArgument(a, 0).isArray();
}

juce::var reverse(Args a)
{
    if (auto* array = self(a))
    {
        checkRoomForCopy(array->size());
        juce::Array<juce::var> reversed;
        reversed.ensureStorageAllocated(array->size());

        for (int i = array->size(); --i >= 0;)
            reversed.add(array->getReference(i));

        // Exchanges the contents only, so vars sharing this array see the new order. The old
        // elements are released together with the local array.
        array->swapWith(reversed);
    }

    return {};
}

// Takes storage without changing the size. The request is limited to 0..16777216, and one not
// above the current size does nothing.
juce::var reserve(Args a)
{
    if (auto* array = self(a))
        makeRoomInArray(a.thisObject, *array, juce::jlimit(0, 1 << 24, static_cast<int>(arrayArgument(a, 0))));

    return {};
}

juce::var clear(Args a)
{
    // Keeps the storage for reuse, so nothing is reallocated and no room check is needed.
    if (auto* array = self(a))
        array->clearQuick();

    return {};
}
} // namespace

ArrayClass::ArrayClass()
{
    // The mivo:: prefix makes the lookup skip class members; a plain clear would find
    // juce::DynamicObject::clear first.
    setMethod(MIVO_STATIC_ID("contains"), mivo::contains);
    setMethod(MIVO_STATIC_ID("remove"), mivo::remove);
    setMethod(MIVO_STATIC_ID("removeElement"), mivo::removeElement);
    setMethod(MIVO_STATIC_ID("join"), mivo::join);
    setMethod(MIVO_STATIC_ID("push"), mivo::push);
    setMethod(MIVO_STATIC_ID("pushIfNotAlreadyThere"), mivo::pushIfNotAlreadyThere);
    setMethod(MIVO_STATIC_ID("pop"), mivo::pop);
    setMethod(MIVO_STATIC_ID("sort"), mivo::sort);
    setMethod(MIVO_STATIC_ID("sortNatural"), mivo::sortNatural);
    setMethod(MIVO_STATIC_ID("insert"), mivo::insert);
    setMethod(MIVO_STATIC_ID("concat"), mivo::concat);
    setMethod(MIVO_STATIC_ID("indexOf"), mivo::indexOf);
    setMethod(MIVO_STATIC_ID("isArray"), mivo::isArray);
    setMethod(MIVO_STATIC_ID("reverse"), mivo::reverse);
    setMethod(MIVO_STATIC_ID("reserve"), mivo::reserve);
    setMethod(MIVO_STATIC_ID("clear"), mivo::clear);
}

int ArrayClass::getCallbackMethodIndex(const juce::Identifier& name)
{
    // The order is a contract with callCallbackMethod: its switches use these positions, and it
    // treats 2 and above as the methods that collect results.
    static const juce::Identifier names[] = { "find", "some", "map", "filter" };

    for (int i = 0; i < 4; ++i)
        if (names[i] == name)
            return i;

    return -1;
}

// The value must hold an array, as the pointer is used without a test, and methodIndex must come
// from getCallbackMethodIndex.
juce::var ArrayClass::callCallbackMethod(int methodIndex, const juce::var& arrayValue, const juce::var* args, int numArgs,
                                         const RO::Scope& scope)
{
    auto* array = arrayValue.getArray();
    const auto function = numArgs > 0 ? args[0] : juce::var();

    if (!CallableValues::isCallableValue(function))
        throw juce::String("not a function");

    const auto thisValue = numArgs > 1 ? args[1] : juce::var();
    // A script or inline function gets only as many of element, index and array as it declares, at
    // most three; a native method gets none.
    const int numParameters = function.isMethod() ? 0 : juce::jmin(3, CallableValues::getCallableParameterCount(function));

    auto scopeObject = RO::FunctionObject::createScopeObject();
    const RO::Scope callbackScope(&scope, scope.root, scopeObject.get());

    checkRoomForCopy(array->size());
    juce::Array<juce::var> results;
    results.ensureStorageAllocated(array->size());
    int visited = 0;

    // The callback may change the array: read the size and copy the element each time.
    for (int i = 0; i < array->size(); ++i)
    {
        const auto element = array->getReference(i);

        // Void and undefined elements never reach the callback and do not count as visited: for
        // [undefined, 5] the callback sees 5 with index 0, and map returns one element.
        if (element.isVoid() || element.isUndefined())
            continue;

        juce::var callArgs[3] = { element, visited++, arrayValue };
        const juce::var::NativeFunctionArgs callbackArgs(thisValue, callArgs, numParameters);
        auto* scriptFunction = dynamic_cast<RO::FunctionObject*>(function.getDynamicObject());
        const auto result = scriptFunction != nullptr ? scriptFunction->invokeWithScopeObject(scope, callbackArgs, scopeObject.get())
                                                      : CallableValues::callCallableValue(function, callbackArgs, callbackScope);
        const bool truth = static_cast<bool>(result);

        // The callback may have grown the array past the room taken for the results.
        if (methodIndex >= 2 && !ScriptMemory::mayGrow(results, results.size() + 1))
            throw juce::String(ScriptMemory::outOfMemoryMessage);

        switch (methodIndex)
        {
            // find and some stop at the first true result, so later elements are not visited.
            case 0: if (truth) return element; break;
            case 1: if (truth) return true; break;
            case 2: results.add(result); break;
            default: if (truth) results.add(element); break;
        }
    }

    switch (methodIndex)
    {
        // Reached when no callback result was true: find gives a void value and some gives false.
        case 0: return {};
        case 1: return false;
        default: break;
    }

    // A large result counts with the engine's other large arrays from now on.
    const auto resultBytes = ScriptMemory::arrayBlockBytes(results.size(), sizeof(juce::var));
    // The byte count above has to be taken before this move, which empties results.
    juce::var resultArray(std::move(results));

    if (!ScriptMemory::mayKeepNewArray(resultArray, resultBytes))
        throw juce::String(ScriptMemory::outOfMemoryMessage);

    return resultArray;
}

//==============================================================================
bool CallableValues::isCallableValue(const juce::var& value)
{
    // getDynamicObject gives null for values that hold no object, and dynamic_cast passes the null
    // on, so any value may be tested.
    return value.isMethod() || dynamic_cast<RO::FunctionObject*>(value.getDynamicObject()) != nullptr
           || dynamic_cast<RO::InlineFunction::Object*>(value.getDynamicObject()) != nullptr;
}

int CallableValues::getCallableParameterCount(const juce::var& value)
{
    if (auto* f = dynamic_cast<RO::FunctionObject*>(value.getDynamicObject()))
        return f->parameters.size();

    if (auto* f = dynamic_cast<RO::InlineFunction::Object*>(value.getDynamicObject()))
        return f->getNumParameters();

    // Native methods end here too, since a var does not tell how many arguments its function
    // expects.
    return 0;
}

// Inline functions receive only the arguments, not the this value. A value that cannot be called
// gives a void result instead of an error, so callers that want one test isCallableValue first.
juce::var CallableValues::callCallableValue(const juce::var& value, const juce::var::NativeFunctionArgs& args, const RO::Scope& scope)
{
    if (value.isMethod())
        return value.getNativeFunction()(args);

    if (auto* f = dynamic_cast<RO::FunctionObject*>(value.getDynamicObject()))
        return f->invoke(scope, args);

    if (auto* f = dynamic_cast<RO::InlineFunction::Object*>(value.getDynamicObject()))
        return f->performDynamically(scope, args.arguments, args.numArguments);

    return {};
}
} // namespace mivo
