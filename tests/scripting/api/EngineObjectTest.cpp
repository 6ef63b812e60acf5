/*
 * Checks the script object Engine from two sides: its function table is read in C++, and its
 * functions are called from script code that leaves its answer in the script variable r. Each test
 * builds its own rig, a generator at 44100 Hz with one compiled script processor, so controller
 * state starts afresh. Plain answers go through expectTable, which compares them as JSON text,
 * while effects are read back from the main controller, its sample manager or the machine
 * settings. Tests that need those settings use SettingsController in place of the plain
 * RootController. Inside a test the calls share one controller, so a later check can depend on an
 * earlier call.
 */
#include "scripting/api/EngineScriptRig.h"

#include "controller/files/FrontendHandler.h"
#include "controller/files/GlobalSettingManager.h"
#include "controller/samples/SampleManager.h"
#include "controller/services/ControllerServices.h"
#include "controller/ProductInfo.h"
#include "scripting/api/ScriptingApiEngine.h"
#include "scripting/interpreter/ExecutionGuard.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

using namespace mivo;
using namespace mivo::test;




// Pins the slot of each function within the table for its argument count. Functions with the same
// count have to stand here in the order they are registered, while the order between different
// counts has no effect on the result. Putting a function in the middle moves all later ones of
// that count up by one slot.
TEST(EngineObject, RegistersItsFunctionsInTheirOrderByArgumentCount)
{
    EngineRig rig;
    // The object is built directly rather than reached through a script, because findFunction and
    // addFunction1 are called on it from C++.
    ScriptingApi::Engine::Ptr engine(new ScriptingApi::Engine(rig.processor, &rig.mc));

    const std::pair<const char*, int> expected[] = {
        { "getProjectInfo", 0 }, { "allNotesOff", 0 }, { "getUptime", 0 }, { "getHostBpm", 0 },
        { "setHostBpm", 1 }, { "getCpuUsage", 0 }, { "getNumVoices", 0 }, { "getMemoryUsage", 0 },
        { "getTempoName", 1 }, { "getMilliSecondsForTempo", 1 }, { "getSamplesForMilliSeconds", 1 }, { "getMilliSecondsForSamples", 1 },
        { "getQuarterBeatsForMilliSeconds", 1 }, { "getQuarterBeatsForSamples", 1 }, { "getSamplesForQuarterBeats", 1 }, { "getMilliSecondsForQuarterBeats", 1 },
        { "getQuarterBeatsForMilliSecondsWithTempo", 2 }, { "getQuarterBeatsForSamplesWithTempo", 2 }, { "getSamplesForQuarterBeatsWithTempo", 2 }, { "getMilliSecondsForQuarterBeatsWithTempo", 2 },
        { "getGainFactorForDecibels", 1 }, { "getDecibelsForGainFactor", 1 }, { "getFrequencyForMidiNoteNumber", 1 }, { "getPitchRatioFromSemitones", 1 },
        { "getSemitonesFromPitchRatio", 1 }, { "addModuleStateToUserPreset", 1 }, { "getSampleRate", 0 }, { "getBufferSize", 0 },
        { "getNumPluginChannels", 0 }, { "setMinimumSampleRate", 1 }, { "setMaximumBlockSize", 1 }, { "getMidiNoteName", 1 },
        { "getMidiNoteFromName", 1 }, { "getMacroName", 1 }, { "getWavetableList", 0 }, { "setFrontendMacros", 1 },
        { "setKeyColour", 2 }, { "showErrorMessage", 2 }, { "showMessage", 1 }, { "setLowestKeyToDisplay", 1 },
        { "getComplexDataReference", 3 }, { "openWebsite", 1 }, { "createUserPresetHandler", 0 }, { "createMidiAutomationHandler", 0 },
        { "createMacroHandler", 0 }, { "loadNextUserPreset", 1 }, { "loadPreviousUserPreset", 1 }, { "isUserPresetReadOnly", 1 },
        { "getExpansionList", 0 }, { "setCurrentExpansion", 1 }, { "setUserPresetTagList", 1 }, { "getCurrentUserPresetName", 0 },
        { "getGlobalPitchFactor", 0 }, { "setGlobalPitchFactor", 1 }, { "saveUserPreset", 1 }, { "loadUserPreset", 1 },
        { "getUserPresetList", 0 }, { "isMpeEnabled", 0 }, { "createMidiList", 0 }, { "createUnorderedStack", 0 },
        { "createBackgroundTask", 1 }, { "createFFT", 0 }, { "createBroadcaster", 1 }, { "getPlayHead", 0 },
        { "dumpAsJSON", 2 }, { "loadFromJSON", 1 }, { "setCompileProgress", 1 }, { "matchesRegex", 2 },
        { "getRegexMatches", 2 }, { "doubleToString", 2 }, { "intToHexString", 1 }, { "getStringWidth", 4 },
        { "getMasterPeakLevel", 1 }, { "getOS", 0 }, { "getSystemStats", 0 }, { "getDeviceType", 0 },
        { "getDeviceResolution", 0 }, { "isPlugin", 0 }, { "getPreloadProgress", 0 }, { "getPreloadMessage", 0 },
        { "getZoomLevel", 0 }, { "setZoomLevel", 1 }, { "setDiskMode", 1 }, { "getVersion", 0 },
        { "getName", 0 }, { "getFilterModeList", 0 }, { "sortWithFunction", 2 }, { "createGlobalScriptLookAndFeel", 0 },
        { "setAllowDuplicateSamples", 1 }, { "isControllerUsedByAutomation", 1 }, { "getSettingsWindowObject", 0 }, { "createTimerObject", 0 },
        { "createMessageHolder", 0 }, { "createAndRegisterSliderPackData", 1 }, { "createAndRegisterTableData", 1 }, { "createAndRegisterAudioFile", 1 },
        { "createAndRegisterRingBuffer", 1 }, { "getGlobalRoutingManager", 0 }, { "getLorisManager", 0 }, { "loadFont", 1 },
        { "loadFontAs", 2 }, { "loadAudioFileIntoBufferArray", 1 }, { "setGlobalFont", 1 }, { "extendTimeOut", 1 },
        { "getControlRateDownsamplingFactor", 0 }, { "createFixObjectFactory", 1 }, { "quit", 0 }, { "undo", 0 },
        { "redo", 0 }, { "clearUndoHistory", 0 }, { "performUndoAction", 2 }, { "getExtraDefinitionsInBackend", 0 },
        { "loadAudioFilesIntoPool", 0 }, { "clearMidiFilePool", 0 }, { "clearSampleMapPool", 0 }, { "getSampleFilesFromDirectory", 2 },
        { "rebuildCachedPools", 0 }, { "loadImageIntoPool", 1 }, { "createDspNetwork", 1 }, { "createTransportHandler", 0 },
        { "createErrorHandler", 0 }, { "setLatencySamples", 1 }, { "getLatencySamples", 0 }, { "getDspNetworkReference", 2 },
        { "createExpansionHandler", 0 }, { "createModulationMatrix", 1 }, { "showYesNoWindow", 3 }, { "showMessageBox", 3 },
        { "getSystemTime", 1 }, { "getClipboardContent", 0 }, { "copyToClipboard", 1 }, { "isMIVO", 0 },
        { "reloadAllSamples", 0 }, { "decodeBase64ValueTree", 1 }, { "renderAudio", 2 }, { "playBuffer", 3 },
        { "compressJSON", 1 }, { "uncompressJSON", 1 },
    };

    // Holds the next expected slot for each argument count, starting at 0. For example
    // getProjectInfo takes slot 0 of the functions without arguments and allNotesOff slot 1, then
    // setHostBpm starts again at slot 0 of those with one argument.
    int nextSlot[ApiClass::maxArguments + 1] = {};

    for (const auto& [name, numArgs] : expected)
    {
        // Expected slots start at 0, so a name that is not found, which gives slot -1, can't match
        // by chance.
        int slot = -1, args = -1;
        engine->findFunction(name, slot, args);
        EXPECT_EQ(args, numArgs) << name;
        EXPECT_EQ(slot, nextSlot[numArgs]) << name;
        ++nextSlot[numArgs];
    }

    // After the loop each counter holds the number of functions with that many arguments. The
    // one-argument count has to equal ApiClass::maxFunctions exactly, since the step below relies
    // on that table having no slot left. A new one-argument function therefore needs a larger
    // limit as well as a new entry above.
    EXPECT_EQ(nextSlot[0], 57);
    EXPECT_EQ(nextSlot[1], ApiClass::maxFunctions);
    EXPECT_EQ(nextSlot[2], 16);
    EXPECT_EQ(nextSlot[3], 4);
    EXPECT_EQ(nextSlot[4], 1);
    EXPECT_EQ(engine->getNumConstants(), 0);

    // The one-argument table is full: a further function finds no slot.
    engine->addFunction1("oneTooMany", [](ApiClass*, juce::var) { return juce::var(); });
    // Both start at 0, a valid slot, so the -1 expected below must have been written by
    // findFunction.
    int slot = 0, args = 0;
    engine->findFunction("oneTooMany", slot, args);
    EXPECT_EQ(slot, -1);
}

