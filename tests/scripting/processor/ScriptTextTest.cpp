/*
 * Checks how a processor cuts one script text into its callback snippets and puts it together
 * again without changing a byte. A text goes in either directly through splitScriptIntoSnippets or
 * as the "Script" property of a restored state, and is read back through the snippets,
 * joinSnippets, a new export or the root properties of the compiled script. Restoring only starts
 * a compilation, so a script's values are read after the message loop has been pumped. Where a
 * split has to fail, the snippets are copied first and an error sink is installed just before the
 * call, so that only its own messages are counted. A plain second implementation of the split
 * gives the expected parts for unusual texts.
 */
#include "scripting/processor/ScriptProcessorRig.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Mixes a "\r\n" with plain "\n" line ends, tabs and two-byte characters, so any normalising of
// the text shows up in a byte comparison. The CharPointer_UTF8 is needed because the escapes are
// UTF-8 bytes, which a plain char pointer would not be decoded as. onNoteOff and onTimer have
// nothing but white space in their bodies, which the checks of isActive() rely on.
const juce::String fullScript = juce::CharPointer_UTF8("// interface\r\nvar x = 3;\t// tab\n"
                                "function onNoteOn()\n{\n\tMessage.setVelocity(64);\n}\n"
                                "function onNoteOff()\n{\n}\n"
                                "function onController()\n{\n\tvar c = Message.getControllerNumber();\n}\n"
                                "function onTimer()\n{\n\t\n}\n"
                                "function onControl(number, value)\n{\n\t// \xc3\xa9t\xc3\xa9\n}\n");

// Starts from the processor's own export, so that everything a restore expects besides the script
// is there, and replaces only the text.
juce::ValueTree stateWithScript(JavascriptMidiProcessor& p, const juce::String& script)
{
    auto v = p.exportAsValueTree();
    v.setProperty("Script", script, nullptr);
    return v;
}

// Compresses the UTF-8 bytes without their terminator and writes them in the text form of
// juce::MemoryBlock: the byte count in decimal, a dot, then the data.
juce::String encodeScript(const juce::String& text)
{
    juce::MemoryOutputStream out;

    {
        // The inner scope matters: the compressor writes its last bytes when it is destroyed, so
        // reading the memory stream before that would give a truncated block.
        juce::GZIPCompressorOutputStream zipper(out, 9);
        zipper.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    return out.getMemoryBlock().toBase64Encoding();
}

// Hands the controller a tree with one named script. Call it before restoring a state that refers
// to the name, as the tests below do.
void setExternalScript(MainController& mc, const juce::String& name, const juce::String& content)
{
    juce::ValueTree scripts("ExternalScripts");
    juce::ValueTree entry("Script");
    entry.setProperty("FileName", name, nullptr);
    entry.setProperty("Content", content, nullptr);
    scripts.addChild(entry, -1, nullptr);
    mc.setExternalScriptData(scripts);
}
} // namespace

TEST(ScriptText, ARestoredScriptSplitsIntoItsCallbacksAndExportsTheSameTextByteForByte)
{
    ScriptRig rig;
    rig.processor->restoreFromValueTree(stateWithScript(*rig.processor, fullScript));

    // Restoring a processor of the tree compiles it.
    EXPECT_TRUE(pumpUntil([&] { return rig.processor->wasLastCompileOk(); }, 5000)) << rig.processor->getLastErrorMessage();
    EXPECT_EQ((int) rig.get("x"), 3);

    // Listed in the order of the snippet indices, so the loop also pins which index belongs to
    // which callback. Index 0 has no function header: it is whatever stands before the first
    // callback.
    const char* headers[] = { "// interface", "function onNoteOn(", "function onNoteOff(", "function onController(",
                              "function onTimer(", "function onControl(" };

    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(rig.processor->getSnippet(i)->getSnippetText().startsWith(headers[i])) << i;

    EXPECT_FALSE(rig.processor->getSnippet(JavascriptMidiProcessor::onTimer)->isActive()) << "only white space in its body";
    EXPECT_FALSE(rig.processor->getSnippet(JavascriptMidiProcessor::onNoteOff)->isActive());

    const auto exported = rig.processor->exportAsValueTree();
    EXPECT_EQ(exported["Script"].toString(), fullScript);
    // The first comparison is between strings of characters, this one between their UTF-8 bytes.
    EXPECT_EQ(exported["Script"].toString().toStdString(), fullScript.toStdString());

    // The script defines no interface, yet the export holds one content tree for the "Desktop"
    // device. The assertions come first because the checks after them read child 0.
    const auto ui = exported.getChildWithName("UIData");
    ASSERT_TRUE(ui.isValid());
    ASSERT_EQ(ui.getNumChildren(), 1);
    EXPECT_EQ(ui.getChild(0).getType().toString(), "ContentProperties");
    EXPECT_EQ(ui.getChild(0)["DeviceType"].toString(), "Desktop");
}

