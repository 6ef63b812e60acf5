/*
 * Implements two objects that scripts call: a console with assertions and a breakpoint, and a set
 * of colour functions with named colour constants. Each constructor registers script names with
 * static functions of a nested Wrapper, which receive the object and its arguments as juce::var.
 * Console functions return undefined, and failed assertions go to reportScriptError. Colour
 * functions keep no state: they turn their arguments into a juce::Colour, change it and return it
 * as a 32-bit ARGB integer, with toVec4 and fromVec4 converting to and from arrays of four
 * numbers.
 */
#include "scripting/api/ConsoleAndColours.h"

#include "scripting/content/ContentHelpers.h"

#include "controller/KillStateHandler.h"
#include "scripting/interpreter/RootFunctions.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "scripting/interpreter/nodes/ApiCallSite.h"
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
    // The unchecked cast holds because these functions are registered by the Console constructor
    // alone, so the object passed in is a Console.
    static Console& c(ApiClass* o) { return *static_cast<Console*>(o); }
    static juce::var undefined() { return juce::var::undefined(); }

    // Accepts the argument and drops it, so scripts that print run without output here.
    static juce::var print(ApiClass*, juce::var) { return undefined(); }
    static juce::var nothing(ApiClass*) { return undefined(); }

    static juce::var startBenchmark(ApiClass* o)
    {
        // Stored in seconds; a further call overwrites the earlier start time.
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
        // The test follows the bool conversion of juce::var: numbers other than zero are true, but
        // text is true only if it reads as a nonzero number, "true" or "yes". Text such as "hello"
        // therefore fails the assertion.
        if (! (bool) v)
            reportScriptError("Assertion failure: condition is false");
        return undefined();
    }

    static juce::var assertEqual(ApiClass*, juce::var a, juce::var b)
    {
        if (! ScriptValueHelpers::areEqual(a, b))
            reportScriptError("Assertion failure: values are unequal");
        return undefined();
    }

    static juce::var assertIsDefined(ApiClass*, juce::var v)
    {
        // Only a missing value fails. Zero, false and empty text are defined values and pass.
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
        // The type itself is tested, without conversion: a bool counts as a number, while the text
        // "12" does not.
        if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
            reportScriptError("Assertion failure: value is not a number. Type: " + getTypeName(v) + " Value: " + ScriptValueHelpers::toText(v));

        // Narrowed to a float: infinite, not a number and subnormal values are not legal.
        const auto f = static_cast<float>(static_cast<double>(v));
        // The bits are copied with memcpy because reading a float through an integer pointer would
        // break the aliasing rules.
        juce::uint32 bits;
        std::memcpy(&bits, &f, sizeof(bits));
        const auto exponent = (bits >> 23) & 0xFFu;
        // In a 32-bit float an exponent field of 255 marks infinity or not a number, and 0 marks
        // zero or a subnormal value, hence the separate test for zero. 1.0 has the field 127 and
        // passes. 1e-40 is an ordinary double but a subnormal float, so it is reported, while
        // 1e-50 narrows to 0 and passes.
        const bool legal = f == 0.0f || (exponent != 0u && exponent != 0xFFu);

        if (! legal)
            reportScriptError("Assertion failure: value is not a legal number. Value: " + ScriptValueHelpers::toText(v));

        return undefined();
    }

    static juce::var assertNoString(ApiClass*, juce::var v)
    {
        // The offending text itself becomes the message, so the error shows what the string said.
        if (v.isString())
            reportScriptError("Assertion failure: " + v.toString());
        return undefined();
    }
};

Console::Console(ScriptEngineOwner* owner, MainController* controller) : ConstScriptingObject(owner, 0), mc(controller)
{
    // Declared before the registrations and alive until the constructor ends, so it covers all of
    // them.
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<Console>());
    // The digit in addFunction is the number of script arguments and has to match the wrapper's
    // parameters after the ApiClass pointer. The names are what scripts call, so changing one
    // breaks existing scripts.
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
    // Forwarded so that assertion messages name types just as the root function does.
    return RootFunctions::getTypeName(v);
}