TEST(EngineObject, ConvertsTimeTempoPitchAndLevelAt44100HzAnd120Bpm)
{
    EngineRig rig;
    // The expected numbers below hold for this tempo alone, so a different default stops the test
    // here instead of failing many rows.
    ASSERT_EQ(rig.mc.getBpm(), 120.0);

    // At 120 BPM a quarter lasts 60000 / 120 = 500 ms, or 22050 samples at 44100 Hz; at 60 BPM
    // both double. A tempo of 0 gives the 120 BPM result, and a negative one a negative length. An
    // index out of range is named "Invalid", yet its duration is that of a quarter. A gain of
    // 0.000001 would be -120 dB and stops at the floor of -100. Note names put 60 at C3, so 127 =
    // 10 * 12 + 7 is G8; reading them back is case-sensitive and gives -1 for no match.
    expectTable(rig, {
        { "Engine.getSampleRate()", "44100.0" },
        { "Engine.getHostBpm()", "120.0" },
        { "Engine.getTempoName(5)", "\"1/4\"" },
        { "Engine.getTempoName(18)", "\"1/64T\"" },
        { "Engine.getTempoName(19)", "\"Invalid\"" },
        { "Engine.getTempoName(-1)", "\"Invalid\"" },
        { "Engine.getMilliSecondsForTempo(5)", "500.0" },
        { "Engine.getMilliSecondsForTempo(8)", "250.0" },
        { "Engine.getMilliSecondsForTempo(40)", "500.0" },
        { "Engine.getSamplesForMilliSeconds(1000)", "44100.0" },
        { "Engine.getMilliSecondsForSamples(22050)", "500.0" },
        { "Engine.getSamplesForQuarterBeats(1)", "22050.0" },
        { "Engine.getQuarterBeatsForSamples(44100)", "2.0" },
        { "Engine.getQuarterBeatsForMilliSeconds(1000)", "2.0" },
        { "Engine.getMilliSecondsForQuarterBeats(4)", "2000.0" },
        { "Engine.getSamplesForQuarterBeatsWithTempo(1, 0)", "22050.0" },
        { "Engine.getSamplesForQuarterBeatsWithTempo(1, -120)", "-22050.0" },
        { "Engine.getSamplesForQuarterBeatsWithTempo(1, 60)", "44100.0" },
        { "Engine.getQuarterBeatsForSamplesWithTempo(44100, 60)", "1.0" },
        { "Engine.getQuarterBeatsForMilliSecondsWithTempo(500, 60)", "0.5" },
        { "Engine.getMilliSecondsForQuarterBeatsWithTempo(2, 60)", "2000.0" },
        { "Engine.getGainFactorForDecibels(-100)", "0.0" },
        { "Engine.getGainFactorForDecibels(0)", "1.0" },
        { "Engine.getDecibelsForGainFactor(0)", "-100.0" },
        { "Engine.getDecibelsForGainFactor(0.000001)", "-100.0" },
        { "Engine.getDecibelsForGainFactor(1)", "0.0" },
        { "Engine.getFrequencyForMidiNoteNumber(69)", "440.0" },
        { "Engine.getFrequencyForMidiNoteNumber(81)", "880.0" },
        { "Engine.getPitchRatioFromSemitones(12)", "2.0" },
        { "Engine.getSemitonesFromPitchRatio(2)", "1200.0" },
        { "Engine.getMidiNoteName(60)", "\"C3\"" },
        { "Engine.getMidiNoteName(127)", "\"G8\"" },
        { "Engine.getMidiNoteName(61)", "\"C#3\"" },
        { "Engine.getMidiNoteFromName(\"C3\")", "60" },
        { "Engine.getMidiNoteFromName(\"G8\")", "127" },
        { "Engine.getMidiNoteFromName(\"c3\")", "-1" },
        { "Engine.getMidiNoteFromName(\"\")", "-1" },
    });
}

