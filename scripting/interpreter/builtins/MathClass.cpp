/*
 * Supplies the script's math constants and functions as free functions that the MathClass
 * constructor registers by name. Many take an integer path when their arguments are integers and
 * otherwise compute in double, so the result's type follows the input. The conversions from0To1
 * and to0To1 share rangeFromVar, which reads a script object as a numeric range. The constructor
 * also lists the functions whose calls may be folded into constants.
 */
#include "scripting/interpreter/builtins/MathClass.h"

#include <cmath>
#include <cstring>

namespace mivo
{
namespace
{
using juce::var;

// Integer literals of scripts are 64-bit: both integer kinds take the integer paths.
bool isIntKind(const var& v) noexcept
{
    // Bools and strings are not integers here, so they take the double paths.
    return v.isInt() || v.isInt64();
}

double toDouble(const var& v)
{
    return static_cast<double>(v);
}

// Keeps the low 32 bits instead of clamping: 4294967297 becomes 1 and 3000000000 becomes
// -1294967296. A double loses its fraction on the way to 64 bits.
int toInt(const var& v)
{
    return static_cast<int>(static_cast<juce::uint32>(static_cast<juce::uint64>(static_cast<juce::int64>(v))));
}

int roundLikeTheEngine(double x)
{
    // Adding 1.5 * 2^52 leaves the rounded value (ties to even) in the low 32 bits.
    const double shifted = x + 6755399441055744.0;
    // Copying the bytes reads the double's bits without breaking the aliasing rules. 2.5 gives 2,
    // 3.5 gives 4, and for -1.0 the low half is all ones, which reads as -1. Values outside the
    // int range wrap.
    juce::uint64 bits;
    std::memcpy(&bits, &shifted, sizeof(bits));
    return static_cast<int>(static_cast<juce::uint32>(bits));
}

// Understands three sets of property names, told apart by "MaxValue", "max" or "Start", in that
// order. A value that is no object, or one without these names, gives 0..1.
juce::NormalisableRange<double> rangeFromVar(const var& r, bool& inverted)
{
    double start = 0.0, end = 1.0, interval = 0.0, skew = 1.0;
    inverted = false;

    if (auto* o = r.getDynamicObject())
    {
        // Read before the names are told apart, so the flag holds for each of them and also when
        // the range falls back to 0..1.
        inverted = static_cast<bool>(o->getProperty("Inverted"));

        const auto get = [o](const char* name, double defaultValue) {
            return o->hasProperty(name) ? toDouble(o->getProperty(name)) : defaultValue;
        };

        if (o->hasProperty("MaxValue"))
        {
            start = get("MinValue", 0.0);
            end = get("MaxValue", 1.0);
            interval = get("StepSize", 0.0);
            skew = get("SkewFactor", 1.0);
        }
        else if (o->hasProperty("max"))
        {
            start = get("min", 0.0);
            end = get("max", 1.0);
            interval = get("stepSize", 0.0);

            // Picks the skew that puts the middle position at 0.5: for 0..100 with the middle at
            // 25 it is log(0.5) / log(0.25) = 0.5, and 0.25 to the power 0.5 is 0.5. A middle on
            // or outside the ends gives a skew that the check below rejects.
            if (o->hasProperty("middlePosition") && end > start)
                skew = std::log(0.5) / std::log((get("middlePosition", 0.5) - start) / (end - start));
        }
        else if (o->hasProperty("Start"))
        {
            start = get("Start", 0.0);
            end = get("End", 1.0);
            interval = get("StepSize", 0.0);
            skew = get("Skew", 1.0);
        }
    }

    // Ranges the engine cannot convert (reversed, empty, odd skews) fall back to 0..1.
    if (!(end > start) || !std::isfinite(start) || !std::isfinite(end) || !(skew > 0.0) || !std::isfinite(skew)
        || !(interval >= 0.0) || !std::isfinite(interval))
        return { 0.0, 1.0 };

    juce::NormalisableRange<double> range(start, end, interval, skew);
    return range;
}

var abs(ApiClass*, var x)
{
    if (isIntKind(x))
    {
        const int i = toInt(x);
        // The smallest int has no positive counterpart, so std::abs would overflow; it is returned
        // unchanged.
        return i == std::numeric_limits<int>::min() ? i : std::abs(i);
    }

    return std::fabs(toDouble(x));
}

var round(ApiClass*, var x)
{
    if (isIntKind(x))
        return toInt(x);

    return roundLikeTheEngine(toDouble(x));
}

var random(ApiClass*)
{
    // The 32 random bits are read as unsigned and divided by 2^32, so the result can be 0 but
    // stays below 1.
    return static_cast<double>(static_cast<juce::uint32>(juce::Random::getSystemRandom().nextInt())) / 4294967296.0;
}

var randInt(ApiClass*, var minValue, var maxValue)
{
    const juce::int64 lo = toInt(minValue);
    const juce::int64 hi = toInt(maxValue);
    // The upper bound is exclusive. An upper bound at or below the lower one gives length 0, and
    // the result is then the lower bound.
    const juce::int64 length = juce::jmax(hi, lo) - lo;
    const auto next = static_cast<juce::uint64>(static_cast<juce::uint32>(juce::Random::getSystemRandom().nextInt()));
    // Scales the random number to the length without a modulo: for randInt(1, 4) the length is 3,
    // and 2^31 gives (2^31 * 3) >> 32 = 1, so the result is 2. Both factors are below 2^32, so the
    // product fits 64 bits.
    return static_cast<int>(lo + static_cast<juce::int64>((next * static_cast<juce::uint64>(length)) >> 32));
}

var min(ApiClass*, var a, var b)
{
    if (isIntKind(a) && isIntKind(b))
        return juce::jmin(toInt(a), toInt(b));

    // One non-integer argument is enough to make the result a double: min(1, 2.5) gives 1.0.
    return toDouble(b) < toDouble(a) ? toDouble(b) : toDouble(a);
}

var max(ApiClass*, var a, var b)
{
    if (isIntKind(a) && isIntKind(b))
        return juce::jmax(toInt(a), toInt(b));

    return toDouble(b) > toDouble(a) ? toDouble(b) : toDouble(a);
}

var range(ApiClass*, var value, var lower, var upper)
{
    // The value alone decides the path. An integer value has its limits cut to integers as well,
    // so range(5, 0, 3.7) gives 3.
    if (isIntKind(value))
    {
        const int v = toInt(value), l = toInt(lower), u = toInt(upper);
        return v < l ? l : (u < v ? u : v);
    }

    const double v = toDouble(value), l = toDouble(lower), u = toDouble(upper);
    return v < l ? l : (u < v ? u : v);
}

var sign(ApiClass*, var x)
{
    if (isIntKind(x))
    {
        // Uses all 64 bits, since cutting to 32 could flip the sign: 3000000000 would turn
        // negative.
        const auto i = static_cast<juce::int64>(x);
        return i < 0 ? -1 : (i > 0 ? 1 : 0);
    }

    const double d = toDouble(x);
    return d < 0.0 ? -1.0 : (d > 0.0 ? 1.0 : 0.0);
}

var wrap(ApiClass*, var value, var limit)
{
    const double v = toDouble(value), l = toDouble(limit);

    if (v >= 0.0)
        return std::fmod(v, l);

    // fmod keeps the sign of its first argument, so negative values are mirrored: wrap(-1, 4)
    // gives 4 - 1 = 3. The outer fmod turns a full limit back into 0, as for wrap(-4, 4).
    return std::fmod(l - std::fmod(-v, l), l);
}

var from0To1(ApiClass*, var value, var rangeValue)
{
    bool inverted = false;
    const auto r = rangeFromVar(rangeValue, inverted);
    const double v = juce::jlimit(0.0, 1.0, toDouble(value));
    // Inversion flips the input here and the output in to0To1, so the two undo each other: on an
    // inverted 0..100 range, 0.25 gives 75 and 75 gives 0.25.
    return r.convertFrom0to1(inverted ? 1.0 - v : v);
}

var to0To1(ApiClass*, var value, var rangeValue)
{
    bool inverted = false;
    const auto r = rangeFromVar(rangeValue, inverted);
    // The value is limited to the range first, so inputs outside it give exactly one of the ends.
    const double normalised = r.convertTo0to1(juce::jlimit(r.start, r.end, toDouble(value)));
    return inverted ? 1.0 - normalised : normalised;
}

// Defines one function of a double x. The result is a double for integer input too, so ceil(2)
// gives 2.0.
#define MIVO_MATH_UNARY(name, expression) \
    var name(ApiClass*, var value) \
    { \
        const double x = toDouble(value); \
        return expression; \
    }

// The std:: prefix matters: inside this namespace a plain sin or log would name the script
// function being defined. Inputs outside a function's domain are not caught, so sqrt(-1) gives
// NaN.
MIVO_MATH_UNARY(toDegrees, x * 57.29577951308232)
MIVO_MATH_UNARY(toRadians, x * 0.017453292519943295)
MIVO_MATH_UNARY(sin, std::sin(x))
MIVO_MATH_UNARY(asin, std::asin(x))
MIVO_MATH_UNARY(sinh, std::sinh(x))
MIVO_MATH_UNARY(asinh, std::asinh(x))
MIVO_MATH_UNARY(cos, std::cos(x))
MIVO_MATH_UNARY(acos, std::acos(x))
MIVO_MATH_UNARY(cosh, std::cosh(x))
MIVO_MATH_UNARY(acosh, std::acosh(x))
MIVO_MATH_UNARY(tan, std::tan(x))
MIVO_MATH_UNARY(atan, std::atan(x))
MIVO_MATH_UNARY(tanh, std::tanh(x))
MIVO_MATH_UNARY(atanh, std::atanh(x))
MIVO_MATH_UNARY(log, std::log(x))
MIVO_MATH_UNARY(log10, std::log10(x))
MIVO_MATH_UNARY(exp, std::exp(x))
MIVO_MATH_UNARY(sqr, x * x)
MIVO_MATH_UNARY(sqrt, std::sqrt(x))
MIVO_MATH_UNARY(ceil, std::ceil(x))
MIVO_MATH_UNARY(floor, std::floor(x))

#undef MIVO_MATH_UNARY

var pow(ApiClass*, var base, var exponent)
{
    return std::pow(toDouble(base), toDouble(exponent));
}

var fmod(ApiClass*, var a, var b)
{
    return std::fmod(toDouble(a), toDouble(b));
}
} // namespace

MathClass::MathClass() : ApiClass(8)
{
    // A named local, so it lives until the constructor ends and spans all the registrations below.
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<MathClass>());