void Console::stop(bool condition)
{
    // A false condition makes the call a plain no-op, so a script can leave a conditional
    // breakpoint in a loop. Without a controller there is no thread information and nothing to
    // pause.
    if (! condition || mc == nullptr)
        return;

    using KSH = MainController::KillStateHandler;
    const auto type = mc->getKillStateHandler().getCurrentThreadType();

    // Only the audio, sample loading and scripting threads may wait here. Any other thread, the UI
    // thread included, gets an error instead of a pause.
    if (type != KSH::AudioThread && type != KSH::SampleLoadingThread && type != KSH::JavascriptThread)
    {
        reportScriptError("Breakpoint in UI Thread");
        return;
    }

    // The listeners of the pause show where the script waits. Taken per call: the audio and
    // the scripting thread may stop in the same script at once.
    const auto site = getCurrentApiCallSite();

    // Taken just before the pause so that the difference afterwards covers the whole wait: a stop
    // of 5000 ms extends the time limit by 5000 ms. The unsigned subtraction also holds when the
    // counter wraps.
    const auto start = juce::Time::getMillisecondCounter();

    {
        // The waiting takes place within the lifetime of this object, which is why it has a scope
        // of its own: the elapsed time is read only after the pause has been closed.
        JavascriptThreadPool::ScriptPause pause(JavascriptThreadPool::getFor(*mc), site.callback, site.line);
    }

    // The paused time does not count against the script's time-out.
    if (auto* owner = getScriptProcessor())
        if (auto* engine = owner->getScriptEngine())
            engine->addToTimeLimit((int) (juce::Time::getMillisecondCounter() - start));
}

// Colours ----------------------------------------------------------------------------------

