// Replays saved inputs through the fuzz targets in a normal build: `fuzz_replay <target> <paths>...`
// sends every file of the folders (or every file) named on the command line once through the
// target's entry, so a fixed crash stays fixed and every seed keeps loading.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

namespace mivo::fuzz
{
void shutdown();

struct ReplayTarget
{
    const char* name;
    int (*run)(const uint8_t*, size_t);
};

// Generated from the fuzz folders; ends with a null entry.
extern const ReplayTarget replayTargets[];
}

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    const mivo::fuzz::ReplayTarget* target = nullptr;

    for (auto* t = mivo::fuzz::replayTargets; argc > 1 && t->name != nullptr; ++t)
        if (std::strcmp(t->name, argv[1]) == 0)
            target = t;

    if (target == nullptr)
    {
        std::printf("usage: %s <target> <folders or files>...\ntargets:", argv[0]);

        for (auto* t = mivo::fuzz::replayTargets; t->name != nullptr; ++t)
            std::printf(" %s", t->name);

        std::printf("\n");
        return 2;
    }

    std::vector<fs::path> inputs;

    for (int i = 2; i < argc; ++i)
    {
        const fs::path path(argv[i]);

        if (fs::is_directory(path))
        {
            // In the order of the arguments (seeds before crashes), sorted inside each folder.
            std::vector<fs::path> files;

            for (const auto& entry : fs::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());

            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        }
        else if (fs::is_regular_file(path))
        {
            inputs.push_back(path);
        }
        else
        {
            std::printf("skipped %s (no such file or folder)\n", argv[i]);
        }
    }

    for (const auto& path : inputs)
    {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Printed first, so the input that crashes is the last name in the output.
        std::printf("running %s (%zu bytes)\n", path.string().c_str(), bytes.size());
        std::fflush(stdout);
        target->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

    std::printf("ran %zu inputs\n", inputs.size());
    mivo::fuzz::shutdown();
    return 0;
}
