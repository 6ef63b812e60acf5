#pragma once

#include "modules/core/Chain.h"
#include "modules/core/EffectProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** The effect stage of a sound generator: voice, monophonic and master effects, each kind in its
    own order, rendered at the points of the generator's render the kinds stand for. */
class EffectProcessorChain : public Processor,
                             public Chain
{
public:
    class EffectChainHandler : public Chain::Handler
    {
    public:
        explicit EffectChainHandler(EffectProcessorChain* c) : chain(c) {}

        void add(Processor* newProcessor, Processor* siblingToInsertBefore) override;
        void remove(Processor* processor, bool deleteProcessor = true) override;

        /** Voice effects first, then monophonic, then master effects; null outside the list. */
        Processor* getProcessor(int index) override;
        const Processor* getProcessor(int index) const override;
        void moveProcessor(Processor* processor, int delta) override;
        int getNumProcessors() const override { return chain->allEffects.size(); }
        void clear() override;

    private:
        EffectProcessorChain* chain;
    };

    EffectProcessorChain(Processor* parent, const juce::String& id, int numVoices);
    ~EffectProcessorChain() override;

    juce::Identifier getType() const override { return MIVO_STATIC_ID("EffectChain"); }
    juce::String getName() const override { return "FX Chain"; }
    juce::String getDescription() const override { return "chain"; }
    juce::Colour getColour() const override { return juce::Colour(0xff3a6666); }
    float getAttribute(int) const override { return 1.0f; }
    void setInternalAttribute(int, float) override {}

    Processor* getChildProcessor(int index) override { return handler.getProcessor(index); }
    const Processor* getChildProcessor(int index) const override { return handler.getProcessor(index); }
    int getNumChildProcessors() const override { return handler.getNumProcessors(); }

    Processor* getParentProcessor() override { return parentProcessor; }
    const Processor* getParentProcessor() const override { return parentProcessor; }
    Chain::Handler* getHandler() override { return &handler; }
    const Chain::Handler* getHandler() const override { return &handler; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;

    // Render stages (audio thread) ------------------------------------------------------------

    void renderMasterEffects(juce::AudioSampleBuffer& buffer);
    void renderNextBlock(juce::AudioSampleBuffer& buffer, int startSample, int numSamples);
    void preRenderVoiceEffects(int startSample, int numSamples);
    void renderVoice(int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples);
    void startVoice(int voiceIndex, const MivoEvent& noteOn);
    void stopVoice(int voiceIndex);
    void resetVoice(int voiceIndex);
    void handleMivoEvent(const MivoEvent& e);

    bool hasTailingVoiceEffects() const;

    /** True when a voice effect has ended the voice itself. */
    bool isVoiceEndedByEffect(int voiceIndex) const noexcept;
    bool isTailing() const noexcept { return tailCountdown > 0; }
    int64_t getTailCountdown() const noexcept { return tailCountdown; }
    int getTailLength() const noexcept { return tailLength; }

    void resetMasterEffects();
    void fadeOutMasterEffects();
    void finishTail();

    void setRenderVoiceEffectsMonophonically(bool shouldRenderMono = true) noexcept { renderVoiceEffectsMonophonically = shouldRenderMono; }

    const juce::Array<Processor*>& getAllEffects() const noexcept { return allEffects; }
    const juce::AudioSampleBuffer& getRampBuffer() const noexcept { return rampBuffer; }

private:
    bool renderVoiceEffectsMonophonically = false;
    int64_t tailCountdown = -1;
    int tailLength = 22050;
    juce::AudioSampleBuffer rampBuffer { 2, 0 };
    EffectChainHandler handler;

    juce::Array<VoiceEffectProcessor*> voiceEffects;
    juce::Array<MasterEffectProcessor*> masterEffects;
    juce::Array<MonophonicEffectProcessor*> monophonicEffects;
    juce::Array<Processor*> allEffects;
    Processor* parentProcessor;

    JUCE_DECLARE_NON_COPYABLE(EffectProcessorChain)
};
} // namespace mivo