namespace
{
/** The engine's named colours: JUCE's (the CSS table, with a darker "darkgrey"), taken as
    values rather than looked up by name, which costs a search of JUCE's table per name. */
struct NamedColour
{
    // Points to a string literal, so it stays valid for the whole run and can be handed on without
    // a copy.
    const char* name;
    // An address rather than a value: filling the table then does not depend on whether JUCE's
    // colour objects are already initialised. The colour is read when the first Colours object is
    // built.
    const juce::Colour* colour;
};

// The order of the rows is the order of the script constants, which follow the two transparent
// colours. Some rows share one value under two names, such as "aqua" and "cyan" or "fuchsia" and
// "magenta".
const NamedColour namedColours[] = {
    { "aliceblue", &juce::Colours::aliceblue }, { "antiquewhite", &juce::Colours::antiquewhite },
    { "aqua", &juce::Colours::aqua }, { "aquamarine", &juce::Colours::aquamarine }, { "azure", &juce::Colours::azure },
    { "beige", &juce::Colours::beige }, { "bisque", &juce::Colours::bisque }, { "black", &juce::Colours::black },
    { "blanchedalmond", &juce::Colours::blanchedalmond }, { "blue", &juce::Colours::blue },
    { "blueviolet", &juce::Colours::blueviolet }, { "brown", &juce::Colours::brown },
    { "burlywood", &juce::Colours::burlywood }, { "cadetblue", &juce::Colours::cadetblue },
    { "chartreuse", &juce::Colours::chartreuse }, { "chocolate", &juce::Colours::chocolate },
    { "coral", &juce::Colours::coral }, { "cornflowerblue", &juce::Colours::cornflowerblue },
    { "cornsilk", &juce::Colours::cornsilk }, { "crimson", &juce::Colours::crimson }, { "cyan", &juce::Colours::cyan },
    { "darkblue", &juce::Colours::darkblue }, { "darkcyan", &juce::Colours::darkcyan },
    { "darkgoldenrod", &juce::Colours::darkgoldenrod }, { "darkgrey", &juce::Colours::darkgrey },
    { "darkgreen", &juce::Colours::darkgreen }, { "darkkhaki", &juce::Colours::darkkhaki },
    { "darkmagenta", &juce::Colours::darkmagenta }, { "darkolivegreen", &juce::Colours::darkolivegreen },
    { "darkorange", &juce::Colours::darkorange }, { "darkorchid", &juce::Colours::darkorchid },
    { "darkred", &juce::Colours::darkred }, { "darksalmon", &juce::Colours::darksalmon },
    { "darkseagreen", &juce::Colours::darkseagreen }, { "darkslateblue", &juce::Colours::darkslateblue },
    { "darkslategrey", &juce::Colours::darkslategrey }, { "darkturquoise", &juce::Colours::darkturquoise },
    { "darkviolet", &juce::Colours::darkviolet }, { "deeppink", &juce::Colours::deeppink },
    { "deepskyblue", &juce::Colours::deepskyblue }, { "dimgrey", &juce::Colours::dimgrey },
    { "dodgerblue", &juce::Colours::dodgerblue }, { "firebrick", &juce::Colours::firebrick },
    { "floralwhite", &juce::Colours::floralwhite }, { "forestgreen", &juce::Colours::forestgreen },
    { "fuchsia", &juce::Colours::fuchsia }, { "gainsboro", &juce::Colours::gainsboro }, { "gold", &juce::Colours::gold },
    { "goldenrod", &juce::Colours::goldenrod }, { "grey", &juce::Colours::grey }, { "green", &juce::Colours::green },
    { "greenyellow", &juce::Colours::greenyellow }, { "honeydew", &juce::Colours::honeydew },
    { "hotpink", &juce::Colours::hotpink }, { "indianred", &juce::Colours::indianred },
    { "indigo", &juce::Colours::indigo }, { "ivory", &juce::Colours::ivory }, { "khaki", &juce::Colours::khaki },
    { "lavender", &juce::Colours::lavender }, { "lavenderblush", &juce::Colours::lavenderblush },
    { "lemonchiffon", &juce::Colours::lemonchiffon }, { "lightblue", &juce::Colours::lightblue },
    { "lightcoral", &juce::Colours::lightcoral }, { "lightcyan", &juce::Colours::lightcyan },
    { "lightgoldenrodyellow", &juce::Colours::lightgoldenrodyellow }, { "lightgreen", &juce::Colours::lightgreen },
    { "lightgrey", &juce::Colours::lightgrey }, { "lightpink", &juce::Colours::lightpink },
    { "lightsalmon", &juce::Colours::lightsalmon }, { "lightseagreen", &juce::Colours::lightseagreen },
    { "lightskyblue", &juce::Colours::lightskyblue }, { "lightslategrey", &juce::Colours::lightslategrey },
    { "lightsteelblue", &juce::Colours::lightsteelblue }, { "lightyellow", &juce::Colours::lightyellow },
    { "lime", &juce::Colours::lime }, { "limegreen", &juce::Colours::limegreen }, { "linen", &juce::Colours::linen },
    { "magenta", &juce::Colours::magenta }, { "maroon", &juce::Colours::maroon },
    { "mediumaquamarine", &juce::Colours::mediumaquamarine }, { "mediumblue", &juce::Colours::mediumblue },
    { "mediumorchid", &juce::Colours::mediumorchid }, { "mediumpurple", &juce::Colours::mediumpurple },
    { "mediumseagreen", &juce::Colours::mediumseagreen }, { "mediumslateblue", &juce::Colours::mediumslateblue },
    { "mediumspringgreen", &juce::Colours::mediumspringgreen }, { "mediumturquoise", &juce::Colours::mediumturquoise },
    { "mediumvioletred", &juce::Colours::mediumvioletred }, { "midnightblue", &juce::Colours::midnightblue },
    { "mintcream", &juce::Colours::mintcream }, { "mistyrose", &juce::Colours::mistyrose },
    { "navajowhite", &juce::Colours::navajowhite }, { "navy", &juce::Colours::navy },
    { "oldlace", &juce::Colours::oldlace }, { "olive", &juce::Colours::olive },
    { "olivedrab", &juce::Colours::olivedrab }, { "orange", &juce::Colours::orange },
    { "orangered", &juce::Colours::orangered }, { "orchid", &juce::Colours::orchid },
    { "palegoldenrod", &juce::Colours::palegoldenrod }, { "palegreen", &juce::Colours::palegreen },
    { "paleturquoise", &juce::Colours::paleturquoise }, { "palevioletred", &juce::Colours::palevioletred },
    { "papayawhip", &juce::Colours::papayawhip }, { "peachpuff", &juce::Colours::peachpuff },
    { "peru", &juce::Colours::peru }, { "pink", &juce::Colours::pink }, { "plum", &juce::Colours::plum },
    { "powderblue", &juce::Colours::powderblue }, { "purple", &juce::Colours::purple }, { "red", &juce::Colours::red },
    { "rosybrown", &juce::Colours::rosybrown }, { "royalblue", &juce::Colours::royalblue },
    { "saddlebrown", &juce::Colours::saddlebrown }, { "salmon", &juce::Colours::salmon },
    { "sandybrown", &juce::Colours::sandybrown }, { "seagreen", &juce::Colours::seagreen },
    { "seashell", &juce::Colours::seashell }, { "sienna", &juce::Colours::sienna }, { "silver", &juce::Colours::silver },
    { "skyblue", &juce::Colours::skyblue }, { "slateblue", &juce::Colours::slateblue },
    { "slategrey", &juce::Colours::slategrey }, { "snow", &juce::Colours::snow },
    { "springgreen", &juce::Colours::springgreen }, { "steelblue", &juce::Colours::steelblue },
    { "tan", &juce::Colours::tan }, { "teal", &juce::Colours::teal }, { "thistle", &juce::Colours::thistle },
    { "tomato", &juce::Colours::tomato }, { "turquoise", &juce::Colours::turquoise },
    { "violet", &juce::Colours::violet }, { "wheat", &juce::Colours::wheat }, { "white", &juce::Colours::white },
    { "whitesmoke", &juce::Colours::whitesmoke }, { "yellow", &juce::Colours::yellow },
    { "yellowgreen", &juce::Colours::yellowgreen }
};

// The 2 stands for the transparent colours that the Colours constructor adds by hand. A row added
// or removed without adjusting numColourConstants stops the build; otherwise the constructor would
// write past its array or leave empty entries.
static_assert(sizeof(namedColours) / sizeof(namedColours[0]) + 2 == Colours::numColourConstants);

// Every colour argument passes through here, so the functions below accept the same forms of
// colour that ContentHelpers::colourFromVar does.
juce::Colour colourArg(const juce::var& v)
{
    return juce::Colour(ContentHelpers::colourFromVar(v));
}

juce::var colourResult(juce::Colour c)
{
    // The cast keeps the 32 bits but makes a colour with an alpha of 128 or more negative: opaque
    // red, 0xFFFF0000, is returned as -65536. The named constants are stored as 64-bit integers
    // and stay positive, so red is 4294901760 there.
    return static_cast<int>(c.getARGB());
}

float floatArg(const juce::var& v)
{
    // Follows the conversion of juce::var: text is parsed as a number, and text without one gives
    // 0.
    return static_cast<float>(static_cast<double>(v));
}
} // namespace