TEST(EngineObject, ReadsAndSetsTheEngineState)
{
    EngineRig rig;

    // These are the answers of a fresh engine. Script macro numbers start at 1 and end at 8, so 0
    // and 9 lie just outside the range and give "Undefined" instead of a script error.
    expectTable(rig, {
        { "Engine.getNumPluginChannels()", "2" },
        { "Engine.getNumVoices()", "0" },
        { "Engine.getControlRateDownsamplingFactor()", "8.0" },
        { "Engine.getMacroName(0)", "\"Undefined\"" },
        { "Engine.getMacroName(9)", "\"Undefined\"" },
        { "Engine.getGlobalPitchFactor()", "0.0" },
        { "Engine.getSettingsWindowObject()", "undefined" },
        { "Engine.getLorisManager()", "undefined" },
        { "Engine.getSampleFilesFromDirectory(\"x\", true)", "undefined" },
    });

    // The macro with index 0 in C++ is number 1 in the script.
    rig.mc.getMainSynthChain()->getMacroControlData(0)->setMacroName("Cutoff");
    EXPECT_EQ(rig.run("var r = Engine.getMacroName(1);").toString(), "Cutoff");

    struct BlockCase
    {
        int request;
        int stored;
    };

    // Requests are held between 16 and 512 and otherwise rounded down: 100 becomes 96, 1000 stops
    // at 512, and both 12 and -5 end at 16. 256 already fits and passes unchanged.
    for (auto c : { BlockCase { 100, 96 }, BlockCase { 1000, 512 }, BlockCase { 12, 16 }, BlockCase { -5, 16 }, BlockCase { 256, 256 } })
    {
        rig.run("Engine.setMaximumBlockSize(" + juce::String(c.request) + ");");
        EXPECT_EQ(rig.mc.getMaximumBlockSize(), c.stored) << c.request;
    }

    struct PitchCase
    {
        double semitones;
        double readBack;
    };

    // The script sets and reads semitones, limited to 12 either way, so 24 reads back as 12 and
    // -30 as -12. The case 0 has to stay last, because the check after the loop expects the pitch
    // it leaves behind.
    for (auto c : { PitchCase { 24, 12 }, PitchCase { -30, -12 }, PitchCase { 7, 7 }, PitchCase { 0, 0 } })
    {
        const auto r = rig.run("Engine.setGlobalPitchFactor(" + juce::String(c.semitones) + "); var r = Engine.getGlobalPitchFactor();");
        EXPECT_NEAR((double) r, c.readBack, 1e-9) << c.semitones;
    }
    // The controller answers with a frequency ratio, not semitones: 0 semitones is 2^(0/12) = 1.
    EXPECT_NEAR(rig.mc.getGlobalPitchFactor(), 1.0, 1e-12);

    // Nothing has been assigned, played or loaded in this rig, so these are resting values; -1
    // means that no automation uses the controller number.
    expectTable(rig, {
        { "Engine.isMpeEnabled()", "false" },
        { "Engine.isControllerUsedByAutomation(1)", "-1" },
        { "Engine.getMasterPeakLevel(0)", "0.0" },
        { "Engine.getMasterPeakLevel(1)", "0.0" },
        { "Engine.getPreloadProgress()", "0.0" },
    });

    // The text is set on the sample manager in C++ and read from the script, which shows that the
    // function passes on the manager's own message.
    rig.mc.getSampleManager().setCurrentPreloadMessage("Loading kicks");
    EXPECT_EQ(rig.run("var r = Engine.getPreloadMessage();").toString(), "Loading kicks");

    // The order matters. A plain message gives way to a later non-critical error, so the state
    // goes from 13 to 12. The critical error comes last because nothing shown after it could be
    // observed.
    rig.run("Engine.showMessage(\"Loading\");");
    EXPECT_EQ(rig.mc.getCurrentOverlayState(), 13);
    rig.run("Engine.showErrorMessage(\"Minor\", false);");
    EXPECT_EQ(rig.mc.getCurrentOverlayState(), 12);
    // A critical message stays shown whatever follows.
    rig.run("Engine.showErrorMessage(\"Broken\", true); Engine.showMessage(\"Later\");");
    EXPECT_EQ(rig.mc.getCurrentOverlayState(), 8);
    EXPECT_EQ(rig.mc.getCurrentOverlayMessage(), "Broken");

    // This call has no result to compare; run itself reports a failure if the script raises an
    // error.
    rig.run("Engine.allNotesOff();");
    // The colour is given as alpha, red, green and blue, so this is an opaque green.
    rig.run("Engine.setKeyColour(60, 0xFF00FF00);");
    EXPECT_EQ(rig.mc.getKeyboardState().getKeyColour(60), juce::Colour(0xFF00FF00));
}