    addLiteralConstant("PI", juce::MathConstants<double>::pi);
    addLiteralConstant("E", std::exp(1.0));
    addLiteralConstant("SQRT2", std::sqrt(2.0));
    addLiteralConstant("SQRT1_2", std::sqrt(0.5));
    addLiteralConstant("LN2", std::log(2.0));
    addLiteralConstant("LN10", std::log(10.0));
    addLiteralConstant("LOG2E", std::log2(std::exp(1.0)));
    addLiteralConstant("LOG10E", std::log10(std::exp(1.0)));

    // The digit in each addFunction call is the number of script arguments, which is the
    // function's parameter count without the ApiClass pointer.
    addFunction1("abs", abs);
    addFunction1("round", round);
    addFunction0("random", random);
    addFunction2("randInt", randInt);
    addFunction2("min", min);
    addFunction2("max", max);
    addFunction3("range", range);
    addFunction1("sign", sign);
    addFunction1("toDegrees", toDegrees);
    addFunction1("toRadians", toRadians);
    addFunction1("sin", sin);
    addFunction1("asin", asin);
    addFunction1("sinh", sinh);
    addFunction1("asinh", asinh);
    addFunction1("cos", cos);
    addFunction1("acos", acos);
    addFunction1("cosh", cosh);
    addFunction1("acosh", acosh);
    addFunction1("tan", tan);
    addFunction1("atan", atan);
    addFunction1("tanh", tanh);
    addFunction1("atanh", atanh);
    addFunction1("log", log);
    addFunction1("log10", log10);
    addFunction1("exp", exp);
    addFunction2("pow", pow);
    addFunction1("sqr", sqr);
    addFunction1("sqrt", sqrt);
    addFunction1("ceil", ceil);
    addFunction1("floor", floor);
    addFunction2("fmod", fmod);
    addFunction2("wrap", wrap);
    addFunction2("from0To1", from0To1);
    addFunction2("to0To1", to0To1);

    // random and randInt are left out, because each call must draw a new number; the functions
    // listed compute their result from their arguments alone. The names must match those
    // registered above.
    static const char* const foldable[] = { "abs", "round", "min", "max", "range", "sign", "toDegrees", "toRadians",
                                            "sin", "asin", "sinh", "asinh", "cos", "acos", "cosh", "acosh", "tan",
                                            "atan", "tanh", "atanh", "log", "log10", "exp", "pow", "sqr", "sqrt",
                                            "ceil", "floor", "fmod", "wrap", "from0To1", "to0To1" };
    setConstantFoldableNames(foldable, juce::numElementsInArray(foldable));
}
} // namespace mivo
