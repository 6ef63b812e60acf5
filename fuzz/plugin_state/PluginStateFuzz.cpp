// Input: a plug-in state chunk as a host hands it to setStateInformation (a saved project).
// One plug-in instance built from the embedded product data takes every chunk in turn.

#include "FuzzProductSupport.h"

#include "frontend/FrontendProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo::fuzz;
    initialiseOnce();

    auto& processor = getSharedProcessor();
    processor.setStateInformation(data, (int) juce::jmin(size, (size_t) std::numeric_limits<int>::max()));
    dispatchPendingMessages();

    // The host saves the project again: the restored state must be written back.
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    return 0;
}
