#include "scripting/api/ConsoleAndColours.h"

#include "scripting/content/ContentHelpers.h"

#include "controller/KillStateHandler.h"
#include "scripting/interpreter/RootFunctions.h"
#include "scripting/processor/JavascriptThreadPool.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <cstring>

namespace mivo::ScriptingApi
{
// Console ----------------------------------------------------------------------------------

struct Console::Wrapper
{
    static Console& c(ApiClass* o) { return *static_cast<Console*>(o); }
    static juce::var undefined() { return juce::var::undefined(); }

    static juce::var print(ApiClass*, juce::var) { return undefined(); }
    static juce::var nothing(ApiClass*) { return undefined(); }

    static juce::var startBenchmark(ApiClass* o)
    {
        c(o).benchmarkStart = juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks());
        return undefined();
    }

    static juce::var stop(ApiClass* o, juce::var condition)
    {
        c(o).stop((bool) condition);
        return undefined();
    }

    static juce::var clear(ApiClass*) { return undefined(); }

    static juce::var assertTrue(ApiClass*, juce::var v)
    {
        if (! (bool) v)
            reportScriptError("Assertion failure: condition is false");
        return undefined();
    }

    static juce::var assertEqual(ApiClass*, juce::var a, juce::var b)
    {
        if (a != b)
            reportScriptError("Assertion failure: values are unequal");
        return undefined();
    }

    static juce::var assertIsDefined(ApiClass*, juce::var v)
    {
        if (v.isVoid() || v.isUndefined())
            reportScriptError("Assertion failure: value is undefined");
        return undefined();
    }

    static juce::var assertIsObjectOrArray(ApiClass*, juce::var v)
    {
        if (! v.isObject() && ! v.isArray())
            reportScriptError("Assertion failure: value is not object or array. Type: " + getTypeName(v));
        return undefined();
    }

    static juce::var assertLegalNumber(ApiClass*, juce::var v)
    {
        if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
            reportScriptError("Assertion failure: value is not a number. Type: " + getTypeName(v) + " Value: " + v.toString());

        // Narrowed to a float: infinite, not a number and subnormal values are not legal.
        const auto f = static_cast<float>(static_cast<double>(v));
        juce::uint32 bits;
        std::memcpy(&bits, &f, sizeof(bits));
        const auto exponent = (bits >> 23) & 0xFFu;
        const bool legal = f == 0.0f || (exponent != 0u && exponent != 0xFFu);

        if (! legal)
            reportScriptError("Assertion failure: value is not a legal number. Value: " + v.toString());

        return undefined();
    }

    static juce::var assertNoString(ApiClass*, juce::var v)
    {
        if (v.isString())
            reportScriptError("Assertion failure: " + v.toString());
        return undefined();
    }
};

Console::Console(ScriptEngineOwner* owner, MainController* controller) : ConstScriptingObject(owner, 0), mc(controller)
{
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<Console>());
    addFunction1("print", Wrapper::print);
    addFunction0("startBenchmark", Wrapper::startBenchmark);
    addFunction0("stopBenchmark", Wrapper::nothing);
    addFunction1("stop", Wrapper::stop);
    addFunction0("clear", Wrapper::clear);
    addFunction0("blink", Wrapper::nothing);
    addFunction1("assertTrue", Wrapper::assertTrue);
    addFunction2("assertEqual", Wrapper::assertEqual);
    addFunction1("assertIsDefined", Wrapper::assertIsDefined);
    addFunction1("assertIsObjectOrArray", Wrapper::assertIsObjectOrArray);
    addFunction1("assertLegalNumber", Wrapper::assertLegalNumber);
    addFunction0("breakInDebugger", Wrapper::nothing);
    addFunction1("assertNoString", Wrapper::assertNoString);
}

juce::String Console::getTypeName(const juce::var& v)
{
    return RootFunctions::getTypeName(v);
}

