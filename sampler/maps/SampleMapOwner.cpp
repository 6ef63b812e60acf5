#include "sampler/maps/SampleMapOwner.h"

#include "sampler/SamplePropertyIds.h"
#include "sampler/maps/SampleMap.h"
#include "sampler/sound/ModulatorSamplerSound.h"

namespace mivo
{
void SampleMapOwner::refreshRRGroupAmountFromSounds()
{
    int highest = 1;

    for (int i = 0; i < getNumZones(); ++i)
        if (auto* zone = getZone (i))
            highest = juce::jmax (highest, (int) zone->getSampleProperty (SamplePropertyIds::RRGroup));

    setRRGroupAmount (highest);

    for (int i = 0; i < getNumZones(); ++i)
        if (auto* zone = getZone (i))
            zone->setMaxRRGroupIndex (highest);
}

void SampleMapOwner::reloadSampleMap (const PoolReference& reference)
{
    if (auto* map = getSampleMap())
        map->load (reference);
}
} // namespace mivo
