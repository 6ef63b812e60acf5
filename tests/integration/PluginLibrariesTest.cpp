#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "integration/HostRun.h"

#include <juce_core/juce_core.h>

#include <elf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// What a host must not pay for when it only loads the plug-in: the web view's and the downloads'
// libraries come when a script first needs them.
const std::vector<std::string> lateLibraries { "libwebkit2gtk", "libjavascriptcoregtk", "libgtk-3", "libgdk-3",
                                               "libsoup",       "libcurl" };

std::string moduleFile()
{
    return juce::File(MIVO_PLUGIN_BUNDLE_PATH)
        .getChildFile("Contents/x86_64-linux")
        .findChildFiles(juce::File::findFiles, false, "*.so")
        .getFirst()
        .getFullPathName()
        .toStdString();
}

/** The DT_NEEDED entries of a 64-bit ELF shared object, read from its section headers. */
std::vector<std::string> neededLibraries(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> needed;

    if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
        return needed;

    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof(header));

    auto sectionAt = [&](size_t index) {
        Elf64_Shdr s {};
        const auto offset = header.e_shoff + index * sizeof(Elf64_Shdr);

        if (offset + sizeof(s) <= bytes.size())
            std::memcpy(&s, bytes.data() + offset, sizeof(s));

        return s;
    };

    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        const auto dynamic = sectionAt(i);

        if (dynamic.sh_type != SHT_DYNAMIC)
            continue;

        const auto strings = sectionAt(dynamic.sh_link);

        for (size_t e = 0; (e + 1) * sizeof(Elf64_Dyn) <= dynamic.sh_size; ++e)
        {
            Elf64_Dyn entry;
            const auto offset = dynamic.sh_offset + e * sizeof(Elf64_Dyn);

            if (offset + sizeof(entry) > bytes.size())
                break;

            std::memcpy(&entry, bytes.data() + offset, sizeof(entry));

            if (entry.d_tag == DT_NULL)
                break;

            if (entry.d_tag == DT_NEEDED && strings.sh_offset + entry.d_un.d_val < bytes.size())
                needed.emplace_back(bytes.data() + strings.sh_offset + entry.d_un.d_val);
        }
    }

    return needed;
}

/** The files the dynamic loader opened while the project host ran on the bundle (it reads every
    module, creates the instance and processes), from the loader's own account of its work. */
std::vector<std::string> filesOpenedByAHostRun(int& exitCode)
{
    mivo::test::ScopedTempFolder temp;
    const auto prefix = temp.folder.getChildFile("loader").getFullPathName();

    setenv("LD_DEBUG", "files", 1);
    setenv("LD_DEBUG_OUTPUT", prefix.toRawUTF8(), 1);
    mivo::test::runProcess({ MIVO_VST3HOST_PATH, MIVO_PLUGIN_BUNDLE_PATH }, exitCode);
    unsetenv("LD_DEBUG");
    unsetenv("LD_DEBUG_OUTPUT");

    // One account per process: "file=<name> [0];  needed by ..." or "...;  dynamically loaded by ...".
    std::vector<std::string> files;

    for (const auto& account : temp.folder.findChildFiles(juce::File::findFiles, false, "loader.*"))
    {
        juce::StringArray lines;
        account.readLines(lines);

        for (const auto& line : lines)
            if (line.contains("file=") && line.contains(" by "))
                files.push_back(line.fromFirstOccurrenceOf("file=", false, false).upToFirstOccurrenceOf(" [", false, false).toStdString());
    }

    return files;
}

bool isLateLibrary(const std::string& file)
{
    const auto name = file.substr(file.rfind('/') + 1);

    for (const auto& prefix : lateLibraries)
        if (name.rfind(prefix, 0) == 0)
            return true;

    return false;
}
} // namespace

TEST(PluginLibraries, TheModuleNeedsNeitherTheWebViewNorTheDownloadLibraries)
{
    const auto module = moduleFile();
    ASSERT_FALSE(module.empty());
    const auto needed = neededLibraries(module);

    // The reader sees what every module needs.
    ASSERT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end());

    for (const auto& library : needed)
        EXPECT_FALSE(isLateLibrary(library)) << library;
}

// The engine calls these through stubs that load each on first use (cmake/engine/library_stubs.cmake):
// a host that loads the module maps none of them, nor what they bring (libGL brings the X11 stack).
TEST(PluginLibraries, TheModuleNeedsNoneOfTheLibrariesItLoadsOnFirstUse)
{
    const auto module = moduleFile();
    ASSERT_FALSE(module.empty());
    const auto needed = neededLibraries(module);
    ASSERT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end());

    const auto lazy = juce::StringArray::fromTokens(MIVO_LAZY_LIBRARIES, ",", "");
    ASSERT_TRUE(lazy.contains("libGL.so.1")) << MIVO_LAZY_LIBRARIES;

    for (const auto& library : needed)
        EXPECT_FALSE(lazy.contains(juce::String(library))) << library;
}

TEST(PluginLibraries, AHostThatLoadsAndPlaysThePluginOpensNoneOfThem)
{
    int exitCode = -1;
    const auto files = filesOpenedByAHostRun(exitCode);
    ASSERT_EQ(exitCode, 0);

    // The account names the module itself, so it is the run that was wanted.
    EXPECT_NE(std::find_if(files.begin(), files.end(), [](const std::string& f) { return f == moduleFile(); }), files.end());

    for (const auto& file : files)
        EXPECT_FALSE(isLateLibrary(file)) << file;
}
