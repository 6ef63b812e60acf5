/*
 * Checks the Engine's helper calls for JSON, regular expressions, value trees, sorting, files,
 * undo, text widths and system facts. Many cases go through expectTable, which pairs a script
 * expression with the text expected for its result, while others call the Engine's static
 * functions directly with C++ values. The undo tests watch the controller's undo manager, which
 * the scripts act on as well, and clear it first so that the steps they count are their own. A
 * step recorded by a script is undone within the script call, but a step recorded elsewhere is
 * undone only once messages are pumped.
 */
#include "scripting/api/EngineScriptRig.h"
#include "common/CountingUndoAction.h"

#include "controller/files/FrontendHandler.h"
#include "scripting/api/ScriptingApiEngine.h"
#include "toolkit/valuetree/ValueTreeConverters.h"
#include "toolkit/compression/ZCompressor.h"

#include <limits>

using namespace mivo;
using namespace mivo::test;
using ScriptingApi::Engine;

TEST(EngineUtilities, CompressedJsonIsAByteCountAndBase64OfAZstdFrame)
{
    EngineRig rig;

    const auto text = rig.run("var r = Engine.compressJSON({a: 1, b: [1, 2], c: \"x\"});").toString();
    // JUCE writes a MemoryBlock as its size in decimal, a dot and then the encoded characters, so
    // the part before the first dot has to be a plain number.
    const auto count = text.upToFirstOccurrenceOf(".", false, false);
    ASSERT_TRUE(count.containsOnly("0123456789") && count.isNotEmpty()) << text;

    juce::MemoryBlock block;
    ASSERT_TRUE(block.fromBase64Encoding(text));
    EXPECT_EQ((int) block.getSize(), count.getIntValue());
    // The zstd frame's magic number.
    ASSERT_GE(block.getSize(), 4u);
    // The number is stored with its lowest byte first, so the frame starts with the bytes 28 B5 2F
    // FD. Reading it takes four bytes, hence the size check before it.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(block.getData()), 0xFD2FB528u);

    zstd::ZCompressor<> expander;
    // Expands in place: from here on the block holds the text and no longer the frame.
    ASSERT_TRUE(expander.expandInplace(block).wasOk());
    EXPECT_EQ(juce::String::fromUTF8((const char*) block.getData()), "{\"a\": 1, \"b\": [1, 2], \"c\": \"x\"}");
    // The terminating zero is part of what was compressed. The fromUTF8 call above gets no length
    // and relies on it to find the end.
    EXPECT_EQ(((const char*) block.getData())[block.getSize() - 1], 0);

    // Text that cannot be read back gives undefined: an empty one, one without a dot, and one
    // whose part after the dot is no frame.
    expectTable(rig, {
        { "Engine.uncompressJSON(Engine.compressJSON({a: 1})).a", "1" },
        { "Engine.uncompressJSON(Engine.compressJSON([1, 2, 3]))", "[1, 2, 3]" },
        // JUCE's JSON parse reads objects and arrays only: a compressed number does not come back.
        { "Engine.uncompressJSON(Engine.compressJSON(5))", "undefined" },
        { "Engine.uncompressJSON(\"\")", "undefined" },
        { "Engine.uncompressJSON(\"abc\")", "undefined" },
        { "Engine.uncompressJSON(\"12.abc\")", "undefined" },
        // A byte count far beyond what the text carries is refused before any allocation.
        { "Engine.uncompressJSON(\"2000000000.abcd\")", "undefined" },
    });
}

