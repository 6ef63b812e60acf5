// Replays saved inputs through a fuzz target in a normal build: every file of the folders (or
// every file) named on the command line goes once through LLVMFuzzerTestOneInput, so a fixed
// crash stays fixed and every seed keeps loading.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace mivo::fuzz
{
void shutdown();
}

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    std::vector<fs::path> inputs;

    for (int i = 1; i < argc; ++i)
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
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

    std::printf("ran %zu inputs\n", inputs.size());
    mivo::fuzz::shutdown();
    return 0;
}
