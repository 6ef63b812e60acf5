#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstring>

// The engine compiles against the definitions of the JUCE modules in its own archive: a window or
// hosting module it took for available would let engine code reach into the interface's archive.
#define MIVO_TEXT_OF(value) #value
#define MIVO_EXPANDED_TEXT(value) MIVO_TEXT_OF(value)
#define MIVO_MODULE(name, expected) { #name, MIVO_EXPANDED_TEXT(JUCE_MODULE_AVAILABLE_##name), expected }

namespace
{
struct ModuleCase
{
    const char* name;
    const char* definition; // "1", or the macro's own name where it is not defined
    bool engineModule;
};

const ModuleCase modules[] = {
    MIVO_MODULE(juce_core, true),
    MIVO_MODULE(juce_events, true),
    MIVO_MODULE(juce_data_structures, true),
    MIVO_MODULE(juce_graphics, true),
    MIVO_MODULE(juce_audio_basics, true),
    MIVO_MODULE(juce_audio_devices, true),
    MIVO_MODULE(juce_audio_formats, true),
    MIVO_MODULE(juce_dsp, true),
    MIVO_MODULE(juce_osc, true),
    MIVO_MODULE(juce_cryptography, true),
    MIVO_MODULE(juce_gui_basics, false),
    MIVO_MODULE(juce_gui_extra, false),
    MIVO_MODULE(juce_opengl, false),
    MIVO_MODULE(juce_audio_processors, false),
    MIVO_MODULE(juce_audio_utils, false),
};
} // namespace

TEST(JuceConfiguration, EngineSeesOnlyTheModulesOfItsArchive)
{
    for (const auto& module : modules)
        EXPECT_EQ(std::strcmp(module.definition, "1") == 0, module.engineModule) << module.name;
}