TEST(EngineUtilities, RegularExpressionsSearchAndCollectGroups)
{
    EngineRig rig;

    // The matches come as one flat list, each whole match followed by its groups: "a1b2" gives a1,
    // a, 1 and then b2, b, 2. A group that took no part keeps its place as an empty text. "z*"
    // matches nothing at any position, so the search would not end by itself; its list stops at
    // 99999 entries. No match and a broken pattern both give undefined, and matchesRegex finds its
    // pattern anywhere in the text unless it is anchored.
    expectTable(rig, {
        { "Engine.getRegexMatches(\"a1b2\", \"([a-z])(\\\\d)\")", "[\"a1\", \"a\", \"1\", \"b2\", \"b\", \"2\"]" },
        { "Engine.getRegexMatches(\"a1b2\", \"x\")", "undefined" },
        { "Engine.getRegexMatches(\"a1b2\", \"([a-z]\")", "undefined" },
        { "Engine.getRegexMatches(\"ab\", \"(x)?b\")", "[\"b\", \"\"]" },
        { "Engine.getRegexMatches(\"abc\", \"z*\").length", "99999" },
        { "Engine.matchesRegex(\"hello world\", \"wor\")", "true" },
        { "Engine.matchesRegex(\"hello world\", \"^wor\")", "false" },
        { "Engine.matchesRegex(\"hello\", \"[a-\")", "false" },
    });
}

TEST(EngineUtilities, FormatsNumbersAndDecodesValueTrees)
{
    EngineRig rig;

    juce::ValueTree tree("Preset");
    tree.setProperty("Name", "Init", nullptr);
    tree.appendChild(juce::ValueTree("Control"), nullptr);
    // One tree in two encodings: the converter's compressed text here, and JUCE's plain binary
    // stream below. Both have to decode to the same XML.
    const auto gzipped = ValueTreeConverters::convertValueTreeToBase64(tree);

    juce::MemoryOutputStream raw;
    tree.writeToStream(raw);

    // Hex digits come without leading zeros, and a negative number shows its 32-bit pattern, so -1
    // gives eight f. Text that holds no tree gives an empty string here, not undefined as with the
    // JSON calls.
    expectTable(rig, {
        { "Engine.intToHexString(255)", "\"ff\"" },
        { "Engine.intToHexString(0)", "\"0\"" },
        { "Engine.intToHexString(-1)", "\"ffffffff\"" },
        { "Engine.doubleToString(1.23456, 2)", "\"1.23\"" },
        { "Engine.decodeBase64ValueTree(\"\")", "\"\"" },
        { "Engine.decodeBase64ValueTree(\"no tree\")", "\"\"" },
    });

    EXPECT_EQ(rig.run("var r = Engine.decodeBase64ValueTree(\"" + gzipped + "\");").toString(), tree.toXmlString());
    EXPECT_EQ(rig.run("var r = Engine.decodeBase64ValueTree(\"" + raw.getMemoryBlock().toBase64Encoding() + "\");").toString(),
              tree.toXmlString());
}

// A tree from outside bytes may hold doubles that are no numbers: its text has 0 in their place,
// as every tree the engine writes as text, whichever form the bytes came in.
TEST(EngineUtilities, DecodedValueTreesHoldZeroWhereTheirNumbersAreNotFinite)
{
    juce::ValueTree tree("Preset");
    tree.setProperty("Gain", std::numeric_limits<double>::quiet_NaN(), nullptr);
    tree.setProperty("Name", "Init", nullptr);
    juce::ValueTree control("Control");
    control.setProperty("Value", std::numeric_limits<double>::infinity(), nullptr);
    control.setProperty("Min", -std::numeric_limits<double>::infinity(), nullptr);
    control.setProperty("Max", 1.5, nullptr);
    tree.appendChild(control, nullptr);

    // The same tree with 0.0 in the three places that are not finite; 1.5 has to survive. The
    // properties are set in the same order as above because the comparison is made on XML text,
    // which follows that order.
    juce::ValueTree expected("Preset");
    expected.setProperty("Gain", 0.0, nullptr);
    expected.setProperty("Name", "Init", nullptr);
    juce::ValueTree expectedControl("Control");
    expectedControl.setProperty("Value", 0.0, nullptr);
    expectedControl.setProperty("Min", 0.0, nullptr);
    expectedControl.setProperty("Max", 1.5, nullptr);
    expected.appendChild(expectedControl, nullptr);

    juce::MemoryOutputStream raw;
    tree.writeToStream(raw);

    // The binary stream and the compressed form can both carry NaN and infinity, so each is
    // decoded on its own; the name only labels a failure.
    const std::pair<const char*, juce::String> forms[] = {
        { "compressed", ValueTreeConverters::convertValueTreeToBase64(tree) },
        { "plain", raw.getMemoryBlock().toBase64Encoding() },
    };

    for (const auto& [name, text] : forms)
        EXPECT_EQ(Engine::decodeBase64ValueTree(text), expected.toXmlString()) << name;
}

