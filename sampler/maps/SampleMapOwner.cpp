/*
 * Default versions of two owner calls, one taking the round-robin group count from the zones, the
 * other loading the current map again.
 */
#include "sampler/maps/SampleMapOwner.h"

#include "sampler/SamplePropertyIds.h"
#include "sampler/maps/SampleMap.h"
#include "sampler/sound/ModulatorSamplerSound.h"

namespace mivo
{
void SampleMapOwner::refreshRRGroupAmountFromSounds()
{
    // Starting at 1 keeps the count at 1 when there are no zones; zones in groups 2, 5 and 3 give
    // 5.
    int highest = 1;

    for (int i = 0; i < getNumZones(); ++i)
        if (auto* zone = getZone (i))
            highest = juce::jmax (highest, (int) zone->getSampleProperty (SamplePropertyIds::RRGroup));

    setRRGroupAmount (highest);

    // This needs a second pass, as the highest group is known only once all zones were read.
    for (int i = 0; i < getNumZones(); ++i)
        if (auto* zone = getZone (i))
            zone->setMaxRRGroupIndex (highest);
}

void SampleMapOwner::reloadSampleMap (const PoolReference& reference)
{
    auto* map = getSampleMap();

    if (map == nullptr)
        return;

    if (reference.getHashCode() != 0)
        map->load (reference);
    else if (auto tree = map->getValueTree(); tree.isValid())
        map->loadFromValueTree (tree.createCopy()); // a map handed in as a tree has no pool entry to reload
}
} // namespace mivo
