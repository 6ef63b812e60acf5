#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/KillStateHandler.h"
#include "frontend/InterfaceProduct.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/interpreter/RootObject.h"
#include "scripting/view/ScriptedControlAudioParameter.h"

#include <cmath>
#include <functional>
#include <thread>
#include <tuple>

using namespace mivo;
using namespace mivo::test;

namespace
{
const juce::String& controlsScript = pluginControlsScript;
const juce::String& countControl = countAmountControl;

/** What the host hears of a parameter: its value changes and gestures. */
struct HostListener : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        const juce::ScopedLock sl(lock);
        changes.add({ index, value });

        if (juce::MessageManager::existsAndIsCurrentThread())
            ++onMessageThread;
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }

    int numChanges() const
    {
        const juce::ScopedLock sl(lock);
        return changes.size();
    }

    std::pair<int, float> last() const
    {
        const juce::ScopedLock sl(lock);
        return changes.getLast();
    }

    juce::CriticalSection lock;
    juce::Array<std::pair<int, float>> changes;
    std::atomic<int> gestures { 0 }, onMessageThread { 0 };
};

struct HostRig
{
    HostRig() : product(controlsScript, countControl), plugin(product.create()) { plugin->addListener(&host); }
    ~HostRig() { plugin->removeListener(&host); }

    JavascriptMidiProcessor& interfaceProcessor() const { return *InterfaceProduct::interfaceOf(*plugin); }
    ScriptingApi::Content::ScriptComponent* amount() const { return interfaceProcessor().getScriptingContent()->getComponentWithName("Amount"); }

    ScriptedControlAudioParameter* parameter(int i) const
    {
        return dynamic_cast<ScriptedControlAudioParameter*>(plugin->getParameters()[i]);
    }

    juce::var script(const juce::String& name) const
    {
        auto* engine = InterfaceProduct::interfaceOf(*plugin)->getScriptEngine();
        return engine != nullptr ? engine->getRootObject()->getProperty(name) : juce::var();
    }

    InterfaceProduct product;
    std::unique_ptr<FrontendProcessor> plugin;
    HostListener host;
};

/** A thread that holds the script lock, as a running script does, while it runs whileHeld;
    started and holding the lock when this returns. */
std::thread holdScriptLock(MainController& mc, std::function<void()> whileHeld)
{
    juce::WaitableEvent held;
    std::thread t([&mc, &held, whileHeld] {
        ScopedEngineLock sl(mc, LockHelpers::ScriptLock);
        held.signal();
        whileHeld();
    });
    EXPECT_TRUE(held.wait(5000));
    return t;
}

/** An instance of the product prepared and playing, as a host's is: the message thread's
    control callbacks then go to the scripting thread. */
std::unique_ptr<FrontendProcessor> playingInstance(const InterfaceProduct& product)
{
    auto plugin = product.create();
    plugin->prepareToPlay(48000.0, 512);
    std::thread([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        plugin->processBlock(buffer, midi);
    }).join();
    return plugin;
}

/** The state of a fresh instance of the product whose controls were set to these values. */
juce::MemoryBlock stateWith(const InterfaceProduct& product, std::initializer_list<std::pair<const char*, double>> values)
{
    auto source = product.create();
    auto& content = *InterfaceProduct::interfaceOf(*source)->getScriptingContent();

    for (const auto& [name, value] : values)
        content.getComponentWithName(name)->setValue(value);

    juce::MemoryBlock state;
    source->getStateInformation(state);
    return state;
}
} // namespace