struct Colours::Wrapper
{
    // This and the next three replace one component, so the amount is limited to the 0 to 1 range
    // that a component has: an alpha of 1.5 gives an opaque colour, -1 a fully transparent one.
    static juce::var withAlpha(ApiClass*, juce::var c, juce::var t) { return colourResult(colourArg(c).withAlpha(juce::jlimit(0.0f, 1.0f, floatArg(t)))); }
    // Hue, brightness and saturation are changed through JUCE's HSB form. A grey has no
    // saturation, so a new hue leaves it grey.
    static juce::var withHue(ApiClass*, juce::var c, juce::var t) { return colourResult(colourArg(c).withHue(juce::jlimit(0.0f, 1.0f, floatArg(t)))); }
    static juce::var withBrightness(ApiClass*, juce::var c, juce::var t) { return colourResult(colourArg(c).withBrightness(juce::jlimit(0.0f, 1.0f, floatArg(t)))); }
    static juce::var withSaturation(ApiClass*, juce::var c, juce::var t) { return colourResult(colourArg(c).withSaturation(juce::jlimit(0.0f, 1.0f, floatArg(t)))); }
    // This and the next two scale a component, so the factor has a lower limit only. Factors above
    // 1 are useful, and JUCE caps the result: a factor of 2 turns an alpha of 64 into 128, but one
    // of 200 into 255.
    static juce::var withMultipliedAlpha(ApiClass*, juce::var c, juce::var t) { return colourResult(colourArg(c).withMultipliedAlpha(juce::jmax(0.0f, floatArg(t)))); }
    // Scaling works on what is there: black has a brightness of 0 and stays black whatever the
    // factor.
    static juce::var withMultipliedBrightness(ApiClass*, juce::var c, juce::var t) { return colourResult(colourArg(c).withMultipliedBrightness(juce::jmax(0.0f, floatArg(t)))); }
    // Likewise a grey stays grey, as its saturation of 0 cannot be scaled up.
    static juce::var withMultipliedSaturation(ApiClass*, juce::var c, juce::var t) { return colourResult(colourArg(c).withMultipliedSaturation(juce::jmax(0.0f, floatArg(t)))); }