TEST(ScriptText, TheOlderFormWithABareContentPropertiesChildGetsADesktopDevice)
{
    ScriptRig rig;
    juce::ValueTree state = stateWithScript(*rig.processor, fullScript);
    // Without removing the new form first, the state would hold both and the restore could take
    // its content from "UIData". The single "Component" child makes a dropped tree visible as a
    // count of 0 instead of 1.
    state.removeChild(state.getChildWithName("UIData"), nullptr);
    juce::ValueTree older("ContentProperties");
    older.addChild(juce::ValueTree("Component"), -1, nullptr);
    state.addChild(older, -1, nullptr);

    rig.processor->restoreFromValueTree(state);
    const auto ui = rig.processor->exportAsValueTree().getChildWithName("UIData");
    ASSERT_EQ(ui.getNumChildren(), 1);
    EXPECT_EQ(ui.getChild(0)["DeviceType"].toString(), "Desktop");
    EXPECT_EQ(ui.getChild(0).getNumChildren(), 1) << "the component tree comes along";
}

TEST(ScriptText, ATextWithoutOneHeaderChangesNoSnippetAndSaysWhichCallbackIsMissing)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(fullScript).r.wasOk());

    juce::StringArray before;
    for (int i = 0; i < 6; ++i)
        before.add(rig.processor->getSnippet(i)->getSnippetText());

    RecordingErrorSink sink;
    // Besides renaming the header, the text passed in changes onInit and onNoteOn. A split that
    // stored parts before it had found every header would leave "var x = 4;" or "setVelocity(1)"
    // behind, and the loop below would find it.
    const auto broken = fullScript.replace("function onTimer()", "function notATimer()");
    EXPECT_FALSE(rig.processor->splitScriptIntoSnippets(broken.replace("var x = 3;", "var x = 4;").replace("setVelocity(64)", "setVelocity(1)")));

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rig.processor->getSnippet(i)->getSnippetText(), before[i]) << i;

    EXPECT_TRUE(sink.contains("The callback function onTimer( is not defined.")) << sink.get().joinIntoString("|");
    EXPECT_TRUE(sink.contains("onTimer could not be parsed!"));
}

TEST(ScriptText, TheLastOccurrenceOfAHeaderWins)
{
    ScriptRig rig;
    // The header is repeated in a comment inside onNoteOff's own body. Since the last occurrence
    // counts, the onNoteOff snippet begins in the middle of that comment, and the real "function
    // onNoteOff()" line ends up at the end of the onNoteOn snippet. The parts still touch each
    // other, which is why joining them gives the whole text again.
    const auto text = scriptText("var a = 1;", "", "// see function onNoteOff( below\nvar b = 2;");
    ASSERT_TRUE(rig.processor->splitScriptIntoSnippets(text));

    const auto noteOff = rig.processor->getSnippet(JavascriptMidiProcessor::onNoteOff)->getEditedText();
    EXPECT_TRUE(noteOff.startsWith("function onNoteOff( below")) << noteOff;

    juce::String joined;
    rig.processor->joinSnippets(joined, {});
    EXPECT_EQ(joined, text) << "nothing is lost by the move";
}

