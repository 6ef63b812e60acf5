#pragma once

#include "modules/synths/ModulatorSynthChain.h"

namespace mivo
{
/** TEMPORARY: a root chain that renders silence. It stands in for the real root synth chain
    until the synthesiser layer can build the product's module tree; the frontend processor
    swaps it for that chain then, and this file goes away.

    It keeps the figures of its last preparation so the frontend's callers can see what the
    engine was prepared with. */
class TemporaryRootChain : public ModulatorSynthChain
{
public:
    TemporaryRootChain(MainController* mc, const juce::String& id) : ModulatorSynthChain(mc, id) {}

    void renderNextBlock(juce::AudioBuffer<float>&, const MivoEventBuffer&) override {}
    bool areVoicesActive() const override { return false; }
    void killAllVoices() override {}
    void resetAllVoices() override {}

    void prepareToPlay(double sampleRate, int samplesPerBlock) override
    {
        preparedSampleRate.store(sampleRate);
        preparedBlockSize.store(samplesPerBlock);
    }

    double getPreparedSampleRate() const noexcept { return preparedSampleRate.load(); }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize.load(); }

private:
    std::atomic<double> preparedSampleRate { 0.0 };
    std::atomic<int> preparedBlockSize { 0 };
};
} // namespace mivo
