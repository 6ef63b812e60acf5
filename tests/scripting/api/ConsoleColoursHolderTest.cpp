/*
 * Checks the script-facing colour, console and message objects by running short snippets and
 * comparing the answers with fixed texts. The colour and console tests compile each snippet into a
 * script processor through runInInit, which reads the answer from the root variable r. The message
 * tests skip the processor: they put a holder into a bare engine as h and execute the snippet
 * there. Answers are compared as JSON, so a number's kind counts as well as its value. Failure
 * messages are caught by a RecordingErrorSink made before the snippet runs.
 */
#include "scripting/processor/ScriptProcessorRig.h"

#include "scripting/api/MessageHolder.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
juce::String json(const juce::var& v)
{
    // The flag asks for single-line output, since expected texts such as "[90, 2, 1]" hold no line
    // breaks.
    return juce::JSON::toString(v, true);
}

/** Runs code in onInit of a compiled script processor and answers "r". */
juce::var runInInit(ScriptRig& rig, const juce::String& code)
{
    const auto result = rig.compile(scriptText("var r; " + code));
    // ASSERT can't be used in a function that returns a value, so a failed compile is recorded
    // here and r is read all the same.
    EXPECT_TRUE(result.r.wasOk()) << code << ": " << result.r.getErrorMessage();
    return rig.get("r");
}
} // namespace

// Both kinds carry the same 32 bits. Red is 0xFFFF0000: the constant reads 4294901760, while a
// function gives 4294901760 - 4294967296 = -65536. The rows for mix and withHue therefore pass the
// plain constant through withAlpha, to compare signed with signed.
TEST(ColoursObject, ConstantsAreUnsignedAndFunctionsGiveSignedIntegers)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };

    // Alphas are limited to 0..1 and rounded: 0.5 * 255 = 127.5 gives 128. The mask after >> 24 is
    // needed because the shift keeps the sign, so 0x80 would read -128. Vector channels wrap
    // instead: 1.5 * 255 = 382, whose low eight bits are 126, hence 0xFF7E0000 or -8519680. A
    // double, or hex text without 0x, ends as opaque black, -16777216. Grey has no saturation, so
    // a new hue leaves it unchanged.
    const Case cases[] = {
        { "r = Colours.red;", "4294901760" },
        { "r = [Colours.black, Colours.white, Colours.green, Colours.lime, Colours.blue];", "[4278190080, 4294967295, 4278222848, 4278255360, 4278190335]" },
        { "r = [Colours.grey, Colours.darkgrey, Colours.aliceblue, Colours.yellowgreen];", "[4286611584, 4283782485, 4293982463, 4288335154]" },
        { "r = [Colours.transparentBlack, Colours.transparentWhite];", "[0, 16777215]" },
        { "r = Colours.withAlpha(Colours.red, 1.0);", "-65536" },
        { "r = (Colours.withAlpha(Colours.red, 0.5) >> 24) & 255;", "128" },
        { "r = Colours.withAlpha(Colours.red, 2.0) == Colours.withAlpha(Colours.red, 1.0);", "true" },
        { "r = (Colours.withAlpha(Colours.red, -1) >> 24) & 255;", "0" },
        { "r = (Colours.withMultipliedAlpha(Colours.withAlpha(Colours.red, 0.2), 10) >> 24) & 255;", "255" },
        { "r = (Colours.withMultipliedAlpha(Colours.red, -2) >> 24) & 255;", "0" },
        { "r = Colours.withAlpha(4294901760.0, 1.0);", "-16777216" },
        { "r = Colours.fromVec4([1.5, 0, 0, 1]);", "-8519680" },
        { "r = [Colours.fromVec4([1, 0, 0]), Colours.fromVec4(\"x\")];", "[0, 0]" },
        { "r = Colours.toVec4(Colours.transparentWhite);", "[1.0, 1.0, 1.0, 0.0]" },
        { "r = [Colours.mix(Colours.red, Colours.blue, 0) == Colours.withAlpha(Colours.red, 1.0), Colours.mix(Colours.red, Colours.blue, 1) == Colours.withAlpha(Colours.blue, 1.0)];", "[true, true]" },
        { "r = Colours.withHue(Colours.grey, 0.5) == Colours.withAlpha(Colours.grey, 1.0);", "true" },
        { "r = Colours.withAlpha(\"0xFFFF0000\", 1.0);", "-65536" },
        { "r = Colours.withAlpha(\"0xFF0000\", 1.0);", "-65536" },
        { "r = Colours.withAlpha(\"FF0000\", 1.0);", "-16777216" },
    };

    ScriptRig rig;

    for (auto& c : cases)
        EXPECT_EQ(json(runInInit(rig, c.code)), juce::String(c.expected)) << c.code;
}

