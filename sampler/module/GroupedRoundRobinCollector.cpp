/*
 * Keeps one list of sounds per round-robin group and answers a note-on from the current group's
 * list. Changes only trigger the asynchronous update, which merges repeated requests into one
 * rebuild(). That fills fresh lists under the sampler's sound lock, releases it, and only then
 * takes the collector's own lock for the swap, so the two locks are not nested there.
 */
#include "sampler/module/GroupedRoundRobinCollector.h"

#include "sampler/sound/ZoneProperties.h"

namespace mivo
{
ModulatorSampler::GroupedRoundRobinCollector::GroupedRoundRobinCollector (ModulatorSampler& owner) : sampler (&owner)
{
    if (auto* map = owner.getSampleMap())
        map->addListener (this);

    // The listener hears only of later changes, so the first lists need a request of their own;
    // until it runs there are no groups and collectSounds() adds nothing.
    triggerAsyncUpdate();
}

ModulatorSampler::GroupedRoundRobinCollector::~GroupedRoundRobinCollector()
{
    cancelPendingUpdate();

    // The sampler is held weakly and may be gone by now, in which case there is no map to leave.
    if (auto* s = sampler.get())
        if (auto* map = s->getSampleMap())
            map->removeListener (this);
}

void ModulatorSampler::GroupedRoundRobinCollector::samplePropertyWasChanged (ModulatorSamplerSound*, const juce::Identifier& id,
                                                                             const juce::var&)
{
    if (id == SamplePropertyIds::RRGroup)
        triggerAsyncUpdate();
}

void ModulatorSampler::GroupedRoundRobinCollector::rebuild()
{
    auto* s = sampler.get();

    if (s == nullptr)
        return;

    const int numGroups = s->getRRGroupAmount();
    std::vector<SoundList> newGroups ((size_t) juce::jmax (0, numGroups));

    {
        ReadWriteSpinLock::ScopedReadLock sl (s->getSoundLock());

        for (int i = 0; i < s->getNumSounds(); ++i)
        {
            auto* sound = s->getZone (i);
            const int group = ZoneProperties::toInt (sound->getSampleProperty (SamplePropertyIds::RRGroup));

            // A sound outside the range lands in no list: with 3 groups, one with RRGroup 4 or 0
            // is not found by any note-on here.
            if (group >= 1 && group <= numGroups)
                newGroups[(size_t) (group - 1)].add (sound);
        }
    }

    {
        ReadWriteSpinLock::ScopedWriteLock sl (lock);
        groups.swap (newGroups);
        ready.store (true);
    }

    // The old lists (and the last references to removed sounds) go here, off the audio thread.
}

int ModulatorSampler::GroupedRoundRobinCollector::getNumSoundsInGroup (int group) const
{
    ReadWriteSpinLock::ScopedReadLock sl (lock);
    return juce::isPositiveAndBelow (group - 1, (int) groups.size()) ? groups[(size_t) (group - 1)].size() : 0;
}

void ModulatorSampler::GroupedRoundRobinCollector::collectSounds (const MivoEvent& noteOn, juce::Array<ModulatorSynthSound*>& list)
{
    auto* s = sampler.get();

    if (s == nullptr)
        return;

    // The write side is held only for a swap; a note-on that meets it starts nothing rather than wait.
    ReadWriteSpinLock::ScopedTryRead sl (lock);

    if (! sl.ok())
        return;

    const int index = s->getCurrentRRGroup() - 1;

    if (! juce::isPositiveAndBelow (index, (int) groups.size()))
        return;

    const int note = noteOn.getNoteNumber() + noteOn.getTransposeAmount();
    const float velocity = (float) noteOn.getVelocity() / 127.0f;

    for (auto* sound : groups[(size_t) index])
    {
        if (sound->isDeletePending() || ! s->isSoundPlayable (sound, noteOn.getChannel(), note, velocity))
            continue;

        // The limit includes what the caller's list already held. Once it is full, each further
        // match replaces the last entry, so the latest one wins that place.
        if (list.size() >= maxCollectedSounds)
            list.set (maxCollectedSounds - 1, sound);
        else
            list.add (sound);
    }
}
} // namespace mivo
