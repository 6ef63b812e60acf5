#pragma once

#include <juce_core/juce_core.h>

namespace mivo::test
{
/** Runs the test host on the freshly built bundle with the options; the output's non-empty lines. */
inline juce::StringArray runHostOnBundle(const juce::StringArray& options, int& exitCode)
{
    juce::StringArray args { MIVO_VST3HOST_PATH, MIVO_PLUGIN_BUNDLE_PATH };
    args.addArray(options);

    juce::ChildProcess process;
    exitCode = -1;

    if (! process.start(args))
        return {};

    auto lines = juce::StringArray::fromLines(process.readAllProcessOutput());
    process.waitForProcessToFinish(120000);
    exitCode = (int) process.getExitCode();
    lines.removeEmptyStrings();
    return lines;
}
} // namespace mivo::test
