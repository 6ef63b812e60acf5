#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
class MainController;
}

namespace scriptnode
{
/** The ids of every module with a script interface, in module-tree order from the root. The tree
    is read under the iterator lock; modules deleted before their id is read are skipped. */
juce::StringArray getScriptProcessorIds (mivo::MainController* mc);
} // namespace scriptnode