TEST(ScriptText, CharactersOfSeveralBytesInEveryCallbackStayWithTheirCallback)
{
    ScriptRig rig;
    // Two, three and four bytes in UTF-8, also right before a header and inside a string.
    const juce::String init = juce::CharPointer_UTF8("var s = \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9\";// \xc3\xa4");
    // The name without its opening bracket is no header, because a header is matched as "function
    // onNoteOff(" with the bracket.
    const juce::String noteOn = juce::CharPointer_UTF8("\t// \xe2\x82\xac function onNoteOff");
    const juce::String control = juce::CharPointer_UTF8("\tvar t = \"\xf0\x9f\x8e\xb9\";");
    const auto text = scriptText(init, noteOn, "", "", "", control);
    ASSERT_TRUE(rig.processor->splitScriptIntoSnippets(text));

    auto snippetText = [&](int i) { return rig.processor->getSnippet(i)->getEditedText(); };

    // The three characters in the string take 2 + 3 + 4 = 9 bytes, so after them a byte offset is
    // 6 ahead of a character index. A split that mixed the two would cut every later callback in
    // the wrong place. The "\n" is the one scriptText puts after the onInit text.
    EXPECT_EQ(snippetText(JavascriptMidiProcessor::onInit), init + "\n");
    EXPECT_EQ(snippetText(JavascriptMidiProcessor::onNoteOn), "function onNoteOn()\n{\n" + noteOn + "\n}\n");
    EXPECT_EQ(snippetText(JavascriptMidiProcessor::onControl), "function onControl(number, value)\n{\n" + control + "\n}\n");

    juce::String joined;
    rig.processor->joinSnippets(joined, {});
    EXPECT_EQ(joined, text) << "byte for byte";
}

TEST(ScriptText, IncludesAreInlinedOnceEachBetweenMarkersAndAMissingFileGivesAnEmptyBody)
{
    ScriptRig rig;
    auto folder = rig.processor->getScriptsFolder();
    ASSERT_TRUE(folder.createDirectory());
    // The explicit "\n" keeps the files the same on every platform, as the expected texts below
    // contain it. A.js and B.js both include C.js, which gives the duplicate.
    folder.getChildFile("A.js").replaceWithText("var fromA = 1;\ninclude(\"C.js\");", false, false, "\n");
    folder.getChildFile("B.js").replaceWithText("var fromB = 2;\ninclude(\"C.js\");", false, false, "\n");
    folder.getChildFile("C.js").replaceWithText("var fromC = 3;", false, false, "\n");

    ASSERT_TRUE(rig.processor->splitScriptIntoSnippets(scriptText("include(\"A.js\");\ninclude(\"B.js\");\ninclude(\"Missing.js\");")));
    const auto inlined = rig.processor->getScriptWithIncludes();

    // Each include statement is replaced by "\n//{BEGIN}name\n", the body and "\n//{END}name\n".
    // The empty line before C.js is therefore the line end after "var fromA = 1;" followed by the
    // marker's own. In B.js the second include of C.js leaves nothing, so its body is just "var
    // fromB = 2;\n".
    EXPECT_TRUE(inlined.contains("\n//{BEGIN}A.js\nvar fromA = 1;\n\n//{BEGIN}C.js\nvar fromC = 3;\n//{END}C.js\n\n//{END}A.js\n")) << inlined;
    EXPECT_TRUE(inlined.contains("\n//{BEGIN}B.js\nvar fromB = 2;\n\n//{END}B.js\n")) << "C.js is inlined once";
    EXPECT_TRUE(inlined.contains("\n//{BEGIN}Missing.js\n\n//{END}Missing.js\n"));
    EXPECT_FALSE(inlined.contains("include("));

    // An included file with a broken byte at its end: the byte is replaced, nothing after it read.
    const char broken[] = "var fromD = 4; // \xe6";
    // The size leaves out the terminator, so the file really ends with the byte 0xe6. That byte
    // announces a UTF-8 sequence of three bytes, and a decoder that believed it would read two
    // bytes past the end.
    folder.getChildFile("D.js").replaceWithData(broken, sizeof(broken) - 1);
    ASSERT_TRUE(rig.processor->splitScriptIntoSnippets(scriptText("include(\"D.js\");")));
    EXPECT_TRUE(rig.processor->getScriptWithIncludes().contains("\n//{BEGIN}D.js\nvar fromD = 4; // " + juce::String::charToString(0xfffd) + "\n//{END}D.js\n"));
    // Puts the first text back, because compileCurrent() compiles whatever the snippets hold now.
    ASSERT_TRUE(rig.processor->splitScriptIntoSnippets(scriptText("include(\"A.js\");\ninclude(\"B.js\");\ninclude(\"Missing.js\");")));

    // The compilation reads the same files.
    const auto r = rig.compileCurrent();
    ASSERT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();
    // 1 + 2 + 3 = 6 needs all three files to have run, C.js included although only A.js brought it
    // in. The missing file does not make the compilation fail.
    EXPECT_EQ((int) rig.get("fromA") + (int) rig.get("fromB") + (int) rig.get("fromC"), 6);
    folder.deleteRecursively();
}

