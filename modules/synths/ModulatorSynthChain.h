#pragma once

#include "modules/core/Processor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace mivo
{
class MivoEventBuffer;

/** The root of the module tree: the sound generator that holds every other one.

    To be completed: this declares only what the controller's audio path and kill state call.
    The chain handler, macros, child generators and effect chain arrive with the synthesiser
    layer; until then a concrete root chain implements these operations itself.
*/
class ModulatorSynthChain : public Processor
{
public:
    ModulatorSynthChain(MainController* mc, const juce::String& processorId) : Processor(mc, processorId) {}
    ~ModulatorSynthChain() override = default;

    /** Adds the chain's output for this block to the buffer; events are time-sorted and
        relative to the block start. */
    virtual void renderNextBlock(juce::AudioBuffer<float>& buffer, const MivoEventBuffer& events) = 0;

    /** True while any voice sounds or an effect tail still rings. */
    virtual bool areVoicesActive() const = 0;

    /** Starts the release of every voice; tails may ring on. */
    virtual void killAllVoices() = 0;

    /** Stops every voice at once and clears effect state. */
    virtual void resetAllVoices() = 0;

    virtual void prepareToPlay(double sampleRate, int samplesPerBlock) = 0;

    virtual int getNumOutputChannels() const { return 2; }

    /** Set once the chain is built and may be rendered. */
    bool isReadyToProcess() const noexcept { return readyFlag.load(); }
    void setReadyToProcess(bool ready) noexcept { readyFlag.store(ready); }

private:
    std::atomic<bool> readyFlag { false };
};
} // namespace mivo
