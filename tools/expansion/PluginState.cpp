#include "PluginState.h"

#include "MessagePump.h"

#include "frontend/FrontendProcessor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "sampler/module/ModulatorSampler.h"

namespace mivo::expansion
{
juce::Result PluginState::writeWithSampleMap(const juce::String& mapReference, const juce::File& chunkFile,
                                             bool oneShot)
{
    std::unique_ptr<FrontendProcessor> plugin(createFrontendProcessorFromEmbeddedData());
    auto* sampler = dynamic_cast<ModulatorSampler*>(Processor::findProcessorWithId(plugin->getMainSynthChain(), "Sampler"));

    if (sampler == nullptr)
        return juce::Result::fail("the plug-in's module tree has no sampler");

    sampler->setAttribute(ModulatorSampler::OneShot, oneShot ? 1.0f : 0.0f, juce::dontSendNotification);

    // Not playing yet: the map loads at once, or soon on the loading thread.
    sampler->loadSampleMapById(mapReference);
    // A map that is not there schedules nothing: the wait ends with the last pending load.
    pumpMessagesUntil([&] { return ! sampler->hasPendingLoadJob(); }, 20000);
    pumpMessagesUntil([&] { return sampler->getNumZones() > 0 && ! sampler->hasPendingLoadJob(); }, 500);

    if (sampler->getNumZones() == 0)
        return juce::Result::fail("the sample map " + mapReference + " has no zones (is its expansion installed?)");

    juce::MemoryBlock chunk;
    plugin->getStateInformation(chunk);
    plugin.reset();

    chunkFile.getParentDirectory().createDirectory();
    juce::TemporaryFile temp(chunkFile);

    if (! temp.getFile().replaceWithData(chunk.getData(), chunk.getSize()) || ! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail("cannot write " + chunkFile.getFullPathName());

    return juce::Result::ok();
}
} // namespace mivo::expansion
