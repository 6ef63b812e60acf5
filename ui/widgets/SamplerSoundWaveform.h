#pragma once

#include "modules/core/Processor.h"
#include "sampler/sound/ModulatorSamplerSound.h"
#include "toolkit/notifications/ValueTreeListeners.h"
#include "ui/widgets/AudioDisplayComponent.h"
#include "ui/widgets/TimeDisplayFormat.h"

namespace mivo
{
class ModulatorSampler;

/** The waveform of one zone of a streaming sampler with four areas laid out from the zone's
    properties: play range, sample-start modulation range, loop and loop crossfade. While the
    sampler plays it marks where the last started voice began inside the start-modulation range;
    hovering shows the time under the pointer, with a modifier key held a preview cursor. */
class SamplerSoundWaveform : public AudioDisplayComponent,
                             public juce::Timer,
                             public juce::SettableTooltipClient,
                             public Processor::DeleteListener
{
public:
    enum AreaIndex
    {
        PlayArea = 0,
        SampleStartArea,
        LoopArea,
        LoopCrossfadeArea,
        numAreas
    };

    explicit SamplerSoundWaveform(ModulatorSampler* sampler);
    ~SamplerSoundWaveform() override;

    /** Shows the zone (null, purged or missing: an empty display). */
    void setSoundToDisplay(ModulatorSamplerSound* s);
    ModulatorSamplerSound* getCurrentSound() const noexcept { return sound.get(); }
    ModulatorSampler* getSampler() const;

    /** Reads one area's range and limits from the zone's properties. */
    void updateRange(AreaIndex area, bool relayout);

    /** Zone gain (normalisation and "Volume") times the own gain, handed to the thumbnail. */
    void updateDisplayGain();
    void setOwnGain(float g);

    void pullRanges(SampleArea* areaToSkip) override;
    double getSampleRate() const override;
    float getGainFactor() const override;

    const TimeDisplayFormat& getTimeFormat() const noexcept { return timeFormat; }
    void setTimeDisplayMode(int mode) { timeFormat.mode = mode; }
    int getHoverX() const noexcept { return hoverX; }
    bool isInPreviewMode() const noexcept { return previewMode; }
    double getStartModPosition() const noexcept { return startModPosition; }
    bool isShowingPlayingState() const noexcept { return isPlaying; }

    /** The icon the preview cursor shows. */
    static juce::Path createPreviewIcon();

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent&) override {}
    void mouseUp(const juce::MouseEvent&) override {}
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    void processorDeleted(Processor* deletedProcessor) override;
    void childListChanged(bool) override {}

private:
    SampleArea* area(AreaIndex i) const { return getArea((int) i); }
    int property(const juce::Identifier& id) const;
    juce::Range<int> allowed(const juce::Identifier& id) const;
    bool isSoundReversed() const;

    TimeDisplayFormat timeFormat{ 0.0f, 0.0, TimeDisplayFormat::Seconds };
    valuetree::PropertyListener gammaListener;
    bool isPlaying = false;
    int hoverX = -1;
    bool previewMode = false;
    float ownGain = 1.0f;
    juce::WeakReference<Processor> sampler;
    ModulatorSamplerSound::Ptr sound;
    int sampleLength = 0;
    double startModPosition = -1.0;
    bool samplerGone = false;
};
} // namespace mivo