namespace
{
/** A controller that carries machine settings, as the plug-in does. */
struct SettingsController : public RootController,
                            public GlobalSettingManager
{
};
} // namespace

TEST(EngineObject, TheTempoOverrideAndTheZoomLevelLiveInTheMachineSettings)
{
    EngineRigOf<SettingsController> rig;
    auto* settings = rig.mc.getGlobalSettingManager();
    // The pointer is used in every check below, so the test has to end here when the controller
    // has no settings.
    ASSERT_NE(settings, nullptr);

    // The value is stored as given, without a limit: -1 is kept as -1.0 and not raised to a valid
    // tempo.
    rig.run("Engine.setHostBpm(100);");
    EXPECT_EQ(settings->globalBPM, 100.0);
    rig.run("Engine.setHostBpm(-1);");
    EXPECT_EQ(settings->globalBPM, -1.0);

    struct ZoomCase
    {
        const char* level;
        double readBack;
    };

    // The zoom is held between 0.25 and 2, so 5 reads back as 2 and 0.1 as 0.25. It is stored as a
    // float, and 1.1 widened back to double is 1.100000023841858, which is why that row can be
    // compared exactly.
    for (auto c : { ZoomCase { "1.1", 1.100000023841858 }, ZoomCase { "5", 2.0 }, ZoomCase { "0.1", 0.25 }, ZoomCase { "1", 1.0 } })
        EXPECT_EQ((double) rig.run(juce::String("Engine.setZoomLevel(") + c.level + "); var r = Engine.getZoomLevel();"), c.readBack) << c.level;
}

