/*
 * Attaches broadcasters to the modules of a test rig, to its processing settings and to other
 * broadcasters, changes those from C++ and compares the logged messages with an expected JSON
 * text. The state is usually prepared before the attach, so that the initial messages carry
 * recognisable values. Tables of failing calls check that a refused attach leaves no source
 * behind. The last test replaces the script listener with a counting C++ target, because it
 * changes one module from two threads and needs exact totals.
 */
#include "scripting/broadcaster/BroadcasterSourceRig.h"

#include "modules/core/RoutableProcessor.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;

TEST(BroadcasterModuleSources, ModuleParametersStartWithTheBypassPerModuleAndSendOnlyRealChanges)
{
    BroadcasterSourceRig rig;
    // Nobody listens yet, so the value is set without a notification. G1 gets its own gain and G2
    // its own bypass state, which makes the four initial messages distinguishable.
    rig.gain1->setAttribute(GainEffect::Gain, -6.0f, juce::dontSendNotification);
    rig.gain2->setBypassed(true);

    auto* bc = rig.make("bc", R"(["id", "parameter", "value"])");
    rig.runOk(R"(bc.addListener("", "t", rec3); bc.attachToModuleParameter(["G1", "G2"], ["Gain", "Bypassed"], "src");)");
    EXPECT_TRUE(bc->isQueueEnabled());
    // The script asks for Gain before Bypassed, yet the bypass state comes first for each module.
    // Two modules with two parameters give four messages.
    EXPECT_EQ(rig.takeLog(), R"([["G1", "Bypassed", 0.0], ["G1", "Gain", -6.0], ["G2", "Bypassed", 1.0], ["G2", "Gain", 0.0]])");

    rig.gain2->setAttribute(GainEffect::Gain, -12.0f, juce::sendNotification);
    ASSERT_TRUE(rig.waitForLog(1));
    EXPECT_EQ(rig.takeLog(), R"([["G2", "Gain", -12.0]])");

    // The same value again, or another attribute of the module, sends nothing.
    rig.gain2->setAttribute(GainEffect::Gain, -12.0f, juce::sendNotification);
    // Width is a real attribute of the same module but is not in the watched list. The gain call
    // before it repeats -12, the value last sent.
    rig.gain2->setAttribute(GainEffect::Width, 50.0f, juce::sendNotification);
    pumpMessages(100);
    EXPECT_EQ(rig.takeLog(), "[]");

    rig.gain1->setBypassed(true);
    ASSERT_TRUE(rig.waitForLog(1));
    EXPECT_EQ(rig.takeLog(), R"([["G1", "Bypassed", 1.0]])");

    // A later target hears the state with the parameters named, per module.
    rig.runOk(R"(bc.addListener("", "t2", function(a, b, c) { log.push([a, b]); });)");
    EXPECT_EQ(rig.takeLog(), R"([["G1", "Bypassed"], ["G1", "Gain"], ["G2", "Bypassed"], ["G2", "Gain"]])");

    // A renamed module: changes keep the id of the attach, the current state uses the new one.
    rig.gain2->setId("G2b");
    rig.gain2->setAttribute(GainEffect::Gain, -3.0f, juce::sendNotification);
    // One change makes two log entries, since "t" writes three arguments and "t2" writes two for
    // the same message. Waiting for one entry could read the log too early.
    ASSERT_TRUE(rig.waitForLog(2));
    EXPECT_EQ(rig.takeLog(), R"([["G2", "Gain", -3.0], ["G2", "Gain"]])");
    rig.runOk(R"(bc.addListener("", "t3", function(a, b, c) { log.push(a); });)");
    // The replay asks the modules for their present id, hence "G2b", while the change just above
    // was still reported as "G2".
    EXPECT_EQ(rig.takeLog(), R"(["G1", "G1", "G2b", "G2b"])");
}