TEST(ColoursObject, TheTableHoldsEveryNameOnceWithItsValue)
{
    ScriptingApi::Colours colours;
    EXPECT_EQ(colours.getNumConstants(), 139);
    // Positions are pinned as well as names. darkgrey at 26 stands before darkgreen at 27, so
    // sorting the table alphabetically would fail here.
    EXPECT_EQ(colours.getConstantName(0).toString(), "transparentBlack");
    EXPECT_EQ(colours.getConstantName(26).toString(), "darkgrey");
    EXPECT_EQ(colours.getConstantName(27).toString(), "darkgreen");
    EXPECT_EQ(colours.getConstantName(138).toString(), "yellowgreen");

    juce::StringArray names;
    for (int i = 0; i < colours.getNumConstants(); ++i)
    {
        // Repeated names are dropped, so the final count reaches 139 only if each name is unique.
        names.addIfNotAlreadyThere(colours.getConstantName(i).toString());

        // The first two entries are the transparent colours with alpha 0, so the checks for opaque
        // colours start at index 2.
        if (i >= 2)
        {
            const auto name = colours.getConstantName(i).toString();
            // The wide cast comes before the shift. An unsigned 0xFFFF0000 gives 255 here, whereas
            // a value stored as -65536 would give -1.
            EXPECT_EQ((juce::int64) colours.getConstantByIndex(i) >> 24, 0xFF) << name << " is opaque";

            // Each value is JUCE's colour of that name.
            const auto expected = juce::Colours::findColourForName(name, juce::Colour(0x00000001));
            // A name unknown to JUCE yields the fallback 0x00000001, whose alpha of 0 can't match
            // an entry that is opaque.
            EXPECT_EQ((juce::int64) colours.getConstantByIndex(i), (juce::int64) expected.getARGB()) << name;
        }
    }

    EXPECT_EQ(names.size(), 139);
}

