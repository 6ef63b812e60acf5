/*
 * Exercises the user-preset file layer against real files in a temporary folder: the bytes a save
 * writes, what an overwrite keeps, when listeners are told, which names and documents are refused,
 * and how packed presets are unpacked. A typical test fills a context, makes a UserPresetIO call,
 * and then compares both the disk and the context's records. The two write-failure tests first
 * save a baseline and clear savedFiles, because even a save without notification adds an entry
 * there. The size-limit test changes a setting of the whole process and has to restore it before
 * its checks run.
 */
#include "PresetTestContext.h"

#include "common/TestHelpers.h"
#include "toolkit/compression/DictionaryProviders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace mivo;
using mivo::test::PresetTestContext;

namespace
{
// This data and expectedPresetText belong together: a control, manager or value changed here has
// to be changed there too.
void fillInstrument(PresetTestContext& c)
{
    // The entries cover a fraction, a control left out by its false flag, and an integer. Title
    // must not reach the file, so Content ends up with two children.
    c.components = { { "ScriptSlider", "Knob1", 0.5, true },
                     { "ScriptLabel", "Title", "x", false },
                     { "ScriptButton", "Power", 1, true } };

    juce::ValueTree modules("Modules");
    juce::ValueTree sampler("Processor");
    sampler.setProperty("id", "Sampler1", nullptr);
    sampler.setProperty("Volume", -6, nullptr);
    modules.appendChild(sampler, nullptr);

    juce::ValueTree mpe("MPEData");
    // A false bool is written as the text 0, hence Enabled="0" in the expected file.
    mpe.setProperty("Enabled", false, nullptr);

    // Registered out of order on purpose: the file order is fixed, not the registration order.
    c.managers = { { "ModulationMatrix", juce::ValueTree("ModulationMatrix") },
                   { "MPEData", mpe },
                   { "Modules", modules },
                   { "MidiAutomation", juce::ValueTree("MidiAutomation") } };
}

// Compared as a whole with the saved bytes, so the indentation, the blank line after the
// declaration, the attribute order and the final newline all count.
const char* expectedPresetText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "\n"
                                 "<Preset Version=\"1.0.0\">\n"
                                 "  <Content Processor=\"Interface\">\n"
                                 "    <Control type=\"ScriptSlider\" id=\"Knob1\" value=\"0.5\"/>\n"
                                 "    <Control type=\"ScriptButton\" id=\"Power\" value=\"1\"/>\n"
                                 "  </Content>\n"
                                 "  <Modules>\n"
                                 "    <Processor id=\"Sampler1\" Volume=\"-6\"/>\n"
                                 "  </Modules>\n"
                                 "  <MidiAutomation/>\n"
                                 "  <MPEData Enabled=\"0\"/>\n"
                                 "  <ModulationMatrix/>\n"
                                 "</Preset>\n";

// Returns the names in document order, so callers can check order as well as presence. A file that
// does not parse gives an empty list, which fails the caller's comparison instead of dereferencing
// null.
juce::StringArray rootAttributeNames(const juce::File& f)
{
    juce::StringArray names;

    if (auto xml = juce::XmlDocument::parse(f.loadFileAsString()))
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            names.add(xml->getAttributeName(i));

    return names;
}

// Lists only the direct children of the root, in file order; nested controls are not seen. As
// above, a file that does not parse gives an empty list.
juce::StringArray childTags(const juce::File& f)
{
    juce::StringArray names;

    if (auto xml = juce::XmlDocument::parse(f.loadFileAsString()))
        for (auto* c : xml->getChildIterator())
            names.add(c->getTagName());

    return names;
}

// GoogleTest builds a new fixture object for each test, so no records or preset files carry over
// from one test to the next.
struct PresetFileTest : public ::testing::Test
{
    PresetFileTest() { fillInstrument(context); }

    // Only forms the path. The folder does not exist until a write or an explicit createDirectory
    // makes it.
    juce::File root() const { return temp.folder.getChildFile("User Presets"); }
    juce::File preset(const juce::String& rel) const { return root().getChildFile(rel); }

    mivo::test::ScopedTempFolder temp;
    PresetTestContext context;
};
} // namespace

