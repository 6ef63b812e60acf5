#pragma once

// The SDK host's run on the plug-in bundle with an expansion installed, a map loaded and an effect
// in every slot, so that every host parameter has something to act on.

#include "common/TestHelpers.h"
#include "integration/HostRun.h"
#include "tools/TinyKit.h"

#include "tools/expansion/PluginState.h"

#include <gtest/gtest.h>

namespace mivo::test
{
struct HostParameterContract : public ::testing::Test
{
    void SetUp() override
    {
        kit.install(temp.folder);

        std::vector<expansion::EffectChoice> effects;

        for (const auto* name : { "Chorus", "Delay", "Filter", "Gate", "Reverb", "Saturation", "Tone", "Width", "Wobble" })
            effects.push_back({ name, {} });

        const auto written = expansion::PluginState::writeWithSampleMap(test::InstalledTinyKit::reference, stateFile(), false, effects);
        ASSERT_TRUE(written.wasOk()) << written.getErrorMessage();
    }

    juce::File stateFile() const { return temp.folder.getChildFile("state.bin"); }

    /** The SDK host's lines for the checks, with the state loaded first. */
    juce::StringArray run(const juce::StringArray& options, int& exitCode)
    {
        juce::StringArray args { MIVO_SDKHOST_PATH, MIVO_PLUGIN_BUNDLE_PATH, "--state", stateFile().getFullPathName() };
        args.addArray(options);
        return test::runProcess(args, exitCode);
    }

    test::ScopedTempFolder temp;
    test::InstalledTinyKit kit;
};
} // namespace mivo::test

