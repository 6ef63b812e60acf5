// The one benchmark program's entry: `mivo_bench --benchmark_filter=<regex>` runs a selection.
#include "bench/BenchMain.h"

#include "bench/BenchCommon.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <unistd.h>

int main(int argc, char** argv)
{
    // FluidSynth's OpenMP workers spin while idle unless told otherwise, which bills its peer for
    // CPU time that renders nothing. libgomp reads the policy when it loads, so the program
    // starts itself once more with it set.
    if (std::getenv("OMP_WAIT_POLICY") == nullptr)
    {
        ::setenv("OMP_WAIT_POLICY", "passive", 1);
        ::execv("/proc/self/exe", argv);
    }

    // Dialog and window benchmarks need a display (JUCE's alert windows ask the desktop for its
    // monitors): without one the program runs itself inside a virtual X server, as the tests do.
    if (std::getenv("DISPLAY") == nullptr)
    {
        char self[PATH_MAX] = {};
        const auto n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);

        if (n > 0)
        {
            std::vector<char*> args { const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                      const_cast<char*>("-screen 0 1280x1024x24"), self };

            for (int i = 1; i < argc; ++i)
                args.push_back(argv[i]);

            args.push_back(nullptr);
            ::execvp("xvfb-run", args.data());
        }
        // No xvfb-run: go on; only the benchmarks that open windows cannot run.
    }

    const int result = mivo::bench::runBenchmarksWithJuce(argc, argv);

    if (std::getenv("MIVO_BENCH_COUNT_BLOCKS") != nullptr)
        std::fprintf(stderr, "timed blocks: %lld\n", mivo::bench::timedBlocks);

    return result;
}