TEST_F(PresetFileTest, SaveWritesTheExactFileFormat)
{
    // Nothing in this test creates Bank A or Pads, so success also shows that the save makes
    // missing parent folders.
    auto target = preset("Bank A/Pads/Warm Pad.preset");
    auto r = UserPresetIO::writeUserPreset(context, target, true);

    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    // Raw bytes are needed because loadFileAsString would strip a byte-order mark before it could
    // be checked.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(target.loadFileAsData(bytes));
    EXPECT_EQ(bytes.toString(), juce::String(expectedPresetText));
    EXPECT_EQ(bytes.toString().indexOfChar('\r'), -1);
    EXPECT_NE(static_cast<const uint8_t*>(bytes.getData())[0], 0xef) << "no byte-order mark";

    // Notified: the handler's file is the target, the list changed, "saved" names the target.
    EXPECT_EQ(context.currentFile, target);
    EXPECT_EQ(context.listChanges, 1);
    ASSERT_EQ(context.savedFiles.size(), 1);
    EXPECT_EQ(context.savedFiles[0], target);
    // This request order gives the element order in the file: one request for each fixed id, then
    // a single one that gathers the remaining managers.
    EXPECT_EQ(context.exportedIds.joinIntoString(","), "Modules,MidiAutomation,MPEData,AdditionalStates");

    // No temporary file is left beside it.
    EXPECT_EQ(target.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);

    // Read back through the load: the same tree reaches the handler.
    PresetTestContext loader;
    ASSERT_TRUE(UserPresetIO::loadUserPreset(loader, target).wasOk());
    ASSERT_EQ(loader.loadedTrees.size(), 1);
    EXPECT_TRUE(loader.loadUsedUndo);
    auto tree = loader.loadedTrees[0];
    EXPECT_TRUE(tree.hasType(UserPresetStateIds::Preset));
    EXPECT_EQ(tree["Version"].toString(), "1.0.0");
    // Two rather than three, because Title was left out when the file was saved.
    EXPECT_EQ(tree.getChildWithName("Content").getNumChildren(), 2);
    EXPECT_EQ(tree.getChildWithName("Modules").getChild(0)["id"].toString(), "Sampler1");
    EXPECT_EQ(loader.currentFile, target);
    // A load logs a single line, which names the file without its extension.
    EXPECT_EQ(loader.logLines.joinIntoString("|"), "### Loading user preset Warm Pad\n");
}

