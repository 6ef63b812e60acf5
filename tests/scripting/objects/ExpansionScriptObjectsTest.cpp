/*
 * Drives the script-facing expansion objects with short script snippets and compares what comes
 * back, mostly as JSON text, with expected strings. The rigs build expansion folders on disk, scan
 * them and put the objects under test into the script as globals, so each test works through the
 * same names a script would use. Callbacks append to script arrays or count in a probe. Their
 * calls are queued, so a test has to run the jobs or pump the message loop between an action and
 * the check of its effect. The later tests use a real processor with a second thread, and then the
 * package installer, whose end is waited for with a limit.
 */
#include "scripting/objects/ExpansionScriptRig.h"

#include "pools/expansion/PackageTestHelpers.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "scripting/api/EngineScriptRig.h"
#include "scripting/objects/ScriptExpansionHandler.h"
#include "scripting/objects/ScriptExpansionReference.h"
#include "scripting/objects/ScriptFile.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;
using ScriptingObjects::ScriptExpansionHandler;
using ScriptingObjects::ScriptExpansionReference;

namespace
{
// Creation order is "Strings", "b", "A", so a sorted list can be told from an unsorted one. The
// mixed case also tells the sort rules apart: a case-sensitive sort gives A, Strings, b, one that
// ignores case would give A, b, Strings.
struct HandlerRig : public ExpansionScriptRig
{
    HandlerRig()
    {
        // The folder name differs from the expansion name on purpose of the lookups: scripts find
        // this expansion as "Strings", and references start with {EXP::Strings}, not with the
        // folder's name.
        strings = mc.makeExpansion("StringsFolder", "Strings");
        mc.makeExpansion("b", "b");
        mc.makeExpansion("A", "A");
        // The sub folder is part of the map's reference and the extension is not: this file is
        // listed as {EXP::Strings}Legato/Violins.
        mc.writeSampleMap(strings.getChildFile("SampleMaps/Legato/Violins.xml"), "Legato/Violins");
        EXPECT_TRUE(mc.expansions.scanExpansionFolder());
        // The var holds a counted reference, so the script global "eh" keeps the handler alive. A
        // script that overwrites "eh" gives that reference up.
        setObject("eh", juce::var(new ScriptExpansionHandler(&owner, &mc)));
    }

    juce::File strings;
};

struct ReferenceRig : public HandlerRig
{
    // The lookup needs the scanned expansions and the global "eh"; both are ready because the base
    // constructor has finished before this body runs.
    ReferenceRig() { run("var x = eh.getExpansion(\"Strings\");"); }

    // Gives tests direct access to the data folder, past the script calls, to plant files or to
    // look at what was written.
    juce::File data(const juce::String& path) const { return strings.getChildFile("AdditionalSourceCode").getChildFile(path); }
};
} // namespace

