#pragma once

#include "scripting/view/ScriptCreatedComponentWrapper.h"

namespace mivo
{
class MultiChannelAudioBufferDisplay;
}

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a script audio waveform: the audio buffer editor over the component's audio
    file, with its range area, file name and colours from the component's properties. */
class AudioWaveformWrapper : public ScriptCreatedComponentWrapper
{
public:
    AudioWaveformWrapper(ScriptContentComponent& content, int index);
    ~AudioWaveformWrapper() override;

    void updateComponent(int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override {}

    MultiChannelAudioBufferDisplay* getDisplay() const;

private:
    void updateColours();
    void setRangeEnabled(bool shouldBeEnabled);
};
} // namespace mivo::ScriptCreatedComponentWrappers
