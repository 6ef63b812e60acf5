// Input: the XML text of a streaming sampler's module state, as a preset, a module-state overlay
// or a saved project holds it. The product's sampler (built from the embedded module tree of a
// plug-in instance) restores it, renders a few blocks with notes and writes its state back.

#include "FuzzProductSupport.h"

#include "frontend/FrontendProcessor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "sampler/module/ModulatorSampler.h"
#include "toolkit/text/CheckedText.h"

#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    auto& processor = getSharedProcessor();
    auto* sampler = dynamic_cast<ModulatorSampler*>(Processor::findProcessorWithId(processor.getMainSynthChain(), "Sampler"));

    if (sampler == nullptr)
        return 0;

    auto xml = CheckedText::parseXml(toText(data, size));

    if (xml == nullptr)
        return 0;

    const auto state = juce::ValueTree::fromXml(*xml);

    if (! state.isValid() || ! state.hasType("Processor"))
        return 0;

    sampler->restoreFromValueTree(state);
    dispatchPendingMessages();

    processor.prepareToPlay(44100.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 20), 32);

    // On a thread of its own, as a host's audio thread.
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
        {
            buffer.clear();
            processor.processBlock(buffer, midi);
            midi.clear();
        }
    }).join();

    juce::ignoreUnused(sampler->exportAsValueTree());

    // Back to the product's own state for the next input, with nothing left on the loading thread.
    sampler->clearSampleMap();
    waitForLoadingThread();
    return 0;
}