TEST_F(PresetFileTest, OptionalPartsFollowTheirProducers)
{
    // The attributes and children fields hold the names expected in the file, in order and joined
    // with commas.
    struct Case
    {
        const char* name;
        bool customModel, macros;
        juce::Array<UserPresetContext::ExpansionInfo> expansions;
        const char* attributes;
        const char* children;
    };

    // Beta's 0 must keep it out of RequiredExpansions. The text checked at the end is
    // "Alpha;Gamma;", with a semicolon after the last name as well.
    juce::Array<UserPresetContext::ExpansionInfo> used;
    used.add({ "Alpha", 1 });
    used.add({ "Beta", 0 });
    used.add({ "Gamma", 3 });

    const Case cases[] = {
        { "custom data model", true, false, {}, "Version", "CustomJSON,Modules,MidiAutomation,MPEData,ModulationMatrix" },
        { "frontend macros", false, true, {}, "Version", "Content,Modules,MidiAutomation,MPEData,macro_controls,ModulationMatrix" },
        { "used expansions", false, false, used, "Version,RequiredExpansions", "Content,Modules,MidiAutomation,MPEData,ModulationMatrix" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PresetTestContext ctx;
        fillInstrument(ctx);
        // CustomJSON is registered for every row, yet only the custom-model row expects it, in the
        // place of Content. In the other rows it must not slip in through AdditionalStates, which
        // the test context guards with its list of core ids.
        ctx.managers.insert(ctx.managers.begin() + 1, { "CustomJSON", juce::ValueTree("CustomJSON") });
        ctx.customDataModel = c.customModel;
        ctx.frontendMacros = c.macros;
        // Also set for every row, so that the flag alone decides whether macro_controls is
        // written.
        ctx.macros = juce::ValueTree("macro_controls");
        ctx.expansionsEnabled = !c.expansions.isEmpty();
        ctx.expansions = c.expansions;

        auto f = preset(juce::String("B/C/") + c.name + ".preset");
        ASSERT_TRUE(UserPresetIO::writeUserPreset(ctx, f, false).wasOk());
        EXPECT_EQ(rootAttributeNames(f).joinIntoString(","), c.attributes);
        EXPECT_EQ(childTags(f).joinIntoString(","), c.children);
    }

    // The last row wrote this file, and its path is built from the row's name. Renaming the row
    // without changing this line would make parse return null, which is then dereferenced.
    auto f = preset("B/C/used expansions.preset");
    EXPECT_EQ(juce::XmlDocument::parse(f)->getStringAttribute("RequiredExpansions"), "Alpha;Gamma;");
}

TEST_F(PresetFileTest, WithoutInterfaceNothingIsWrittenAndNobodyHearsSaved)
{
    // Holds a Notes attribute and no content, so any rewrite, even a partial one, would change the
    // text compared below.
    auto existing = mivo::test::writeText(preset("B/C/Old.preset"), "<?xml version=\"1.0\"?>\n<Preset Version=\"1.0.0\" Notes=\"mine\"/>\n");
    const auto before = existing.loadFileAsString();
    context.hasInterface = false;

    // The first target must not come into being and the second must not change; both are tried
    // with notification on, so silence afterwards is due to the failure.
    for (auto target : { preset("B/C/New.preset"), existing })
    {
        auto r = UserPresetIO::writeUserPreset(context, target, true);
        EXPECT_TRUE(r.failed());
    }

    EXPECT_FALSE(preset("B/C/New.preset").exists());
    EXPECT_EQ(existing.loadFileAsString(), before);
    EXPECT_TRUE(context.savedFiles.isEmpty());
    EXPECT_EQ(context.listChanges, 0);
    EXPECT_EQ(context.currentFile, juce::File());
}

TEST_F(PresetFileTest, OverwriteOnTheMessageThreadAsksFirst)
{
    // Tags stands before Notes here, and both hold escaped characters. That lets the later checks
    // tell a rewritten order from a copied one, and would expose values that were escaped twice or
    // not decoded.
    auto target = mivo::test::writeText(
        preset("B/C/Lead.preset"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Preset Version=\"1.0.0\" Tags=\"R&amp;B;Soft\" Notes=\"Use &quot;mod&quot; &lt;wheel&gt;\">\n  <Content/>\n</Preset>\n");
    const auto before = target.loadFileAsString();

    // Cancel: the old file stays byte for byte and no "saved" is sent.
    std::optional<juce::Result> result;
    // With true and an existing target the call returns after asking, and the result callback runs
    // only once the question is answered.
    UserPresetIO::saveUserPreset(context, target, true, [&](const juce::Result& r) { result = r; });
    ASSERT_EQ(context.questions.size(), 1);
    EXPECT_EQ(context.questions[0],
              "Confirm overwrite|Do you want to overwrite the preset (Press cancel to create a new user preset?|2");
    EXPECT_FALSE(result.has_value()) << "nothing happens before the answer";
    context.answer(false);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->failed());
    EXPECT_EQ(target.loadFileAsString(), before);
    EXPECT_TRUE(context.savedFiles.isEmpty());

    // OK: replaced, notes and tags kept after "Version", notes before tags, values unchanged.
    result.reset();
    // The cancelled question is used up, so this save has to ask again, and answer(true) reaches
    // the new callback.
    UserPresetIO::saveUserPreset(context, target, true, [&](const juce::Result& r) { result = r; });
    context.answer(true);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->wasOk()) << result->getErrorMessage();

    EXPECT_EQ(rootAttributeNames(target).joinIntoString(","), "Version,Notes,Tags");
    EXPECT_EQ(UserPresetIO::getNotes(target), "Use \"mod\" <wheel>");
    // The stored value decodes to "R&B;Soft" and is then split at the semicolon; splitting the raw
    // XML text would also cut inside "&amp;".
    EXPECT_EQ(UserPresetIO::getTags(target), juce::StringArray("R&B", "Soft"));
    // The old file held just an empty Content, so the other elements show that the body comes from
    // the context while only notes and tags are carried over.
    EXPECT_EQ(childTags(target).joinIntoString(","), "Content,Modules,MidiAutomation,MPEData,ModulationMatrix");

    // The listeners hear "saved" once, when the new content is already in place.
    ASSERT_EQ(context.savedFiles.size(), 1);
    EXPECT_EQ(context.savedContents[0], target.loadFileAsString());
    // One change for two attempts: the cancelled save must not have counted.
    EXPECT_EQ(context.listChanges, 1);
}