TEST(EngineUtilities, SortWithFunctionIsStableAndChecksItsArguments)
{
    EngineRig rig;

    // The array is sorted in place, which is why some rows return the array itself, while the
    // call's own result tells whether it sorted. In the object row the keys are 1, 0, 1, 0: b and
    // d with key 0 come first, then a and c, each pair in its old order. A first argument that is
    // no array, or a second that is no function, gives false.
    expectTable(rig, {
        { "(function() { var a = [3, 1, 2]; Engine.sortWithFunction(a, function(x, y) { return x - y; }); return a; })()", "[1, 2, 3]" },
        { "Engine.sortWithFunction([3, 1, 2], function(x, y) { return x - y; })", "true" },
        { "(function() { var a = [3, 1, 2]; Engine.sortWithFunction(a, function(x, y) { return 0; }); return a; })()", "[3, 1, 2]" },
        { "(function() { var a = [{k: 1, n: \"a\"}, {k: 0, n: \"b\"}, {k: 1, n: \"c\"}, {k: 0, n: \"d\"}];"
          " Engine.sortWithFunction(a, function(x, y) { return x.k - y.k; }); return a.map(function(e) { return e.n; }); })()",
          "[\"b\", \"d\", \"a\", \"c\"]" },
        // A fractional result truncates toward zero: -0.5 compares equal.
        { "(function() { var a = [2, 1]; Engine.sortWithFunction(a, function(x, y) { return -0.5; }); return a; })()", "[2, 1]" },
        { "Engine.sortWithFunction(5, function(x, y) { return 0; })", "false" },
        { "Engine.sortWithFunction([1], 5)", "false" },
    });
}

TEST(EngineUtilities, JsonFilesLiveInTheUserPresetFolderWithPlainLineFeeds)
{
    EngineRig rig;
    const auto presets = FrontendHandler::getUserPresetDirectory();
    // Created up front, since writing JSON does not make missing folders, as a later step of this
    // test checks.
    ASSERT_TRUE(presets.createDirectory());

    rig.run("Engine.dumpAsJSON({a: 1, b: [1, 2], c: \"text\"}, \"data.json\");");
    const auto file = presets.getChildFile("data.json");
    ASSERT_TRUE(file.existsAsFile());

    juce::MemoryBlock bytes;
    // Loaded as raw bytes because JUCE drops a byte-order mark when it reads a file as text; EF is
    // the first byte of the UTF-8 mark.
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const auto text = bytes.toString();
    EXPECT_FALSE(text.containsChar('\r'));
    EXPECT_NE((juce::uint8) bytes[0], 0xEF) << "no byte-order mark";
    // The file is written over several lines, while asJson gives the value read back as one line.
    EXPECT_TRUE(text.startsWith("{\n")) << text;
    EXPECT_EQ(asJson(rig.run("var r = Engine.loadFromJSON(\"data.json\");")), "{\"a\": 1, \"b\": [1, 2], \"c\": \"text\"}");

    // JUCE's writer gives an empty object its two braces on two lines.
    rig.run("Engine.dumpAsJSON({}, \"empty.json\");");
    EXPECT_EQ(presets.getChildFile("empty.json").loadFileAsString(), "{\n}");

    // Only objects are written: an array or a number leaves no file behind.
    rig.run("Engine.dumpAsJSON([1, 2], \"array.json\"); Engine.dumpAsJSON(5, \"number.json\");");
    EXPECT_FALSE(presets.getChildFile("array.json").exists());
    EXPECT_FALSE(presets.getChildFile("number.json").exists());

    // Missing folders are not created.
    rig.run("Engine.dumpAsJSON({a: 1}, \"missing/x.json\");");
    EXPECT_FALSE(presets.getChildFile("missing").exists());

    TempFolder temp;
    // A full path is used as it stands, outside the preset folder, for writing and for reading
    // alike.
    const auto absolute = temp.folder.getChildFile("abs.json").getFullPathName();
    rig.run("Engine.dumpAsJSON({z: 2}, \"" + absolute + "\");");
    EXPECT_EQ(asJson(rig.run("var r = Engine.loadFromJSON(\"" + absolute + "\");")), "{\"z\": 2}");

    // An object cut off in the middle, and below it a folder with a file's name: both exist, and
    // still neither gives a value.
    presets.getChildFile("broken.json").replaceWithText("{\"a\": ");
    presets.getChildFile("folder.json").createDirectory();

    expectTable(rig, {
        { "Engine.loadFromJSON(\"broken.json\")", "undefined" },
        { "Engine.loadFromJSON(\"nothing.json\")", "undefined" },
        { "Engine.loadFromJSON(\"folder.json\")", "undefined" },
        { "Engine.loadFromJSON(\"\")", "undefined" },
    });
}