TEST(EngineObject, ItsOlderZoomAndDiskModeFunctionsActAsTheSettingsOnes)
{
    EngineRigOf<SettingsController> rig;
    auto* settings = rig.mc.getGlobalSettingManager();
    ASSERT_NE(settings, nullptr);

    // 1.5 has an exact float value, so the stored factor can be compared without a tolerance.
    rig.run("Engine.setZoomLevel(1.5);");
    EXPECT_EQ(settings->getGlobalScaleFactor(), 1.5f);

    // Not a number leaves the zoom as it was, as Settings.setZoomLevel does.
    EXPECT_EQ((double) rig.run("Engine.setZoomLevel(0.0 / 0.0); var r = Engine.getZoomLevel();"), 1.5);
    // The Settings object has to show the same value, as both objects read one stored zoom and
    // keep no copy of their own.
    EXPECT_EQ((double) rig.run("var r = Settings.getZoomLevel();"), 1.5);

    // One call has two effects that must agree: the mode number is stored in the settings, and the
    // sample manager switches to its hard disk mode at once.
    rig.run("Engine.setDiskMode(1);");
    EXPECT_EQ(settings->diskMode, 1) << "kept in the machine settings, which the settings file writes";
    EXPECT_TRUE(rig.mc.getSampleManager().isUsingHddMode());
    EXPECT_EQ((int) rig.run("var r = Settings.getDiskMode();"), 1);

    // Going back to 0 shows that the sample manager's flag is cleared too, not just set.
    rig.run("Engine.setDiskMode(0);");
    EXPECT_EQ(settings->diskMode, 0);
    EXPECT_FALSE(rig.mc.getSampleManager().isUsingHddMode());
}