TEST(ConsoleObject, AssertionsFormTheirMessagesAndTheScriptGoesOn)
{
    struct Case
    {
        const char* call;
        const char* message; // empty: no message
    };

    // Undefined fails assertIsDefined, but 0 and the empty string pass. The legal range is
    // narrower than a double's: 1e39 is finite as a double yet beyond a float's maximum of about
    // 3.4e38, and it is refused. -1e308 * 10.0 overflows to -Infinity before the check sees it.
    const Case cases[] = {
        { "Console.assertTrue(false)", "Assertion failure: condition is false" },
        { "Console.assertTrue(1)", "" },
        { "Console.assertEqual(1, 2)", "Assertion failure: values are unequal" },
        { "Console.assertEqual(3, 3)", "" },
        { "Console.assertIsDefined(undefined)", "Assertion failure: value is undefined" },
        { "Console.assertIsDefined(0)", "" },
        { "Console.assertIsDefined(\"\")", "" },
        { "Console.assertIsObjectOrArray(5)", "Assertion failure: value is not object or array. Type: number" },
        { "Console.assertIsObjectOrArray([1])", "" },
        { "Console.assertIsObjectOrArray(function() {})", "" },
        { "Console.assertLegalNumber(\"abc\")", "Assertion failure: value is not a number. Type: string Value: abc" },
        { "Console.assertLegalNumber(1e39)", "Assertion failure: value is not a legal number. Value: " },
        { "Console.assertLegalNumber(Math.sqrt(-1))", "Assertion failure: value is not a legal number. Value: NaN" },
        { "Console.assertLegalNumber(-1e308 * 10.0)", "Assertion failure: value is not a legal number. Value: -Infinity" },
        { "Console.assertEqual(\"a\", Math.sqrt(-1))", "Assertion failure: values are unequal" },
        { "Console.assertLegalNumber(0)", "" },
        { "Console.assertNoString(\"text\")", "Assertion failure: text" },
        { "Console.print(5)", "" },
    };

    ScriptRig rig;

    for (auto& c : cases)
    {
        // A new sink for each row keeps the count of exactly one message free of earlier rows.
        RecordingErrorSink sink;
        // Statements that start with Console are dropped by the parser: call it inside an expression.
        const auto r = runInInit(rig, "0 + " + juce::String(c.call) + "; r = \"went on\";");
        // r is set after the assertion in the same script, so this text shows that a failed
        // assertion doesn't stop execution.
        EXPECT_EQ(r.toString(), "went on") << c.call;

        const auto messages = sink.get();

        // Messages are matched by their beginning, which lets the 1e39 row leave out how that
        // number is printed.
        if (juce::String(c.message).isEmpty())
            EXPECT_TRUE(messages.isEmpty()) << c.call << ": " << messages.joinIntoString("|");
        else
            EXPECT_TRUE(messages.size() == 1 && messages[0].startsWith(c.message)) << c.call << ": " << messages.joinIntoString("|");
    }
}

TEST(ConsoleObject, LegalNumberChecksBothNumberKindAndRange)
{
    EXPECT_EQ(ScriptingApi::Console::getTypeName(juce::var()), "void");
    EXPECT_EQ(ScriptingApi::Console::getTypeName(juce::var::undefined()), "undefined");
    EXPECT_EQ(ScriptingApi::Console::getTypeName(juce::var(true)), "number");
    EXPECT_EQ(ScriptingApi::Console::getTypeName(juce::Array<juce::var>()), "object");

    ScriptRig rig;
    RecordingErrorSink sink;
    // NaN and infinity are both of number type, so they must fail the range check and not the type
    // check. The two searched texts don't contain each other, so the counts tell the branches
    // apart.
    runInInit(rig, "0 + Console.assertLegalNumber(Math.sqrt(-1)); 0 + Console.assertLegalNumber(1.0 / 0.0);");
    EXPECT_EQ(sink.count("not a legal number"), 2);
    EXPECT_EQ(sink.count("not a number"), 0);
}