TEST(ScriptExpansionHandler, ListsLooksUpAndSwitchesTheCurrentExpansion)
{
    HandlerRig rig;

    EXPECT_EQ(rig.json("eh.FileBased"), "0");
    // The list comes sorted with upper case before lower case. The script maps it to names first,
    // because the expansion objects themselves cannot be compared as JSON.
    EXPECT_EQ(rig.json("eh.getExpansionList().map(function(e) { return e.getProperties().Name; })"), "[\"A\", \"Strings\", \"b\"]");
    // Lookup by name is case-sensitive: "strings" does not find "Strings".
    EXPECT_EQ(rig.json("eh.getExpansion(\"strings\")"), "undefined");
    EXPECT_EQ(rig.json("eh.getExpansion(\"Strings\").getWildcardReference(\"a.wav\")"), "\"{EXP::Strings}a.wav\"");
    EXPECT_EQ(rig.json("eh.getCurrentExpansion()"), "undefined");

    // Leaving expansion mode passes undefined, which is recorded as "none" so that it shows up as
    // an entry of its own in the list of calls.
    rig.run("eh.setExpansionCallback(function(e) { calls.push(e == undefined ? \"none\" : e.getProperties().Name); });");

    // The rows run in order and share the handler's state. The first row answers false because no
    // expansion is current yet; the same call in the last row answers true because it leaves "A".
    // Arguments that name no expansion keep the current state, and both a name and an expansion
    // object can select one.
    const struct { const char* call; const char* result; const char* current; } cases[] = {
        { "eh.setCurrentExpansion(\"\")", "false", "undefined" },
        { "eh.setCurrentExpansion(5)", "false", "undefined" },
        { "eh.setCurrentExpansion(undefined)", "false", "undefined" },
        { "eh.setCurrentExpansion(\"Nope\")", "false", "undefined" },
        { "eh.setCurrentExpansion(\"Strings\")", "true", "\"Strings\"" },
        { "eh.setCurrentExpansion(eh.getExpansionList()[0])", "true", "\"A\"" },
        { "eh.setCurrentExpansion(\"\")", "true", "undefined" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(rig.json(c.call), c.result) << c.call;
        // An expansion object has no JSON form: compare its name.
        EXPECT_EQ(rig.json("eh.getCurrentExpansion() == undefined ? undefined : eh.getCurrentExpansion().getProperties().Name"), c.current)
            << c.call;
        // Pending callbacks run before the next row, so the recorded order matches the order of
        // the switches.
        rig.deliver();
    }

    // One call per switch: the two names, then undefined for leaving expansion mode.
    EXPECT_EQ(rig.json("calls"), "[\"Strings\", \"A\", \"none\"]");
    rig.run("eh.setCurrentExpansion(\"b\"); var first = eh.getCurrentExpansion(); var second = eh.getCurrentExpansion();");
    // The two calls hand out different script objects for the same expansion, so object identity
    // says nothing about whether two expansions are equal; the name does.
    EXPECT_NE(rig.owner.get("first").getObject(), rig.owner.get("second").getObject());
    EXPECT_EQ(rig.json("second.getProperties().Name"), "\"b\"");
    // The rejected arguments above are plain false results: a number, undefined or an unknown name
    // reports no script error.
    EXPECT_TRUE(rig.errors.get().isEmpty()) << rig.errors.get().joinIntoString("\n");
}

TEST(ScriptExpansionHandler, RefreshingFindsNewFoldersAndCallsBackWithTheCurrentExpansion)
{
    HandlerRig rig;
    rig.run("eh.setExpansionCallback(function(e) { calls.push(e == undefined ? \"none\" : e.getProperties().Name); });");

    // Nothing has changed on disk since the rig's scan, so the refresh answers false and no
    // callback follows.
    EXPECT_EQ(rig.json("eh.refreshExpansions()"), "false");
    rig.deliver();
    EXPECT_EQ(rig.json("calls.length"), "0");

    rig.mc.makeExpansion("Brass", "Brass");
    EXPECT_EQ(rig.json("eh.refreshExpansions()"), "true");
    rig.deliver();
    // The callback gets the current expansion, not the new one. None is selected here, so the
    // entry is "none" although "Brass" was just found.
    EXPECT_EQ(rig.json("calls"), "[\"none\"]");
    // Three expansions from the rig plus "Brass".
    EXPECT_EQ(rig.json("eh.getExpansionList().length"), "4");

    // A callback that is no function keeps the one that is set.
    rig.run("eh.setExpansionCallback(5); eh.setCurrentExpansion(\"Brass\");");
    rig.deliver();
    EXPECT_EQ(rig.json("calls"), "[\"none\", \"Brass\"]");
}

TEST(ScriptExpansionHandler, ErrorFunctionHearsOwnAndHandlerMessages)
{
    HandlerRig rig;

    rig.run("eh.setErrorMessage(\"nobody listens\");");
    // Without an error function the message is dropped at once: no job is queued that could reach
    // a function set later.
    EXPECT_EQ(rig.owner.runJobs(), 0);

    // The second call passes a number. It must leave the first function in place, or the two
    // messages below would be lost.
    rig.run("eh.setErrorFunction(function(m, c) { calls.push([m, c]); }); eh.setErrorFunction(5);");
    rig.run("eh.setErrorMessage(\"careful\");");
    // Messages of the expansion handler in the controller reach the same script function. The flag
    // given here arrives as its second argument, while a message set by the script itself arrives
    // with false.
    rig.mc.expansions.sendMessageToListeners("from the handler", true);
    // Each message is its own job, and the script function runs only inside runJobs(), in the
    // order the messages were sent.
    EXPECT_EQ(rig.owner.runJobs(), 2);
    EXPECT_EQ(rig.json("calls"), "[[\"careful\", false], [\"from the handler\", true]]");
}

TEST(ScriptExpansionHandler, GoneHandlerObjectsNeverCallBack)
{
    HandlerRig rig;
    // Clearing the global releases the handler while its callback is still set. The switch that
    // follows must neither call the function nor touch the released object.
    rig.run("eh.setExpansionCallback(function(e) { calls.push(1); }); eh = undefined;");
    // The switch goes through the controller, because the script has no handler left to ask.
    rig.mc.expansions.setCurrentExpansion("Strings");
    rig.deliver();
    EXPECT_EQ(rig.json("calls.length"), "0");
}

TEST(ScriptExpansionReference, ListsFilesOfTheExpansion)
{
    ReferenceRig rig;
    const auto& root = rig.strings;

    // A preset is listed by its path below UserPresets without the extension, here
    // Pads/Warm/Glass. The text file next to it must not appear in the list.
    ExpansionController::writeText(root.getChildFile("UserPresets/Pads/Warm/Glass.preset"), "<Preset/>");
    ExpansionController::writeText(root.getChildFile("UserPresets/notes.txt"), "x");

    // The first list read the expansion's maps and MIDI files; the files below come later.
    EXPECT_EQ(rig.json("x.getSampleMapList()"), "[\"{EXP::Strings}Legato/Violins\"]");

    juce::Image image(juce::Image::ARGB, 4, 4, true);
    {
        // The inner block ends the stream's life, so the image is completely on disk before the
        // lists are asked for.
        juce::FileOutputStream out(root.getChildFile("Images/late.png"));
        juce::PNGImageFormat().writeImageToStream(image, out);
    }

    juce::MidiFile midi;
    midi.addTrack(juce::MidiMessageSequence());
    {
        // Closed at the end of its block as well: an empty MIDI list below then comes from when
        // the pools were read, not from an unfinished file.
        juce::FileOutputStream out(root.getChildFile("MidiFiles/late.mid"));
        midi.writeTo(out);
    }

    EXPECT_EQ(rig.json("x.getSampleMapList()"), "[\"{EXP::Strings}Legato/Violins\"]");
    EXPECT_EQ(rig.json("x.getUserPresetList()"), "[\"Pads/Warm/Glass\"]");
    // Images are read from the folder on every call, MIDI files only when the expansion's pools are first read.
    EXPECT_EQ(rig.json("x.getImageList()"), "[\"{EXP::Strings}late.png\"]");
    EXPECT_EQ(rig.json("x.getMidiFileList()"), "[]");
    EXPECT_EQ(rig.json("x.getAudioFileList()"), "[]");
    EXPECT_EQ(rig.json("x.getDataFileList()"), "[]");
    EXPECT_EQ(rig.json("x.getProperties().ProjectName"), "\"Orvandel Lumivex\"");
    // The same number that the handler offers to scripts as FileBased.
    EXPECT_EQ(rig.json("x.getExpansionType()"), "0");
    EXPECT_EQ(rig.json("x.rebuildUserPresets()"), "false");
    // run() hands back the value of the script variable r, so the file object is turned into its
    // path inside the script.
    EXPECT_EQ(rig.run("var r = x.getRootFolder().toString(0);").toString(), root.getFullPathName());
}

TEST(ScriptExpansionReference, DataFilesAreJsonInsideTheDataFolderOnly)
{
    ReferenceRig rig;

    EXPECT_EQ(rig.json("x.writeDataFile(\"config.json\", {a: [1, 2.5], b: \"text\"})"), "true");
    const auto text = rig.data("config.json").loadFileAsString();
    // The JSON is spread over several lines with bare line feeds, whatever the platform's own line
    // ending is.
    EXPECT_TRUE(text.contains("\n")) << text;
    EXPECT_FALSE(text.containsChar('\r')) << text;
    EXPECT_EQ(rig.json("x.loadDataFile(\"config.json\")"), "{\"a\": [1, 2.5], \"b\": \"text\"}");

    // Outside the data folder nothing is read or written, whatever the path looks like.
    const auto outside = rig.mc.temp.folder.getChildFile("outside.json");
    ExpansionController::writeText(outside, "{\"secret\": 1}");
    const auto absolute = outside.getFullPathName();
    // The number has 33 digits and fits no 64-bit integer. The whole file then counts as
    // unreadable and loads as undefined, rather than as a value with altered digits.
    ExpansionController::writeText(rig.data("huge.json"), "{\"a\": 123456789012345678901234567890123}");

    // The calls are strings, not literals, because two rows contain a path known only at run time.
    // Writing into a missing sub folder fails instead of creating it, as "new/config.json" shows.
    // The empty path and "." mean the data folder itself, which is no file to load.
    const struct { juce::String call; const char* result; } cases[] = {
        { "x.writeDataFile(\"new/config.json\", {})", "false" },
        { "x.writeDataFile(\"../../escaped.json\", {})", "false" },
        { "x.writeDataFile(\"" + absolute + "\", {})", "false" },
        { "x.writeDataFile(\"\", {})", "false" },
        { "x.loadDataFile(\"missing.json\")", "undefined" },
        { "x.loadDataFile(\"huge.json\")", "undefined" },
        { "x.loadDataFile(\"\")", "undefined" },
        { "x.loadDataFile(\".\")", "undefined" },
        { "x.loadDataFile(\"../../../outside.json\")", "undefined" },
        { "x.loadDataFile(\"" + absolute + "\")", "undefined" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(rig.json(c.call), c.result) << c.call;

    // From AdditionalSourceCode, the first ".." leads to the expansion's folder and the second to
    // the folder that holds the expansions, so this is where "../../escaped.json" would have
    // landed.
    EXPECT_FALSE(rig.strings.getParentDirectory().getChildFile("escaped.json").exists());
    // The refused write with the absolute path left the existing file as it was.
    EXPECT_EQ(outside.loadFileAsString(), "{\"secret\": 1}");

    // Text that does not parse gives undefined, the same answer as for a missing file.
    ExpansionController::writeText(rig.data("broken.json"), "{ not json");
    EXPECT_EQ(rig.json("x.loadDataFile(\"broken.json\")"), "undefined");
}

TEST(ScriptExpansionReference, DataFilesHoldAnyJsonValueAndAnEmptyOneIsNone)
{
    ReferenceRig rig;

    // An empty file and one with only white space hold no value and load as undefined. The text
    // null is a value and loads as null, so a script can tell the two apart.
    const std::pair<const char*, const char*> texts[] = {
        { "", "undefined" },
        { "  \n", "undefined" },
        { "null", "null" },
        { "5", "5" },
        { "\"text\"", "\"text\"" },
        { "[1, 2]", "[1, 2]" },
    };

    for (const auto& [text, result] : texts)
    {
        // The same file is overwritten in each round, so a result kept from an earlier load would
        // fail the next comparison.
        ExpansionController::writeText(rig.data("value.json"), text);
        EXPECT_EQ(rig.json("x.loadDataFile(\"value.json\")"), juce::String(result)) << "text: " << text;
    }

    // What is written reads back equal, whatever the value.
    for (const char* value : { "5", "\"text\"", "null", "[1.5, \"a\"]" })
    {
        EXPECT_EQ(rig.json(juce::String("x.writeDataFile(\"written.json\", ") + value + ")"), "true") << value;
        EXPECT_EQ(rig.json("x.loadDataFile(\"written.json\")"), juce::String(value)) << value;
    }
}

TEST(ScriptExpansionReference, SampleFolderRedirectsOnlyToExistingOtherFolders)
{
    ReferenceRig rig;
    const auto samples = rig.strings.getChildFile("Samples");
    const auto other = rig.mc.temp.folder.getChildFile("Elsewhere");
    // The target has to exist before the redirect; "Missing" is deliberately left uncreated.
    ASSERT_TRUE(other.createDirectory());
    const auto missing = rig.mc.temp.folder.getChildFile("Missing");

    // Scripts hand over folders as file objects, so the three folders become globals that the
    // calls below can name.
    rig.setObject("current", juce::var(new ScriptingObjects::ScriptFile(&rig.owner, samples)));
    rig.setObject("other", juce::var(new ScriptingObjects::ScriptFile(&rig.owner, other)));
    rig.setObject("missing", juce::var(new ScriptingObjects::ScriptFile(&rig.owner, missing)));

    EXPECT_EQ(rig.json("x.setSampleFolder(5)"), "false");
    // Redirecting to the folder already in use changes nothing and therefore answers false, like
    // an argument of the wrong type.
    EXPECT_EQ(rig.json("x.setSampleFolder(current)"), "false");

    // A folder that is not there changes nothing and says so.
    EXPECT_EQ(rig.json("x.setSampleFolder(missing)"), "false");
    EXPECT_TRUE(rig.errors.contains(missing.getFullPathName() + " is not an existing directory"));
    // No link file was left behind by the refused calls.
    EXPECT_FALSE(samples.getChildFile("LinkWindows").exists());

    EXPECT_EQ(rig.json("x.setSampleFolder(other)"), "true");
    // The redirect is kept in a small text file inside the original Samples folder that contains
    // just the target's full path. From then on getSampleFolder() answers with the target.
    EXPECT_EQ(samples.getChildFile("LinkWindows").loadFileAsString(), other.getFullPathName());
    EXPECT_EQ(rig.run("var r = x.getSampleFolder().toString(0);").toString(), other.getFullPathName());
}

TEST(ScriptExpansionReference, DuplicateSamplesAreTheExpansionsOwnSetting)
{
    ReferenceRig rig;
    // "pools" belongs to the expansion "Strings" that x stands for, while "own" belongs to "A" and
    // serves as the untouched counterpart.
    auto* pools = rig.mc.expansions.getExpansionFromName("Strings")->getPoolCollection();
    auto* own = rig.mc.expansions.getExpansionFromName("A")->getPoolCollection();

    rig.run("x.setAllowDuplicateSamples(false);");
    // The collection returns the pool through a base type, and the setting is only readable on the
    // sampler's pool. The assertion after the cast stops the test before a null pointer is used.
    auto* pool = dynamic_cast<ModulatorSamplerSoundPool*>(pools->getSamplePool());
    ASSERT_NE(pool, nullptr);
    EXPECT_FALSE(pool->isAllowDuplicateSamples());
    auto* otherPool = dynamic_cast<ModulatorSamplerSoundPool*>(own->getSamplePool());
    ASSERT_NE(otherPool, nullptr);
    EXPECT_NE(otherPool, pool);
    // The other expansion has a pool of its own, and it still allows duplicates after the change
    // to "Strings".
    EXPECT_TRUE(otherPool->isAllowDuplicateSamples());

    rig.run("x.setAllowDuplicateSamples(true);");
    // Turning the setting back on works on the existing pool; the pool is not replaced, so
    // pointers to it stay good.
    EXPECT_EQ(pools->getSamplePool(), pool);
    EXPECT_TRUE(pool->isAllowDuplicateSamples());
}

TEST(ScriptExpansionReference, UnloadedExpansionsStayUsable)
{
    ReferenceRig rig;

    // The expansion is made current first, so unloading it also has to clear the current
    // expansion.
    rig.run("eh.setCurrentExpansion(\"Strings\"); x.unloadExpansion();");
    EXPECT_EQ(rig.mc.expansions.getExpansionFromName("Strings"), nullptr);
    EXPECT_EQ(rig.mc.expansions.getCurrentExpansion(), nullptr);
    // Three expansions in the rig less the unloaded one.
    EXPECT_EQ(rig.json("eh.getExpansionList().length"), "2");
    // Unloading takes the expansion out of the list but does not destroy it, so a reference the
    // script still holds goes on answering with real data. Compare the fallbacks of a deleted
    // expansion in the next test.
    EXPECT_EQ(rig.json("x.getSampleMapList()"), "[\"{EXP::Strings}Legato/Violins\"]");
    EXPECT_EQ(rig.json("x.getExpansionType()"), "0");
}

TEST(ScriptExpansionReference, DeletedExpansionsAnswerFallbacks)
{
    ExpansionScriptRig rig;
    auto folder = rig.mc.makeExpansion("Gone", "Gone");
    // The test owns this expansion itself, outside the controller's list, so it can destroy it
    // while the script object still refers to it.
    auto expansion = std::make_unique<Expansion>(&rig.mc, folder);
    expansion->initialise();
    rig.setObject("x", juce::var(new ScriptExpansionReference(&rig.owner, &rig.mc, expansion.get())));
    // Shows that the reference works before the deletion, so the fallbacks below can only come
    // from the deletion.
    EXPECT_EQ(rig.json("x.getWildcardReference(\"a\")"), "\"{EXP::Gone}a\"");
    expansion.reset();

    // Each call falls back to a value of its usual kind: undefined, an empty string, -1 for the
    // type, or false. "reports" marks the calls that also raise a script error; the others fall
    // back silently.
    const struct { const char* call; const char* result; bool reports; } cases[] = {
        { "x.getSampleMapList()", "undefined", true },
        { "x.getUserPresetList()", "undefined", true },
        { "x.getRootFolder()", "undefined", true },
        { "x.getSampleFolder()", "undefined", true },
        { "x.getProperties()", "undefined", false },
        { "x.loadDataFile(\"a.json\")", "undefined", false },
        { "x.getWildcardReference(\"a\")", "\"\"", false },
        { "x.getExpansionType()", "-1", false },
        { "x.writeDataFile(\"a.json\", {})", "false", false },
        { "x.rebuildUserPresets()", "false", false },
    };

    for (const auto& c : cases)
    {
        // Earlier reports are removed, since otherwise one from a previous row would satisfy the
        // check for a row that reports nothing new.
        rig.errors.clear();
        EXPECT_EQ(rig.json(c.call), c.result) << c.call;
        EXPECT_EQ(rig.errors.contains("Expansion was deleted"), c.reports) << c.call;
    }
}

TEST(ScriptExpansionHandler, EngineCreatesHandlersAndSwitchesExpansions)
{
    EngineRigOf<ExpansionController> rig;
    rig.mc.makeExpansion("Strings", "Strings");
    rig.mc.makeExpansion("Brass", "Brass");
    ASSERT_TRUE(rig.mc.expansions.scanExpansionFolder());

    // The rows depend on their order. The current expansion lives in the controller, not in a
    // handler, so a handler created after a switch through Engine sees that switch at once, and
    // also the return to none.
    const struct { const char* call; const char* json; } cases[] = {
        { "Engine.getExpansionList().map(function(e) { return e.getProperties().Name; })", "[\"Brass\", \"Strings\"]" },
        { "Engine.createExpansionHandler().getExpansionList().length", "2" },
        { "Engine.setCurrentExpansion(\"Nope\")", "false" },
        { "Engine.setCurrentExpansion(\"Strings\")", "true" },
        { "Engine.createExpansionHandler().getCurrentExpansion().getProperties().Name", "\"Strings\"" },
        { "Engine.setCurrentExpansion(\"\")", "true" },
        { "Engine.createExpansionHandler().getCurrentExpansion()", "undefined" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(asJson(rig.run(juce::String("var r = ") + c.call + ";")), c.json) << c.call;
}

namespace
{
/** A global whose "mark(name)" counts the calls from any thread and keeps the last name. */
struct CallProbe : public ConstScriptingObject
{
    explicit CallProbe(ScriptEngineOwner* owner) : ConstScriptingObject(owner, 0)
    {
        // The lambda captures nothing and gets the object back as its first argument. The cast
        // holds because the function is registered on the probe itself.
        addFunction1("mark", [](ApiClass* o, juce::var name) -> juce::var {
            auto* self = static_cast<CallProbe*>(o);
            {
                // A string must not be read while another thread assigns it, so the lock covers
                // the assignment and is released before the counter changes.
                const juce::ScopedLock sl(self->lock);
                self->lastName = name.toString();
            }
            // Counted only after the name is stored: a test that has seen the count reach n finds
            // the name of that call, not the one before.
            ++self->calls;
            return juce::var::undefined();
        });
    }

    juce::Identifier getObjectName() const override { return "CallProbe"; }

    // Returns a copy made under the lock, so the caller can use it while further calls come in.
    juce::String getLastName() const
    {
        const juce::ScopedLock sl(lock);
        return lastName;
    }

    // Atomic, so a waiting test can poll it without the lock; the lock guards only the name.
    std::atomic<int> calls { 0 };
    juce::CriticalSection lock;
    juce::String lastName;
};

/** A real processor beside the expansion "Strings", with a call probe as its script's "probe". */
struct ProbedEngineRig : public EngineRigOf<ExpansionController>
{
    ProbedEngineRig()
    {
        mc.makeExpansion("Strings", "Strings");
        EXPECT_TRUE(mc.expansions.scanExpansionFolder());
        // A property of the engine's root object is a global for scripts, so callbacks can simply
        // call probe.mark(). The var takes over the reference that keeps the probe alive.
        processor->getScriptEngine()->getRootObject()->setProperty("probe", juce::var(probe));
    }

    // Created after the base class, whose processor it needs, and before the constructor body that
    // hands it to the script engine. From then on this is a plain pointer that the rig must not
    // delete.
    CallProbe* probe = new CallProbe(processor);
};

// The handler is kept in the global "eh", because a handler without a reference would be released
// and its callback with it. Later scripts in the same engine use it by that name too.
constexpr const char* markingCallback =
    "var eh = Engine.createExpansionHandler();"
    "eh.setExpansionCallback(function(e) { probe.mark(e == undefined ? \"none\" : e.getProperties().Name); });";
} // namespace

TEST(ScriptExpansionHandler, TheExpansionCallbackRunsOnTheScriptingThreadOfARealProcessor)
{
    ProbedEngineRig rig;
    auto* probe = rig.probe;
    rig.run(juce::String(markingCallback) + "var r = eh.setCurrentExpansion(\"Strings\");");

    // The callback arrives some time after the script has returned, so the test pumps messages
    // until the count is reached. A timeout ends the test here, as the name would mean nothing
    // without the call.
    ASSERT_TRUE(pumpUntil([&] { return probe->calls.load() == 1; }, 5000));
    EXPECT_EQ(probe->getLastName(), "Strings");

    rig.run("var r = eh.setCurrentExpansion(\"\");");
    ASSERT_TRUE(pumpUntil([&] { return probe->calls.load() == 2; }, 5000));
    EXPECT_EQ(probe->getLastName(), "none");

    // Once: nothing else arrives later.
    pumpMessages(100);
    EXPECT_EQ(probe->calls.load(), 2);
}

TEST(ScriptExpansionHandler, ACallbackSetUnderTheScriptLockOnAnotherThreadIsCalledWhenTheMessageThreadSwitches)
{
    ProbedEngineRig rig;
    auto* probe = rig.probe;

    // As when the module tree is built: the script sets its callback while the script lock is held.
    std::thread builder([&rig] {
        // Taken on the builder thread for the whole run, so registering the callback has to work
        // off the message thread and with this lock already held.
        ScopedEngineLock sl(rig.mc, LockHelpers::ScriptLock);
        rig.run(markingCallback);
    });
    // After the join the callback is certainly set and the lock released; the switch below could
    // otherwise come before there is anything to call.
    builder.join();

    // The switch is told on the message thread, where the callback runs under the script lock.
    ASSERT_TRUE(rig.mc.expansions.setCurrentExpansion("Strings"));
    ASSERT_TRUE(pumpUntil([&] { return probe->calls.load() == 1; }, 5000));
    EXPECT_EQ(probe->getLastName(), "Strings");

    ASSERT_TRUE(rig.mc.expansions.setCurrentExpansion(""));
    ASSERT_TRUE(pumpUntil([&] { return probe->calls.load() == 2; }, 5000));
    EXPECT_EQ(probe->getLastName(), "none");
}

namespace mivo::test
{
namespace
{
using expansions::wordsOf;
using ScriptingObjects::ScriptExpansionHandler;
using ScriptingObjects::ScriptFile;

/** A script with an expansion handler "eh", the package "pkg" of the expansion "Keys" written by
    the package writer, and recorders for the install callback and the error function. */
struct PackageScriptRig : public ExpansionScriptRig
{
    PackageScriptRig()
    {
        // The package is written from the source expansion, so the source comes first. Only "Pads"
        // is placed where the scan looks: "Keys" exists as a package but is not installed until a
        // test installs it.
        expansions::writeSourceExpansion(source, "Keys");
        expansions::writePackage(source, package);
        mc.makeExpansion("Pads", "Pads");
        EXPECT_TRUE(mc.expansions.scanExpansionFolder());

        setObject("eh", juce::var(new ScriptExpansionHandler(&owner, &mc)));
        setObject("pkg", file(package));
        // The recorders are set up before any test acts, so even the first state of an
        // installation is caught.
        run("var states = []; var errors = [];"
            "eh.setInstallCallback(function(s) { states.push(s); });"
            "eh.setErrorFunction(function(m, c) { errors.push([m, c]); });");
    }

    // Wraps a file for the script, because the handler accepts packages and folders as file
    // objects and not as paths.
    juce::var file(const juce::File& f) { return juce::var(new ScriptFile(&owner, f)); }

    /** Runs the message loop and the queued script calls until the last install state has Status 2. */
    bool waitForTheEnd()
    {
        // Pumping alone is not enough: the install callback is a queued script call, so the jobs
        // are run in every round before the last state is looked at.
        return pumpUntil([this] {
            owner.runJobs();
            const auto states = owner.get("states");
            // The size is checked first, as an empty list has no last entry. A list that still
            // ends with an earlier installation's final state satisfies this at once, so a test
            // that installs again must empty "states" first.
            return states.size() > 0 && (int) states[states.size() - 1]["Status"] == 2;
        }, 20000);
    }

    juce::var states() { return owner.get("states"); }

    // Kept outside the expansions folder, so the scan does not list the source as an installed
    // expansion.
    juce::File source = mc.temp.folder.getChildFile("Developer/Keys");
    juce::File package = mc.temp.folder.getChildFile("Downloads/Keys.mr1");
    // Where the installation is expected to put "Keys"; the rig only names the folder and does not
    // create it.
    juce::File root = mc.expansionsFolder().getChildFile("Keys");
};

juce::StringArray entriesOf(const juce::File& folder)
{
    // Lists direct children only, folders included, so leftovers of an installation show up too.
    // The names are sorted because a directory listing has no order to rely on.
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
        names.add(f.getFileName());

    names.sort(false);
    return names;
}
} // namespace

TEST(ScriptExpansionPackage, ArgumentsAreCheckedWithTheirMessages)
{
    PackageScriptRig rig;
    // A real file that is not a package. It passes the check for a file object and fails only when
    // its content is looked at.
    rig.setObject("text", rig.file(rig.source.getChildFile("SampleMaps/Keys.xml")));

    // "report" is the script error raised by the call itself; a null pointer means no error is
    // added. The package "pkg" is valid, yet its lookup gives undefined because "Keys" is not
    // installed.
    const struct { const char* call; const char* result; const char* report; } cases[] = {
        { "eh.installExpansionFromPackage(\"/tmp/Keys.mr1\", 1)", "false", "argument is not a file" },
        { "eh.installExpansionFromPackage(undefined, 1)", "false", "argument is not a file" },
        { "eh.installExpansionFromPackage(eh, 2)", "false", "argument is not a file" },
        { "eh.installExpansionFromPackage(text, 1)", "false", nullptr },
        { "eh.getExpansionForInstallPackage(pkg)", "undefined", nullptr },
        { "eh.getExpansionForInstallPackage(\"/tmp/Keys.mr1\")", "undefined", nullptr },
        { "eh.getExpansionForInstallPackage(text)", "undefined", nullptr },
    };

    for (const auto& c : cases)
    {
        // Errors add up over the rows, so each row is judged by how many it adds to the count
        // before it.
        const auto before = rig.errors.get().size();
        EXPECT_EQ(rig.json(c.call), c.result) << c.call;
        const auto reports = rig.errors.get();

        if (c.report != nullptr)
        {
            ASSERT_EQ(reports.size(), before + 1) << c.call;
            EXPECT_EQ(reports[reports.size() - 1], c.report) << c.call;
        }
        else
        {
            EXPECT_EQ(reports.size(), before) << c.call << ": " << reports.joinIntoString(" | ");
        }
    }

    // A file that is no package is refused by the handler: its reason reaches the error function
    // as critical, and no tracker reports anything.
    rig.owner.runJobs();
    EXPECT_EQ(rig.json("errors"), "[[\"Keys.xml is no expansion package\", true]]");
    EXPECT_EQ(rig.json("states"), "[]");
    // The refused install created nothing next to "Pads".
    EXPECT_EQ(entriesOf(rig.mc.expansionsFolder()), juce::StringArray { "Pads" });

    EXPECT_FALSE(rig.mc.expansions.getInstallFullDynamics());
    rig.run("eh.setInstallFullDynamics(true);");
    EXPECT_TRUE(rig.mc.expansions.getInstallFullDynamics());
}

TEST(ScriptExpansionPackage, TheTrackerFollowsTheInstallationAndTheExpansionIsListed)
{
    PackageScriptRig rig;
    rig.run("var loaded = []; eh.setExpansionCallback(function(e) { loaded.push(e == undefined ? \"none\" : e.getProperties().Name); });");

    // A folder that does not exist is reported and the samples go to the expansion's own folder.
    rig.setObject("missing", rig.file(rig.mc.temp.folder.getChildFile("No Disk")));
    // A bad sample folder does not stop the installation: the call still answers true.
    EXPECT_EQ(rig.json("eh.installExpansionFromPackage(pkg, missing)"), "true");
    EXPECT_EQ(rig.errors.get(), juce::StringArray { "The sample directory does not exist" });
    ASSERT_TRUE(rig.waitForTheEnd());

    const auto states = rig.states();
    // At least the start and the end must be there. How many progress states lie between them
    // depends on timing.
    ASSERT_GE(states.size(), 2);
    const auto first = states[0];
    const auto last = states[states.size() - 1];
    const auto samples = rig.root.getChildFile("Samples");

    EXPECT_EQ((int) first["Status"], 0);
    EXPECT_EQ(first["Name"].toString(), "Keys");
    EXPECT_EQ(first["SourceFile"].toString(), rig.package.getFullPathName());
    EXPECT_EQ(first["TargetFolder"].toString(), rig.root.getFullPathName());
    EXPECT_EQ(first["SampleFolder"].toString(), samples.getFullPathName());
    EXPECT_EQ((double) first["TotalProgress"], 0.0);

    // Holds the progress of the state before, so each state may repeat or raise it but not lower
    // it. With only a start and an end the loop below has nothing to check.
    double total = 0.0;

    for (int i = 1; i < states.size() - 1; ++i)
    {
        const auto s = states[i];
        EXPECT_EQ((int) s["Status"], 1) << i;
        EXPECT_GE((double) s["TotalProgress"], total) << i;
        EXPECT_LE((double) s["TotalProgress"], 1.0) << i;
        total = (double) s["TotalProgress"];
    }

    EXPECT_EQ((int) last["Status"], 2);
    EXPECT_TRUE((bool) last["Success"]);
    EXPECT_EQ(last["Error"].toString(), "");
    EXPECT_EQ((double) last["TotalProgress"], 1.0);
    EXPECT_EQ(last["Message"].toString(), "Installed Keys");

    // Nothing more comes after the end.
    pumpMessages(3 * ScriptExpansionHandler::InstallState::intervalMs);
    rig.owner.runJobs();
    EXPECT_EQ(rig.states().size(), states.size());

    EXPECT_EQ(entriesOf(samples), (juce::StringArray { "Keys.ch1", "Keys.ch2", "wavetables.mwm" }));
    // The installed sample file has to match the one it was packed from, not just carry its name.
    EXPECT_TRUE(wordsOf(samples.getChildFile("Keys.ch1")) == wordsOf(rig.source.getChildFile("Samples/Keys.ch1")));
    EXPECT_EQ(rig.json("eh.getExpansionList().map(function(e) { return e.getProperties().Name; })"), "[\"Keys\", \"Pads\"]");
    // The same lookup that gives undefined before an installation now leads from the package file
    // to the installed expansion.
    EXPECT_EQ(rig.json("eh.getExpansionForInstallPackage(pkg).getProperties().Version"), "\"1.2.0\"");
    EXPECT_EQ(rig.json("eh.getExpansion(\"Keys\").getSampleMapList()"), "[\"{EXP::Keys}Keys\"]");
    // The installation changes the list of expansions but selects none, so the callback runs once,
    // with undefined.
    EXPECT_EQ(rig.json("loaded"), "[\"none\"]");
    EXPECT_EQ(rig.json("errors"), "[]");
}

TEST(ScriptExpansionPackage, SamplesGoToTheFolderTheScriptNames)
{
    struct Case
    {
        const char* what;
        const char* argument;
        const char* report;
    };

    // Anything else is reported, and the samples go to the expansion's own folder.
    const Case cases[] = {
        { "the expansion's folder", "1", nullptr },
        { "the instrument's sample folder", "2", nullptr },
        { "a folder", "disk", nullptr },
        { "another number", "7", "The sample directory does not exist" },
        { "a path", "\"/tmp\"", "The sample directory does not exist" },
    };

    for (const auto& c : cases)
    {
        // Every case gets a fresh rig, so "Keys" is not yet installed and no files from the case
        // before can satisfy the checks.
        PackageScriptRig rig;
        const auto productSamples = rig.mc.product.root.getChildFile("Samples");
        productSamples.createDirectory();
        // The sample folder is created first, so that it is there when the product goes through
        // its sub folders.
        rig.mc.product.checkSubDirectories();
        const auto disk = rig.mc.temp.folder.getChildFile("Disk");
        disk.createDirectory();
        rig.setObject("disk", rig.file(disk));

        // Only "2" and "disk" lead elsewhere. For example "7" is reported and then treated like
        // "1", so the samples land in the Samples folder of "Keys".
        const juce::File expected = juce::String(c.argument) == "2"      ? productSamples
                                    : juce::String(c.argument) == "disk" ? disk
                                                                         : rig.root.getChildFile("Samples");

        EXPECT_EQ(rig.json(juce::String("eh.installExpansionFromPackage(pkg, ") + c.argument + ")"), "true") << c.what;
        ASSERT_TRUE(rig.waitForTheEnd()) << c.what;
        EXPECT_EQ(rig.errors.get(), c.report != nullptr ? juce::StringArray { c.report } : juce::StringArray()) << c.what;

        const auto last = rig.states()[rig.states().size() - 1];
        EXPECT_TRUE((bool) last["Success"]) << c.what << ": " << last["Error"].toString();
        EXPECT_EQ(last["SampleFolder"].toString(), expected.getFullPathName()) << c.what;
        EXPECT_EQ(entriesOf(expected), (juce::StringArray { "Keys.ch1", "Keys.ch2", "wavetables.mwm" })) << c.what;

        auto* e = rig.mc.expansions.getExpansionFromName("Keys");
        ASSERT_NE(e, nullptr) << c.what;
        // The loaded expansion itself has to use the chosen folder, not only the state that was
        // reported to the script.
        EXPECT_EQ(e->getSubDirectory(FileHandlerBase::Samples), expected) << c.what;
    }
}

TEST(ScriptExpansionPackage, ATrackerThatStartsAfterTheEndReportsItAtOnceAndOnlyItsOwn)
{
    PackageScriptRig rig;
    int id = 0;
    // Installed through the controller, so no tracker of the script handler takes part and the
    // installation's id is known for the trackers made below.
    ASSERT_TRUE(rig.mc.expansions.installFromPackage(rig.package, {}, &id));
    ASSERT_TRUE(pumpUntil([&] { return ! rig.mc.expansions.getInstallInfo().running; }, 20000));
    // The id stays readable after the end; a tracker that starts late can recognise its
    // installation by it.
    EXPECT_EQ(rig.mc.expansions.getInstallInfo().id, id);

    rig.run("var f = function(s) { states.push([s.Status, s.Success, s.Error]); };");
    const WeakCallbackHolder callback(&rig.owner, nullptr, rig.owner.get("f"), 1);

    // The end came before the tracker listened: it reports the start and the end when it starts.
    ScriptExpansionHandler::InstallState late(rig.mc.expansions, callback, "Keys", id);
    // start() finds the installation already over and reports both states itself, without waiting
    // for a notification or the timer.
    late.start();
    EXPECT_TRUE(late.isFinished());
    rig.owner.runJobs();
    EXPECT_EQ(rig.json("states"), "[[0, false, \"\"], [2, true, \"\"]]");

    // A tracker of another installation never takes this end for its own.
    rig.run("states = [];");
    // The id is one higher than that of the finished installation, so the result on record belongs
    // to someone else.
    ScriptExpansionHandler::InstallState other(rig.mc.expansions, callback, "Keys", id + 1);
    other.start();
    // Calls the notification and the timer by hand, the two ways a running tracker can learn of an
    // end. Neither may finish this one, so only its start is recorded.
    other.expansionPackageInstalled(nullptr, juce::Result::ok());
    other.timerCallback();
    EXPECT_FALSE(other.isFinished());
    rig.owner.runJobs();
    EXPECT_EQ(rig.json("states"), "[[0, false, \"\"]]");
}

TEST(ScriptExpansionPackage, ABrokenPackageEndsWithItsReasonAndInstallsNothing)
{
    PackageScriptRig rig;
    juce::MemoryBlock bytes;
    ASSERT_TRUE(rig.package.loadFileAsData(bytes));
    const auto broken = rig.package.getSiblingFile("Broken.mr1");
    // Cutting 100 bytes off the end leaves the beginning intact. The file is therefore accepted as
    // a package, the call answers true, and the failure comes later through the tracker, unlike a
    // file that is refused at once.
    broken.replaceWithData(bytes.getData(), bytes.getSize() - 100);
    rig.setObject("broken", rig.file(broken));

    EXPECT_EQ(rig.json("eh.installExpansionFromPackage(broken, 1)"), "true");
    ASSERT_TRUE(rig.waitForTheEnd());

    const auto last = rig.states()[rig.states().size() - 1];
    EXPECT_FALSE((bool) last["Success"]);
    EXPECT_EQ(last["Error"].toString(), "The package Broken.mr1 is damaged: Read error");
    // The reason arrives twice: as "Error" in the final state and, marked critical, at the error
    // function.
    EXPECT_EQ(rig.json("errors"), "[[\"The package Broken.mr1 is damaged: Read error\", true]]");
    // What was unpacked before the failure is gone again; no folder for "Keys" remains.
    EXPECT_EQ(entriesOf(rig.mc.expansionsFolder()), juce::StringArray { "Pads" });
    EXPECT_EQ(rig.json("eh.getExpansionList().length"), "1");

    // The whole package installs afterwards.
    rig.run("states = [];");
    EXPECT_EQ(rig.json("eh.installExpansionFromPackage(pkg, 1)"), "true");
    ASSERT_TRUE(rig.waitForTheEnd());
    EXPECT_TRUE((bool) rig.states()[rig.states().size() - 1]["Success"]);
    // "Pads" and the newly installed "Keys": the failed attempt does not block a later one.
    EXPECT_EQ(rig.json("eh.getExpansionList().length"), "2");
}
} // namespace mivo::test