TEST(EngineObject, ExtendTimeOutMovesThePassedDeadlineOfTheCurrentRun)
{
    EngineRig rig;
    // The loop gives the interpreter enough steps to notice a deadline that has already passed.
    const juce::String loop = "var r = 0; for (i = 0; i < 5000; i++) r++;";

    {
        // This block is the control: with the deadline passed and nothing extended, the loop has
        // to fail. Without it, the success in the next block would prove nothing. The sleep makes
        // sure that the tiny limit is over before the script starts.
        ExecutionGuard::ScopedDeadline deadline(0.001);
        juce::Thread::sleep(20);
        EXPECT_TRUE(rig.tryRun(loop).failed());
    }

    {
        // A second scope sets a new deadline, so the run starts under the same conditions as the
        // failed one.
        ExecutionGuard::ScopedDeadline deadline(0.001);
        juce::Thread::sleep(20);
        // The extension has to be the first statement, since it must take effect before the loop
        // is stopped. tryRun hands the result back, so a failure can be reported with its message.
        const auto r = rig.tryRun("Engine.extendTimeOut(60000);" + loop);
        EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
    }
}

TEST(EngineObject, NamesTheProductAndThePlatform)
{
    EngineRig rig;

    // Strings keep their JSON quotes in the expected text. Several rows describe the machine and
    // build the test runs on: the system name ties it to Linux, and the resolution is the one
    // answered there without a real display.
    expectTable(rig, {
        { "Engine.getName()", "\"Orvandel Lumivex\"" },
        { "Engine.getVersion()", "\"1.0.0\"" },
        { "Engine.isPlugin()", "true" },
        { "Engine.isMIVO()", "false" },
        { "Engine.getDeviceType()", "\"Desktop\"" },
        { "Engine.getDeviceResolution()", "[0, 0, 1024, 768]" },
        { "Engine.getOS()", "\"LINUX\"" },
        { "Engine.getProjectInfo().MIVOBuild", "\"3.6.2\"" },
        { "Engine.getProjectInfo().ProjectName", "\"Orvandel Lumivex\"" },
        { "Engine.getProjectInfo().Company", "\"Orvandel\"" },
        { "Engine.getProjectInfo().CompanyURL", "\"https://www.orvandel.com\"" },
        { "Engine.getSystemStats().OperatingSystem64Bit", "true" },
    });

    // The script changes the first object before it asks for the second. The first serves below
    // for the order of the keys, the second to show that the change did not reach it.
    const auto info = rig.run("var r = Engine.getProjectInfo(); r.ProjectName = \"changed\"; var second = Engine.getProjectInfo();");
    const juce::StringArray keys { "Company", "CompanyURL", "CompanyCopyright", "ProjectName", "ProjectVersion", "MIVOBuild", "BuildDate" };
    const auto& props = info.getDynamicObject()->getProperties();
    // The sizes must match before the loop, which reads both lists by index. The properties keep
    // the order in which they were set, so the keys are compared by position.
    ASSERT_EQ(props.size(), keys.size());
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(props.getName(i).toString(), keys[i]);

    // Each call makes a new object.
    EXPECT_EQ(getScriptProperty(*rig.processor, "second")["ProjectName"].toString(), "Orvandel Lumivex");

    // "19 Dec 2026": day without leading zero, month abbreviation, year.
    const auto date = props["BuildDate"].toString();
    // The flags ask for the date without the time. The same build date is formatted here, so the
    // check needs no fixed day.
    EXPECT_EQ(date, juce::Time::getCompilationDate().toString(true, false, false, true));
    EXPECT_EQ(juce::StringArray::fromTokens(date, " ", "").size(), 3) << date;

    // A text that can't be parsed gives a time of 0, so a value above 0 proves that the answer is
    // valid ISO 8601.
    const auto time = rig.run("var r = Engine.getSystemTime(false);").toString();
    EXPECT_TRUE(juce::Time::fromISO8601(time).toMilliseconds() > 0) << time;
}
