#pragma once

#include "sampler/module/ModulatorSampler.h"

namespace mivo
{
/** The sounds of a sampler sorted by round-robin group, so that a note-on tests only the sounds of the
    current group.

    The lists are rebuilt on the message thread after every map change, sample-amount change, map clear,
    "RRGroup" edit or group-amount change, and swapped in under the write side of the collector's lock;
    until then the previous lists stay in use. The lists hold references, so a stale list never points at
    a freed sound, and sounds marked for deletion are skipped.
*/
class ModulatorSampler::GroupedRoundRobinCollector : public SampleMap::Listener,
                                                     private juce::AsyncUpdater
{
public:
    explicit GroupedRoundRobinCollector (ModulatorSampler& owner);
    ~GroupedRoundRobinCollector() override;

    /** Audio thread: appends the playable sounds of the current group (at most 255 in all). */
    void collectSounds (const MivoEvent& noteOn, juce::Array<ModulatorSynthSound*>& list);

    /** True once the lists were built at least once. */
    bool isReady() const noexcept { return ready.load(); }

    /** The number of sounds in the list of a group (counted from 1); 0 for groups out of range. */
    int getNumSoundsInGroup (int group) const;

    /** Rebuilds the lists now (message thread); also what the asynchronous update runs. */
    void rebuild();

    /** Asks for a rebuild on the message thread. */
    void requestRebuild() { triggerAsyncUpdate(); }

    void sampleMapWasChanged (PoolReference) override { triggerAsyncUpdate(); }
    void samplePropertyWasChanged (ModulatorSamplerSound*, const juce::Identifier& id, const juce::var&) override;
    void sampleAmountChanged() override { triggerAsyncUpdate(); }
    void sampleMapCleared() override { triggerAsyncUpdate(); }

private:
    using SoundList = juce::ReferenceCountedArray<ModulatorSamplerSound>;

    void handleAsyncUpdate() override { rebuild(); }

    juce::WeakReference<ModulatorSampler> sampler;
    mutable ReadWriteSpinLock lock;
    std::vector<SoundList> groups;
    std::atomic<bool> ready { false };

    JUCE_DECLARE_NON_COPYABLE (GroupedRoundRobinCollector)
};
} // namespace mivo
