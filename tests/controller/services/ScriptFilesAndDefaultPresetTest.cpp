/*
 * Covers three areas that share no state: splitting compiler output into runtime errors, a
 * broadcaster that caches included files, looks up embedded scripts and notifies compile
 * listeners, and a preset handler that answers default values per control. The default preset
 * tests hand a tree to the handler and then query either the handler by control index or its
 * manager by control id. The access object is passed by pointer and is declared before the
 * handler, so it outlives it.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/services/ScriptCompileBroadcaster.h"
#include "controller/presets/UserPresetHandler.h"

#include <cmath>
#include <functional>

using namespace mivo;
using RE = ExternalScriptFile::RuntimeError;

TEST(ExternalScriptFile, CompilerLinesParseIntoRuntimeErrors)
{
    struct Case
    {
        const char* line;
        const char* file;
        int lineNumber;
        RE::Level level;
        const char* message;
    };

    // The expected file name keeps the blank before the bracket. The message ends at the next
    // colon, so "bad: thing" gives only "bad". The level word is matched with its case, so
    // "Warning" with a capital becomes Error. A line without a bracket is taken whole as the file
    // name, with line number 0.
    const Case cases[] = {
        { "Script.js (12): warning: x is never read", "Script.js ", 12, RE::Level::Warning, "x is never read" },
        { "a.js (7): error: bad: thing", "a.js ", 7, RE::Level::Error, "bad" },
        { "a.js (7): warning", "a.js ", 7, RE::Level::Invalid, "" },
        { "a.js (7): Warning: capital", "a.js ", 7, RE::Level::Error, "capital" },
        { "no bracket at all", "no bracket at all", 0, RE::Level::Invalid, "" },
    };

    for (const auto& c : cases)
    {
        const RE e { juce::String(c.line) };
        EXPECT_EQ(e.fileName, c.file) << c.line;
        EXPECT_EQ(e.lineNumber, c.lineNumber) << c.line;
        EXPECT_EQ(e.level, c.level) << c.line;
        EXPECT_EQ(e.message, c.message) << c.line;
    }

    ExternalScriptFile f(juce::File("/tmp/a.js"));
    // The empty line in the middle and the trailing line break give no entries, so two errors are
    // expected.
    f.setRuntimeErrors("a.js (1): error: one\n\na.js (2): warning: two\n");
    ASSERT_EQ(f.getRuntimeErrors().size(), 2);
    EXPECT_EQ(f.getRuntimeErrors()[1].level, RE::Level::Warning);
}

TEST(ScriptCompileBroadcaster, FilesScriptsAndListeners)
{
    GlobalScriptCompileBroadcaster b;

    auto first = b.getOrCreateIncludedFile(juce::File("/scripts/A/x.js"));
    // The path differs from the first one only in upper and lower case and must return the same
    // object, so with y.js the count is 2, not 3.
    EXPECT_EQ(b.getOrCreateIncludedFile(juce::File("/SCRIPTS/a/X.JS")), first);
    EXPECT_NE(b.getOrCreateIncludedFile(juce::File("/scripts/A/y.js")), first);
    EXPECT_EQ(b.getNumIncludedFiles(), 2);

    juce::ValueTree scripts("ExternalScripts");
    auto add = [&](const char* name, const char* content) {
        juce::ValueTree f("File");
        f.setProperty("FileName", name, nullptr);
        f.setProperty("Content", content, nullptr);
        scripts.appendChild(f, nullptr);
    };
    // Stored with a backslash but found below with a forward slash, so the lookup must treat both
    // separators alike. In the same way the {DEVICE} placeholder must resolve to Desktop to find
    // the second script.
    add("Scripts\\Helpers.js", "helpers");
    add("LayoutDesktop.js", "desktop layout");
    b.setExternalScriptData(scripts);

    EXPECT_EQ(b.getEmbeddedScriptContent("Scripts/Helpers.js"), "helpers");
    EXPECT_EQ(b.getEmbeddedScriptContent("scripts/helpers.js"), "");
    EXPECT_EQ(b.getEmbeddedScriptContent("Layout{DEVICE}.js"), "desktop layout");

    struct Recorder : public GlobalScriptCompileListener
    {
        Recorder(std::vector<juce::String>& l, const char* n) : log(l), name(n) {}
        void scriptWasCompiled(JavascriptProcessor*) override { log.push_back(name); }
        // The recorders write to one shared log, so the order of calls between listeners can be
        // compared, not just their number.
        std::vector<juce::String>& log;
        juce::String name;
    };

    std::vector<juce::String> log;
    Recorder last(log, "last"), firstL(log, "first"), both(log, "both");
    auto gone = std::make_unique<Recorder>(log, "gone");

    // Listeners added with true are called before those added with false, so "last" is logged
    // after "first" although it was added earlier. Adding the same listener twice with the same
    // flag keeps one entry, while "both" has an entry in each group and is called twice. The
    // deleted listener was never removed by hand and must be skipped.
    b.addCompileListener(&last, false);
    b.addCompileListener(&firstL, true);
    b.addCompileListener(&firstL, true);
    b.addCompileListener(&both, true);
    b.addCompileListener(&both, false);
    b.addCompileListener(gone.get(), false);
    gone.reset();

    b.notifyScriptCompiled(nullptr);
    EXPECT_EQ(log, (std::vector<juce::String> { "first", "both", "last", "both" }));

    log.clear();
    b.setCompileNotificationsEnabled(false);
    b.notifyScriptCompiled(nullptr);
    EXPECT_TRUE(log.empty());
}

namespace
{
struct DefaultPresetAccess : public UserPresetHandler::EngineAccess
{
    juce::File getUserPresetRoot() const override { return {}; }
    juce::String getDefaultUserPresetName() const override { return name; }
    // Index 0 names a control that the default preset lists, index 1 one that it does not list.
    juce::String getInterfaceControlName(int index) const override { return index == 0 ? "Cutoff" : (index == 1 ? "Missing" : ""); }

    juce::String name = "Choose A Preset";
};

// Builds Preset > Content > Control with a single entry, Cutoff at 0.25. The tests rely on Content
// being child 0 of the preset.
juce::ValueTree makeDefaultPreset()
{
    juce::ValueTree preset("Preset"), content("Content"), control("Control");
    control.setProperty("id", "Cutoff", nullptr);
    control.setProperty("value", 0.25, nullptr);
    content.appendChild(control, nullptr);
    preset.appendChild(content, nullptr);
    return preset;
}
} // namespace

TEST(DefaultPreset, StoresAppliesAndAnswersControlDefaults)
{
    DefaultPresetAccess access;
    UserPresetHandler handler(&access);
    float value = -1.0f;

    EXPECT_FALSE(handler.getDefaultValueForControl(0, value)) << "no default preset yet";

    // The manager exists after this call even though the tree is invalid; it just holds no valid
    // preset.
    handler.setDefaultPresetState({});
    ASSERT_NE(handler.getDefaultPresetManager(), nullptr);
    EXPECT_FALSE(handler.getDefaultPresetManager()->getDefaultPreset().isValid());

    handler.setDefaultPresetState(makeDefaultPreset());
    ASSERT_TRUE(handler.getDefaultValueForControl(0, value));
    EXPECT_FLOAT_EQ(value, 0.25f);
    // For an unlisted control the manager returns void, but the handler still reports success and
    // overwrites the 0.25 left in value with 0.
    ASSERT_TRUE(handler.getDefaultValueForControl(1, value));
    EXPECT_FLOAT_EQ(value, 0.0f) << "a control the preset does not list defaults to 0";
    EXPECT_TRUE(handler.getDefaultPresetManager()->getDefaultControlValue("Missing").isVoid());

    // An invalid tree later keeps (and re-applies) the stored one.
    handler.setDefaultPresetState({});
    EXPECT_TRUE(handler.getDefaultPresetManager()->getDefaultPreset().isValid());
}

TEST(DefaultPreset, ProductWithoutDefaultPresetIgnoresTheTree)
{
    DefaultPresetAccess access;
    // The name is emptied before the handler is built. Without a preset name even a valid tree is
    // not stored, and the lookup fails instead of answering 0.
    access.name = {};
    UserPresetHandler handler(&access);

    handler.setDefaultPresetState(makeDefaultPreset());
    EXPECT_FALSE(handler.getDefaultPresetManager()->getDefaultPreset().isValid());
    float value = 0.0f;
    EXPECT_FALSE(handler.getDefaultValueForControl(0, value));
}

TEST(DefaultPreset, ControlDefaultsFollowChangesOfTheStoredPreset)
{
    DefaultPresetAccess access;
    UserPresetHandler handler(&access);
    auto preset = makeDefaultPreset();
    handler.setDefaultPresetState(preset);
    auto& defaults = *handler.getDefaultPresetManager();
    // A ValueTree is a handle to shared data, so edits made through content change the manager's
    // own tree and not a copy.
    auto content = defaults.getDefaultPreset().getChild(0);
    // Asking once before the steps means that an outdated remembered answer would show up as a
    // wrong value later.
    ASSERT_EQ((double) defaults.getDefaultControlValue("Cutoff"), 0.25);

    const auto addControl = [&content](const char* id, double value) {
        juce::ValueTree c("Control");
        c.setProperty("id", id, nullptr);
        c.setProperty("value", value, nullptr);
        content.appendChild(c, nullptr);
        return c;
    };

    // Each step changes the tree the manager keeps and then asks again.
    struct Step
    {
        const char* what;
        std::function<void()> change;
        const char* id;
        double expected; // NAN: not listed
    };

    // The steps build on each other and must stay in this order. After the first entry is removed
    // the children are Resonance 0.75 and Cutoff 0.9; the rename turns the former into Drive.
    // Adding Drive 0.1 gives three children, and moving index 2 to 0 makes 0.1 the first match.
    const Step steps[] = {
        { "a new value", [&] { content.getChild(0).setProperty("value", 0.5, nullptr); }, "Cutoff", 0.5 },
        { "an added control", [&] { addControl("Resonance", 0.75); }, "Resonance", 0.75 },
        { "a second entry of an id: the first counts", [&] { addControl("Cutoff", 0.9); }, "Cutoff", 0.5 },
        { "the first entry removed", [&] { content.removeChild(0, nullptr); }, "Cutoff", 0.9 },
        { "a renamed control", [&] { content.getChild(0).setProperty("id", "Drive", nullptr); }, "Resonance", NAN },
        { "the renamed control under its new id", [] {}, "Drive", 0.75 },
        { "a second Drive at the end", [&] { addControl("Drive", 0.1); }, "Drive", 0.75 },
        { "the second Drive moved to the top", [&] { content.moveChild(2, 0, nullptr); }, "Drive", 0.1 },
        { "all gone", [&] { content.removeAllChildren(nullptr); }, "Drive", NAN },
    };

    for (const auto& s : steps)
    {
        s.change();
        const auto v = defaults.getDefaultControlValue(s.id);

        // NAN compares unequal even to itself, so the marker has to be tested with isnan.
        if (std::isnan(s.expected))
            EXPECT_TRUE(v.isVoid()) << s.what;
        else
            EXPECT_DOUBLE_EQ((double) v, s.expected) << s.what;
    }
}