TEST(EngineUndo, ScriptActionsRunAtOnceAndUndoAndRedoOnTheCallingThread)
{
    EngineRig rig;
    auto* um = rig.mc.getControlUndoManager();
    um->clearUndoHistory();

    // The function notes whether "this" is the object handed in and whether it runs as do or undo.
    // It has already run once when performUndoAction returns, so the list holds an entry without
    // any pumping.
    const auto performed = rig.run("var calls = []; var obj = {name: \"o\"};"
                                   "function f(isUndo) { calls.push((this.name == \"o\" ? \"this \" : \"other \") + (isUndo ? \"undo\" : \"do\")); }"
                                   "var r = Engine.performUndoAction(obj, f);");
    EXPECT_TRUE(performed.isBool() && (bool) performed);
    EXPECT_EQ(asJson(rig.run("var r = calls;")), "[\"this do\"]");

    // Each call is its own step.
    EXPECT_TRUE((bool) rig.run("var r = Engine.performUndoAction(obj, f);"));
    // Two names in the list mean two transactions. Had the calls been merged, one undo would take
    // back both.
    EXPECT_EQ(um->getUndoDescriptions(), juce::StringArray(Engine::scriptTransactionName, Engine::scriptTransactionName));
    EXPECT_EQ(um->getNumActionsInCurrentTransaction(), 1);

    rig.run("Engine.undo();");
    // One undo adds one entry and leaves the first step done.
    EXPECT_EQ(asJson(rig.run("var r = calls;")), "[\"this do\", \"this do\", \"this undo\"]");
    rig.run("Engine.undo();");
    rig.run("Engine.redo();");
    EXPECT_EQ(asJson(rig.run("var r = calls;")), "[\"this do\", \"this do\", \"this undo\", \"this undo\", \"this do\"]");

    // Not a function: nothing is recorded.
    const auto before = um->getRedoDescription();
    // One step is still waiting to be redone at this point. Recording a new action would drop it,
    // so an unchanged redo name shows that nothing was recorded.
    EXPECT_FALSE((bool) rig.run("var r = Engine.performUndoAction(obj, 5);"));
    EXPECT_EQ(um->getRedoDescription(), before);

    // With the history cleared, undo finds no step and calls no function, so the count stays at
    // the five entries listed above.
    rig.run("Engine.clearUndoHistory(); Engine.undo();");
    EXPECT_FALSE(um->canUndo());
    EXPECT_EQ(asJson(rig.run("var r = calls.length;")), "5");
}

