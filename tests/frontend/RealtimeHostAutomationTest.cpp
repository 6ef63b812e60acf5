// Host automation of the product's interface controls arrives on the audio thread, between the
// blocks, as a VST3 wrapper delivers it: it sets the controls without allocating, locking or
// touching files there, and the modules follow. A further instance (its interface script built
// from what the first one's compile left) behaves as the first.

#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "frontend/FrontendProcessor.h"
#include "modules/core/Processor.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/view/ScriptedControlAudioParameter.h"

#include <cmath>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
ScriptedControlAudioParameter* automatedParameter(FrontendProcessor& p, const juce::String& id)
{
    for (auto* parameter : p.getParameters())
        if (auto* s = dynamic_cast<ScriptedControlAudioParameter*>(parameter); s != nullptr && s->getParameterID() == id)
            return s;

    return nullptr;
}
} // namespace

class RealtimeHostAutomation : public ::testing::TestWithParam<bool>
{
};

TEST_P(RealtimeHostAutomation, InterfaceControlsTakeHostValuesOnTheAudioThreadWithoutAllocatingLockingOrFiles)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the real-time guard is not built into sanitizer builds";

    std::unique_ptr<FrontendProcessor> earlier;

    if (GetParam())
        earlier.reset(createFrontendProcessorFromEmbeddedData());

    std::unique_ptr<FrontendProcessor> processor(createFrontendProcessorFromEmbeddedData());
    auto* gain = automatedParameter(*processor, "MasterGainFader");
    auto* width = automatedParameter(*processor, "MasterWidthFader");
    auto* bypass = automatedParameter(*processor, "Slot4Bypass");
    auto* end = automatedParameter(*processor, "SampleEndKnob");
    ASSERT_TRUE(gain != nullptr && width != nullptr && bypass != nullptr && end != nullptr);

    auto* master = Processor::findProcessorWithId(processor->getMainSynthChain(), "Master Gain");
    auto* slot = dynamic_cast<HardcodedMasterFX*>(Processor::findProcessorWithId(processor->getMainSynthChain(), "HardcodedMasterFX4"));
    ASSERT_TRUE(master != nullptr && slot != nullptr);

    processor->prepareToPlay(48000.0, 512);
    pumpMessages(20);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    RealtimeReport report;

    std::thread audio([&] {
        // The first blocks and a first value of each control set up what the thread keeps.
        for (int i = 0; i < 4; ++i)
        {
            buffer.clear();
            processor->processBlock(buffer, midi);
        }

        for (auto* p : { gain, width, bypass, end })
            p->setValue(0.9f);

        RealtimeGuard guard;

        for (int i = 0; i < 8; ++i)
        {
            // Each block brings the next point of every lane.
            const float x = 0.1f * (float) i;
            gain->setValue(x);
            width->setValue(0.25f + 0.05f * (float) i);
            bypass->setValue(i % 2 == 0 ? 1.0f : 0.0f);
            end->setValue(1.0f - x);
            buffer.clear();
            processor->processBlock(buffer, midi);
        }

        report = guard.report();
    });
    audio.join();

    EXPECT_EQ(report, RealtimeReport {});

    // The last points: gain 0.7 of its travel, width 0.6 (120 %), the slot not bypassed, end 0.3.
    const int gainIndex = master->getParameterIndexForIdentifier("Gain");
    const int widthIndex = master->getParameterIndexForIdentifier("Width");
    const auto expectedGain = gain->getRange().snapToLegalValue(gain->getRange().convertFrom0to1(0.7f));
    auto* content = processor->getInterfaceContentProcessor()->getScriptingContent();

    // Each control takes its value on the message thread, on its own tick.
    const bool followed = pumpUntil([&] {
        return std::abs(master->getAttribute(widthIndex) - 120.0f) < 1.0e-3f
               && std::abs(master->getAttribute(gainIndex) - expectedGain) < 1.0e-3f && ! slot->isBypassed()
               && std::abs((double) content->getComponentWithName("SampleEndKnob")->getValue() - 0.3) < 1.0e-3;
    }, 3000);

    EXPECT_TRUE(followed);
    EXPECT_NEAR(master->getAttribute(widthIndex), 120.0f, 1.0e-3f);
    EXPECT_NEAR(master->getAttribute(gainIndex), expectedGain, 1.0e-3f);
    EXPECT_FALSE(slot->isBypassed());
    EXPECT_NEAR((double) content->getComponentWithName("SampleEndKnob")->getValue(), 0.3, 1.0e-3);
    EXPECT_NEAR((double) content->getComponentWithName("MasterGainFader")->getValue(), expectedGain, 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P(FirstAndFurtherInstance, RealtimeHostAutomation, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WhileAnotherInstanceLives" : "Alone";
                         });
