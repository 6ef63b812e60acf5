// Input: mode byte, then the XML text of a master effect's module state as a preset file carries
// it (read by the preset files' reader). The mode value picks the effect type in the order of the
// main effect chain's factory (modulo its number of types). The module is made by that factory,
// restored from the tree (an audio file reference of its state included), exported again, and,
// once prepared, renders a few blocks of noise.

#include "FuzzProductSupport.h"

#include "frontend/FrontendProcessor.h"
#include "modules/core/EffectProcessor.h"
#include "modules/core/EffectProcessorChain.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "presets/UserPresetIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    auto& processor = getSharedProcessor();
    auto* factory = processor.getMainSynthChain()->getEffectChain()->getFactoryType();
    const int numTypes = factory->getTypeNames().size();

    if (numTypes == 0)
        return 0;

    ScopedRunFolder run;
    const auto file = run.folder.getChildFile("State.preset");
    writeFile(file, input.data, input.size);
    const auto xml = UserPresetIO::readPresetXml(file);

    if (xml == nullptr)
        return 0;

    const auto tree = juce::ValueTree::fromXml(*xml);
    std::unique_ptr<Processor> module(factory->createProcessor(input.mode % numTypes, "Fuzz"));
    auto* effect = dynamic_cast<MasterEffectProcessor*>(module.get());

    if (effect == nullptr)
        return 0;

    effect->restoreFromValueTree(tree);
    juce::ignoreUnused(effect->exportAsValueTree().toXmlString());

    constexpr int blockSize = 256;
    effect->prepareToPlay(44100.0, blockSize);
    juce::AudioSampleBuffer buffer(2, blockSize);
    juce::Random random(1);

    for (int block = 0; block < 4; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(c, i, random.nextFloat() - 0.5f);

        effect->applyEffect(buffer, 0, blockSize);
    }

    module.reset();
    dispatchPendingMessages();
    return 0;
}
