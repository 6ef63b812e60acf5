/*
 * Checks the fixed face a plug-in processor shows its host, and the host parameters it builds from
 * a JSON list of automation slots. A minimal class that is plug-in processor and controller at
 * once serves both tests; it owns a root chain with one gain module that the slots drive. In the
 * second test the slots are parsed first, then the preset handler is switched over, then the
 * parameters are requested, and without that switch the host gets none. Writes go in through the
 * host parameters and are read back from the module's gain.
 */
#include <gtest/gtest.h>

#include "controller/automation/AutomationTestHelpers.h"
#include "controller/presets/UserPresetHandler.h"
#include "frontend/PluginParameterProcessor.h"

using namespace mivo;
using namespace mivo::automation_test;

namespace
{
struct HostFacing : public PluginParameterAudioProcessor, public MainController
{
    HostFacing() : PluginParameterAudioProcessor("Orvandel Lumivex"), root(this) { g0 = root.add("G0"); }
    ~HostFacing() override
    {
        // Empties the chain while both base classes are still alive. This body runs before the
        // members and bases are destroyed, so whatever the chain lets go here can still reach its
        // controller.
        root.children.clear();
        getKillStateHandler().setState(KillStateHandler::ShutDown);
    }

    ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    // Overriding one processBlock hides the base class's other overload, which the
    // using-declaration below brings back.
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    RootChain root;
    GainModule* g0 = nullptr;
};

// All three slots point at the same module parameter, so one gain value shows whichever slot wrote
// last.
const char* slotsJson = R"([
    {"ID":"Cutoff","min":20,"max":20000,"connections":[{"processorId":"G0","parameterId":"Gain"}]},
    {"ID":"Hidden","allowHostAutomation":false,"connections":[{"processorId":"G0","parameterId":"Gain"}]},
    {"ID":"Mode","min":0,"max":3,"stepSize":1,"connections":[{"processorId":"G0","parameterId":"Gain"}]}])";
} // namespace

TEST(PluginParameterProcessor, FixedHostFace)
{
    HostFacing p;
    EXPECT_EQ(p.getName(), "Orvandel Lumivex");
    EXPECT_EQ(p.getBusCount(true), 0);
    ASSERT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Channel 1+2");
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getProgramName(0), "Default");
    EXPECT_EQ(p.getInputChannelName(0), "Left");
    // The input name does not follow the index: 5 answers like 0, although the processor has no
    // input bus.
    EXPECT_EQ(p.getInputChannelName(5), "Left");
    EXPECT_EQ(p.getOutputChannelName(1), "Right");

    auto layout = [](int in, int out) {
        juce::AudioProcessor::BusesLayout l;

        // Zero channels leaves the input list empty, which is a layout without an input bus rather
        // than one with a disabled bus.
        if (in > 0)
            l.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(in));

        l.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet(out));
        return l;
    };

    // A stereo output with no input or a stereo one (the stand-alone wrapper's "Input"), even
    // where the processor itself has no input bus; nothing else.
    struct Case
    {
        int in, out;
        bool supported;
    };

    for (const auto& c : { Case { 0, 2, true }, Case { 2, 2, true }, Case { 0, 1, false }, Case { 0, 4, false },
                           Case { 1, 2, false }, Case { 4, 2, false }, Case { 2, 1, false } })
        EXPECT_EQ(p.isBusesLayoutSupported(layout(c.in, c.out)), c.supported) << c.in << " in, " << c.out << " out";
}

TEST(PluginParameterProcessor, SlotsBecomeHostParametersOnlyWithTheCustomDataModel)
{
    {
        HostFacing p;
        p.getCustomAutomationSlots().setCustomAutomationFromJSON(&p, juce::JSON::parse(slotsJson));
        p.addScriptedParameters();
        EXPECT_EQ(p.getParameters().size(), 0);
    }

    HostFacing p;
    p.getCustomAutomationSlots().setCustomAutomationFromJSON(&p, juce::JSON::parse(slotsJson));
    // False does not mean off here: after this call the slots do become parameters, while the
    // block above, which leaves it out, gets none.
    p.getUserPresetHandler().setUseCustomDataModel(false);
    p.addScriptedParameters();
    p.addScriptedParameters();

    const auto& params = p.getParameters();
    ASSERT_EQ(params.size(), 2) << "the slot without host automation is left out; the list is built once";
    EXPECT_EQ(params[0]->getName(100), "Cutoff");
    EXPECT_EQ(params[1]->getName(100), "Mode");
    // From 0 to 3 in steps of 1 there are (3 - 0) / 1 + 1 = 4 values.
    EXPECT_EQ(params[1]->getNumSteps(), 4);

    // A host write drives the slot without reporting itself back to the host.
    p.setHostParameterUpdatesEnabled(true);
    params[0]->setValue(1.0f);
    EXPECT_FLOAT_EQ(p.g0->gain.load(), 20000.0f);
    EXPECT_FLOAT_EQ(params[0]->getValue(), 1.0f);
    EXPECT_TRUE(p.areHostParameterUpdatesEnabled());

    // Half of 0..3 is 1.5, which goes up to 2, so the shared gain drops from 20000 to 2.
    params[1]->setValue(0.5f);
    EXPECT_FLOAT_EQ(p.g0->gain.load(), 2.0f) << "1.5 snaps to the step";
    EXPECT_EQ(params[1]->getText(1.0f, 10), "3");
    // A value that is not a number must be dropped before it reaches the slot: the gain keeps the
    // 2 that Mode wrote, though Cutoff is written here.
    params[0]->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(p.g0->gain.load(), 2.0f);
}