TEST(BroadcasterModuleSources, ParameterListsResolveIndexesNamesAndTheSpecialNames)
{
    struct Case
    {
        const char* modules;
        const char* parameters;
        const char* initial;
    };

    // A parameter is reported in the form it was asked for: index 2 stays a number and "Gain"
    // stays a name. Asking for both "Bypassed" and "Enabled" gives a single message under
    // "Enabled", with 1.0 for a module that is not bypassed. "Intensity" is accepted for the
    // modulator.
    const Case cases[] = {
        { "\"G1\"", "[2, \"Gain\"]", R"([["G1", 2, 100.0], ["G1", 0, 0.0]])" },
        { "\"G1\"", "[\"Bypassed\", \"Enabled\"]", R"([["G1", "Enabled", 1.0]])" },
        { "\"Vel\"", "\"Intensity\"", R"([["Vel", "Intensity", 1.0]])" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parameters);
        BroadcasterSourceRig rig;
        rig.make("bc", R"(["id", "parameter", "value"])");
        // The raw string ends at the first closing parenthesis followed by a quote, so the script
        // text stops right after the opening parenthesis of the call and the case supplies the
        // arguments.
        rig.runOk(juce::String(R"(bc.addListener("", "t", rec3); bc.attachToModuleParameter()") + c.modules + ", " + c.parameters + ", \"src\");");
        EXPECT_EQ(rig.takeLog(), c.initial);
    }

    // Intensity changes reach the broadcaster on the message thread.
    BroadcasterSourceRig rig;
    rig.make("bc", R"(["id", "parameter", "value"])");
    rig.runOk(R"(bc.addListener("", "t", rec3); bc.attachToModuleParameter("Vel", "Intensity", "src");)");
    // Drops the initial message, so that the wait below counts the change alone.
    rig.takeLog();
    // 0.5 is exact in binary and prints the same after widening from float to double. A value such
    // as 0.1f would not, and the text comparison could fail.
    rig.velocity->setIntensity(0.5f);
    ASSERT_TRUE(rig.waitForLog(1));
    EXPECT_EQ(rig.takeLog(), R"([["Vel", "Intensity", 0.5]])");
}

TEST(BroadcasterModuleSources, ModuleParameterAttachFailuresAttachNothing)
{
    // One bad entry refuses the whole list, even when the other module is fine. "Intensity" fails
    // on G1 although the modulator accepts it, so whether a name is valid depends on the module
    // type.
    const std::pair<const char*, const char*> cases[] = {
        { R"(bc.attachToModuleParameter(["G1", "EQ1"], "Gain", "s");)", "the modules must have the same type" },
        { R"(bc.attachToModuleParameter(["G1", "Nope"], "Gain", "s");)", "Can't find module with ID Nope" },
        { R"(bc.attachToModuleParameter("G1", 1.5, "s");)", "unknown parameter ID: 1.5" },
        { R"(bc.attachToModuleParameter("G1", "Intensity", "s");)", "unknown parameter ID: Intensity" },
        { R"(bc.attachToModuleParameter([], "Gain", "s");)", "moduleIds must not be empty" },
        { R"(bc.attachToModuleParameter([Content], "Gain", "s");)", "The module list parameter must be a list of ID strings, not object references..." },
        { R"(two.attachToModuleParameter("G1", "Gain", "s");)", "If you want to attach a broadcaster to module parameters, it needs three parameters (processorId, parameterId, value)" },
    };

    for (const auto& [code, error] : cases)
    {
        SCOPED_TRACE(code);
        BroadcasterSourceRig rig;
        auto* bc = rig.make("bc", R"(["id", "parameter", "value"])");
        auto* two = rig.make("two", R"(["a", "b"])");
        RecordingErrorSink errors;
        rig.runOk(code);
        EXPECT_TRUE(errors.contains(error)) << errors.get().joinIntoString(" | ");
        // Each case uses one of the two broadcasters. The sum covers both, so the table needs no
        // column saying which one is meant.
        EXPECT_EQ(bc->getNumSources() + two->getNumSources(), 0);
        // A refused attach must not switch the queue on, as a successful one with two modules
        // does.
        EXPECT_FALSE(bc->isQueueEnabled());
    }
}