TEST(MessageHolder, AccessorsCutValuesToTheirFieldsAsTabled)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };

    // Notes are cut to eight bits before the limit of 127 applies: 200 becomes 127, but 300
    // becomes 300 - 256 = 44. Pitch bend is split over number and velocity in seven-bit halves,
    // 8192 = 64 * 128 + 0. Timestamps stop at 0 below and keep 28 bits above, so 268435456 + 3
    // reads 3. Transpose is a signed byte, 130 - 256 = -126. An unknown type leaves the old one in
    // place.
    const Case cases[] = {
        { "h.setNoteNumber(200); r = h.getNoteNumber();", "127" },
        { "h.setNoteNumber(300); r = h.getNoteNumber();", "44" },
        { "h.setType(h.Controller); h.setControllerNumber(128); r = [h.getControllerNumber(), h.isController()];", "[128, true]" },
        { "h.setType(h.PitchBend); h.setControllerValue(8192); r = [h.getControllerValue(), h.getNoteNumber(), h.getVelocity()];", "[8192, 0, 64]" },
        { "h.setGain(-200); r = h.getGain(); h.setGain(50); r = [r, h.getGain()];", "[-100, 36]" },
        { "h.setTimestamp(-5); r = h.getTimestamp(); h.setTimestamp(268435459); r = [r, h.getTimestamp()];", "[0, 3]" },
        { "h.setTimestamp(10); h.ignoreEvent(true); r = h.getTimestamp();", "10" },
        { "h.setType(h.NoteOn); h.setType(14); r = [h.isNoteOn(), h.isNoteOff()];", "[true, false]" },
        { "r = h.dump();", "\"Type: Empty, Channel: 0, Number: 0, Value: 0, EventId: 0, Timestamp: 0, \"" },
        { "h.setType(h.PitchBend); h.setControllerValue(100); r = h.dump();", "\"Type: PitchBend, Channel: 0, Value: 100, Timestamp: 0, \"" },
        { "h.setChannel(2); h.setVelocity(90); var c = h.clone(); h.setVelocity(1); r = [c.getVelocity(), c.getChannel(), h.getVelocity()];", "[90, 2, 1]" },
        { "h.setTransposeAmount(130); h.setCoarseDetune(-2); h.setFineDetune(257); r = [h.getTransposeAmount(), h.getCoarseDetune(), h.getFineDetune()];", "[-126, -2, 1]" },
        { "r = [h.Empty, h.NoteOn, h.TimerEvent, h.ProgramChange];", "[0, 1, 12, 13]" },
    };

    for (auto& c : cases)
    {
        RecordingErrorSink sink;
        MivoJavascriptEngine engine;
        // Engine and holder are new for each row, so the fields start from their defaults, as the
        // dump of an untouched holder needs. The pointer holds its own reference beside the one in
        // the engine's property.
        juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptingMessageHolder> holder(new ScriptingObjects::ScriptingMessageHolder(nullptr));
        engine.setRootProperty("h", juce::var(holder.get()));

        const auto result = engine.execute(juce::String("var r; ") + c.code, true, "onInit");
        ASSERT_TRUE(result.wasOk()) << c.code << ": " << result.getErrorMessage();
        EXPECT_EQ(json(engine.getRootObject()->getProperty("r")), juce::String(c.expected)) << c.code;

        if (juce::String(c.code).contains("setType(14)"))
            EXPECT_TRUE(sink.contains("Unknown Type: 14"));
    }
}

TEST(MessageHolder, FunctionsAreRegisteredInTheirOrder)
{
    ScriptingObjects::ScriptingMessageHolder holder(nullptr);
    const char* order[] = { "setNoteNumber", "setVelocity", "setControllerNumber", "setControllerValue", "getControllerNumber",
                            "getControllerValue", "getNoteNumber", "getVelocity", "ignoreEvent", "getEventId", "getChannel",
                            "setChannel", "getGain", "setGain", "setType", "setTransposeAmount", "getTransposeAmount",
                            "setCoarseDetune", "getCoarseDetune", "setFineDetune", "getFineDetune", "getTimestamp",
                            "setTimestamp", "isNoteOn", "isNoteOff", "isController", "setStartOffset", "clone", "dump" };

    // Slots are counted separately for functions without arguments and with one. setNoteNumber and
    // setVelocity take slots 0 and 1 of the second table, then getControllerNumber takes slot 0 of
    // the first.
    int lastSlot[2] = { -1, -1 };

    for (auto* name : order)
    {
        int index = -1, numArgs = -1;
        holder.findFunction(name, index, numArgs);
        ASSERT_GE(index, 0) << name;
        // This must stop the test, because numArgs indexes the two-element lastSlot below.
        ASSERT_TRUE(numArgs == 0 || numArgs == 1) << name;
        EXPECT_EQ(index, lastSlot[numArgs] + 1) << name << ": the slots follow the registration order";
        lastSlot[numArgs] = index;
    }

    // Slots count from zero, so each table holds its last slot plus one: 15 + 12 + 2 = 29.
    EXPECT_EQ(lastSlot[0] + lastSlot[1] + 2, 29);
}
