/*
 * Supplies the native functions that scripts call by name, and the class objects that group some
 * of them. The two publishing methods at the end place them on the root, and one native function
 * can serve under two names: trace also answers JSON.stringify. A value that could contain itself
 * passes the cycle check before it is written as text or copied, and a copy is also measured
 * against the script memory bound before it is made. Values refused by these checks leave as a
 * thrown juce::String.
 */
#include "scripting/interpreter/RootFunctions.h"

#include "scripting/interpreter/builtins/ArrayClass.h"
#include "scripting/interpreter/builtins/StringClass.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "scripting/interpreter/nodes/Functions.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/text/CheckedText.h"

namespace mivo
{
namespace
{
using Args = const juce::var::NativeFunctionArgs&;

// A missing argument reads as void instead of past the end of the array, so typeof without
// arguments answers "void".
juce::var argument(Args a, int index)
{
    return index < a.numArguments ? a.arguments[index] : juce::var();
}

// Walks down depth first. The path holds just the containers between the start and the current
// value, as each is taken off again on the way back. The same array held twice side by side, as in
// [a, a], therefore passes, while an array that holds itself is met on its own path and raises the
// error.
void checkCycles(const juce::var& v, juce::Array<const void*>& path)
{
    const void* container = nullptr;

    if (auto* a = v.getArray())
        container = a;
    else if (auto* o = v.getDynamicObject())
        container = o;
    else
        return;

    // The depth bound keeps the native stack finite: 200 nested containers pass, one more raises
    // the same error as a real cycle.
    if (path.contains(container) || path.size() >= 200)
        throw juce::String("Cyclic reference");

    path.add(container);

    if (auto* a = v.getArray())
    {
        for (auto& element : *a)
            checkCycles(element, path);
    }
    else if (auto* o = v.getDynamicObject())
    {
        for (auto& nv : o->getProperties())
            checkCycles(nv.value, path);
    }

    path.removeLast();
}

juce::var typeOf(Args a)
{
    return RootFunctions::getTypeName(argument(a, 0));
}

juce::var parseInt(Args a)
{
    const auto v = argument(a, 0);

    // Cut toward zero as far as the integer types reach (a cast beyond is undefined); a NaN or an
    // infinity goes by its text.
    if (v.isDouble())
    {
        const auto d = static_cast<double>(v);

        // The bounds lie one beyond the int range because the cast drops the fraction:
        // 2147483647.9 still gives 2147483647, while 3e9 goes on to the 64-bit branch.
        if (d > -2147483649.0 && d < 2147483648.0)
            return static_cast<int>(d);

        if (d > -9.2e18 && d < 9.2e18)
            return static_cast<juce::int64>(d);
    }

    const auto text = ScriptValueHelpers::toText(v).trim();

    // The prefix picks the base: "12px" is decimal and stops at the first non-digit, giving 12;
    // "0x1F" gives 31; "017" is octal and gives 15. Text without leading digits gives 0.
    if (text[0] != '0')
        return static_cast<juce::int64>(std::strtoll(text.toRawUTF8(), nullptr, 10));

    if (text[1] == 'x')
        return text.substring(2).getHexValue64();

    juce::BigInteger number;
    number.parseString(text, 8);

    const bool negative = number.isNegative();
    number.setNegative(false);
    // The low 32 bits and the next 31 make 63 bits, so the sign bit of the result stays clear
    // whatever the length of the text.
    auto magnitude = static_cast<juce::int64>(number.getBitRangeAsInt(0, 32))
                     | (static_cast<juce::int64>(number.getBitRangeAsInt(32, 31)) << 32);
    return negative ? -magnitude : magnitude;
}

juce::var parseFloat(Args a)
{
    const auto v = argument(a, 0);

    // Numbers skip the way through text; a bool is not among them and is parsed from its text.
    if (v.isDouble() || v.isInt() || v.isInt64())
        return static_cast<double>(v);

    return CheckedText::parseDouble(ScriptValueHelpers::toText(v));
}

juce::var charToInt(Args a)
{
    const auto text = ScriptValueHelpers::toText(argument(a, 0));
    return static_cast<int>(text[0]);
}

juce::var trace(Args a)
{
    const auto v = argument(a, 0);
    RootFunctions::throwIfCyclic(v);
    return juce::JSON::toString(v, false, 15);
}

// Needs the root as the this object, and answers undefined for any other. Errors in the evaluated
// text are not caught here, so they reach the calling script.
juce::var evalFunction(Args a)
{
    if (auto* root = dynamic_cast<MivoJavascriptEngine::RootObject*>(a.thisObject.getDynamicObject()))
        return root->evaluate(ScriptValueHelpers::toText(argument(a, 0)));

    return juce::var::undefined();
}

juce::var execFunction(Args a)
{
    if (auto* root = dynamic_cast<MivoJavascriptEngine::RootObject*>(a.thisObject.getDynamicObject()))
        root->execute(ScriptValueHelpers::toText(argument(a, 0)), false);

    return juce::var::undefined();
}

juce::var dump(Args)
{
    return juce::var::undefined();
}

/** Adds what a deep copy of the value takes to total: JUCE copies each array into a block of
    its own and that once more into the copy's value, and each object's properties into a block.
    False as soon as the total passes budget (a value whose arrays share elements copies them
    again for every place they hold). */
bool addBytesOfCopy(const juce::var& v, size_t& total, size_t budget)
{
    if (auto* array = v.getArray())
    {
        total += 2 * ScriptMemory::arrayBlockBytes(array->size(), sizeof(juce::var));

        for (auto& element : *array)
            if (total > budget || !addBytesOfCopy(element, total, budget))
                return false;
    }
    else if (auto* object = v.getDynamicObject())
    {
        total += ScriptMemory::arrayBlockBytes(object->getProperties().size(), sizeof(juce::NamedValueSet::NamedValue));

        for (auto& nv : object->getProperties())
            if (total > budget || !addBytesOfCopy(nv.value, total, budget))
                return false;
    }

    return total <= budget;
}

juce::var cloneValue(Args a)
{
    // Must come first: the byte count and the copy below both recurse through the value, and
    // neither looks for cycles.
    RootFunctions::throwIfCyclic(a.thisObject);

    // Far more than a script may hold: a copy this large is refused without counting further.
    constexpr size_t budget = size_t(1) << 34;
    size_t copyBytes = 0;

    if (!addBytesOfCopy(a.thisObject, copyBytes, budget) || !ScriptMemory::mayAllocate(copyBytes))
        throw juce::String(ScriptMemory::outOfMemoryMessage);

    // A large array's copy counts with the engine's large arrays (its nested values do not).
    const auto* array = a.thisObject.getArray();
    // Counts the outer block once, unlike the total above, since the second block JUCE fills
    // during the copy does not outlive it. A value that is not an array passes 0.
    const auto numBytes = array != nullptr ? ScriptMemory::arrayBlockBytes(array->size(), sizeof(juce::var)) : 0;
    auto copy = a.thisObject.clone();

    if (!ScriptMemory::mayKeepNewArray(copy, numBytes))
        throw juce::String(ScriptMemory::outOfMemoryMessage);

    return copy;
}
} // namespace

// Each check starts with an empty path, so one that ended in a throw leaves nothing behind for the
// next.
void RootFunctions::throwIfCyclic(const juce::var& value)
{
    juce::Array<const void*> path;
    checkCycles(value, path);
}

void RootFunctions::addTo(MivoJavascriptEngine::RootObject& root)
{
    root.setMethod(MIVO_STATIC_ID("exec"), execFunction);
    root.setMethod(MIVO_STATIC_ID("eval"), evalFunction);
    root.setMethod(MIVO_STATIC_ID("trace"), trace);
    root.setMethod(MIVO_STATIC_ID("charToInt"), charToInt);
    root.setMethod(MIVO_STATIC_ID("parseInt"), parseInt);
    root.setMethod(MIVO_STATIC_ID("parseFloat"), parseFloat);
    root.setMethod(MIVO_STATIC_ID("typeof"), typeOf);
    // These two numbers must stay in step with isSynchronousNotification(), which tests for them
    // explicitly. By plain truth value, 912 would count as synchronous.
    root.setProperty(MIVO_STATIC_ID("AsyncNotification"), 912);
    root.setProperty(MIVO_STATIC_ID("SyncNotification"), 911);
}

void RootFunctions::addClassesTo(MivoJavascriptEngine::RootObject& root)
{
    auto* objectClass = new juce::DynamicObject();
    objectClass->setMethod(MIVO_STATIC_ID("dump"), dump);
    objectClass->setMethod(MIVO_STATIC_ID("clone"), cloneValue);
    root.setProperty(MIVO_STATIC_ID("Object"), juce::var(objectClass));
    root.setProperty(MIVO_STATIC_ID("Array"), juce::var(new ArrayClass()));
    root.setProperty(MIVO_STATIC_ID("String"), juce::var(new StringClass()));

    auto* jsonClass = new juce::DynamicObject();
    jsonClass->setMethod(MIVO_STATIC_ID("stringify"), trace);
    root.setProperty(MIVO_STATIC_ID("JSON"), juce::var(jsonClass));

    auto* integerClass = new juce::DynamicObject();
    integerClass->setMethod(MIVO_STATIC_ID("parseInt"), parseInt);
    integerClass->setMethod(MIVO_STATIC_ID("parseFloat"), parseFloat);
    root.setProperty(MIVO_STATIC_ID("Integer"), juce::var(integerClass));
}
juce::String RootFunctions::getTypeName(const juce::var& v)
{
    if (v.isVoid())
        return "void";

    if (v.isString())
        return "string";

    if (v.isInt() || v.isDouble() || v.isInt64() || v.isBool())
        return "number";

    // Must stand before the object test, as a script function is itself an object and would answer
    // "object" there.
    if (v.isMethod() || MivoJavascriptEngine::RootObject::isFunction(v))
        return "function";

    if (v.isObject() || v.isArray())
        return "object";

    return "undefined";
}
} // namespace mivo