TEST(ScriptText, AnIncludedFileIsWatchedAndAnErrorInItIsAttributedToIt)
{
    ScriptRig rig;
    auto folder = rig.processor->getScriptsFolder();
    ASSERT_TRUE(folder.createDirectory());
    folder.getChildFile("Good.js").replaceWithText("var good = 1;", false, false, "\n");
    folder.getChildFile("Broken.js").replaceWithText("var fine = 1;\nvar x = ;", false, false, "\n");

    const auto r = rig.compile(scriptText("include(\"Good.js\");\ninclude(\"Broken.js\");"));
    ASSERT_TRUE(r.r.failed());
    EXPECT_TRUE(r.r.getErrorMessage().startsWith("Broken.js")) << r.r.getErrorMessage();

    // Files are listed in the order of their includes. The one that compiled has an empty error,
    // and the broken one carries exactly the message of the compilation's result.
    const auto& watched = rig.processor->getWatchedFiles();
    ASSERT_EQ(watched.size(), 2);
    EXPECT_EQ(watched[0].file->getFile().getFileName(), "Good.js");
    EXPECT_TRUE(watched[0].error.isEmpty());
    EXPECT_EQ(watched[1].file->getFile().getFileName(), "Broken.js");
    EXPECT_EQ(watched[1].error, r.r.getErrorMessage());
    folder.deleteRecursively();
}

TEST(ScriptText, AnExternalScriptComesFromTheControllersDataAndItsReferenceIsSaved)
{
    ScriptRig rig;
    setExternalScript(rig.mc, "Interface.js", scriptText("var external = 11;"));

    rig.processor->restoreFromValueTree(stateWithScript(*rig.processor, "{EXTERNAL_SCRIPT}Interface.js"));
    EXPECT_TRUE(pumpUntil([&] { return rig.processor->wasLastCompileOk(); }, 5000));
    EXPECT_EQ((int) rig.get("external"), 11);
    EXPECT_TRUE(rig.processor->isConnectedToExternalFile());
    // The export has to give back the reference and not the text it stands for, otherwise a saved
    // state would no longer follow the external script.
    EXPECT_EQ(rig.processor->exportAsValueTree()["Script"].toString(), "{EXTERNAL_SCRIPT}Interface.js");
}

TEST(ScriptText, WhileAPresetsModulesAreBuiltARestoreWaitsForTheLoadersCompilation)
{
    ScriptRig rig;
    setExternalScript(rig.mc, "Interface.js", scriptText("var external = 12;"));
    rig.mc.setBuildingModuleTree(true);
    rig.processor->restoreFromValueTree(stateWithScript(*rig.processor, "{EXTERNAL_SCRIPT}Interface.js"));
    rig.mc.setBuildingModuleTree(false);

    // Gives a compilation that was started wrongly the time to finish. A void value means that the
    // variable was never defined, so neither the restore nor the end of the building phase has run
    // the script.
    pumpMessages(50);
    EXPECT_TRUE(rig.get("external").isVoid()) << "not compiled yet";

    rig.mc.compileAllScripts(&rig.mc.root);
    EXPECT_TRUE(pumpUntil([&] { return (int) rig.get("external") == 12; }, 5000));
}