TEST(BroadcasterModuleSources, ComplexDataSendsContentTextOrDisplayPositions)
{
    BroadcasterSourceRig rig;
    auto* bc = rig.make("bc", R"(["id", "index", "value"])");
    // Switched on by hand so that the attach has something to switch off; otherwise the check
    // below would pass without any effect of the source.
    bc->setEnableQueue(true);
    rig.runOk(R"(bc.addListener("", "t", rec3); bc.attachToComplexData("SliderPack.Content", "Data1", 0, "src");)");
    EXPECT_FALSE(bc->isQueueEnabled()) << "one object switches the queue off";

    auto* pack = rig.data->getSliderPack(0);
    ASSERT_NE(pack, nullptr);
    // Kept from before the change: it serves as the expected initial message and is compared with
    // the new text afterwards.
    const auto before = pack->exportAsText();
    EXPECT_EQ(rig.takeLog(), "[[\"Data1\", 0, \"" + before + "\"]]");

    pack->setValue(0, 0.5f, juce::sendNotificationSync);
    ASSERT_TRUE(rig.waitForLog(1));
    EXPECT_EQ(rig.takeLog(), "[[\"Data1\", 0, \"" + pack->exportAsText() + "\"]]");
    // Makes sure the edit really altered the text, so the message checked above cannot have been
    // the old content.
    EXPECT_NE(pack->exportAsText(), before);

    // Display mode: the position only, for every watched table; two objects switch the queue on.
    auto* tables = rig.make("tables", R"(["id", "index", "value"])");
    // Moves the second table before the attach, so the two initial messages differ: 1.0 for the
    // untouched table 0 and 0.25 for table 1.
    rig.data->getTable(1)->sendDisplayPosition(0.25f, juce::sendNotificationSync);
    rig.runOk(R"(log = []; tables.addListener("", "t", rec3); tables.attachToComplexData("Table.Display", "Data1", [0, 1], "src");)");
    EXPECT_TRUE(tables->isQueueEnabled());
    EXPECT_EQ(rig.takeLog(), R"([["Data1", 0, 1.0], ["Data1", 1, 0.25]])");

    rig.data->getTable(0)->sendDisplayPosition(0.5f, juce::sendNotificationSync);
    rig.data->getTable(1)->sendDisplayPosition(0.75f, juce::sendNotificationSync);
    // Both tables change before anything is pumped. With the queue on, the second message does not
    // replace the first.
    ASSERT_TRUE(rig.waitForLog(2));
    EXPECT_EQ(rig.takeLog(), R"([["Data1", 0, 0.5], ["Data1", 1, 0.75]])");

    // A content change is no display event of its own; the data objects repeat their position after it.
    rig.data->getTable(0)->notifyContentChange(juce::sendNotificationSync, 0);
    ASSERT_TRUE(rig.waitForLog(1));
    pumpMessages(50);
    // Position 0.5 was already delivered and is delivered again, so display positions are not
    // filtered for equal values as module parameters are.
    EXPECT_EQ(rig.takeLog(), R"([["Data1", 0, 0.5]])");
}

TEST(BroadcasterModuleSources, ComplexDataAttachFailuresAttachNothing)
{
    // The first two cases lack the part after the dot, with and without the dot itself. Data1 is
    // used with tables 0 and 1 above, so 2 is the first index past the end and -1 the one before
    // the start.
    const std::pair<const char*, const char*> cases[] = {
        { R"(bc.attachToComplexData("Table", "Data1", 0, "s");)", "dataTypeAndEvent must be formatted like `AudioFile.Content`" },
        { R"(bc.attachToComplexData("Table.", "Data1", 0, "s");)", "dataTypeAndEvent must be formatted like `AudioFile.Content`" },
        { R"(bc.attachToComplexData("Tables.Content", "Data1", 0, "s");)", "illegal data type: Tables" },
        { R"(bc.attachToComplexData("Table.Content", "Data1", 2, "s");)", "illegal index: 2" },
        { R"(bc.attachToComplexData("Table.Content", "Data1", -1, "s");)", "illegal index: -1" },
        { R"(bc.attachToComplexData("Table.Content", ["Data1", "G1"], 0, "s");)", "G1 is not a complex data module" },
        { R"(bc.attachToComplexData("Table.Content", "Nope", 0, "s");)", "Nope is not a complex data module" },
        { R"(two.attachToComplexData("Table.Content", "Data1", 0, "s");)", "If you want to attach a broadcaster to complex data events, it needs three parameters (processorId, index, value)" },
    };

    for (const auto& [code, error] : cases)
    {
        SCOPED_TRACE(code);
        BroadcasterSourceRig rig;
        auto* bc = rig.make("bc", R"(["id", "index", "value"])");
        auto* two = rig.make("two", R"(["a", "b"])");
        RecordingErrorSink errors;
        rig.runOk(code);
        EXPECT_TRUE(errors.contains(error)) << errors.get().joinIntoString(" | ");
        EXPECT_EQ(bc->getNumSources() + two->getNumSources(), 0);
    }
}

