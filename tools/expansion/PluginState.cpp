/*
 * Turns an effect's text form into an EffectChoice and, from a sample map and such choices, builds
 * a plug-in in memory and saves its state chunk. The effects are loaded first, then the sampler
 * gets its play mode and map, and the messages are pumped until the zones have arrived, because
 * the chunk has to describe the finished setup. The errors come back as a juce::Result whose text
 * names the offending item, and the chunk file is replaced as the last step.
 */
#include "PluginState.h"

#include "MessagePump.h"

#include "frontend/FrontendProcessor.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "sampler/module/ModulatorSampler.h"

#include <cmath>

namespace mivo::expansion
{
// "Delay:Mix=0.5, ,Size=2" gives the network "Delay" and the pairs (Mix, 0.5) and (Size, 2), the
// blank item being skipped. On failure result keeps what was read up to the bad item.
juce::Result EffectChoice::parse(const juce::String& text, EffectChoice& result)
{
    result = {};
    // Without a colon the whole text is the name, and the loop below gets an empty string and adds
    // nothing.
    result.network = text.upToFirstOccurrenceOf(":", false, false).trim();

    if (result.network.isEmpty())
        return juce::Result::fail("no effect named in \"" + text + "\"");

    for (const auto& item : juce::StringArray::fromTokens(text.fromFirstOccurrenceOf(":", false, false), ",", ""))
    {
        if (item.trim().isEmpty())
            continue;

        const auto id = item.upToFirstOccurrenceOf("=", false, false).trim();
        const auto value = item.fromFirstOccurrenceOf("=", false, false).trim();

        // The character test turns away "nan" or "12ms", of which getDoubleValue could still make
        // a number; isfinite catches exponents too large for a double.
        if (id.isEmpty() || ! item.contains("=") || value.isEmpty() || ! value.containsOnly("-+0123456789.eE")
            || ! std::isfinite(value.getDoubleValue()))
            return juce::Result::fail("\"" + item.trim() + "\" of the effect " + result.network + " is no Id=number");

        result.parameters.emplace_back(id, value.getDoubleValue());
    }

    return juce::Result::ok();
}

namespace
{
juce::Result loadEffect(ModulatorSynthChain* chain, int index, const EffectChoice& choice)
{
    const auto slotId = PluginState::getEffectSlotId(index);
    auto* slot = dynamic_cast<HardcodedMasterFX*>(Processor::findProcessorWithId(chain, slotId));

    if (slot == nullptr)
        return juce::Result::fail("the plug-in has no effect slot " + slotId + " for the effect " + choice.network);

    if (! slot->setEffect(choice.network, true))
        return juce::Result::fail("the effect slot cannot load \"" + choice.network + "\" (it offers "
                                  + slot->getModuleList().joinIntoString(", ") + ")"
                                  + (slot->getLastError().isNotEmpty() ? ": " + slot->getLastError() : juce::String()));

    // The slot's state names each parameter of its effect: the values go in through it, as a host
    // or a preset restores them.
    auto state = slot->exportAsValueTree();
    // These properties belong to the slot rather than to its effect, so they can be neither set by
    // a choice nor listed as known parameters.
    const juce::StringArray builtIn { "Type", "ID", "Bypassed", "Network" };

    for (const auto& [id, value] : choice.parameters)
    {
        if (builtIn.contains(id) || ! state.hasProperty(id))
        {
            juce::StringArray known;

            for (int i = 0; i < state.getNumProperties(); ++i)
                if (! builtIn.contains(state.getPropertyName(i).toString()))
                    known.add(state.getPropertyName(i).toString());

            return juce::Result::fail("the effect " + choice.network + " has no parameter \"" + id + "\" (it has "
                                      + known.joinIntoString(", ") + ")");
        }

        // A repeated id overwrites the earlier value. The slot sees none of the values until the
        // restore after the loop, so an unknown id returns before any is applied.
        state.setProperty(id, value, nullptr);
    }

    slot->restoreFromValueTree(state);
    return juce::Result::ok();
}
} // namespace

juce::Result PluginState::writeWithSampleMap(const juce::String& mapReference, const juce::File& chunkFile,
                                             bool oneShot, const std::vector<EffectChoice>& effects)
{
    std::unique_ptr<FrontendProcessor> plugin(createFrontendProcessorFromEmbeddedData());
    auto* sampler = dynamic_cast<ModulatorSampler*>(Processor::findProcessorWithId(plugin->getMainSynthChain(), "Sampler"));

    if (sampler == nullptr)
        return juce::Result::fail("the plug-in's module tree has no sampler");

    for (size_t i = 0; i < effects.size(); ++i)
        if (auto r = loadEffect(plugin->getMainSynthChain(), (int) i, effects[i]); r.failed())
            return r;

    sampler->setAttribute(ModulatorSampler::OneShot, oneShot ? 1.0f : 0.0f, juce::dontSendNotification);

    // Not playing yet: the map loads at once, or soon on the loading thread.
    sampler->loadSampleMapById(mapReference);
    // A map that is not there schedules nothing: the wait ends with the last pending load.
    pumpMessagesUntil([&] { return ! sampler->hasPendingLoadJob(); }, 20000);
    // The first wait can also end before a load was scheduled, so this one asks for zones too. For
    // a map without zones it runs to its limit.
    pumpMessagesUntil([&] { return sampler->getNumZones() > 0 && ! sampler->hasPendingLoadJob(); }, 500);

    if (sampler->getNumZones() == 0)
        return juce::Result::fail("the sample map " + mapReference + " has no zones (is its expansion installed?)");

    juce::MemoryBlock chunk;
    plugin->getStateInformation(chunk);
    // The chunk holds its own copy of the state, so the plug-in can go before the file is written.
    plugin.reset();

    chunkFile.getParentDirectory().createDirectory();
    // The temporary file lies beside the target and is deleted on failure, so an earlier chunk
    // survives a failed write.
    juce::TemporaryFile temp(chunkFile);

    if (! temp.getFile().replaceWithData(chunk.getData(), chunk.getSize()) || ! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail("cannot write " + chunkFile.getFullPathName());

    return juce::Result::ok();
}
} // namespace mivo::expansion