TEST(ScriptText, EncodedScriptsAreDecodedAfterTheirSizesAreChecked)
{
    ScriptRig rig;
    const auto encoded = encodeScript(scriptText("var decoded = 21;"));
    setExternalScript(rig.mc, "Interface.cjs", encoded);

    rig.processor->restoreFromValueTree(stateWithScript(*rig.processor, "{EXTERNAL_SCRIPT}Interface.cjs"));
    EXPECT_TRUE(pumpUntil([&] { return (int) rig.get("decoded") == 21; }, 5000)) << rig.processor->getLastErrorMessage();

    // Covers a text without a dot, counts that are too large, negative or without data, and a
    // valid block that holds no compressed data. In "1000000.AAAA" the four characters carry at
    // most 3 bytes, far from the million announced.
    const juce::String bad[] = {
        "", "no count here", "99999999999.AAAA", "1000000.AAAA", "10.", "-5.AAAA",
        juce::MemoryBlock("not compressed at all", 21).toBase64Encoding(),
    };

    for (auto& b : bad)
    {
        RecordingErrorSink sink;
        const auto before = rig.processor->getSnippet(0)->getSnippetText();
        EXPECT_FALSE(rig.processor->splitEncodedScript(b)) << b;
        // A refused text must leave the decoded script from above in place, not an empty or
        // half-written snippet.
        EXPECT_EQ(rig.processor->getSnippet(0)->getSnippetText(), before) << b;
        EXPECT_TRUE(sink.contains("not valid") || sink.contains("not defined")) << b << ": " << sink.get().joinIntoString("|");
    }
}

namespace
{
/** The split as it was first written: every header looked for from the text's start, then the
    callbacks cut off from its end. The parts, or the header found missing first. */
std::pair<juce::StringArray, juce::String> referenceSplit(JavascriptProcessor& p, const juce::String& text)
{
    const int n = p.getNumSnippets();
    const std::string all = text.toStdString();
    juce::StringArray headers;

    for (int k = 0; k < n; ++k)
        headers.add("function " + p.getSnippet(k)->getCallbackName().toString() + "(");

    // Index 0 is left out because onInit has no header. Going from the last callback down decides
    // which header is reported when several are missing: without onNoteOn and onTimer it is
    // onTimer's.
    for (int k = n - 1; k >= 1; --k)
        if (all.find(headers[k].toStdString()) == std::string::npos)
            return { {}, headers[k] };

    juce::StringArray parts;

    // The slots have to exist beforehand. StringArray::set appends when the index is past the end,
    // and as the parts arrive from last to first they would end up in reverse order.
    for (int k = 0; k < n; ++k)
        parts.add({});

    // Only a view into "all", so shortening it in the loop copies nothing. All offsets are in
    // bytes, and each part is decoded from UTF-8 when it is stored.
    std::string_view rest = all;

    for (int k = n - 1; k >= 1; --k)
    {
        const auto h = headers[k].toStdString();
        const auto at = rest.rfind(h);
        // A header can exist in the text and still not be in "rest", when its only occurrence lies
        // in a part already cut off. That callback then gets the whole rest, and the rest is not
        // shortened, so the callbacks before it are cut from the same characters again.
        const auto part = at == std::string_view::npos ? rest : rest.substr(at);
        parts.set(k, juce::String::fromUTF8(part.data(), (int) part.size()));

        if (at != std::string_view::npos)
            rest = rest.substr(0, at);
    }

    parts.set(0, juce::String::fromUTF8(rest.data(), (int) rest.size()));
    return { parts, {} };
}
} // namespace

