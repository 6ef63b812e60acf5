// A host parameter bound to a script control follows what the script makes of the control: its
// name, range and unit change with the control's properties while its id stays, the host is asked
// to read the names again, a person's drag reaches the host as one gesture, and the default
// preset gives the values the host resets to.

#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/EngineLocks.h"
#include "controller/KillStateHandler.h"
#include "frontend/InterfaceProduct.h"
#include "scripting/interpreter/RootObject.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/view/ScriptedControlAudioParameter.h"

#include <cmath>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
const juce::String knobScript = R"(
Content.makeFrontInterface(600, 300);
const var Knob = Content.addKnob("Knob", 0, 0);
Knob.set("isPluginParameter", true);
Knob.set("pluginParameterName", "Slot 1 Knob 1");
Knob.set("saveInPreset", false);
const var Level = Content.addKnob("Level", 0, 0);
Level.set("min", 0);
Level.set("max", 10);
Level.set("isPluginParameter", true);
)";

/** What the host hears: gestures and changes in their order ("b", "e", "v0.50"), and how often it
    was asked to read the parameters' names again. */
struct HostLog : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float value) override { events.add("v" + juce::String(value, 2)); }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { events.add("b"); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { events.add("e"); }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.parameterInfoChanged)
            ++infoChanges;
    }

    juce::StringArray events;
    int infoChanges = 0;
};

struct KnobRig
{
    explicit KnobRig(const juce::ValueTree* files = nullptr) : product(knobScript)
    {
        const juce::ValueTree noFiles("ExternalFiles");
        plugin = std::make_unique<FrontendProcessor>(product.moduleTree, nullptr, nullptr, nullptr, nullptr,
                                                     files != nullptr ? files : &noFiles);
        plugin->addListener(&host);
    }

    ~KnobRig() { plugin->removeListener(&host); }

    ScriptingApi::Content::ScriptComponent* control(const char* name) const
    {
        return InterfaceProduct::interfaceOf(*plugin)->getScriptingContent()->getComponentWithName(juce::Identifier(name));
    }

    ScriptedControlAudioParameter* parameter(int i) const
    {
        return dynamic_cast<ScriptedControlAudioParameter*>(plugin->getParameters()[i]);
    }

    /** A person's change of the control: its value, then the control callback. */
    void change(const char* name, double value) const
    {
        control(name)->setValue(value);
        InterfaceProduct::interfaceOf(*plugin)->controlCallback(control(name), value);
    }

    InterfaceProduct product;
    std::unique_ptr<FrontendProcessor> plugin;
    HostLog host;
};

/** External files whose default preset stores Level at 4 and nothing of Knob. */
juce::ValueTree filesWithDefaultPreset()
{
    auto xml = juce::parseXML(R"(<ExternalFiles><DefaultPreset><Preset Version="1.0.0">
        <Content Processor="Interface"><Control type="ScriptSlider" id="Level" value="4.0"/></Content>
        </Preset></DefaultPreset></ExternalFiles>)");
    return juce::ValueTree::fromXml(*xml);
}
} // namespace

TEST(ScriptedParameterDescription, NameRangeAndUnitFollowTheControlWhileTheIdStays)
{
    KnobRig rig;
    auto* knob = rig.parameter(0);
    ASSERT_NE(knob, nullptr);
    ASSERT_EQ(knob->getName(100), "Slot 1 Knob 1");
    ASSERT_EQ(knob->getName(8), "Slot 1 K");
    ASSERT_EQ(knob->getText(1.0f, 100), "1.00");
    pumpMessages(100);
    const int infoChangesBefore = rig.host.infoChanges;

    // As the interface does when a slot's knob shows a delay's time.
    auto* c = rig.control("Knob");
    c->set("min", 0.0);
    c->set("max", 2000.0);
    c->set("stepSize", 1.0);
    c->set("middlePosition", 500.0);
    c->set("suffix", " ms");
    c->set("pluginParameterName", "Slot 1 Time");

    EXPECT_EQ(knob->getParameterID(), "Knob");
    EXPECT_EQ(knob->getName(100), "Slot 1 Time");
    EXPECT_EQ(knob->getName(6), "Slot 1");
    EXPECT_EQ(knob->getName(8), "Slot 1 T");
    EXPECT_EQ(knob->getName(11), "Slot 1 Time");
    EXPECT_EQ(knob->getName(0), "");
    EXPECT_EQ(knob->getLabel(), " ms");
    EXPECT_EQ(knob->getText(1.0f, 100), "2000");
    EXPECT_NEAR(knob->getRange().skew, std::log(0.5) / std::log(0.25), 1.0e-6);
    EXPECT_NEAR(knob->getValueForText("500.0"), 0.5f, 1.0e-4);
    EXPECT_EQ(knob->getNumSteps(), 2000);

    // The host is asked once the message thread comes round, not from the script's thread.
    EXPECT_EQ(rig.host.infoChanges, infoChangesBefore);
    ASSERT_TRUE(pumpUntil([&] { return rig.host.infoChanges > infoChangesBefore; }));

    // A property the host does not show asks for nothing.
    pumpMessages(100);
    const int settled = rig.host.infoChanges;
    c->set("visible", false);
    c->set("x", 40);
    pumpMessages(150);
    EXPECT_EQ(rig.host.infoChanges, settled);

    // The script's changes reach the parameter under its new name, in the new range.
    rig.change("Knob", 500.0);
    EXPECT_EQ(rig.host.events.joinIntoString(" "), "b v0.50 e");
    EXPECT_NEAR(knob->getValue(), 0.5f, 1.0e-6);

    rig.host.events.clear();
    rig.plugin->setScriptedPluginParameter("Slot 1 Time", 2000.0f);
    EXPECT_EQ(rig.host.events.joinIntoString(" "), "b v1.00 e");
}