TEST_F(PresetFileTest, OverwriteOnAWorkerThreadReplacesWithoutAsking)
{
    auto target = preset("B/C/Lead.preset");
    ASSERT_TRUE(UserPresetIO::writeUserPreset(context, target, false).wasOk());
    ASSERT_TRUE(UserPresetIO::setNotes(target, "n").wasOk());
    // The empty tag in the middle must survive the overwrite as an entry of its own, so the list
    // stays at three.
    ASSERT_TRUE(UserPresetIO::setTags(target, { "a", "", "b" }).wasOk());
    // Makes the new content differ from the baseline; without it the test could not tell a
    // replaced file from an untouched one.
    context.components[0].value = 0.75;

    // Starts as a failure so that a callback that never runs cannot pass the check below.
    juce::Result result = juce::Result::fail("not run");
    // The join below is what makes it valid to read result and context here, since neither is
    // protected by a lock.
    std::thread worker([&] { UserPresetIO::saveUserPreset(context, target, false, [&](const juce::Result& r) { result = r; }); });
    worker.join();

    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE(context.questions.isEmpty());
    EXPECT_TRUE(target.loadFileAsString().contains("value=\"0.75\""));
    EXPECT_EQ(UserPresetIO::getNotes(target), "n");
    EXPECT_EQ(UserPresetIO::getTags(target), juce::StringArray("a", "", "b"));
}

TEST_F(PresetFileTest, SaveWithoutNotifyKeepsTheCurrentPreset)
{
    auto current = preset("B/C/Current.preset");
    context.currentFile = current;

    ASSERT_TRUE(UserPresetIO::writeUserPreset(context, preset("B/C/Other.preset"), false).wasOk());

    EXPECT_EQ(context.currentFile, current);
    EXPECT_EQ(context.listChanges, 0);
    ASSERT_EQ(context.savedFiles.size(), 1);
    // The saved notice carries the handler's current file, not the one just written. Without
    // notification that file is not moved to Other.preset, so listeners are told about
    // Current.preset.
    EXPECT_EQ(context.savedFiles[0], current);
}

TEST_F(PresetFileTest, AFailedWriteKeepsTheOldFileAndReportsFailure)
{
    auto target = preset("B/C/Lead.preset");
    ASSERT_TRUE(UserPresetIO::writeUserPreset(context, target, false).wasOk());
    ASSERT_TRUE(UserPresetIO::setNotes(target, "keep me").wasOk());
    const auto before = target.loadFileAsString();
    // The baseline save has already added an entry, which would break the isEmpty check below.
    context.savedFiles.clear();
    context.components[0].value = 0.25;

    // Bigger than the old file, so a size limit just above the old size stops the new one.
    for (int i = 0; i < 40; ++i)
        context.components.push_back({ "ScriptSlider", "Extra" + juce::String(i), i, true });

    {
        // Works for root too, unlike file permissions.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond the limit returns an error instead of ending the
        // process. The old limits are kept for restoring.
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        // Only the soft limit is lowered, because an unprivileged process cannot raise its hard
        // limit again. If the old file had 600 bytes, the limit would be 616; each of the forty
        // extra controls adds more than 50 bytes, so the new file cannot fit.
        limited.rlim_cur = (rlim_t) before.getNumBytesAsUTF8() + 16;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

        auto r = UserPresetIO::writeUserPreset(context, target, true);

        // Restored before the first check after the write, because the limit covers every file the
        // process writes, including test output sent to a file.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_TRUE(r.failed());
    }

    EXPECT_EQ(target.loadFileAsString(), before);
    EXPECT_TRUE(context.savedFiles.isEmpty());
    EXPECT_EQ(context.listChanges, 0);
    // A default File shows that the handler was never pointed at the target, although notification
    // was requested.
    EXPECT_EQ(context.currentFile, juce::File());
    EXPECT_EQ(UserPresetIO::getAllPresetFiles(root(), nullptr).size(), 1) << "no temporary file is listed";

    // And the next save with room succeeds.
    EXPECT_TRUE(UserPresetIO::writeUserPreset(context, target, true).wasOk());
    // Notes are taken from the file being replaced, so this also shows that the failed attempt
    // left it readable.
    EXPECT_EQ(UserPresetIO::getNotes(target), "keep me");
}

