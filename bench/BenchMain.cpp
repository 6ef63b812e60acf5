// The one benchmark program's entry: `mivo_bench --benchmark_filter=<regex>` runs a selection.
#include "bench/BenchMain.h"

int main(int argc, char** argv)
{
    return mivo::bench::runBenchmarksWithJuce(argc, argv);
}
