#include "scripting/interpreter/data/RootData.h"
#include "scripting/interpreter/debug/CycleCheck.h"

#include <utility>

namespace mivo
{
int MivoJavascriptEngine::getNumDebugEntries() const
{
    if (root == nullptr)
        return 0;

    auto& data = root->getRootData();
    const juce::ScopedLock sl(data.debugLock);

    if (std::exchange(data.debugInformationPending, false))
        data.rebuildDebugInformation(root.get());

    return data.debugEntries.size();
}

DebugInformationBase::Ptr MivoJavascriptEngine::getDebugEntry(int index) const
{
    if (root == nullptr)
        return nullptr;

    auto& data = root->getRootData();
    const juce::ScopedLock sl(data.debugLock);

    if (std::exchange(data.debugInformationPending, false))
        data.rebuildDebugInformation(root.get());

    return data.debugEntries[index];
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
    const juce::ScopedLock sl(data.debugLock);
    data.clearDebugInformation();
    data.debugInformationPending = true;
}

void MivoJavascriptEngine::checkCyclicReferences(CycleCheckState& state)
{
    if (root == nullptr)
        return;

    root->getRootData().prepareCycleCheck();
    root->collectReferences(state, "root");
}
} // namespace mivo