TEST_F(PresetFileTest, AReadOnlyFolderKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; the size-limit test covers the failure path";

    auto target = preset("B/C/Lead.preset");
    ASSERT_TRUE(UserPresetIO::writeUserPreset(context, target, false).wasOk());
    const auto before = target.loadFileAsString();
    context.savedFiles.clear();
    context.components[0].value = 0.25;

    auto folder = target.getParentDirectory();
    // The change is not recursive: the file itself stays writable. Overwriting it in place would
    // therefore succeed and fail this test; the save is expected to need write access to the
    // folder.
    ASSERT_TRUE(folder.setReadOnly(true, false));
    auto r = UserPresetIO::writeUserPreset(context, target, true);
    // Undone before the checks, so the folder is writable again however they turn out and can be
    // cleaned up.
    folder.setReadOnly(false, false);

    EXPECT_TRUE(r.failed());
    EXPECT_EQ(target.loadFileAsString(), before);
    EXPECT_TRUE(context.savedFiles.isEmpty());
}

TEST_F(PresetFileTest, UnsafeNamesAndTargetsAreRefused)
{
    auto folder = preset("Bank/Cat");

    struct Case
    {
        const char* name;
        bool accepted;
    };

    // Spaces around a name do not count: "  Lead  " passes, while "   " is refused as empty and "
    // ~x" as starting with a tilde. A tilde further in is allowed, and so is a dot inside a name,
    // but both kinds of slash are refused wherever they stand.
    const Case cases[] = { { "Warm Pad", true },  { "  Lead  ", true },   { "a.b", true },      { "", false },
                           { "   ", false },      { "a/b", false },       { "..", false },      { ".", false },
                           { "../x", false },     { "..\\x", false },     { "/etc/x", false },  { "x\ny", false },
                           { "~", false },        { "~x", false },        { " ~x", false },     { "a~b", true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto f = UserPresetIO::getPresetFileForName(folder, c.name);
        // A refusal is signalled by a default File, so callers have to compare against that before
        // using the path.
        EXPECT_EQ(f != juce::File(), c.accepted);

        if (c.accepted)
        {
            EXPECT_EQ(f.getParentDirectory(), folder);
            // For "a.b" this shows that the part after the dot is not taken for the extension;
            // ".preset" is still added.
            EXPECT_EQ(f.getFileExtension(), ".preset");
        }

        EXPECT_EQ(UserPresetIO::getSubFolderForName(root(), c.name) != juce::File(), c.accepted);
    }

    // A name too long for a file name is refused too, counted in characters and in bytes.
    struct Long { juce::String name; bool accepted; };
    // The first rows test the limit of 128 characters. The accented letter takes two bytes in
    // UTF-8: 124 of them are 248 bytes, or 255 with ".preset", which is the usual longest file
    // name; 125 give 257 bytes and are refused although they are under 128 characters.
    const Long longNames[] = { { juce::String::repeatedString("x", 128), true },
                               { juce::String::repeatedString("x", 129), false },
                               { juce::String::repeatedString("x", 300), false },
                               { juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 124), true },
                               { juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 125), false } };

    for (auto& c : longNames)
    {
        SCOPED_TRACE(c.name.length());
        EXPECT_EQ(UserPresetIO::getPresetFileForName(folder, c.name) != juce::File(), c.accepted);
        // Folder names get no extension, yet they are held to the same limits as preset names.
        EXPECT_EQ(UserPresetIO::getSubFolderForName(root(), c.name) != juce::File(), c.accepted);
        EXPECT_EQ(UserPresetIO::checkName(c.name).wasOk(), c.accepted);
    }

    // Targets that are no preset file are refused before anything is composed.
    for (auto target : { juce::File(), preset("B/C/readme.txt"), root() })
    {
        SCOPED_TRACE(target.getFullPathName());
        // Makes root() a real folder by its turn in the loop, so its refusal cannot be put down to
        // a missing path.
        root().createDirectory();
        EXPECT_TRUE(UserPresetIO::writeUserPreset(context, target, true).failed());
    }

    EXPECT_FALSE(preset("B/C/readme.txt").exists());
    EXPECT_TRUE(context.savedFiles.isEmpty());
}

