#include "scripting/interpreter/data/RootData.h"
#include "scripting/interpreter/debug/CycleCheck.h"

namespace mivo
{
int MivoJavascriptEngine::getNumDebugEntries() const
{
    if (root == nullptr)
        return 0;

    return root->getRootData().debugEntries.size();
}

DebugInformationBase::Ptr MivoJavascriptEngine::getDebugEntry(int index) const
{
    if (root == nullptr)
        return nullptr;

    return root->getRootData().debugEntries[index];
}

void MivoJavascriptEngine::getColourAndLetter(int typeCode, juce::Colour& colour, char& letter) const
{
    getDefaultColourAndLetter(typeCode, letter, colour);
}

void MivoJavascriptEngine::rebuildDebugInformation()
{
    if (root == nullptr)
        return;

    auto& data = root->getRootData();
    data.clearDebugInformation();
    data.rebuildDebugInformation(root.get());
}

void MivoJavascriptEngine::checkCyclicReferences(CycleCheckState& state)
{
    if (root == nullptr)
        return;

    root->getRootData().prepareCycleCheck();
    root->collectReferences(state, "root");
}
} // namespace mivo