TEST(BroadcasterModuleSources, EqualiserEventsOfTheChosenTypes)
{
    BroadcasterSourceRig rig;
    RecordingErrorSink errors;
    auto* bc = rig.make("bc", R"(["type", "value"])");

    // "BandAdded" is valid, but the unknown type next to it refuses the whole attach. The second
    // call names a module of another kind and is reported separately.
    rig.runOk(R"(bc.attachToEqEvents("EQ1", ["BandAdded", "Foo"], "s"); bc.attachToEqEvents("G1", "", "s");)");
    EXPECT_TRUE(errors.contains("Foo is not a valid EQ event type. Supported Types: BandAdded, BandRemoved, BandSelected, FFTEnabled"));
    EXPECT_TRUE(errors.contains("G1 is not an EQ"));
    EXPECT_EQ(bc->getNumSources(), 0);

    rig.runOk(R"(bc.addListener("", "t", rec2); bc.attachToEqEvents("EQ1", "BandAdded", "s");)");
    EXPECT_EQ(rig.takeLog(), "[]") << "no initial messages";

    rig.eq->addFilterBand(1000.0, 2.0);
    rig.eq->addFilterBand(2000.0, 2.0);
    rig.eq->removeFilterBand(0);
    ASSERT_TRUE(rig.waitForLog(2));
    // The removal is not watched. Two entries are already there, so only the extra time can reveal
    // a third one sent by mistake.
    pumpMessages(50);
    EXPECT_EQ(rig.takeLog(), R"([["BandAdded", 0], ["BandAdded", 1]])");

    // No type watches all four.
    auto* all = rig.make("all", R"(["type", "value"])");
    all->setEnableQueue(true);
    rig.runOk(R"(all.addListener("", "t", rec2); all.attachToEqEvents("EQ1", undefined, "s");)");
    // One of the two bands was removed above, so this takes out the last one, at index 0. The
    // first broadcaster also writes to this log but watches additions only, so it adds nothing.
    rig.eq->removeFilterBand(0);
    // Sent directly through the equaliser's own broadcaster. No band 3 exists at this point, which
    // shows that the value is passed on as it comes.
    rig.eq->eqBroadcaster.sendMessage(juce::sendNotificationSync, "BandSelected", 3);
    ASSERT_TRUE(rig.waitForLog(2));
    EXPECT_EQ(rig.takeLog(), R"([["BandRemoved", 0], ["BandSelected", 3]])");

    // Removed sources leave the equaliser.
    rig.runOk("all.removeAllSources(); bc.removeAllSources();");
    // Counted on the equaliser's side: removing a source has to unregister its listener there as
    // well as drop it from the broadcaster.
    EXPECT_EQ(rig.eq->eqBroadcaster.getNumListeners(), 0);
}