TEST(ScriptedHostParameters, OneParameterPerPluginControlInComponentOrder)
{
    HostRig rig;
    ASSERT_TRUE(InterfaceProduct::interfaceOf(*rig.plugin)->wasLastCompileOk());

    const auto& parameters = rig.plugin->getParameters();
    ASSERT_EQ(parameters.size(), 4);

    struct Case
    {
        const char* id;
        const char* name;
        ScriptedControlAudioParameter::Type type;
        int steps;
        bool discrete;
        const char* label;
    };

    using Type = ScriptedControlAudioParameter::Type;
    const Case cases[] = {
        { "Mode", "Mode", Type::ComboBox, 3, true, "" },
        { "Power", "Power Switch", Type::Button, 2, true, "" },
        // The suffix as the script wrote it, its space too.
        { "Amount", "Amount", Type::Slider, 100, false, " dB" },
        { "Wide", "Wide", Type::Slider, 2000, false, "" },
    };

    for (int i = 0; i < 4; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.id);
        auto* p = rig.parameter(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), c.id);
        EXPECT_EQ(p->getName(100), c.name);
        EXPECT_EQ(p->getType(), c.type);
        EXPECT_EQ(p->getNumSteps(), c.steps);
        EXPECT_EQ(p->isDiscrete(), c.discrete);
        EXPECT_EQ(p->getLabel(), c.label);
        EXPECT_TRUE(p->isAutomatable());
    }
}

