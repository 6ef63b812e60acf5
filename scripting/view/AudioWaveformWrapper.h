#pragma once

#include "scripting/view/ScriptCreatedComponentWrapper.h"

namespace mivo
{
class AudioDisplayComponent;
class ModulatorSampler;
class MultiChannelAudioBufferDisplay;
class SamplerSoundWaveform;
} // namespace mivo

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a script audio waveform: the audio buffer editor over the component's audio
    file, with its range area, file name and colours from the component's properties. A waveform
    connected to a streaming sampler shows one of the sampler's zones instead. */
class AudioWaveformWrapper : public ScriptCreatedComponentWrapper
{
public:
    /** Keeps a sampler waveform on the zone it should show ("sampleIndex", or with -1 the zone the
        sampler played last, else its first) and writes dragged ranges back into the zone. */
    class SamplerListener;

    AudioWaveformWrapper(ScriptContentComponent& content, int index);
    ~AudioWaveformWrapper() override;

    void updateComponent(int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override {}
    void updateComplexDataConnection() override;

    /** The audio buffer editor, or null in sampler mode. */
    MultiChannelAudioBufferDisplay* getDisplay() const;

    /** The sampler's waveform, or null without a sampler. */
    SamplerSoundWaveform* getSamplerWaveform() const;

    /** Either display. */
    AudioDisplayComponent* getAudioDisplay() const;

private:
    void updateColours();
    void setRangeEnabled(bool shouldBeEnabled);

    std::unique_ptr<SamplerListener> samplerListener;
    int lastSampleIndex = -1;
};
} // namespace mivo::ScriptCreatedComponentWrappers