    static juce::var mix(ApiClass*, juce::var a, juce::var b, juce::var t)
    {
        // The amount needs no limit here because interpolatedWith returns the first colour at 0 or
        // below and the second at 1 or above.
        return colourResult(colourArg(a).interpolatedWith(colourArg(b), floatArg(t)));
    }

    static juce::var toVec4(ApiClass*, juce::var c)
    {
        const auto colour = colourArg(c);
        juce::Array<juce::var> v;
        // The order is red, green, blue, alpha, whereas the integer form has alpha in its top
        // byte. 0xFFFF8000 becomes 1.0, about 0.502, 0.0 and 1.0.
        v.add((double) (colour.getRed() / 255.0f), (double) (colour.getGreen() / 255.0f),
              (double) (colour.getBlue() / 255.0f), (double) (colour.getAlpha() / 255.0f));
        return v;
    }

    static juce::var fromVec4(ApiClass*, juce::var v)
    {
        auto* a = v.getArray();

        // Anything but an array of exactly four entries yields 0, which is transparent black, and
        // raises no error.
        if (a == nullptr || a->size() != 4)
            return 0;

        // Rounding rather than truncating brings values from toVec4 back to their original byte.
        // The mask keeps a component outside 0 to 1 from spilling into the neighbouring bytes.
        auto byte = [a](int i) { return static_cast<juce::uint32>(juce::roundToInt(floatArg((*a)[i]) * 255.0f)) & 0xFFu; };
        // Alpha comes last in the array but goes to the top byte: [1, 0.5, 0, 1] gives the bytes
        // 255, 128, 0 and 255, packed as 0xFFFF8000. The shifts work on unsigned values, so the
        // top bit causes no signed overflow.
        return static_cast<int>(byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2));
    }
};

// Takes no script owner, since none of the functions needs one; they depend on their arguments
// alone.
Colours::Colours() : ConstScriptingObject(nullptr, 0)
{
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<Colours>());
    // Every script processor has this object: its named colours are looked up once per process.
    static const auto constants = [] {
        std::array<Constant, numColourConstants> table;
        // Named by text: a script that uses three colours pools three names, not 139.
        table[0] = { {}, (juce::int64) 0, "transparentBlack" };
        // Has the same zero alpha as transparentBlack but keeps white in its colour bytes, which
        // shows once the alpha is raised: withAlpha with 1.0 turns it into opaque white.
        table[1] = { {}, (juce::int64) 0x00FFFFFF, "transparentWhite" };
        size_t i = 2;

        // Starts behind the two fixed entries; the static_assert above guarantees that the last
        // row fills the last slot.
        for (const auto& c : namedColours)
            table[i++] = { {}, (juce::int64) c.colour->getARGB(), c.name };

        return table;
    }();

    // Passes the address of the static table, which all Colours objects use and which therefore
    // must not become a local variable.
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

    // These functions have no side effects and depend only on their arguments, so a call with
    // constant arguments can be replaced by its result. A function that reads changing state must
    // not be listed, and the spelling has to match the names registered above.
    static const char* const foldable[] = { "withAlpha", "withHue", "withBrightness", "withSaturation",
                                            "withMultipliedAlpha", "withMultipliedBrightness",
                                            "withMultipliedSaturation", "mix", "toVec4", "fromVec4" };
    setConstantFoldableNames(foldable, juce::numElementsInArray(foldable));
}

} // namespace mivo::ScriptingApi