TEST_F(PresetFileTest, ARefusedNameTellsWhy)
{
    struct Case { juce::String name; const char* why; };
    // Each text is only a part of the message, so the wording around it may change. The last two
    // rows need different advice: 300 plain letters break the character limit, while 125 accented
    // ones are within it and fail on bytes alone.
    const Case cases[] = { { "", "Enter a name" },
                           { "a/b", "can't hold \"/\" or \"\\\"" },
                           { "..\\x", "can't hold \"/\" or \"\\\"" },
                           { "..", "\"..\" is no name for a file" },
                           { "~x", "can't start with \"~\"" },
                           { "x\ny", "control characters" },
                           { juce::String::repeatedString("x", 300), "too long (300 characters): at most 128 fit" },
                           { juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 125), "fewer accented letters" } };

    for (auto& c : cases)
    {
        // Only the start of the name goes into the trace, which keeps the 300-character row
        // readable.
        SCOPED_TRACE(c.name.substring(0, 20));
        const auto r = UserPresetIO::checkName(c.name);
        ASSERT_TRUE(r.failed());
        EXPECT_TRUE(r.getErrorMessage().contains(c.why)) << r.getErrorMessage();
    }

    EXPECT_TRUE(UserPresetIO::checkName("  Warm Pad ").wasOk());
}

TEST_F(PresetFileTest, LoadIgnoresFilesThatAreNoPresetXml)
{
    auto broken = mivo::test::writeText(preset("B/C/Broken.preset"), "not xml at all");
    auto unterminated = mivo::test::writeText(preset("B/C/Unterminated.preset"), "<Preset Version=\"1.0.0>");
    // A parser that recurses once per element would go a hundred thousand levels deep here. The
    // load has to come back with a failure, not run out of stack.
    auto deep = juce::String::repeatedString("<a>", 100000);
    auto nested = mivo::test::writeText(preset("B/C/Nested.preset"), "<Preset>" + deep);

    // The last two are not files at all: a path that does not exist and the folder holding the
    // fixtures.
    for (auto f : { broken, unterminated, nested, preset("B/C/Missing.preset"), preset("B/C") })
    {
        SCOPED_TRACE(f.getFullPathName());
        EXPECT_TRUE(UserPresetIO::loadUserPreset(context, f).failed());
    }

    // A refused load must leave no trace in the context: no log line, no tree handed over and no
    // change of the current file.
    EXPECT_TRUE(context.logLines.isEmpty());
    EXPECT_TRUE(context.loadedTrees.isEmpty());
    EXPECT_EQ(context.currentFile, juce::File());
}

TEST_F(PresetFileTest, OnlyACompleteDocumentLoads)
{
    // JUCE's parser alone takes most of these as a preset (the first as an empty one) or never
    // returns (the processing instruction inside the element).
    const char* const texts[] = {
        "<Preset",
        "<Preset Version=\"1.0.0\"",
        "<Preset Version=\"1.0.0\">",
        "<Preset Version=\"1.0.0\"><Content Processor=\"Interface\"/>",
        "<Preset Version=\"1.0.0\"><Content></Content>",
        "<Preset Version=\"1.0.0\"><?b?>c</Preset>",
        "<Preset Version=\"1.0.0\"/><Preset Version=\"1.0.0\"/>",
        "<Preset Version=\"1.0.0\"><!-- cut",
    };

    int i = 0;

    for (auto* text : texts)
    {
        SCOPED_TRACE(text);
        // The counter gives each text a file of its own, Cut0 to Cut7.
        auto f = mivo::test::writeText(preset("B/C/Cut" + juce::String(i++) + ".preset"), text);
        EXPECT_TRUE(UserPresetIO::loadUserPreset(context, f).failed());
    }

    // A multi-byte character cut at the end of the file.
    auto cutCharacter = preset("B/C/CutCharacter.preset");
    // In UTF-8 the byte 0xe6 opens a three-byte sequence, but here another opening byte and then a
    // quote follow. The markup is complete, so only a check of the encoding can refuse this file.
    const char bytes[] = "<Preset Version=\"1.0.0\" Notes=\"\xe6\xe6\"/>";
    // Written as data so the invalid bytes reach the disk unchanged; the minus one leaves out the
    // literal's closing zero.
    ASSERT_TRUE(cutCharacter.replaceWithData(bytes, sizeof(bytes) - 1));
    EXPECT_TRUE(UserPresetIO::loadUserPreset(context, cutCharacter).failed());

    EXPECT_TRUE(context.logLines.isEmpty());
    EXPECT_TRUE(context.loadedTrees.isEmpty());
    EXPECT_EQ(context.currentFile, juce::File());

    // The same document complete loads.
    auto complete = mivo::test::writeText(preset("B/C/Complete.preset"),
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Preset Version=\"1.0.0\"><Content></Content></Preset>");
    EXPECT_TRUE(UserPresetIO::loadUserPreset(context, complete).wasOk());
    ASSERT_EQ(context.loadedTrees.size(), 1);
    // The empty Content element still counts as a child; "complete" is about the markup and not
    // about having controls.
    EXPECT_EQ(context.loadedTrees[0].getNumChildren(), 1);
    EXPECT_EQ(context.currentFile, complete);
}

