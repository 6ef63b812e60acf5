// What a call through the library stubs costs once the library is bound: PCRE2's functions called the
// way the engine calls them (through its stubs), against the same functions called through pointers
// looked up in the loaded library, as a linked library's calls go through its procedure table. Both
// run the same calls on the same compiled pattern and give the same answers (checked before timing).
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include "toolkit/LibraryStubs.h"

#include <dlfcn.h>

#include <cstring>

namespace
{
/** The functions timed, either the stubs or the library's own. */
struct Functions
{
    decltype(&pcre2_compile_8) compile = nullptr;
    decltype(&pcre2_match_data_create_from_pattern_8) createMatchData = nullptr;
    decltype(&pcre2_match_8) match = nullptr;
    decltype(&pcre2_get_ovector_pointer_8) ovector = nullptr;
    decltype(&pcre2_match_data_free_8) freeMatchData = nullptr;
    decltype(&pcre2_code_free_8) freeCode = nullptr;
};

Functions stubbed()
{
    mivo::LibraryStubs::load(mivo_stubs_pcre2);
    return { &pcre2_compile_8, &pcre2_match_data_create_from_pattern_8, &pcre2_match_8,
             &pcre2_get_ovector_pointer_8, &pcre2_match_data_free_8, &pcre2_code_free_8 };
}

Functions lookedUp()
{
    // Stays loaded: the stubs hold the same library.
    void* library = dlopen("libpcre2-8.so.0", RTLD_NOW | RTLD_LOCAL);
    Functions f;

    if (library == nullptr)
        return f;

    f.compile = reinterpret_cast<decltype(f.compile)>(dlsym(library, "pcre2_compile_8"));
    f.createMatchData = reinterpret_cast<decltype(f.createMatchData)>(dlsym(library, "pcre2_match_data_create_from_pattern_8"));
    f.match = reinterpret_cast<decltype(f.match)>(dlsym(library, "pcre2_match_8"));
    f.ovector = reinterpret_cast<decltype(f.ovector)>(dlsym(library, "pcre2_get_ovector_pointer_8"));
    f.freeMatchData = reinterpret_cast<decltype(f.freeMatchData)>(dlsym(library, "pcre2_match_data_free_8"));
    f.freeCode = reinterpret_cast<decltype(f.freeCode)>(dlsym(library, "pcre2_code_free_8"));
    return f;
}

constexpr const char* pattern = "(\\w+)@(\\w+)\\.org";
constexpr const char* subject = "write to someone@example.org or to nobody at all";

/** One pattern compiled with the given functions, and the matches it finds. */
struct Matcher
{
    explicit Matcher(const Functions& fns) : f(fns)
    {
        int error = 0;
        PCRE2_SIZE offset = 0;

        if (f.compile != nullptr)
            code = f.compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);

        if (code != nullptr)
            data = f.createMatchData(code, nullptr);
    }

    ~Matcher()
    {
        if (data != nullptr)
            f.freeMatchData(data);

        if (code != nullptr)
            f.freeCode(code);
    }

    /** Where the first group starts, or -1. */
    long firstGroupStart() const
    {
        const int found = f.match(code, reinterpret_cast<PCRE2_SPTR>(subject), std::strlen(subject), 0, 0, data, nullptr);
        return found > 1 ? (long) f.ovector(data)[2] : -1L;
    }

    Functions f;
    pcre2_code_8* code = nullptr;
    pcre2_match_data_8* data = nullptr;
};

void run(benchmark::State& state, const Functions& f, bool matchEachTime)
{
    Matcher ours(stubbed()), peer(lookedUp());

    if (ours.data == nullptr || peer.data == nullptr || ours.firstGroupStart() != peer.firstGroupStart()
        || ours.firstGroupStart() != 9)
    {
        state.SkipWithError("the stubs and the library disagree, or PCRE2 cannot be loaded");
        return;
    }

    Matcher m(f);

    for (auto _ : state)
    {
        if (matchEachTime)
            benchmark::DoNotOptimize(m.firstGroupStart());
        else
            benchmark::DoNotOptimize(m.f.ovector(m.data));
    }
}

void BM_StubbedLibraryMatch(benchmark::State& state) { run(state, stubbed(), true); }
void BM_LookedUpLibraryMatch(benchmark::State& state) { run(state, lookedUp(), true); }
void BM_StubbedLibraryTrivialCall(benchmark::State& state) { run(state, stubbed(), false); }
void BM_LookedUpLibraryTrivialCall(benchmark::State& state) { run(state, lookedUp(), false); }
} // namespace

BENCHMARK(BM_StubbedLibraryMatch);
BENCHMARK(BM_LookedUpLibraryMatch);
BENCHMARK(BM_StubbedLibraryTrivialCall);
BENCHMARK(BM_LookedUpLibraryTrivialCall);
