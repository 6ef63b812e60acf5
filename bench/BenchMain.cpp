// The one benchmark program's entry: `mivo_bench --benchmark_filter=<regex>` runs a selection.
#include "bench/BenchMain.h"

#include <cstdlib>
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

    return mivo::bench::runBenchmarksWithJuce(argc, argv);
}
