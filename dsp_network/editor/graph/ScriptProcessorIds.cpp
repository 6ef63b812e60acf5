#include "dsp_network/editor/graph/ScriptProcessorIds.h"

#include "modules/core/ProcessorHelpers.h"
#include "modules/synths/ModulatorSynthChain.h"
// Up to the scripting layer: the graph editor lists the modules that have a script interface.
#include "scripting/content/ProcessorWithScriptingContent.h"

namespace scriptnode
{
juce::StringArray getScriptProcessorIds (mivo::MainController* mc)
{
    juce::StringArray ids;

    if (mc == nullptr)
        return ids;

    // The iterator keeps weak references only, so the ids are read after the lock is gone.
    mivo::ProcessorIterator<mivo::ProcessorWithScriptingContent> it (mc->getMainSynthChain());

    while (auto* p = it.getNextProcessor())
        if (auto* processor = dynamic_cast<mivo::Processor*> (p))
            ids.add (processor->getId());

    return ids;
}
} // namespace scriptnode
