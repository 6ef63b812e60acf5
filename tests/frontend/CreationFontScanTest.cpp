#include <gtest/gtest.h>

#include "frontend/FrontendProcessor.h"

#include "toolkit/LibraryStubs.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

using namespace mivo;

// FreeType's stubs (cmake/engine/library_stubs.cmake): JUCE's graphics code calls FreeType through them.
extern "C"
{
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_freetype;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_png;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_jpeg;
}

namespace
{
std::atomic<int> fontFilesOpened { 0 };

constexpr const char* probeVariable = "MIVO_FONT_SCAN_PROBE";

using NewFaceFunction = int (*)(void*, const char*, long, void**);
NewFaceFunction realNewFace = nullptr;

// Every face FreeType opens from a file passes here (JUCE's scan of the system's fonts opens each font file).
int countingNewFace(void* library, const char* path, long faceIndex, void** face)
{
    ++fontFilesOpened;
    return realNewFace(library, path, faceIndex, face);
}

/** Binds FreeType's stubs and points the stub of FT_New_Face at the counter. */
bool countFacesOpenedFromFiles()
{
    if (LibraryStubs::load(mivo_stubs_freetype).isNotEmpty())
        return false;

    const char* entry = mivo_stubs_freetype.names;

    for (unsigned i = 0; i < mivo_stubs_freetype.count; ++i, entry += std::strlen(entry) + 1)
    {
        if (std::strcmp(entry, "FT_New_Face") == 0)
        {
            realNewFace = reinterpret_cast<NewFaceFunction>(mivo_stubs_freetype.slots[i]);
            mivo_stubs_freetype.slots[i] = reinterpret_cast<void*>(&countingNewFace);
            return realNewFace != nullptr;
        }
    }

    return false;
}
} // namespace

// JUCE scans every system font the first time any typeface is made, once per process: an instance that no
// editor shows never needs it. The check runs in a fresh process of this program, where no test made a font.
TEST(PluginCreationFonts, BuildingTheProcessorWithoutEditorScansNoSystemFonts)
{
    if (std::getenv(probeVariable) != nullptr)
    {
        ASSERT_TRUE(countFacesOpenedFromFiles());
        std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
        p->prepareToPlay(48000.0, 512);
        EXPECT_EQ(fontFilesOpened.load(), 0) << "font files were opened while the processor was built";
        // Nor is an image decoded: the image libraries stay unloaded.
        EXPECT_FALSE(LibraryStubs::isLoaded(mivo_stubs_png));
        EXPECT_FALSE(LibraryStubs::isLoaded(mivo_stubs_jpeg));

        // The first use of a font by graphics makes the faces (and JUCE's scan) as before.
        EXPECT_GT(p->getGlobalFont().getStringWidthFloat("Lumivex"), 0.0f);
        EXPECT_GT(fontFilesOpened.load(), 0) << "the probe does not see JUCE's scan";
        return;
    }

    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    setenv(probeVariable, "1", 1);
    juce::ChildProcess child;
    // Once: a repeated run (GTEST_REPEAT) would otherwise run the probe again in the same child.
    const bool started = child.start(juce::StringArray { self, "--gtest_filter=PluginCreationFonts.*", "--gtest_repeat=1", "--gtest_color=no" });
    unsetenv(probeVariable);
    ASSERT_TRUE(started);

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE(child.waitForProcessToFinish(120000));
    EXPECT_EQ(child.getExitCode(), 0u) << output;
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;
}
