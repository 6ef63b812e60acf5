#pragma once

#include "modules/core/ProcessorWithExternalData.h"
#include "pools/PoolBase.h"

namespace mivo
{
class PoolCollection;

/** Mix-in of the modules that play or analyse one audio file of the audio pool: one audio-file
    slot whose reference, playback range and loop are stored with the module ("FileName", "min",
    "max", "loopStart", "loopEnd"). It listens to the audio pool that was current when it was
    made, so a file reloaded there reloads here. */
class AudioSampleProcessor : public PoolBase::Listener,
                             public ProcessorWithSingleStaticExternalData
{
public:
    explicit AudioSampleProcessor(MainController* mc);
    ~AudioSampleProcessor() override;

    /** The slot's buffer (the linked one when the slot is linked to another module's). */
    MultiChannelAudioBuffer& getBuffer();
    const MultiChannelAudioBuffer& getBuffer() const;
    double getSampleRate() const;

    /** Writes the reference, the range and the loop (clipped to the range). */
    void saveToValueTree(juce::ValueTree& v) const;

    /** Loads the stored reference (an unchanged one is not reloaded), then sets the range and
        the loop; the buffer clamps both to the loaded audio. */
    void restoreFromValueTree(const juce::ValueTree& v);

    void setLoadedFile(const juce::String& reference);

    /** The entry of the buffer's file changed on disk: load it again, keeping range and loop. */
    void onEntryReloaded(PoolReference ref) override;

    PoolBase* getCurrentPool() const;

private:
    juce::WeakReference<PoolCollection> currentPools;

    JUCE_DECLARE_WEAK_REFERENCEABLE(AudioSampleProcessor)
};
} // namespace mivo