TEST(ScriptedParameterDescription, ARangeTurnedInsideOutOnTheWayWaitsForItsOtherEnd)
{
    KnobRig rig;
    auto* knob = rig.parameter(0);
    auto* c = rig.control("Knob");

    // From 0..1 to a low-pass's 20..20000: the lower end comes first.
    c->set("min", 20.0);
    EXPECT_EQ(knob->getRange().start, 0.0f);
    EXPECT_EQ(knob->getRange().end, 1.0f);

    c->set("max", 20000.0);
    EXPECT_EQ(knob->getRange().start, 20.0f);
    EXPECT_EQ(knob->getRange().end, 20000.0f);
    EXPECT_EQ(knob->getText(0.0f, 100), "20.00");
}

TEST(ScriptedParameterDescription, ADragOnTheControlReachesTheHostAsOneGesture)
{
    KnobRig rig;
    auto* level = rig.parameter(1);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->getParameterID(), "Level");

    level->beginUserGesture();
    level->beginUserGesture(); // a second start inside the drag changes nothing
    EXPECT_TRUE(level->isUserGestureOpen());
    rig.change("Level", 2.0);
    rig.change("Level", 3.0);
    level->endUserGesture();
    level->endUserGesture();

    EXPECT_EQ(rig.host.events.joinIntoString(" "), "b v0.20 v0.30 e");
    EXPECT_FALSE(level->isUserGestureOpen());

    // Without a drag each change is its own gesture.
    rig.host.events.clear();
    rig.change("Level", 5.0);
    EXPECT_EQ(rig.host.events.joinIntoString(" "), "b v0.50 e");

    EXPECT_EQ(ScriptedControlAudioParameter::findFor(rig.control("Level")), level);
    EXPECT_EQ(ScriptedControlAudioParameter::findFor(rig.control("Knob")), rig.parameter(0));
    EXPECT_EQ(ScriptedControlAudioParameter::findFor(nullptr), nullptr);
}

TEST(ScriptedParameterDescription, AValueTheScriptSetsWithoutItsCallbackReachesTheHostInAGestureOfItsOwn)
{
    KnobRig rig;
    auto* level = rig.parameter(1);
    pumpMessages(250);
    ASSERT_TRUE(rig.host.events.isEmpty()) << rig.host.events.joinIntoString(" ");

    // As an effect change does: the value alone. A host takes an edit only inside a gesture.
    rig.control("Level")->setValue(6.0);
    EXPECT_TRUE(rig.host.events.isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return ! rig.host.events.isEmpty(); }));
    pumpMessages(250);
    EXPECT_EQ(rig.host.events.joinIntoString(" "), "b v0.60 e");

    // A new range moves the normalised value of the same control value.
    rig.host.events.clear();
    rig.control("Level")->set("max", 20.0);
    ASSERT_TRUE(pumpUntil([&] { return ! rig.host.events.isEmpty(); }));
    pumpMessages(250);
    EXPECT_EQ(rig.host.events.joinIntoString(" "), "b v0.30 e");

    // What the host writes itself is not told back to it, nor a value it holds already.
    rig.host.events.clear();
    level->setValue(0.5f);
    ASSERT_TRUE(pumpUntil([&] { return std::abs((double) rig.control("Level")->getValue() - 10.0) < 1.0e-6; }));
    pumpMessages(250);
    rig.change("Level", 10.0);
    pumpMessages(250);
    EXPECT_EQ(rig.host.events.joinIntoString(" "), "");
}

