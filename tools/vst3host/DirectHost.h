#pragma once

#include <string>
#include <vector>

namespace mivo::host
{
/** Drives the bundle's VST3 module through the SDK's interfaces alone, step by step, as a host
    does that calls the component from threads of its own: loaded with dlopen, instances made,
    set up, activated, played and torn down in the order the steps give, then unloaded. Runs
    before the test host's own JUCE starts, so nothing of it serves the plug-in. Prints one line
    per step; answers the process's exit code. */
int runDirect(const std::string& bundle, const std::vector<std::string>& steps);

/** The steps' usage text. */
const char* getDirectUsage();
} // namespace mivo::host