TEST(EngineUndo, ClearingInsideARunningUndoAndRecordingDuringItChangeNothing)
{
    EngineRig rig;
    auto* um = rig.mc.getControlUndoManager();
    um->clearUndoHistory();

    // The function acts during an undo only, where it tries to clear the history and to record a
    // step of its own. Two steps are recorded so that, after one undo, there is one left to undo
    // and one to redo.
    rig.run("var inner = \"none\";"
            "function g(isUndo) { if (isUndo) { Engine.clearUndoHistory(); inner = Engine.performUndoAction({}, function(x) {}); } }"
            "Engine.performUndoAction({}, g); Engine.performUndoAction({}, g);");
    ASSERT_TRUE(um->canUndo());

    rig.run("Engine.undo();");
    EXPECT_FALSE((bool) getScriptProperty(*rig.processor, "inner"));
    // The history survived: the earlier step can still be undone and the undone one redone.
    EXPECT_TRUE(um->canUndo());
    EXPECT_TRUE(um->canRedo());
}

TEST(EngineUndo, OtherTransactionsAreUndoneLaterOnTheMessageThread)
{
    EngineRig rig;
    auto* um = rig.mc.getControlUndoManager();
    um->clearUndoHistory();

    int value = 0;
    um->beginNewTransaction("control");
    // The undo manager takes ownership of the action and performs it at once, which raises the
    // value from 0 to 1.
    um->perform(new mivo::test::CountingUndoAction(value));
    ASSERT_EQ(value, 1);

    // The transaction is named "control" and not after the Engine's script steps, so the call
    // hands the undo over and returns before it has happened.
    rig.run("Engine.undo();");
    EXPECT_EQ(value, 1) << "the undo waits for the message thread";
    EXPECT_TRUE(pumpUntil([&] { return value == 0; }, 2000));

    rig.run("Engine.redo();");
    // Redo waits in the same way: the value is still 0 when the script call has returned.
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(pumpUntil([&] { return value == 1; }, 2000));
}

TEST(EngineUndo, AStepWhoseScriptIsGoneUndoesAsNothingAndKeepsTheHistory)
{
    // Held by pointer so that the rig is destroyed at a chosen point, after its script was
    // replaced and with that script's steps still in the history.
    auto* holder = new EngineRig();
    auto* um = holder->mc.getControlUndoManager();
    um->clearUndoHistory();

    holder->run("Engine.performUndoAction({}, function(isUndo) {});");
    holder->run("Engine.performUndoAction({}, function(isUndo) {});");

    // A recompilation replaces the script the steps belong to.
    EXPECT_TRUE(holder->processor->splitScriptIntoSnippets(scriptText("var x = 1;")));
    EXPECT_TRUE(compileAndWait(*holder->processor).r.wasOk());

    // JUCE's undo manager throws away its whole history when an action reports failure. A step
    // without its script therefore has to count as undone, or the earlier step would be lost too.
    EXPECT_TRUE(um->undo());
    EXPECT_TRUE(um->canUndo()) << "the earlier step stays";
    delete holder;
}

TEST(EngineUndo, RedoingAStepWhoseScriptIsGoneKeepsTheOtherSteps)
{
    EngineRig rig;
    auto* um = rig.mc.getControlUndoManager();
    um->clearUndoHistory();

    int value = 0;
    um->beginNewTransaction("control");
    um->perform(new mivo::test::CountingUndoAction(value));
    rig.run("Engine.performUndoAction({}, function(isUndo) {});");
    // Moves the script's step to the redo side and leaves the control's step done, so the
    // recompilation below hits a step that waits for redo.
    rig.run("Engine.undo();");
    ASSERT_TRUE(um->canRedo());

    EXPECT_TRUE(rig.processor->splitScriptIntoSnippets(scriptText("var x = 1;")));
    EXPECT_TRUE(compileAndWait(*rig.processor).r.wasOk());

    EXPECT_TRUE(um->redo());
    EXPECT_TRUE(um->canUndo()) << "the control's step survives the dead script step";
    // The newest step comes first: the script's step was redone and stands above the control's.
    EXPECT_EQ(um->getUndoDescriptions().joinIntoString(","), Engine::scriptTransactionName + ",control");
    // The control's action was neither undone nor performed a second time.
    EXPECT_EQ(value, 1);
}

