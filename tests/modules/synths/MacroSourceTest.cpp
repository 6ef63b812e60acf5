/*
 * Checks how macro controls pass their values on to module parameters and how they return to their
 * defaults. The first test connects a macro to a probe's gain, writes through a modulation source
 * and compares the recorded writes with the controller's setting. The second changes the state of
 * all macros and expects clearing the root chain to undo it.
 */
#include <gtest/gtest.h>

#include "controller/automation/MacroControlBroadcaster.h"
#include "modules/synths/GroupFixtures.h"
#include "modules/synths/MacroModulationSource.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** Notes whether host-parameter updates were on when a macro wrote its gain. */
class FlagProbe : public ProbeSynth
{
public:
    using ProbeSynth::ProbeSynth;

    void setInternalAttribute(int index, float value) override
    {
        // The base class applies the value first. The size of flagsSeen then also counts the
        // writes that reached the target.
        ProbeSynth::setInternalAttribute(index, value);
        flagsSeen.add(getMainController()->areHostParameterUpdatesEnabled());
    }

    juce::Array<bool> flagsSeen;
};
} // namespace

TEST(MacroModulationSource, WritesMacrosWithHostUpdatesOffAndRestoresTheSetting)
{
    // Both settings are tried, since a source that simply turned updates on afterwards would pass
    // with true alone.
    for (bool enabledBefore : { true, false })
    {
        RootController mc;
        auto target = new FlagProbe(&mc, "Target", 2);
        mc.root.getHandler()->add(target, nullptr);

        auto f = mc.root.getFactoryType();
        auto source = dynamic_cast<MacroModulationSource*>(f->createProcessor(f->getProcessorTypeIndex("MacroModulationSource"), "Source"));
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->getName(), "Macro Modulation Source");
        mc.root.getHandler()->add(source, nullptr);

        // The macro's 0 to 127 maps onto the range 0 to 1 given here, so 127 arrives as a gain of
        // 1.0.
        mc.root.getMacroControlData(2)->addParameter(target, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false, false,
                                                     juce::dontSendNotification);
        mc.setHostParameterUpdatesEnabled(enabledBefore);

        source->writeMacroValue(2, 127.0f);
        ASSERT_EQ(target->flagsSeen.size(), 1);
        EXPECT_FALSE(target->flagsSeen[0]);
        EXPECT_FLOAT_EQ(target->getAttribute(ModulatorSynth::Gain), 1.0f);
        EXPECT_FLOAT_EQ(mc.root.getMacroControlData(2)->getValue(), 127.0f);
        EXPECT_EQ(mc.areHostParameterUpdatesEnabled(), enabledBefore);

        // Values beyond the macro range end at its limits; bad indices and values do nothing.
        source->writeMacroValue(2, 500.0f);
        EXPECT_FLOAT_EQ(mc.root.getMacroControlData(2)->getValue(), 127.0f);

        for (auto bad : { std::make_pair(8, 10.0f), std::make_pair(-1, 10.0f), std::make_pair(2, std::nanf("")) })
            source->writeMacroValue(bad.first, bad.second);

        // Two writes are the 127 and the limited 500. The three bad calls must not reach the
        // target at all.
        EXPECT_EQ(target->flagsSeen.size(), 2);
        EXPECT_FLOAT_EQ(mc.root.getMacroControlData(2)->getValue(), 127.0f);
        EXPECT_EQ(mc.areHostParameterUpdatesEnabled(), enabledBefore);
    }
}

TEST(ModulatorSynthChain, ClearingTheRootChainResetsAllMacros)
{
    RootController mc;
    mc.root.getHandler()->add(new ProbeSynth(&mc, "Child", 2), nullptr);

    for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
    {
        auto m = mc.root.getMacroControlData(i);
        m->setMacroName("Named " + juce::String(i));
        m->setMidiController(20 + i);
        // The target is the root itself, which outlives the clear, so the connection cannot vanish
        // just because a child was deleted.
        m->addParameter(&mc.root, ModulatorSynth::Balance, "Balance", { -100.0, 100.0 }, false, false, juce::dontSendNotification);
        mc.root.setMacroValue(i, 100.0f, juce::dontSendNotification);
    }

    mc.root.clear();

    EXPECT_EQ(mc.root.getNumSynths(), 0);

    for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
    {
        auto m = mc.root.getMacroControlData(i);
        // Names count from one, so index 0 goes back to "Macro 1".
        EXPECT_EQ(m->getMacroName(), "Macro " + juce::String(i + 1));
        EXPECT_EQ(m->getValue(), 0.0f);
        EXPECT_EQ(m->getMidiController(), -1);
        EXPECT_EQ(m->getNumParameters(), 0);
    }
}