TEST(BroadcasterModuleSources, ProcessingSpecsAreSentOnAttachAndOnEveryPreparation)
{
    BroadcasterSourceRig rig;
    rig.mc.updateBufferSpecs(48000.0, 512);
    auto* bc = rig.make("bc", R"(["sampleRate", "blockSize"])");
    bc->setEnableQueue(true);
    rig.runOk(R"(bc.addListener("", "t", rec2); bc.attachToProcessingSpecs("s");)");
    // Even the initial message is awaited here, unlike the attaches above whose log can be read at
    // once.
    ASSERT_TRUE(rig.waitForLog(1));
    // The expected numbers come from the getters, so the check does not depend on the controller
    // using exactly the requested settings. One decimal place matches how the log prints a whole
    // sample rate, for example 48000.0.
    EXPECT_EQ(rig.takeLog(), "[[" + juce::String(rig.mc.getProcessingSampleRate(), 1) + ", " + juce::String(rig.mc.getProcessingBlockSize()) + "]]");
    EXPECT_FALSE(bc->isQueueEnabled());

    rig.mc.updateBufferSpecs(44100.0, 256);
    ASSERT_TRUE(rig.waitForLog(1));
    EXPECT_EQ(rig.takeLog(), "[[" + juce::String(rig.mc.getProcessingSampleRate(), 1) + ", " + juce::String(rig.mc.getProcessingBlockSize()) + "]]");
    EXPECT_EQ(rig.mc.getProcessingBlockSize(), 256);

    // Without the source new settings reach nobody.
    rig.runOk("bc.removeAllSources();");
    EXPECT_EQ(rig.mc.processingSpecsBroadcaster.getNumListeners(), 0);
    rig.mc.updateBufferSpecs(96000.0, 128);
    pumpMessages(50);
    EXPECT_EQ(rig.takeLog(), "[]");

    RecordingErrorSink errors;
    rig.make("one", "0");
    rig.runOk(R"(one.attachToProcessingSpecs("s");)");
    EXPECT_TRUE(errors.contains("If you want to attach a broadcaster to processing specs, it needs two parameters (sampleRate, blockSize)"));
}

TEST(BroadcasterModuleSources, RoutingMatricesReportEachModule)
{
    BroadcasterSourceRig rig;
    RecordingErrorSink errors;
    auto* bc = rig.make("bc", R"(["id", "matrix"])");
    // Data1 has no routing matrix, and that refuses G1 along with it.
    rig.runOk(R"(bc.attachToRoutingMatrix(["G1", "Data1"], "s");)");
    EXPECT_TRUE(errors.contains("the modules must have a routing matrix"));
    EXPECT_EQ(bc->getNumSources(), 0);

    // The second argument is an object and not a number, so the listener queries it: it logs the
    // destination of source channel 1, which is channel 1 at first.
    rig.runOk(R"(bc.addListener("", "t", function(id, m) { log.push([id, typeof m, m.getDestinationChannelForSource(1)]); });
               bc.attachToRoutingMatrix(["G1", "G2"], "s");)");
    EXPECT_TRUE(bc->isQueueEnabled());
    EXPECT_EQ(rig.takeLog(), R"([["G1", "object", 1], ["G2", "object", 1]])");

    // Sends source channel 1 to destination 0, so the logged destination drops from 1 to 0. Both
    // modules change before any pumping, and the queue keeps a message for each.
    rig.gain1->getMatrix().addConnection(1, 0);
    rig.gain2->getMatrix().addConnection(1, 0);
    ASSERT_TRUE(rig.waitForLog(2));
    EXPECT_EQ(rig.takeLog(), R"([["G1", "object", 0], ["G2", "object", 0]])");
}

TEST(BroadcasterModuleSources, OtherBroadcastersForwardAndABroadcasterCannotFeedItself)
{
    BroadcasterSourceRig rig;
    RecordingErrorSink errors;
    rig.make("a", R"(["x", "y"])");
    auto* b = rig.make("b", R"(["x", "y"])");
    // Gives the first broadcaster values before anything is attached, so that there is a current
    // state to hand over later.
    rig.runOk(R"(a.sendSyncMessage([1, 2]); b.addListener("", "t", rec2);)");

    // The number 5 spoils the list although "a" is a valid broadcaster, and the second call names
    // its own target. Neither adds a source.
    rig.runOk(R"(b.attachToOtherBroadcaster([a, 5], undefined, false, "s"); b.attachToOtherBroadcaster(b, undefined, false, "s");)");
    EXPECT_TRUE(errors.contains("not a broadcaster"));
    EXPECT_TRUE(errors.contains("can't attach a broadcaster to itself"));
    EXPECT_EQ(b->getNumSources(), 0);

    rig.runOk(R"(b.attachToOtherBroadcaster(a, undefined, false, "s");)");
    EXPECT_EQ(rig.takeLog(), "[[1, 2]]") << "the other's current values";

    rig.runOk("a.sendSyncMessage([3, 4]);");
    // Needs no waiting: the synchronous message passes through both broadcasters before the script
    // call returns.
    EXPECT_EQ(rig.takeLog(), "[[3, 4]]");

    // Removing the source does not stop the forwarding target on the other broadcaster.
    rig.runOk(R"(b.removeAllSources(); a.sendSyncMessage([5, 6]);)");
    EXPECT_EQ(rig.takeLog(), "[[5, 6]]");
}

