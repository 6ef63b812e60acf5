#pragma once

#include "modules/core/EffectProcessor.h"
#include "modules/core/FactoryType.h"
#include "modules/core/HotswappableProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <atomic>

namespace mivo
{
/** A master effect that holds one other master effect and exchanges it by type name while audio
    runs.

    A new effect is built and prepared on the calling thread and handed to the audio thread through
    an atomic slot; the audio thread picks it up at the start of a block and crossfades from the old
    effect to the new one, then hands the old one back for deletion on the message thread. The
    render path takes no lock and never waits for the loading thread.
*/
class SlotFX : public MasterEffectProcessor,
               public HotswappableProcessor,
               private juce::Timer
{
public:
    /** The effects a slot may not hold: voice effects, routing tools and slots. */
    class Constrainer : public FactoryType::Constrainer
    {
    public:
        bool allowType(const juce::Identifier& type) override;
        juce::String getDescription() const override { return "No poly FX"; }
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("SlotFX"); }

    /** Length of the crossfade between the old and the new effect. */
    static constexpr double swapFadeSeconds = 0.02;

    SlotFX(MainController* mc, const juce::String& id);
    ~SlotFX() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Effect Slot"; }
    juce::String getDescription() const override { return "A placeholder for another effect that can be swapped dynamically."; }

    // HotswappableProcessor ---------------------------------------------------------------------

    bool setEffect(const juce::String& typeName, bool synchronously) override;
    bool swap(HotswappableProcessor* other) override;
    void clearEffect() override;
    juce::StringArray getModuleList() const override { return effectList; }
    Processor* getCurrentEffect() override { return shown; }
    const Processor* getCurrentEffect() const override { return shown; }
    juce::String getCurrentEffectId() const override;
    juce::var getParameterProperties() const override { return {}; }

    bool isClearSlot() const noexcept { return isClear; }

    // Module --------------------------------------------------------------------------------------

    float getAttribute(int) const override { return -1.0f; }
    void setInternalAttribute(int, float) override {}

    Processor* getChildProcessor(int) override { return shown; }
    const Processor* getChildProcessor(int) const override { return shown; }
    int getNumChildProcessors() const override { return 1; }
    int getNumInternalChains() const override { return 0; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;

    bool hasTail() const override;
    bool isFadingOut() const noexcept override;
    void resetEffectState() override;
    void updateSoftBypass() override;
    void setSoftBypass(bool shouldBeBypassed, bool useRamp) override;

    void handleMivoEvent(const MivoEvent& e) override;
    void startMonophonicVoice(const MivoEvent& noteOn) override;
    void stopMonophonicVoice() override;
    void resetMonophonicVoice() override;

    void applyEffect(juce::AudioSampleBuffer&, int, int) override {}
    void renderWholeBuffer(juce::AudioSampleBuffer& buffer) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    /** True while the audio thread still holds an effect that was replaced. */
    bool isSwapPending() const noexcept;

    /** Deletes the replaced effects the audio thread has let go of (message thread). */
    void collectReplacedEffects();

private:
    void timerCallback() override;

    /** Prepares, names and hands the effect over; the slot owns it from here. */
    void install(MasterEffectProcessor* fx, int newIndex);
    void dispose(MasterEffectProcessor* fx);

    /** While nothing renders the slot, pending and fading effects settle without the audio thread. */
    void settleOffline();

    /** Audio thread: the effect renders itself (its modulation, routing and soft bypass) on the view. */
    static void renderWrapped(MasterEffectProcessor* fx, juce::AudioSampleBuffer& view);
    MasterEffectProcessor* audioEffect() const noexcept { return active.load(std::memory_order_acquire); }

    juce::StringArray effectList;
    int currentIndex = -1;
    bool isClear = true;

    // Message side: the effect the module tree sees (the newest one).
    MasterEffectProcessor* shown = nullptr;

    // Audio side.
    std::atomic<MasterEffectProcessor*> active { nullptr };
    std::atomic<MasterEffectProcessor*> pending { nullptr };
    std::atomic<MasterEffectProcessor*> retired { nullptr };
    std::atomic<MasterEffectProcessor*> fadingOut { nullptr };
    int fadePosition = 0;
    int fadeLength = 0;

    juce::AudioSampleBuffer fadeBuffer { RoutableProcessor::maxChannels, 0 };
    juce::AudioSampleBuffer wrappedDryBuffer { 2, 0 };

    JUCE_DECLARE_NON_COPYABLE(SlotFX)
};
} // namespace mivo