TEST_F(PresetFileTest, NonFiniteValuesAreWrittenAsZero)
{
    juce::ValueTree p("Preset");
    p.setProperty("Version", "1.0.0", nullptr);
    juce::ValueTree control("Control");
    control.setProperty("id", "Knob0", nullptr);
    // The odd values sit two levels below the preset root, so replacing them only on the root's
    // own properties would not be enough.
    control.setProperty("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    control.setProperty("other", -std::numeric_limits<double>::infinity(), nullptr);
    juce::ValueTree content("Content");
    content.appendChild(control, nullptr);
    p.appendChild(content, nullptr);

    // The writer takes a wrapper node: FileName supplies the name, to which ".preset" is added,
    // and the child is the preset to write.
    juce::ValueTree node("PresetFile");
    node.setProperty("FileName", "Odd", nullptr);
    node.appendChild(p, nullptr);

    root().createDirectory();
    ASSERT_TRUE(UserPresetIO::writePresetFileNode(node, root()).wasOk());

    const auto text = preset("Odd.preset").loadFileAsString();
    EXPECT_TRUE(text.contains("value=\"0.0\"")) << text;
    EXPECT_TRUE(text.contains("other=\"0.0\"")) << text;
    // ValueTree handles share their data, so a replacement made in place would be visible through
    // control.
    EXPECT_TRUE(std::isnan((double) control["value"])) << "the tree given stays as it was";
}

TEST_F(PresetFileTest, ExtractionWritesThePackedTreeAndStaysInsideTheFolder)
{
    // The value lands in the v attribute, which is how the end of the test tells the second
    // extraction from the first.
    auto presetTree = [](const juce::String& value)
    {
        juce::ValueTree p("Preset");
        p.setProperty("Version", "1.0.0", nullptr);
        juce::ValueTree content("Content");
        content.setProperty("Processor", "Interface", nullptr);
        content.setProperty("v", value, nullptr);
        p.appendChild(content, nullptr);
        return p;
    };

    auto node = [](const juce::String& type, const juce::String& name, bool isDir)
    {
        juce::ValueTree n(type);
        n.setProperty("FileName", name, nullptr);
        n.setProperty("isDirectory", isDir, nullptr);
        return n;
    };

    // Builds a new tree on each call, with two good presets, one nested in B/C and one at the top,
    // mixed with entries whose names must be skipped.
    auto makePacked = [&](const juce::String& value)
    {
        juce::ValueTree packed("UserPresets");
        auto bank = node("Bank", "B", true);
        auto cat = node("Category", "C", true);
        auto a = node("PresetFile", "A", false);
        a.appendChild(presetTree(value), nullptr);
        cat.appendChild(a, nullptr);
        bank.appendChild(cat, nullptr);
        packed.appendChild(bank, nullptr);

        auto r = node("PresetFile", "R", false);
        r.appendChild(presetTree(value), nullptr);
        packed.appendChild(r, nullptr);

        // Names from data never leave the folder.
        auto escape = node("PresetFile", "../../Escaped", false);
        escape.appendChild(presetTree(value), nullptr);
        packed.appendChild(escape, nullptr);
        auto escapeDir = node("Bank", "..", true);
        // r already belongs to packed and a node has only one parent, so every further use of it
        // takes a copy.
        escapeDir.appendChild(r.createCopy(), nullptr);
        packed.appendChild(escapeDir, nullptr);

        // Only text names a file or folder: a number, NaN among them, names nothing.
        for (bool isDir : { true, false })
        {
            auto unnamed = node(isDir ? "Bank" : "PresetFile", {}, isDir);
            // Replaces the empty name given above with a number. Turned into text it would look
            // like a usable name, so the type has to be checked before any conversion.
            unnamed.setProperty("FileName", std::numeric_limits<double>::quiet_NaN(), nullptr);
            unnamed.appendChild(isDir ? r.createCopy() : presetTree(value), nullptr);
            packed.appendChild(unnamed, nullptr);
        }

        return packed;
    };

    // Two levels deep, so an escape would still land inside the temporary folder where it can be
    // seen: "../../Escaped" would become Escaped.preset at its top, and ".." would put R.preset
    // into Out.
    auto folder = temp.folder.getChildFile("Out/Presets");
    folder.createDirectory();

    // Bad entries do not stop the run: the good presets are written and the result still fails,
    // naming what was skipped.
    auto result = UserPresetIO::extractUserPresets(makePacked("1"), folder);
    EXPECT_TRUE(result.failed()) << "the skipped names are reported";
    EXPECT_TRUE(result.getErrorMessage().contains("../../Escaped"));

    EXPECT_TRUE(folder.getChildFile("B").isDirectory());
    EXPECT_TRUE(folder.getChildFile("B/C/A.preset").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("R.preset").existsAsFile());
    EXPECT_FALSE(temp.folder.getChildFile("Escaped.preset").exists());
    EXPECT_FALSE(temp.folder.getChildFile("Out/R.preset").exists());
    // Searches from the temporary folder instead of the target, so a preset written anywhere
    // outside the target would raise the count above A and R.
    EXPECT_EQ(UserPresetIO::getAllPresetFiles(temp.folder, nullptr).size(), 2);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2) << "B and R.preset only";

    const auto text = folder.getChildFile("R.preset").loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Preset Version=\"1.0.0\">\n"));
    EXPECT_EQ(text.indexOfChar('\r'), -1);

    // Extracting again replaces both files.
    UserPresetIO::extractUserPresets(makePacked("2"), folder);
    // The result of the second run is not checked, since the same bad names make it fail again;
    // the new value in both files is what counts.
    EXPECT_TRUE(folder.getChildFile("B/C/A.preset").loadFileAsString().contains("v=\"2\""));
    EXPECT_TRUE(folder.getChildFile("R.preset").loadFileAsString().contains("v=\"2\""));
}

