#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <dlfcn.h>
#include <elf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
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

std::set<std::string> mappedFiles()
{
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> files;

    for (std::string line; std::getline(maps, line);)
        if (auto slash = line.find('/'); slash != std::string::npos)
            files.insert(line.substr(slash));

    return files;
}

/** The files that loading the module maps into a fresh child of this process. */
std::vector<std::string> filesTheLoadAdds(const std::string& module, bool& loaded)
{
    int fds[2];
    loaded = false;

    if (pipe(fds) != 0)
        return {};

    const auto child = fork();

    if (child == 0)
    {
        close(fds[0]);
        const auto before = mappedFiles();
        std::string report = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr ? "loaded\n" : "failed\n";

        for (const auto& file : mappedFiles())
            if (before.count(file) == 0)
                report += file + "\n";

        for (size_t written = 0; written < report.size();)
        {
            const auto n = write(fds[1], report.data() + written, report.size() - written);

            if (n <= 0)
                break;

            written += (size_t) n;
        }

        // No static destructors: the module's statics are not ours to run down in a copy.
        _exit(0);
    }

    close(fds[1]);
    std::string text;
    char block[4096];

    for (ssize_t n; (n = read(fds[0], block, sizeof(block))) > 0;)
        text.append(block, (size_t) n);

    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);

    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> added;
    loaded = std::getline(lines, line) && line == "loaded" && WIFEXITED(status) && WEXITSTATUS(status) == 0;

    while (std::getline(lines, line))
        added.push_back(line);

    return added;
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

TEST(PluginLibraries, LoadingTheModuleMapsNoneOfThem)
{
    const auto module = moduleFile();
    ASSERT_FALSE(module.empty());
    bool loaded = false;
    const auto added = filesTheLoadAdds(module, loaded);

    ASSERT_TRUE(loaded);
    EXPECT_NE(std::find(added.begin(), added.end(), module), added.end());

    for (const auto& file : added)
        EXPECT_FALSE(isLateLibrary(file)) << file;
}
