#include <gtest/gtest.h>

#include "toolkit/LibraryStubs.h"

#include <FLAC/stream_encoder.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

using mivo::LibraryStubs;

// Tables and functions of the stubs this area builds (tests/toolkit/extra.cmake).
extern "C"
{
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_probe;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_threads;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_lacking;
extern MIVO_STUB_HIDDEN mivo::LibraryStubTable mivo_stubs_absent;

double mivo_probe_mix(int a, long b, double c, float d, int e, int f, int g, int h, double i, double j,
                      double k, double l, double m, double n, double o, int p, double q);
double mivo_probe_sum(int count, ...);
double mivo_probe_scale(double value, int times);
int mivo_probe_answer();
int mivo_absent_count();
double mivo_absent_level();
}

namespace
{
double expectedMix()
{
    const double values[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 };
    double sum = 0.0, weight = 1.0;

    for (auto v : values)
        sum += v * weight, weight *= 2.0;

    return sum;
}

double callMix()
{
    return mivo_probe_mix(1, 2, 3.0, 4.0f, 5, 6, 7, 8, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16, 17.0);
}
} // namespace

/** In a process of its own (the test binary run again for this test alone), so that the calls are
    the first ones whatever ran before in this process, repeats included. */
template <typename Check>
void expectInFreshProcess(Check check)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(check() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// The first call is the one that loads: everything it was given, in registers and on the stack,
// reaches the library's function; later calls go straight there.
TEST(LibraryStubs, TheFirstCallLoadsTheLibraryAndPassesEveryArgumentOn)
{
    expectInFreshProcess([]
    {
        const bool untouched = ! LibraryStubs::isLoaded(mivo_stubs_probe);
        const bool first = callMix() == expectedMix();
        const bool loaded = LibraryStubs::isLoaded(mivo_stubs_probe);
        const bool again = callMix() == expectedMix();
        const bool variadic = mivo_probe_sum(3, 1.5, 2.5, 4.0) == 1.5 + 5.0 + 12.0;
        return untouched && first && loaded && again && variadic && LibraryStubs::load(mivo_stubs_probe).isEmpty();
    });
}

TEST(LibraryStubs, ThreadsCallingFirstAtOnceAllGetTheirAnswers)
{
    expectInFreshProcess([]
    {
        const bool untouched = ! LibraryStubs::isLoaded(mivo_stubs_threads);
        std::vector<std::thread> threads;
        std::vector<double> results(8, 0.0);
        std::atomic<bool> go { false };

        for (size_t i = 0; i < results.size(); ++i)
            threads.emplace_back([&results, &go, i]
            {
                while (! go.load())
                    std::this_thread::yield();

                results[i] = mivo_probe_scale(1.5, (int) i);
            });

        go = true;

        for (auto& t : threads)
            t.join();

        bool allRight = true;

        for (size_t i = 0; i < results.size(); ++i)
            allRight = allRight && results[i] == 1.5 * (double) i;

        return untouched && allRight && LibraryStubs::isLoaded(mivo_stubs_threads);
    });
}

// A missing library or function is reported, the same way every time, and the stubs then return
// zero instead of jumping nowhere.
TEST(LibraryStubs, WhatCannotBeLoadedIsNamedAndItsStubsReturnZero)
{
    struct Case
    {
        mivo::LibraryStubTable* table;
        const char* expected;
    };

    const Case cases[] = {
        { &mivo_stubs_absent, "The absent feature is not available: libmivo-absent.so.0: cannot open shared object file" },
        { &mivo_stubs_lacking, "The lacking probe is not available: " },
    };

    for (const auto& c : cases)
    {
        const auto first = LibraryStubs::load(*c.table);
        EXPECT_TRUE(first.startsWith(c.expected)) << first;
        EXPECT_EQ(LibraryStubs::load(*c.table), first);
        EXPECT_FALSE(LibraryStubs::isLoaded(*c.table));
    }

    EXPECT_TRUE(LibraryStubs::load(mivo_stubs_lacking).endsWith("libmivo_stub_probe.so lacks mivo_probe_absent"))
        << LibraryStubs::load(mivo_stubs_lacking);

    EXPECT_EQ(mivo_probe_answer(), 0);
    EXPECT_EQ(mivo_absent_count(), 0);
    EXPECT_EQ(mivo_absent_level(), 0.0);
}

// The engine's own stubs stand for the real library once loaded: a FLAC encoder made through them is
// FLAC's (a new one takes its settings, where the zero of a stub would say it refused them).
TEST(LibraryStubs, TheEnginesCodecStubsReachTheRealLibrary)
{
    EXPECT_EQ(LibraryStubs::load(mivo_stubs_flac), juce::String());
    EXPECT_TRUE(LibraryStubs::isLoaded(mivo_stubs_flac));

    auto* encoder = FLAC__stream_encoder_new();
    ASSERT_NE(encoder, nullptr);
    EXPECT_TRUE(FLAC__stream_encoder_set_channels(encoder, 2));
    EXPECT_TRUE(FLAC__stream_encoder_set_sample_rate(encoder, 48000));
    FLAC__stream_encoder_delete(encoder);
}
