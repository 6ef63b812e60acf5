// A further instance publishes the host parameters a built instance described and builds in the
// background: what the host reads meanwhile, what waits for the build, and what the build binds.

#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "frontend/InterfaceProduct.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/view/ScriptedControlAudioParameter.h"

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
// The controls with values and a default of their own, which a description must carry.
const juce::String controlsScript = pluginControlsScript + "Mode.setValue(2);\nAmount.set(\"defaultValue\", 4);\nAmount.setValue(7);\n";
const juce::String& countControl = countAmountControl;

// Long enough that the host's first calls come while the interface still builds.
const juce::String slowInit = "var spin = 0;\nfor (i = 0; i < 200000; i++) { spin = spin + 1; }\n";

/** Everything a host reads of the parameters, a line each. */
juce::String hostView(juce::AudioProcessor& plugin)
{
    juce::StringArray lines;

    for (auto* p : plugin.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p);
        juce::StringArray f { withId != nullptr ? withId->getParameterID() : juce::String("?"), p->getName(1024), p->getName(4),
                              p->getLabel(), juce::String(p->getNumSteps()), juce::String(p->getDefaultValue(), 6),
                              juce::String(p->getValue(), 6), juce::String((int) p->isDiscrete()), juce::String((int) p->isBoolean()),
                              juce::String((int) p->isMetaParameter()) };

        for (float v : { 0.0f, 0.3f, 1.0f })
            f.add(p->getText(v, 1024));

        lines.add(f.joinIntoString(" | "));
    }

    return lines.joinIntoString("\n");
}

FrontendProcessor::Creation creationOf(const InterfaceProduct& product)
{
    FrontendProcessor::Creation c;
    c.moduleTree = product.moduleTree;
    c.externalFiles = juce::ValueTree("ExternalFiles");
    c.hasExternalFiles = true;
    return c;
}

ScriptedControlAudioParameter* parameter(FrontendProcessor& p, int index)
{
    return dynamic_cast<ScriptedControlAudioParameter*>(p.getParameters()[index]);
}

int numBound(FrontendProcessor& p)
{
    int n = 0;

    for (int i = 0; i < p.getParameters().size(); ++i)
        n += parameter(p, i)->isBound() ? 1 : 0;

    return n;
}

/** Holds a background build at its last step until released. */
struct BuildGate
{
    void attachTo(FrontendProcessor::Creation& c)
    {
        c.finish = [this](FrontendProcessor&) {
            reached.store(true);
            released.wait();
        };
    }

    std::atomic<bool> reached { false };
    std::promise<void> release;
    std::shared_future<void> released { release.get_future().share() };
};

bool eventually(const std::function<bool()>& predicate)
{
    for (int i = 0; i < 2000 && ! predicate(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    return predicate();
}
} // namespace

TEST(BackgroundBuild, APlannedInstancePublishesABuiltOnesParametersAtOnceAndBindsThemToItsControls)
{
    const InterfaceProduct product(controlsScript, countControl);
    const auto first = product.create();
    const auto plan = first->describeParameters();
    ASSERT_TRUE(plan.has_value());
    ASSERT_EQ(plan->size(), 4u);

    BuildGate gate;
    auto creation = creationOf(product);
    gate.attachTo(creation);
    auto second = std::make_unique<FrontendProcessor>(std::move(creation), &*plan);

    // Before the build ends the host reads what the built instance has.
    EXPECT_EQ(hostView(*second).toStdString(), hostView(*first).toStdString());
    ASSERT_TRUE(eventually([&] { return gate.reached.load(); }));
    EXPECT_FALSE(second->isBuilt());
    EXPECT_EQ(numBound(*second), 4) << "the controls are bound before the creator's last step";

    gate.release.set_value();
    second->waitUntilBuilt();
    EXPECT_TRUE(second->isBuilt());
    EXPECT_EQ(hostView(*second).toStdString(), hostView(*first).toStdString());
    EXPECT_EQ(second->exportState().toXmlString(), first->exportState().toXmlString());

    // Bound, the parameter drives the control as a built instance's does.
    parameter(*second, 2)->setValue(0.5f);
    ASSERT_TRUE(pumpUntil([&] {
        auto* amount = InterfaceProduct::interfaceOf(*second)->getScriptingContent()->getComponentWithName("Amount");
        return std::abs((double) amount->getValue() - 5.0) < 1.0e-6;
    }));
}

TEST(BackgroundBuild, EntryPointsWaitForTheBuildAndABlockBeforeItIsSilent)
{
    const InterfaceProduct product(controlsScript, countControl);
    const auto first = product.create();
    const auto plan = first->describeParameters();
    ASSERT_TRUE(plan.has_value());

    juce::MemoryBlock expected;
    first->getStateInformation(expected);

    BuildGate gate;
    auto creation = creationOf(product);
    gate.attachTo(creation);
    auto second = std::make_unique<FrontendProcessor>(std::move(creation), &*plan);
    ASSERT_TRUE(eventually([&] { return gate.reached.load(); }));

    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 1.0f, 64);

    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);

    {
        // As real-time as any block: no allocation, lock or file on the way to the silence.
        std::optional<RealtimeGuard> guard;

        if (RealtimeGuard::isAvailable())
            guard.emplace();

        second->processBlock(buffer, midi);

        if (guard.has_value())
            EXPECT_EQ(guard->report(), RealtimeReport {});
    }

    EXPECT_EQ(buffer.getMagnitude(0, 64), 0.0f);
    EXPECT_TRUE(midi.isEmpty());

    std::atomic<bool> answered { false };
    juce::MemoryBlock chunk;
    std::thread host([&] {
        second->getStateInformation(chunk);
        answered.store(true);
    });

    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(answered.load()) << "the state is read only from the built instance";

    gate.release.set_value();
    host.join();
    EXPECT_TRUE(answered.load());
    EXPECT_TRUE(chunk == expected);
}