namespace
{
/** Checks that every module message is whole: the module, a watched parameter and a value that
    parameter can have. Calls come from the message thread and the scripting thread. */
struct ModuleMessageTarget : public ScriptingObjects::ScriptBroadcaster::TargetBase
{
    ModuleMessageTarget() : TargetBase(juce::var(), juce::var(), juce::var("check")) {}

    juce::Identifier getItemId() const override { return "Check"; }

    juce::Result callSync(const juce::Array<juce::var>& args) override
    {
        // Reading these before the size check is harmless, as a JUCE Array returns a default value
        // for an index out of range. A message that is too short is therefore counted as broken.
        const auto parameter = args[1].toString();
        const double v = args[2];
        const bool whole = args.size() == 3 && args[0].toString() == "G1"
                           && ((parameter == "Bypassed" && (v == 0.0 || v == 1.0)) || (parameter == "Gain" && v <= 0.0 && v >= -100.0));

        (whole ? calls : broken).fetch_add(1);
        (parameter == "Bypassed" ? bypassCalls : gainCalls).fetch_add(1);
        // Reports success even for a broken message; the counters carry the verdict and the test
        // checks them at the end.
        return juce::Result::ok();
    }

    // Atomic because callSync runs on more than one thread while the test thread reads the totals.
    // Each message raises one counter of each pair, so calls plus broken equals bypassCalls plus
    // gainCalls.
    std::atomic<int> calls { 0 }, broken { 0 }, bypassCalls { 0 }, gainCalls { 0 };
};
} // namespace

TEST(BroadcasterModuleSources, BypassChangesFromAnotherThreadAndAttributeChangesEachKeepTheirMessage)
{
    BroadcasterSourceRig rig;
    auto* bc = rig.make("bc", R"(["id", "parameter", "value"])");
    rig.runOk(R"(bc.attachToModuleParameter("G1", ["Gain", "Bypassed"], "src");)");
    auto target = std::make_shared<ModuleMessageTarget>();
    // The target is added after the attach and must not hear the current state, since the exact
    // counts at the end leave no room for initial messages.
    bc->insertTarget(target, false);

    constexpr int numChanges = 40;
    std::thread toggler([&] {
        for (int i = 0; i < numChanges; ++i)
        {
            // Even steps switch the bypass on and odd ones off. The module starts out active, so
            // all 40 calls are real changes: on at 0, off at 1, and off again at 39.
            rig.gain1->setBypassed(i % 2 == 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    for (int i = 1; i <= numChanges; ++i)
    {
        // Changes within one UI tick reach the source as one: each waits for its message.
        rig.gain1->setAttribute(GainEffect::Gain, -(float) i, juce::sendNotification);
        if (! pumpUntil([&] { return target->gainCalls.load() == i; }, 3000))
        {
            ADD_FAILURE() << "no message for change " << i;
            // Leaves the loop instead of the test: returning here would destroy a thread that has
            // not been joined, and that ends the program.
            break;
        }
    }

    toggler.join();

    // The queue keeps every message: each real change is delivered once, whole.
    EXPECT_TRUE(pumpUntil([&] { return target->calls.load() + target->broken.load() >= 2 * numChanges; }, 5000));
    // The wait above stops as soon as 80 messages have been counted. Pumping on lets a surplus
    // message arrive, which the exact comparisons below would then catch.
    pumpMessages(50);
    EXPECT_EQ(target->broken.load(), 0);
    EXPECT_EQ(target->bypassCalls.load(), numChanges);
    EXPECT_EQ(target->gainCalls.load(), numChanges);
}