void Console::stop(bool condition)
{
    if (! condition || mc == nullptr)
        return;

    using KSH = MainController::KillStateHandler;
    const auto type = mc->getKillStateHandler().getCurrentThreadType();

    if (type != KSH::AudioThread && type != KSH::SampleLoadingThread && type != KSH::JavascriptThread)
    {
        reportScriptError("Breakpoint in UI Thread");
        return;
    }

    const auto start = juce::Time::getMillisecondCounter();

    {
        JavascriptThreadPool::ScriptPause pause(JavascriptThreadPool::getFor(*mc), breakpointCallback, breakpointLine);
    }

    // The paused time does not count against the script's time-out.
    if (auto* owner = getScriptProcessor())
        if (auto* engine = owner->getScriptEngine())
            engine->addToTimeLimit((int) (juce::Time::getMillisecondCounter() - start));
}

// Colours ----------------------------------------------------------------------------------

namespace
{
const char* const colourNames[] = {
    "aliceblue", "antiquewhite", "aqua", "aquamarine", "azure", "beige", "bisque", "black", "blanchedalmond", "blue",
    "blueviolet", "brown", "burlywood", "cadetblue", "chartreuse", "chocolate", "coral", "cornflowerblue", "cornsilk",
    "crimson", "cyan", "darkblue", "darkcyan", "darkgoldenrod", "darkgrey", "darkgreen", "darkkhaki", "darkmagenta",
    "darkolivegreen", "darkorange", "darkorchid", "darkred", "darksalmon", "darkseagreen", "darkslateblue",
    "darkslategrey", "darkturquoise", "darkviolet", "deeppink", "deepskyblue", "dimgrey", "dodgerblue", "firebrick",
    "floralwhite", "forestgreen", "fuchsia", "gainsboro", "gold", "goldenrod", "grey", "green", "greenyellow",
    "honeydew", "hotpink", "indianred", "indigo", "ivory", "khaki", "lavender", "lavenderblush", "lemonchiffon",
    "lightblue", "lightcoral", "lightcyan", "lightgoldenrodyellow", "lightgreen", "lightgrey", "lightpink",
    "lightsalmon", "lightseagreen", "lightskyblue", "lightslategrey", "lightsteelblue", "lightyellow", "lime",
    "limegreen", "linen", "magenta", "maroon", "mediumaquamarine", "mediumblue", "mediumorchid", "mediumpurple",
    "mediumseagreen", "mediumslateblue", "mediumspringgreen", "mediumturquoise", "mediumvioletred", "midnightblue",
    "mintcream", "mistyrose", "navajowhite", "navy", "oldlace", "olive", "olivedrab", "orange", "orangered", "orchid",
    "palegoldenrod", "palegreen", "paleturquoise", "palevioletred", "papayawhip", "peachpuff", "peru", "pink", "plum",
    "powderblue", "purple", "red", "rosybrown", "royalblue", "saddlebrown", "salmon", "sandybrown", "seagreen",
    "seashell", "sienna", "silver", "skyblue", "slateblue", "slategrey", "snow", "springgreen", "steelblue", "tan",
    "teal", "thistle", "tomato", "turquoise", "violet", "wheat", "white", "whitesmoke", "yellow", "yellowgreen"
};

static_assert(sizeof(colourNames) / sizeof(colourNames[0]) + 2 == Colours::numColourConstants);

juce::Colour colourArg(const juce::var& v)
{
    return juce::Colour(ContentHelpers::colourFromVar(v));
}

juce::var colourResult(juce::Colour c)
{
    return static_cast<int>(c.getARGB());
}

float floatArg(const juce::var& v)
{
    return static_cast<float>(static_cast<double>(v));
}
} // namespace

