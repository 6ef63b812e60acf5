/*
 * Lets the engine reach the plug-in's juce::AudioProcessor through the HostProcessor interface. A
 * finder registered during static initialisation wraps a controller in an adapter that forwards
 * each call.
 */
#include "controller/MainController.h"
#include "scripting/api/HostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace mivo
{
namespace
{
// The plug-in's controller is also its juce::AudioProcessor: the engine drives it through this.
class HostProcessorAdapter final : public HostProcessor
{
public:
    explicit HostProcessorAdapter(juce::AudioProcessor& p) : processor(p) {}

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { processor.processBlock(buffer, midi); }
    void setNonRealtime(bool shouldBeNonRealtime) override { processor.setNonRealtime(shouldBeNonRealtime); }
    int getLatencySamples() const override { return processor.getLatencySamples(); }
    void setLatencySamples(int numSamples) override { processor.setLatencySamples(numSamples); }

private:
    // Not owned: the processor must outlive the adapter.
    juce::AudioProcessor& processor;
};

// The flag exists for its initialiser, which registers the finder as a side effect.
const bool hostProcessorFinderRegistered = [] {
    HostProcessor::setFinder([](MainController& mc) -> std::unique_ptr<HostProcessor> {
        // A controller that is not also an audio processor gives null, so callers of the finder
        // must allow for it.
        if (auto* p = dynamic_cast<juce::AudioProcessor*>(&mc))
            return std::make_unique<HostProcessorAdapter>(*p);

        return nullptr;
    });
    return true;
}();
} // namespace
} // namespace mivo