TEST(ScriptText, TheSplitGivesWhatHeadersSearchedFromTheStartGaveForEveryText)
{
    const juce::String withoutTimer = fullScript.replace("function onTimer()\n{\n\t\n}\n", "");

    // In the second text onNoteOn stands between onTimer and onControl, so it is cut off together
    // with onTimer. When its own turn comes only "var a = 1;" up to the renamed onSwap function is
    // left, and both onNoteOn and onInit receive that.
    const std::pair<const char*, juce::String> texts[] = {
        { "every callback", fullScript },
        { "callbacks in another order", scriptText("var a = 1;").replace("function onNoteOn()", "function onSwap()")
                                             .replace("function onControl(", "function onNoteOn()\n{\n}\nfunction onControl(") },
        { "a header only inside a later callback", withoutTimer + "// function onTimer( is only named here\n" },
        { "a header written twice", scriptText("// function onControl( early", "", "", "", "", "var c;") },
        { "two headers missing", withoutTimer.replace("function onNoteOn()", "function notANoteOn()") },
        { "no header at all", "var onlyInit = 1;" },
        { "an empty text", {} },
        { "a header at the very start", "function onNoteOn()" + scriptText("") },
    };

    for (const auto& [name, text] : texts)
    {
        // A new rig for each text, so that a failed split is compared with untouched snippets and
        // not with the parts of the previous text.
        ScriptRig rig;
        const auto [parts, missing] = referenceSplit(*rig.processor, text);

        juce::StringArray before;

        for (int i = 0; i < rig.processor->getNumSnippets(); ++i)
            before.add(rig.processor->getSnippet(i)->getEditedText());

        RecordingErrorSink sink;
        const bool ok = rig.processor->splitScriptIntoSnippets(text);
        EXPECT_EQ(ok, missing.isEmpty()) << name;

        for (int i = 0; i < rig.processor->getNumSnippets(); ++i)
            EXPECT_EQ(rig.processor->getSnippet(i)->getEditedText(), ok ? parts[i] : before[i]) << name << " " << i;

        if (! ok)
        {
            EXPECT_TRUE(sink.contains("The callback " + missing + " is not defined.")) << name << ": " << sink.get().joinIntoString("|");
            // One message names the missing header and one says that the callback could not be
            // parsed. With two headers missing there are still two messages, since the split gives
            // up at the first one.
            EXPECT_EQ(sink.get().size(), 2) << name;
        }
    }
}

TEST(ScriptText, ALongScriptSplitAgainByAnotherProcessorSharesItsPartsAndAChangedOneIsSplitAnew)
{
    // As every instance of a plug-in loads its interface script: the same text, long.
    juce::String init;

    for (int i = 0; i < 300; ++i)
        init << "var v" << i << " = " << i << ";\n";

    const auto text = scriptText(init, "\tMessage.setVelocity(1);");
    // Guards the setup: 300 lines of at least 12 bytes come to 3600 or more, so the text stays on
    // the long side if the loop is changed only slightly.
    ASSERT_GT(text.getNumBytesAsUTF8(), 2048u);

    ScriptRig first, second;
    ASSERT_TRUE(first.processor->splitScriptIntoSnippets(text));
    ASSERT_TRUE(second.processor->splitScriptIntoSnippets(text));

    for (int i = 0; i < first.processor->getNumSnippets(); ++i)
    {
        const auto a = first.processor->getSnippet(i)->getEditedText();
        const auto b = second.processor->getSnippet(i)->getEditedText();
        EXPECT_EQ(a, b) << i;
        // Compares addresses, not characters. A juce::String shares its buffer between copies, so
        // equal pointers mean that both processors refer to the same memory.
        EXPECT_EQ(a.getCharPointer(), b.getCharPointer()) << "the part is kept once, not copied again: " << i;
    }

    EXPECT_EQ(first.processor->getSnippet(JavascriptMidiProcessor::onInit)->getEditedText(), init + "\n");

    // The same characters in another text, and a changed text, split as ever.
    const auto copy = juce::String(text.toRawUTF8());
    // The copy has the same characters in a buffer of its own, so recognising a text by its
    // address alone would not be enough to give the right parts here.
    ASSERT_TRUE(second.processor->splitScriptIntoSnippets(copy));
    EXPECT_EQ(second.processor->getSnippet(JavascriptMidiProcessor::onInit)->getEditedText(), init + "\n");

    const auto changed = text.replace("var v7 = 7;", "var v7 = 8;").replace("setVelocity(1)", "setVelocity(2)");
    ASSERT_TRUE(second.processor->splitScriptIntoSnippets(changed));
    EXPECT_TRUE(second.processor->getSnippet(JavascriptMidiProcessor::onInit)->getEditedText().contains("var v7 = 8;"));
    EXPECT_TRUE(second.processor->getSnippet(JavascriptMidiProcessor::onNoteOn)->getEditedText().contains("setVelocity(2)"));
    // The first processor still has its old text: splitting a changed script for one processor
    // must not write into parts that another one shares.
    EXPECT_TRUE(first.processor->getSnippet(JavascriptMidiProcessor::onNoteOn)->getEditedText().contains("setVelocity(1)"));
}
