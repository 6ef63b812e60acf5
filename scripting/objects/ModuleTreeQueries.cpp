#include "modules/core/ProcessorHelpers.h"

#include "sampler/module/ModulatorSampler.h"

namespace mivo
{
// Declared with the other tree queries; defined here, above the sampler that it looks for.
juce::StringArray ProcessorHelpers::getIdsOfSamplers(Processor* root)
{
    juce::StringArray ids;
    ProcessorIterator<ModulatorSampler> it(root);

    while (auto* s = it.getNextProcessor())
        ids.add(s->getId());

    return ids;
}
} // namespace mivo