TEST(ScriptedParameterDescription, InAnOfflineRenderAHostValueWaitsForTheScriptAndRunsItsCallbackInTheBlock)
{
    InterfaceProduct product(knobScript + "var calls = 0;\nvar last = -1;", "if (number == Level) { calls = calls + 1; last = value; }");
    auto plugin = product.create();
    auto* level = dynamic_cast<ScriptedControlAudioParameter*>(plugin->getParameters()[1]);
    ASSERT_NE(level, nullptr);
    auto script = [&](const char* name) {
        auto* engine = InterfaceProduct::interfaceOf(*plugin)->getScriptEngine();
        return engine != nullptr ? engine->getRootObject()->getProperty(name) : juce::var();
    };

    pumpMessages(100);
    const int before = (int) script("calls");
    plugin->setNonRealtime(true);

    // Another thread runs a script callback while the host's next lane point comes.
    juce::WaitableEvent held, release;
    std::thread holder([&] {
        ScopedEngineLock sl(*plugin, LockHelpers::ScriptLock);
        held.signal();
        release.wait(5000);
    });
    ASSERT_TRUE(held.wait(5000));

    auto& threads = plugin->getKillStateHandler();
    std::thread audio([&] {
        threads.addCurrentThreadAsAudioThread();
        level->setValue(0.3f);
        threads.removeCurrentThreadAsAudioThread();
    });

    juce::Thread::sleep(100);
    release.signal();
    holder.join();
    audio.join();

    // Done when the block went on, with no message in between.
    EXPECT_EQ((int) script("calls"), before + 1);
    EXPECT_DOUBLE_EQ((double) script("last"), 3.0);
    plugin->setNonRealtime(false);
}

TEST(ScriptedParameterDescription, InAnOfflineRenderAHostValueDoesNotWaitForAWorkerThatWaitsForTheBlock)
{
    InterfaceProduct product(knobScript + "var calls = 0;", "if (number == Level) calls = calls + 1;");
    auto plugin = product.create();
    auto* level = dynamic_cast<ScriptedControlAudioParameter*>(plugin->getParameters()[1]);
    ASSERT_NE(level, nullptr);
    // Read under the script lock: the scripting thread runs the callback that writes it.
    auto calls = [&]
    {
        ScopedEngineLock sl(*plugin, LockHelpers::ScriptLock);
        return (int) InterfaceProduct::interfaceOf(*plugin)->getScriptEngine()->getRootObject()->getProperty("calls");
    };

    plugin->setNonRealtime(true);
    plugin->prepareToPlay(48000.0, 512);
    pumpMessages(100);
    const int before = calls();

    // The host's render thread: a first block makes the engine active, then the next lane point.
    juce::WaitableEvent firstBlockDone, workerReady;
    std::atomic<double> took { -1.0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        plugin->processBlock(buffer, midi);
        firstBlockDone.signal();
        workerReady.wait(5000);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        level->setValue(0.7f);
        took = juce::Time::getMillisecondCounterHiRes() - start;
    });

    ASSERT_TRUE(firstBlockDone.wait(5000));
    ASSERT_TRUE(plugin->getKillStateHandler().isActive());

    // The worker holds the script lock and a ticket: it waits for the render thread's next block.
    juce::WaitableEvent held, release;
    std::thread worker([&] {
        ScopedEngineLock sl(*plugin, LockHelpers::ScriptLock);
        SuspendHelpers::ScopedTicket ticket(plugin.get());
        EXPECT_TRUE(ticket.isValid());
        held.signal();
        release.wait(5000);
    });
    ASSERT_TRUE(held.wait(5000));
    workerReady.signal();
    audio.join();
    release.signal();
    worker.join();

    EXPECT_LT(took.load(), 500.0) << "the block went on";
    EXPECT_EQ(calls(), before) << "the callback waits in the queue";
    ASSERT_TRUE(pumpUntil([&] { return calls() == before + 1; }));
    plugin->setNonRealtime(false);
}

TEST(ScriptedParameterDescription, TheStoredValueComesFromTheDefaultPreset)
{
    {
        KnobRig rig;
        float record = -1.0f;
        EXPECT_FALSE(rig.parameter(1)->readStoredValue(record)) << "no default preset";
        EXPECT_EQ(record, -1.0f);
        // Without a default preset a slider's default is its own.
        EXPECT_NEAR(rig.parameter(1)->getDefaultValue(), 0.0f, 1.0e-6);
    }

    const auto files = filesWithDefaultPreset();
    KnobRig rig(&files);
    float record = -1.0f;
    ASSERT_TRUE(rig.parameter(1)->readStoredValue(record));
    EXPECT_FLOAT_EQ(record, 4.0f);
    EXPECT_NEAR(rig.parameter(1)->getDefaultValue(), 0.4f, 1.0e-6);

    // The preset does not store Knob: the record gets 0, and the host's default is the knob's own.
    record = -1.0f;
    ASSERT_TRUE(rig.parameter(0)->readStoredValue(record));
    EXPECT_FLOAT_EQ(record, 0.0f);
    rig.control("Knob")->set("defaultValue", 0.75);
    EXPECT_NEAR(rig.parameter(0)->getDefaultValue(), 0.75f, 1.0e-6);
}
