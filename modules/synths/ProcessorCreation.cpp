/*
 * Finds the target chain, lets its factory build the module and hands the result to the chain's
 * handler. Every refusal comes before that hand-over, so a refused request leaves the tree
 * unchanged.
 */
#include "modules/synths/ProcessorCreation.h"

#include "modules/core/Chain.h"
#include "modules/core/FactoryType.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/synths/ModulatorSynthChain.h"

namespace mivo
{
Processor* createAndAddProcessor(Processor* parent, const juce::Identifier& type, int chainIndex)
{
    if (parent == nullptr || type.isNull())
        return nullptr;

    auto* target = chainIndex == -1 ? parent : parent->getChildProcessor(chainIndex);
    auto* chain = dynamic_cast<Chain*>(target);
    auto* factory = chain != nullptr ? chain->getFactoryType() : nullptr;

    // A factory implies a chain, so the second test can dereference it.
    if (factory == nullptr || chain->getHandler() == nullptr)
        return nullptr;

    const int typeIndex = factory->getProcessorTypeIndex(type);

    if (typeIndex < 0)
        return nullptr;

    auto* created = factory->createProcessor(typeIndex, type.toString());

    if (created == nullptr)
        return nullptr;

    // Defaults go in before the module joins the chain, so the renaming below comes after them.
    if (auto* synth = dynamic_cast<ModulatorSynth*>(created); synth != nullptr && dynamic_cast<ModulatorSynthGroup*>(chain) == nullptr)
        synth->addDefaultProcessorsWhenEmpty();

    chain->getHandler()->add(created, nullptr);
    ProcessorHelpers::renameWithUniqueIds(created);
    return created;
}
} // namespace mivo