TEST(EngineUtilities, ExpandedSizesAreCheckedBeforeAnythingIsAllocated)
{
    EngineRig rig;

    // A valid frame whose text is a plain object after 70 MiB of blanks: more than a script's
    // JSON may expand to.
    juce::MemoryBlock text;
    text.setSize(70 * 1024 * 1024, false);
    text.fillWith(' ');
    const juce::String tail("{\"a\": 1}");
    // One byte more than the text, to take its terminating zero along, as compressJSON does.
    text.append(tail.toRawUTF8(), (size_t) tail.getNumBytesAsUTF8() + 1);

    zstd::ZCompressor<> compressor;
    ASSERT_TRUE(compressor.compressInplace(text).wasOk());
    // The blanks shrink to less than 64 KiB, so the length of the text gives no hint of what it
    // expands to.
    ASSERT_LT(text.getSize(), 64 * 1024u);
    // The frame states its expanded size: 73400320 blanks, 8 characters and the zero make 73400329
    // bytes. It can be read without expanding anything.
    EXPECT_EQ(zstd::getFrameContentSize(text), (uint64_t) 70 * 1024 * 1024 + (uint64_t) tail.length() + 1);
    const auto b64 = text.toBase64Encoding();

    EXPECT_TRUE(Engine::uncompressJSON(b64).isUndefined());

    // The same frame given as the raw text of a value tree, and claimed sizes beyond what the
    // characters carry.
    EXPECT_EQ(Engine::decodeBase64ValueTree(b64), "");
    // Four characters of six bits carry three bytes at most, far from the four billion claimed
    // here or the largest unsigned 64-bit number claimed below.
    EXPECT_EQ(Engine::decodeBase64ValueTree("4000000000.AAAA"), "");
    EXPECT_TRUE(Engine::uncompressJSON("18446744073709551615.AAAA").isUndefined());

    // Small frames still come back.
    EXPECT_EQ(asJson(Engine::uncompressJSON(Engine::compressJSON(juce::JSON::parse("{\"b\": [1, 2]}")))), "{\"b\": [1, 2]}");
}

TEST(EngineUtilities, TextWidthsAndSystemStatisticsComeFromTheControllerAndJuce)
{
    EngineRig rig;

    const auto width = (double) rig.run("var r = Engine.getStringWidth(\"Hello\", \"Default\", 20.0, 0.1);");
    // The same font built by hand: the script's third argument is the height and the fourth the
    // extra kerning factor.
    const auto expected = rig.mc.getFontByName("Default", 20.0f).withExtraKerningFactor(0.1f).getStringWidthFloat("Hello");
    EXPECT_FLOAT_EQ((float) width, expected);
    EXPECT_GT(width, (double) rig.run("var r = Engine.getStringWidth(\"Hello\", \"Default\", 10.0, 0.0);"));
    EXPECT_EQ((double) rig.run("var r = Engine.getStringWidth(\"\", \"Default\", 20.0, 0.0);"), 0.0);

    const auto stats = rig.run("var r = Engine.getSystemStats();");
    const juce::StringArray keys { "OperatingSystemName", "OperatingSystem64Bit", "LogonName", "FullUserName", "ComputerName",
                                   "UserLanguage", "UserRegion", "DisplayLanguage", "NumCpus", "NumPhysicalCpus",
                                   "CpuSpeedInMegahertz", "CpuVendor", "CpuModel", "MemorySizeInMegabytes" };
    const auto& props = stats.getDynamicObject()->getProperties();
    // Stops on a different number of entries, because the loop reads them by index and so checks
    // their order as well as their names.
    ASSERT_EQ(props.size(), keys.size());
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(props.getName(i).toString(), keys[i]);
    // Compared with JUCE's answer on the same machine, since no fixed number would hold
    // everywhere.
    EXPECT_EQ((int) props["NumCpus"], juce::SystemStats::getNumCpus());
}
