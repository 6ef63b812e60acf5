#pragma once

#include "controller/LockFreeDispatcher.h"
#include "frontend/FrontendProcessor.h"
#include "modules/effects/HardcodedMasterFX.h"

namespace mivo::test
{
/** The processor's state chunk as a host would save it. */
inline juce::MemoryBlock chunkOf(FrontendProcessor& p)
{
    juce::MemoryBlock mb;
    p.getStateInformation(mb);
    return mb;
}

/** The product's effect slot of that number (HardcodedMasterFX1 to 9), or null. */
inline HardcodedMasterFX* productSlot(FrontendProcessor& p, int index)
{
    return dynamic_cast<HardcodedMasterFX*>(
        Processor::findProcessorWithId(p.getMainSynthChain(), "HardcodedMasterFX" + juce::String(index)));
}

/** Whether a console line shown so far contains the text (the queued lines are drained first). */
inline bool consoleContains(FrontendProcessor& p, const juce::String& text)
{
    p.getConsoleHandler().drainQueue();

    for (const auto& line : p.getConsoleHandler().getConsoleLines())
        if (line.contains(text))
            return true;

    return false;
}
} // namespace mivo::test