TEST(BackgroundBuild, AHostValueGivenWhileTheInstanceBuildsReachesItsControl)
{
    const InterfaceProduct product(slowInit + controlsScript, countControl);
    const auto first = product.create();
    const auto plan = first->describeParameters();
    ASSERT_TRUE(plan.has_value());

    auto second = std::make_unique<FrontendProcessor>(creationOf(product), &*plan);
    auto* amount = parameter(*second, 2);
    amount->setValue(0.25f);

    // The host reads back what it set, built or not.
    EXPECT_NEAR(amount->getValue(), 0.25f, 1.0e-6);

    second->waitUntilBuilt();
    ASSERT_TRUE(pumpUntil([&] { return std::abs((double) InterfaceProduct::interfaceOf(*second)->getScriptingContent()
                                                    ->getComponentWithName("Amount")->getValue() - 2.5) < 1.0e-6; }));
    EXPECT_NEAR(amount->getValue(), 0.25f, 1.0e-6);
}

TEST(BackgroundBuild, AnInstanceClosedWhileItBuildsGoesAndTheNextOneBuilds)
{
    const InterfaceProduct product(slowInit + controlsScript, countControl);
    const auto first = product.create();
    const auto plan = first->describeParameters();
    ASSERT_TRUE(plan.has_value());

    {
        FrontendProcessor closed(creationOf(product), &*plan);
        EXPECT_EQ(closed.getParameters().size(), 4);
    }

    FrontendProcessor next(creationOf(product), &*plan);
    next.waitUntilBuilt();
    EXPECT_EQ(numBound(next), 4);
    EXPECT_EQ(next.exportState().toXmlString(), first->exportState().toXmlString());
}

TEST(BackgroundBuild, APlanThatNoLongerFitsLeavesTheHostTheParameterAsDescribed)
{
    const InterfaceProduct product(controlsScript, countControl);
    const auto first = product.create();
    auto plan = first->describeParameters();
    ASSERT_TRUE(plan.has_value());

    (*plan)[1].componentName = juce::Identifier("Gone");
    (*plan)[1].value = 0.0f;

    FrontendProcessor second(creationOf(product), &*plan);
    second.waitUntilBuilt();

    EXPECT_EQ(numBound(second), 3);
    EXPECT_FALSE(parameter(second, 1)->isBound());
    EXPECT_EQ(parameter(second, 1)->getName(100), "Power Switch");
    EXPECT_EQ(parameter(second, 1)->getValue(), 0.0f);

    // Host values for it change nothing of the instance.
    const auto before = second.exportState().toXmlString();
    parameter(second, 1)->setValue(1.0f);
    pumpMessages(150);
    EXPECT_EQ(second.exportState().toXmlString(), before);
}

TEST(BackgroundBuild, ABuildNeverWaitsForTheMessageThread)
{
    // A builder that removes a module tells its views under the message-thread lock; while the
    // instance builds in the background there are none, and the host may hold the message thread.
    const juce::String builderScript = "const b = Synth.createBuilder();\n"
                                       "b.create(b.Effects.SimpleGain, \"Built\", 0, b.ChainIndexes.FX);\n"
                                       "b.clear();\n" + controlsScript;
    const InterfaceProduct product(builderScript, countControl);
    const auto first = product.create();
    const auto plan = first->describeParameters();
    ASSERT_TRUE(plan.has_value());
    ASSERT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());

    FrontendProcessor second(creationOf(product), &*plan);

    // This thread is the message thread and dispatches nothing while it waits (a build that
    // waits for it anyway is let go afterwards, so that the test ends).
    const bool builtWithoutMessages = eventually([&] { return second.isBuilt(); });
    EXPECT_TRUE(builtWithoutMessages);

    if (! builtWithoutMessages)
        pumpUntil([&] { return second.isBuilt(); }, 10000);

    second.waitUntilBuilt();
    EXPECT_EQ(numBound(second), 4);
}

TEST(BackgroundBuild, AnEntryPointTheBuildItselfReachesDoesNotWaitForIt)
{
    const InterfaceProduct product(controlsScript, countControl);
    const auto first = product.create();
    const auto plan = first->describeParameters();
    ASSERT_TRUE(plan.has_value());

    std::atomic<size_t> stateBytes { 0 };
    auto creation = creationOf(product);
    creation.finish = [&stateBytes](FrontendProcessor& p) {
        juce::MemoryBlock chunk;
        p.getStateInformation(chunk);
        stateBytes.store(chunk.getSize());
    };

    auto second = std::make_unique<FrontendProcessor>(std::move(creation), &*plan);

    // A build that waited for itself would never end, nor would the instance's destructor.
    if (! eventually([&] { return second->isBuilt(); }))
    {
        ADD_FAILURE() << "the build waits for itself";
        std::abort();
    }

    EXPECT_GT(stateBytes.load(), 0u);
}
