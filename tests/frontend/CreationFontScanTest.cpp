#include <gtest/gtest.h>

#include "frontend/FrontendProcessor.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>

using namespace mivo;

namespace
{
std::atomic<int> fontFilesOpened { 0 };

constexpr const char* probeVariable = "MIVO_FONT_SCAN_PROBE";
} // namespace

// Every face FreeType opens from a file passes here (JUCE's scan of the system's fonts opens each font file);
// this program's definition is the one JUCE's graphics code is linked against.
extern "C" int FT_New_Face(void* library, const char* path, long faceIndex, void** face)
{
    ++fontFilesOpened;
    using Function = int (*)(void*, const char*, long, void**);
    static const auto next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "FT_New_Face"));
    return next != nullptr ? next(library, path, faceIndex, face) : 1;
}

// JUCE scans every system font the first time any typeface is made, once per process: an instance that no
// editor shows never needs it. The check runs in a fresh process of this program, where no test made a font.
TEST(PluginCreationFonts, BuildingTheProcessorWithoutEditorScansNoSystemFonts)
{
    if (std::getenv(probeVariable) != nullptr)
    {
        std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
        p->prepareToPlay(48000.0, 512);
        EXPECT_EQ(fontFilesOpened.load(), 0) << "font files were opened while the processor was built";

        // The first use of a font by graphics makes the faces (and JUCE's scan) as before.
        EXPECT_GT(p->getGlobalFont().getStringWidthFloat("Lumivex"), 0.0f);
        EXPECT_GT(fontFilesOpened.load(), 0) << "the probe does not see JUCE's scan";
        return;
    }

    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    setenv(probeVariable, "1", 1);
    juce::ChildProcess child;
    const bool started = child.start(juce::StringArray { self, "--gtest_filter=PluginCreationFonts.*", "--gtest_color=no" });
    unsetenv(probeVariable);
    ASSERT_TRUE(started);

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE(child.waitForProcessToFinish(120000));
    EXPECT_EQ(child.getExitCode(), 0u) << output;
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;
}