TEST(ScriptedHostParameters, TextsForTheHost)
{
    HostRig rig;

    struct Case
    {
        int parameter;
        float value;
        const char* text;
    };

    // A button reads On above the middle only.
    const Case cases[] = {
        { 0, 0.0f, "A" },    { 0, 0.5f, "B" },    { 0, 1.0f, "C" },      { 1, 0.0f, "Off" },   { 1, 0.5f, "Off" },  { 1, 0.49f, "Off" },
        { 1, 0.51f, "On" },  { 1, 1.0f, "On" },   { 2, 0.25f, "2.5" },   { 2, 1.0f, "10.0" },  { 2, 0.0f, "0.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(rig.parameter(c.parameter)->getText(c.value, 100), c.text) << c.parameter << " at " << c.value;

    // A text the host got back reads as the same value.
    for (int i = 0; i < 3; ++i)
        for (float v : { 0.0f, 0.5f, 1.0f })
        {
            const auto text = rig.parameter(i)->getText(v, 100);
            EXPECT_EQ(rig.parameter(i)->getText(rig.parameter(i)->getValueForText(text), 100), text) << i << " " << text;
        }

    // -10..10 with its middle at -1: the skew that puts -1 at the centre.
    EXPECT_NEAR(rig.parameter(3)->getRange().skew, 0.868053, 1.0e-5);
    EXPECT_NEAR(rig.parameter(3)->getRange().convertFrom0to1(0.5f), -1.0f, 1.0e-4);
}

TEST(ScriptedHostParameters, AButtonIsOnWhereItsTextReadsOn)
{
    HostRig rig;
    auto* power = rig.parameter(1);
    auto* control = rig.interfaceProcessor().getScriptingContent()->getComponentWithName("Power");
    ASSERT_EQ(power->getType(), ScriptedControlAudioParameter::Type::Button);

    // From off and from on: the middle itself is off.
    for (const auto [from, host, on] : { std::tuple { 0.0, 0.5f, false }, std::tuple { 1.0, 0.5f, false }, std::tuple { 0.0, 0.51f, true },
                                         std::tuple { 1.0, 0.49f, false }, std::tuple { 0.0, 1.0f, true } })
    {
        control->setValue(from);
        pumpMessages(50);
        power->setValue(host);
        ASSERT_TRUE(pumpUntil([&] { return (double) control->getValue() == (on ? 1.0 : 0.0); }, 3000))
            << "from " << from << " to " << host << ": " << (double) control->getValue();
        EXPECT_EQ(power->getText(host, 100), on ? "On" : "Off") << host;
        EXPECT_EQ(power->getCurrentValueAsText(), on ? "On" : "Off") << host;
    }
}

TEST(ScriptedHostParameters, ADescriptionTheScriptLeavesOutIsTheControlTypesDefault)
{
    // Every property the parameter reads, once set and once left to the type's default.
    const InterfaceProduct product(R"(
Content.makeFrontInterface(600, 300);
const var Plain = Content.addKnob("Plain", 0, 0);
Plain.set("isPluginParameter", true);
const var Set = Content.addKnob("Set", 0, 0);
Set.set("min", 20);
Set.set("max", 220);
Set.set("stepSize", 2);
Set.set("middlePosition", 70);
Set.set("suffix", " Hz");
Set.set("defaultValue", 120);
Set.set("isMetaParameter", true);
Set.set("isPluginParameter", true);
const var Alone = Content.addButton("Alone", 0, 0);
Alone.set("isPluginParameter", true);
const var Grouped = Content.addButton("Grouped", 0, 0);
Grouped.set("radioGroup", 3);
Grouped.set("isPluginParameter", true);
const var Pad = Content.addPanel("Pad", 0, 0);
Pad.set("max", 4);
Pad.set("isPluginParameter", true);
const var Stepped = Content.addPanel("Stepped", 0, 0);
Stepped.set("max", 4);
Stepped.set("stepSize", 0.5);
Stepped.set("isPluginParameter", true);
)");
    const auto plugin = product.create();
    ASSERT_EQ(plugin->getParameters().size(), 6);

    struct Case
    {
        const char* id;
        float start, end, interval, skew, defaultValue;
        int steps;
        const char* label;
        bool meta;
    };

    const Case cases[] = {
        { "Plain", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, 100, "", false },
        // 120 lies half way from the middle of 70 to the end: 0.5 with the skew undone.
        { "Set", 20.0f, 220.0f, 2.0f, (float) (std::log(0.5) / std::log(0.25)), std::sqrt(0.5f), 100, " Hz", true },
        { "Alone", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 2, "", false },
        { "Grouped", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 2, "", true },
        // A float step of 0.001 divides 4 into a hair less than 4,000.
        { "Pad", 0.0f, 4.0f, 0.001f, 1.0f, 0.0f, 3999, "", false },
        { "Stepped", 0.0f, 4.0f, 0.5f, 1.0f, 0.0f, 8, "", false },
    };

    for (int i = 0; i < 6; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.id);
        auto* p = dynamic_cast<ScriptedControlAudioParameter*>(plugin->getParameters()[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), c.id);
        const auto r = p->getRange();
        EXPECT_FLOAT_EQ(r.start, c.start);
        EXPECT_FLOAT_EQ(r.end, c.end);
        EXPECT_FLOAT_EQ(r.interval, c.interval);
        EXPECT_NEAR(r.skew, c.skew, 1.0e-5);
        EXPECT_NEAR(p->getDefaultValue(), c.defaultValue, 1.0e-5);
        EXPECT_EQ(p->getNumSteps(), c.steps);
        EXPECT_EQ(p->getLabel(), c.label);
        EXPECT_EQ(p->isMetaParameter(), c.meta);
    }
}

TEST(ScriptedHostParameters, HostAutomationReachesTheControlCallbackOncePerValue)
{
    HostRig rig;
    auto* amount = rig.parameter(2);

    pumpMessages(100);
    const int before = (int) rig.script("calls");

    amount->setValue(0.5f);
    amount->setValue(0.5f);
    ASSERT_TRUE(pumpUntil([&] { return (int) rig.script("calls") >= before + 1; }));
    pumpMessages(100);

    EXPECT_EQ((int) rig.script("calls"), before + 1);
    EXPECT_DOUBLE_EQ((double) rig.script("lastValue"), 5.0);
    EXPECT_NEAR(amount->getValue(), 0.5f, 1.0e-6);

    // Two host values that snap to the same step count once more only.
    amount->setValue(0.2501f);
    amount->setValue(0.2502f);
    ASSERT_TRUE(pumpUntil([&] { return (int) rig.script("calls") >= before + 2; }));
    pumpMessages(100);
    EXPECT_EQ((int) rig.script("calls"), before + 2);

    // The host's own change is not sent back to it.
    EXPECT_EQ(rig.host.numChanges(), 0);
}

TEST(ScriptedHostParameters, HostAutomationWaitsForAScriptHoldingTheLockWithoutHoldingUpTheMessageThread)
{
    HostRig rig;
    auto* amount = rig.parameter(2);
    pumpMessages(100);
    const int before = (int) rig.script("calls");

    // A script runs on another thread and waits for the message thread before it lets go, as a
    // screen query does; the message thread must get on without it.
    auto& mc = *rig.plugin;
    juce::WaitableEvent messageThreadRan;
    std::atomic<bool> gaveUp { false };
    auto script = holdScriptLock(mc, [&] { gaveUp = ! messageThreadRan.wait(10000); });

    // The host's automation comes on its own thread; the poll hands it to the control.
    std::thread([&] { amount->setValue(0.5f); }).join();
    pumpMessages(300);
    EXPECT_EQ((int) rig.script("calls"), before) << "the callback ran while a script held the lock";
    messageThreadRan.signal();
    script.join();
    EXPECT_FALSE(gaveUp.load()) << "the message thread waited for the script";

    // The value arrives once the script has let go.
    ASSERT_TRUE(pumpUntil([&] { return (int) rig.script("calls") >= before + 1; }));
    EXPECT_DOUBLE_EQ((double) rig.script("lastValue"), 5.0);
}

TEST(ScriptedHostParameters, ScriptChangesReachTheHostInsideAGesture)
{
    HostRig rig;

    // As the script's "changed()" does: the value, then the control callback path.
    rig.amount()->setValue(7.5);
    rig.interfaceProcessor().controlCallback(rig.amount(), 7.5);

    ASSERT_EQ(rig.host.numChanges(), 1);
    EXPECT_EQ(rig.host.last().first, 2);
    EXPECT_NEAR(rig.host.last().second, 0.75f, 1.0e-6);
    EXPECT_EQ(rig.host.gestures.load(), 1);
    EXPECT_NEAR(rig.parameter(2)->getValue(), 0.75f, 1.0e-6);
}

TEST(ScriptedHostParameters, AScriptChangeOnTheAudioThreadReachesTheHostLater)
{
    HostRig rig;
    auto& host = rig.host;
    auto& killState = rig.plugin->getKillStateHandler();

    std::thread audio([&] {
        killState.addCurrentThreadAsAudioThread();
        rig.plugin->setScriptedPluginParameter("Amount", 2.0f);
        rig.plugin->setScriptedPluginParameter("Amount", 4.0f);
        killState.removeCurrentThreadAsAudioThread();
    });
    audio.join();

    EXPECT_EQ(host.numChanges(), 0) << "not from the audio thread itself";
    ASSERT_TRUE(pumpUntil([&] { return host.numChanges() > 0; }));
    pumpMessages(100);
    ASSERT_EQ(host.numChanges(), 1) << "only the last pending change";
    EXPECT_NEAR(host.last().second, 0.4f, 1.0e-6);
    EXPECT_DOUBLE_EQ((double) rig.amount()->getValue(), 4.0);
}

TEST(ScriptedHostParameters, HostUpdateSuppressionBelongsToItsThread)
{
    HostRig rig;
    auto& mc = *rig.plugin;
    ASSERT_TRUE(mc.areHostParameterUpdatesEnabled());

    std::atomic<bool> seenOnOtherThread { false };

    {
        const MainController::ScopedHostUpdatesSuppressed off;
        EXPECT_FALSE(mc.areHostParameterUpdatesEnabled());

        std::thread other([&] { seenOnOtherThread = mc.areHostParameterUpdatesEnabled(); });
        other.join();

        {
            const MainController::ScopedHostUpdatesSuppressed nested;
            EXPECT_FALSE(mc.areHostParameterUpdatesEnabled());
        }

        EXPECT_FALSE(mc.areHostParameterUpdatesEnabled());
    }

    EXPECT_TRUE(seenOnOtherThread.load());
    EXPECT_TRUE(mc.areHostParameterUpdatesEnabled());
}

TEST(ScriptedHostParameters, EachInstancePollsItsOwnParametersAndGoesOnWhenAnotherGoes)
{
    auto first = std::make_unique<HostRig>();
    auto second = std::make_unique<HostRig>();
    EXPECT_EQ(ScriptedControlAudioParameter::getNumPolledParametersOf(*first->plugin), 4);
    EXPECT_EQ(ScriptedControlAudioParameter::getNumPolledParametersOf(*second->plugin), 4);
    pumpMessages(250);
    ASSERT_EQ(first->host.numChanges(), 0);
    ASSERT_EQ(second->host.numChanges(), 0);

    // A value the script sets without its callback reaches its own instance's host only.
    first->amount()->setValue(3.0);
    second->amount()->setValue(6.0);
    ASSERT_TRUE(pumpUntil([&] { return first->host.numChanges() > 0 && second->host.numChanges() > 0; }));
    pumpMessages(250);
    ASSERT_EQ(first->host.numChanges(), 1);
    ASSERT_EQ(second->host.numChanges(), 1);
    EXPECT_EQ(first->host.last().first, 2);
    EXPECT_NEAR(first->host.last().second, 0.3f, 1.0e-6);
    EXPECT_EQ(second->host.last().first, 2);
    EXPECT_NEAR(second->host.last().second, 0.6f, 1.0e-6);

    // The first instance goes: the second's host values from the audio thread still reach its
    // control, and its script's values its host.
    first.reset();
    EXPECT_EQ(ScriptedControlAudioParameter::getNumPolledParametersOf(*second->plugin), 4);
    const int before = (int) second->script("calls");
    auto& killState = second->plugin->getKillStateHandler();

    std::thread audio([&] {
        killState.addCurrentThreadAsAudioThread();
        second->parameter(2)->setValue(0.8f);
        killState.removeCurrentThreadAsAudioThread();
    });
    audio.join();

    ASSERT_TRUE(pumpUntil([&] { return (int) second->script("calls") >= before + 1; }));
    EXPECT_DOUBLE_EQ((double) second->script("lastValue"), 8.0);
    EXPECT_EQ(second->host.numChanges(), 1) << "the host's own value is not told back to it";

    second->amount()->setValue(1.0);
    ASSERT_TRUE(pumpUntil([&] { return second->host.numChanges() > 1; }));
    EXPECT_NEAR(second->host.last().second, 0.1f, 1.0e-6);
}

TEST(ScriptedHostParameters, AnInstanceThatGoesWithUpdatesPendingLeavesTheOthersPolled)
{
    HostRig staying;
    const int before = (int) staying.script("calls");

    for (int round = 0; round < 3; ++round)
    {
        auto going = std::make_unique<HostRig>();
        auto& killState = going->plugin->getKillStateHandler();

        // Host values wait for the poll when the instance goes.
        std::thread audio([&] {
            killState.addCurrentThreadAsAudioThread();
            going->parameter(2)->setValue(0.3f);
            staying.parameter(2)->setValue(round % 2 == 0 ? 0.2f : 0.4f);
            killState.removeCurrentThreadAsAudioThread();
        });
        audio.join();
        going.reset();

        ASSERT_TRUE(pumpUntil([&] { return (int) staying.script("calls") >= before + round + 1; })) << round;
    }

    EXPECT_EQ(ScriptedControlAudioParameter::getNumPolledParametersOf(*staying.plugin), 4);
    EXPECT_DOUBLE_EQ((double) staying.script("lastValue"), 2.0);
}

// A host restores a state on its own thread while the plug-in's message thread goes on (before
// any editor ties the two together): the poll leaves the values alone until the restore has
// ended, while a control's callback holds the restore up halfway. The restore itself tells the
// host on the host's thread, where the wrapper drops what comes inside the host's state call;
// from the message thread it would meet that call.
TEST(ScriptedHostParameters, AStateTheHostRestoresOnItsThreadReachesItAsNoEditWhileThePollRuns)
{
    // The mode is not saved with the interface's values: the state carries it beside them, and
    // the restore sets it first, without its callback; the amount's callback is slow.
    const InterfaceProduct product(controlsScript + "Mode.set(\"saveInPreset\", false);",
                                   "if (number == Amount) { var x = 0; for (i = 0; i < 1000000; i++) x = x + 1; }");

    const auto state = stateWith(product, { { "Mode", 2.0 }, { "Amount", 7.5 } });

    auto plugin = product.create();
    HostListener host;
    plugin->addListener(&host);
    pumpMessages(300);
    const int before = host.onMessageThread.load();

    std::atomic<bool> restored { false };
    std::thread hostThread([&] {
        plugin->setStateInformation(state.getData(), (int) state.getSize());
        restored = true;
    });

    // Long enough for the slow callback in the slowest (sanitizer) builds.
    EXPECT_TRUE(pumpUntil([&] { return restored.load(); }, 120000));
    hostThread.join();
    pumpMessages(300);

    auto& content = *InterfaceProduct::interfaceOf(*plugin)->getScriptingContent();
    ASSERT_EQ((int) content.getComponentWithName("Mode")->getValue(), 2);
    EXPECT_EQ(host.onMessageThread.load(), before) << "edits sent from the message thread while the restore ran";
    plugin->removeListener(&host);
}

TEST(ScriptedHostParameters, AStateSavedOnTheMessageThreadWaitsForARunningCallbackButNotForever)
{
    HostRig rig;
    auto& mc = *rig.plugin;
    pumpMessages(100);

    // A callback runs on the scripting thread and writes what the state holds: the message
    // thread's save waits for it to end.
    std::atomic<bool> callbackEnded { false };
    auto callback = holdScriptLock(mc, [&] {
        juce::Thread::sleep(300);
        callbackEnded = true;
    });

    juce::MemoryBlock state;
    rig.plugin->getStateInformation(state);
    EXPECT_TRUE(callbackEnded.load()) << "the state was read while a callback held the script lock";
    callback.join();
    EXPECT_GT(state.getSize(), 0u);

    // A script that holds the lock and waits for the message thread does not hold the save up for
    // good: it is written without the lock once the tries ran out.
    juce::WaitableEvent saved;
    std::atomic<bool> gaveUp { false };
    auto waiting = holdScriptLock(mc, [&] { gaveUp = ! saved.wait(30000); });

    juce::MemoryBlock second;
    rig.plugin->getStateInformation(second);
    saved.signal();
    waiting.join();
    EXPECT_FALSE(gaveUp.load());
    EXPECT_EQ(second, state);
}

TEST(ScriptedHostParameters, AHostValueWhoseCallbackStillWaitsWhenAStateIsRestoredLeavesTheRestoreAsItIs)
{
    // Neither Amount nor Wide is saved with the interface's values: the state carries them beside
    // those, and the restore sets them at once, without their callbacks, as it sets the modules.
    // Amount's callback copies it into Wide, as a control that shows a module sets the module.
    const InterfaceProduct product(controlsScript + "Amount.set(\"saveInPreset\", false);\nWide.set(\"saveInPreset\", false);",
                                   "if (number == Amount) Wide.setValue(value);");

    const auto state = stateWith(product, { { "Amount", 7.5 }, { "Wide", 7.5 } });

    auto plugin = playingInstance(product);
    auto& content = *InterfaceProduct::interfaceOf(*plugin)->getScriptingContent();
    auto* amount = dynamic_cast<ScriptedControlAudioParameter*>(plugin->getParameters()[2]);
    pumpMessages(300);

    // A script holds the scripting thread while the host sets a value on the message thread and
    // restores a state there: the value's callback waits until after the restore.
    auto script = holdScriptLock(*plugin, [] { juce::Thread::sleep(1000); });
    amount->setValue(0.2f);
    ASSERT_DOUBLE_EQ((double) content.getComponentWithName("Amount")->getValue(), 2.0);
    plugin->setStateInformation(state.getData(), (int) state.getSize());
    script.join();

    // Behind every callback queued so far.
    std::atomic<bool> drained { false };
    ASSERT_TRUE(InterfaceProduct::interfaceOf(*plugin)->addCallbackJob(true, [&drained](ScriptEngineOwner*) {
        drained = true;
        return juce::Result::ok();
    }));
    ASSERT_TRUE(pumpUntil([&] { return drained.load(); }, 60000));
    pumpMessages(300);

    EXPECT_DOUBLE_EQ((double) content.getComponentWithName("Amount")->getValue(), 7.5);
    EXPECT_DOUBLE_EQ((double) content.getComponentWithName("Wide")->getValue(), 7.5) << "a callback from before the restore ran after it";
    EXPECT_NEAR(amount->getValue(), 0.75f, 1.0e-6);
}

TEST(ScriptedHostParameters, ACallbackRunningWhenAStateIsRestoredEndsBeforeTheRestoreSetsTheValues)
{
    const InterfaceProduct product(controlsScript + "Amount.set(\"saveInPreset\", false);\nWide.set(\"saveInPreset\", false);",
                                   "if (number == Amount) Wide.setValue(value);");

    const auto state = stateWith(product, { { "Amount", 7.5 }, { "Wide", 7.5 } });
    auto plugin = product.create();
    auto& wide = *InterfaceProduct::interfaceOf(*plugin)->getScriptingContent()->getComponentWithName("Wide");
    pumpMessages(300);

    // A callback holds the script lock when the restore begins, and sets what the restore sets
    // as it ends: it must end first, not write over the restored value.
    auto callback = holdScriptLock(*plugin, [&] {
        juce::Thread::sleep(300);
        wide.setValue(2.0);
    });
    plugin->setStateInformation(state.getData(), (int) state.getSize());
    callback.join();
    pumpMessages(100);

    EXPECT_DOUBLE_EQ((double) wide.getValue(), 7.5) << "a callback running when the restore began wrote after it";
}

TEST(ScriptedHostParameters, AStateSavedWhileTheValuesCallbackWaitsForTheScriptingThreadHoldsWhatItSets)
{
    // Amount's callback copies it into Wide, which the interface saves.
    const InterfaceProduct product(controlsScript, "if (number == Amount) Wide.setValue(value);");

    for (const bool fromHostThread : { false, true })
    {
        SCOPED_TRACE(fromHostThread ? "the host's own thread" : "the message thread");

        // The callbacks go to the scripting thread, which is busy.
        auto plugin = playingInstance(product);
        auto* amount = dynamic_cast<ScriptedControlAudioParameter*>(plugin->getParameters()[2]);
        pumpMessages(300);

        ASSERT_TRUE(InterfaceProduct::interfaceOf(*plugin)->addCallbackJob(true, [](ScriptEngineOwner*) {
            juce::Thread::sleep(300);
            return juce::Result::ok();
        }));

        if (fromHostThread)
            std::thread([&] { amount->setValue(0.2f); }).join();
        else
            amount->setValue(0.2f);

        juce::MemoryBlock state;
        plugin->getStateInformation(state);

        auto restored = product.create();
        restored->setStateInformation(state.getData(), (int) state.getSize());
        auto& content = *InterfaceProduct::interfaceOf(*restored)->getScriptingContent();
        EXPECT_DOUBLE_EQ((double) content.getComponentWithName("Amount")->getValue(), 2.0);
        EXPECT_DOUBLE_EQ((double) content.getComponentWithName("Wide")->getValue(), 2.0) << "the state missed what the callback sets";
        pumpMessages(100);
    }
}