struct Colours::Wrapper
{
    static juce::var withAlpha(ApiClass*, juce::var c, juce::var t) { return colourResult(colourArg(c).withAlpha(juce::jlimit(0.0f, 1.0f, floatArg(t)))); }
    static juce::var withHue(ApiClass*, juce::var c, juce::var t) { return colourResult(colourArg(c).withHue(juce::jlimit(0.0f, 1.0f, floatArg(t)))); }
    static juce::var withBrightness(ApiClass*, juce::var c, juce::var t) { return colourResult(colourArg(c).withBrightness(juce::jlimit(0.0f, 1.0f, floatArg(t)))); }
    static juce::var withSaturation(ApiClass*, juce::var c, juce::var t) { return colourResult(colourArg(c).withSaturation(juce::jlimit(0.0f, 1.0f, floatArg(t)))); }
    static juce::var withMultipliedAlpha(ApiClass*, juce::var c, juce::var t) { return colourResult(colourArg(c).withMultipliedAlpha(juce::jmax(0.0f, floatArg(t)))); }
    static juce::var withMultipliedBrightness(ApiClass*, juce::var c, juce::var t) { return colourResult(colourArg(c).withMultipliedBrightness(juce::jmax(0.0f, floatArg(t)))); }
    static juce::var withMultipliedSaturation(ApiClass*, juce::var c, juce::var t) { return colourResult(colourArg(c).withMultipliedSaturation(juce::jmax(0.0f, floatArg(t)))); }

    static juce::var mix(ApiClass*, juce::var a, juce::var b, juce::var t)
    {
        return colourResult(colourArg(a).interpolatedWith(colourArg(b), floatArg(t)));
    }

    static juce::var toVec4(ApiClass*, juce::var c)
    {
        const auto colour = colourArg(c);
        juce::Array<juce::var> v;
        v.add((double) (colour.getRed() / 255.0f), (double) (colour.getGreen() / 255.0f),
              (double) (colour.getBlue() / 255.0f), (double) (colour.getAlpha() / 255.0f));
        return v;
    }

    static juce::var fromVec4(ApiClass*, juce::var v)
    {
        auto* a = v.getArray();

        if (a == nullptr || a->size() != 4)
            return 0;

        auto byte = [a](int i) { return static_cast<juce::uint32>(juce::roundToInt(floatArg((*a)[i]) * 255.0f)) & 0xFFu; };
        return static_cast<int>(byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2));
    }
};

Colours::Colours() : ConstScriptingObject(nullptr, 0)
{
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<Colours>());
    // Every script processor has this object: its named colours are looked up once per process.
    static const auto constants = [] {
        std::array<Constant, numColourConstants> table;
        // Named by text: a script that uses three colours pools three names, not 139.
        table[0] = { {}, (juce::int64) 0, "transparentBlack" };
        table[1] = { {}, (juce::int64) 0x00FFFFFF, "transparentWhite" };
        size_t i = 2;

        for (auto* name : colourNames)
        {
            // JUCE's table is the CSS one, with the engine's darker "darkgrey".
            const auto c = juce::Colours::findColourForName(name, juce::Colour(0x00000001));
            jassert(c.getARGB() != 1u);
            table[i++] = { {}, (juce::int64) c.getARGB(), name };
        }

        return table;
    }();

    shareConstants(constants.data(), numColourConstants);

    addFunction2("withAlpha", Wrapper::withAlpha);
    addFunction2("withHue", Wrapper::withHue);
    addFunction2("withBrightness", Wrapper::withBrightness);
    addFunction2("withSaturation", Wrapper::withSaturation);
    addFunction2("withMultipliedAlpha", Wrapper::withMultipliedAlpha);
    addFunction2("withMultipliedBrightness", Wrapper::withMultipliedBrightness);
    addFunction2("withMultipliedSaturation", Wrapper::withMultipliedSaturation);
    addFunction3("mix", Wrapper::mix);
    addFunction1("toVec4", Wrapper::toVec4);
    addFunction1("fromVec4", Wrapper::fromVec4);

    static const char* const foldable[] = { "withAlpha", "withHue", "withBrightness", "withSaturation",
                                            "withMultipliedAlpha", "withMultipliedBrightness",
                                            "withMultipliedSaturation", "mix", "toVec4", "fromVec4" };
    setConstantFoldableNames(foldable, juce::numElementsInArray(foldable));
}

} // namespace mivo::ScriptingApi
