#pragma once

// The benchmark program's main: the benchmarks run inside one JUCE initialiser (some need JUCE's
// message manager) and below a temporary HOME (some write settings), and both end before main
// returns, so nothing of JUCE is torn down by the static destructors and no folder is left behind.

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace mivo::bench
{
/** A fresh folder in the temporary directory as HOME and XDG_CONFIG_HOME, removed with its content
    when this object dies; the previous values come back. */
struct TemporaryHome
{
    TemporaryHome()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/mivo-bench-home-XXXXXX";

        if (mkdtemp(pattern.data()) == nullptr)
            return;

        folder = pattern;
        remember("HOME", oldHome);
        remember("XDG_CONFIG_HOME", oldConfig);
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
    }

    ~TemporaryHome()
    {
        if (folder.empty())
            return;

        juce::File(folder).deleteRecursively();
        restore("HOME", oldHome);
        restore("XDG_CONFIG_HOME", oldConfig);
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    std::string folder;

private:
    struct Saved
    {
        bool set = false;
        std::string value;
    };

    static void remember(const char* name, Saved& s)
    {
        if (const char* v = std::getenv(name))
            s = { true, v };
    }

    static void restore(const char* name, const Saved& s)
    {
        if (s.set)
            setenv(name, s.value.c_str(), 1);
        else
            unsetenv(name);
    }

    Saved oldHome, oldConfig;
};

/** Runs the benchmarks selected on the command line below a temporary HOME with JUCE initialised. */
inline int runBenchmarksWithJuce(int argc, char** argv)
{
    TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize(&argc, argv);

    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace mivo::bench
