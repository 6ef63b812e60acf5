// Latency a script sets reaches the host when the controller is the plug-in's audio processor,
// which the interface library finds for the engine.

#include "tests/scripting/api/EngineScriptRig.h"

#include "common/TestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A controller that is also the plug-in's audio processor, as in the product. */
struct PluginController : public RootController,
                          public juce::AudioProcessor
{
    const juce::String getName() const override { return "plug-in"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

/** Counts the host's latency notifications. */
struct LatencyListener : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++numLatencyChanges;
    }

    int numLatencyChanges = 0;
};
} // namespace

TEST(HostLatency, LatencyGoesToTheHostOnlyWhenItChanges)
{
    EngineRigOf<PluginController> rig;
    LatencyListener listener;
    rig.mc.addListener(&listener);

    expectTable(rig, { { "Engine.getLatencySamples()", "0" } });
    rig.run("Engine.setLatencySamples(128); Engine.setLatencySamples(128);");
    EXPECT_EQ(rig.mc.getLatencySamples(), 128);
    expectTable(rig, { { "Engine.getLatencySamples()", "128" } });
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(listener.numLatencyChanges, 1);

    rig.run("Engine.setLatencySamples(-5);");
    EXPECT_EQ(rig.mc.getLatencySamples(), 0);
    rig.mc.removeListener(&listener);

    // Outside a plug-in there is no host to tell.
    EngineRig plain;
    expectTable(plain, { { "(function() { Engine.setLatencySamples(64); return Engine.getLatencySamples(); })()", "0" } });
}