TEST_F(PresetFileTest, EmbeddedPresetsAreExtractedOnlyIntoAMissingRoot)
{
    juce::ValueTree packed("UserPresets");
    juce::ValueTree file("PresetFile");
    file.setProperty("FileName", "Init", nullptr);
    file.setProperty("isDirectory", false, nullptr);
    juce::ValueTree p("Preset");
    p.setProperty("Version", "1.0.0", nullptr);
    file.appendChild(p, nullptr);
    packed.appendChild(file, nullptr);

    juce::MemoryBlock compressed;
    // Real compressed bytes are used, so the call is tested all the way from the packed block to
    // the file on disk.
    zstd::ZCompressor<UserPresetDictionaryProvider> compressor;
    ASSERT_TRUE(compressor.compress(packed, compressed).wasOk());

    auto fresh = temp.folder.getChildFile("Fresh/User Presets");
    // Not even the parent folder Fresh exists at this point, so the whole path has to be made.
    EXPECT_TRUE(UserPresetIO::extractEmbeddedUserPresets(compressed, fresh).wasOk());
    EXPECT_TRUE(fresh.getChildFile("Init.preset").existsAsFile());

    auto existing = temp.folder.getChildFile("Existing/User Presets");
    // An empty folder already counts as present: the call reports success and writes nothing, so a
    // user who has deleted all presets does not get them back.
    existing.createDirectory();
    EXPECT_TRUE(UserPresetIO::extractEmbeddedUserPresets(compressed, existing).wasOk());
    EXPECT_EQ(existing.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);

    // Garbage is reported and leaves no folder behind, so the next start tries again.
    auto broken = temp.folder.getChildFile("Broken/User Presets");
    // 15 is the length of the text without its closing zero.
    juce::MemoryBlock garbage("not zstd at all", 15);
    EXPECT_TRUE(UserPresetIO::extractEmbeddedUserPresets(garbage, broken).failed());
    EXPECT_FALSE(broken.exists());
}
