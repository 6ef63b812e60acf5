// Creating the plug-in: loading the product's VST3 bundle and creating its component and controller, against
// an empty JUCE instrument built the same way, with no expansion installed and with a small one installed (the
// state a user is in); then the engine's own creation against a minimal JUCE processor, what idle instances cost
// the message thread, and the frontend's cost per block on top of the controller's.
//
// Each load is measured in a host of its own, as a real host would load it: this file built once more as the
// small program mivo_creation_probe (MIVO_CREATION_PROBE), which links nothing of the engine, so the shared
// libraries a bundle needs are loaded and paid for by that bundle (this benchmark program links them all).
#include "tools/vst3host/MinimalHost.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

// Under callgrind the probe dumps its counts after each step (load with the first instance, the
// further instance), so instruction counts of each step can stand beside the times. The counts start
// after the probe's own bookkeeping and end before the next: reading /proc costs more the more threads
// the process runs, which is the probe's work, not the plug-in's.
#if defined(MIVO_CREATION_PROBE) && __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
 #define MIVO_PROBE_STEP_START() CALLGRIND_ZERO_STATS
 #define MIVO_PROBE_STEP_DONE(name) CALLGRIND_DUMP_STATS_AT(name)
#else
 #define MIVO_PROBE_STEP_START()
 #define MIVO_PROBE_STEP_DONE(name)
#endif

#ifndef MIVO_CREATION_PROBE
 #include <benchmark/benchmark.h>

 #include "bench/BenchMain.h"
 #include "bench/MinimalProcessor.h"
 #include "controller/files/FrontendHandler.h"
 #include "frontend/FrontendProcessor.h"
 #include "tools/expansion/KitExpansion.h"
 #include "tools/expansion/SyntheticKit.h"

 #include <juce_audio_processors/juce_audio_processors.h>
#endif

namespace
{
using namespace mivo::minimalhost;

//==============================================================================
double wallMs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

/** Processor time of every thread of the process: the plug-ins start threads of their own. */
double processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

/** Processor time of the calling thread alone: the host's thread, which creates the instances. */
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

/** Minor and major page faults of the process so far: each first touch of a page of new memory is one. */
double pageFaults()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return (double) (u.ru_minflt + u.ru_majflt);
}

double residentMB()
{
    long pages = 0, resident = 0;

    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose(f);
    }

    return (double) resident * (double) sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

struct Cost
{
    double wall = 0.0, cpu = 0.0, memory = 0.0;
    double hostThreadCpu = 0.0, faults = 0.0; // the creating thread's share of cpu; page faults taken
    double timerThreadCpu = 0.0, threadsStarted = 0.0; // JUCE's timer thread's share; threads that appeared
};

/** The processor time of each thread of this process by its id, and JUCE's timer thread's id (0 when
    there is none yet): the kernel's account of each, read from /proc. */
struct ThreadTimes
{
    std::map<long, double> ms;
    long timerThread = 0;

    static ThreadTimes now()
    {
        ThreadTimes t;

        if (DIR* tasks = opendir("/proc/self/task"))
        {
            while (const auto* entry = readdir(tasks))
            {
                if (entry->d_name[0] == '.')
                    continue;

                const std::string folder = std::string("/proc/self/task/") + entry->d_name;
                const long id = std::atol(entry->d_name);
                double ns = 0.0;
                char name[64] = {};

                if (FILE* f = std::fopen((folder + "/schedstat").c_str(), "r"))
                {
                    if (std::fscanf(f, "%lf", &ns) != 1)
                        ns = 0.0;

                    std::fclose(f);
                }

                if (FILE* f = std::fopen((folder + "/comm").c_str(), "r"))
                {
                    if (std::fgets(name, sizeof(name), f) == nullptr)
                        name[0] = 0;

                    std::fclose(f);
                }

                t.ms[id] = ns * 1.0e-6;

                if (std::strncmp(name, "JUCE Timer", 10) == 0)
                    t.timerThread = id;
            }

            closedir(tasks);
        }

        return t;
    }

    /** What the timer thread spent since before, and how many threads appeared since. */
    void addChangesSince(const ThreadTimes& before, Cost& c) const
    {
        for (const auto& [id, time] : ms)
        {
            const auto old = before.ms.find(id);

            if (old == before.ms.end())
                c.threadsStarted += 1.0;

            if (id == timerThread)
                c.timerThreadCpu = time - (old != before.ms.end() ? old->second : 0.0);
        }
    }
};

/** What one fresh process measured: loading and the first instance, then one more instance. */
struct Sample
{
    Cost load, first, further; // load: the library with its dependencies and its entry, inside first
    InstanceShape shape;
    int status = 0; // 0 fine; else the step that failed
    int libraries = 0; // shared objects the load and the first instance mapped
};

/** The shared objects this process has mapped now. */
std::set<std::string> mappedLibraries()
{
    std::set<std::string> files;
    FILE* maps = std::fopen("/proc/self/maps", "r");

    if (maps == nullptr)
        return files;

    char line[4096];

    while (std::fgets(line, sizeof(line), maps) != nullptr)
    {
        std::string text(line);
        const auto slash = text.find('/');

        if (slash != std::string::npos && text.find(".so", slash) != std::string::npos)
            files.insert(text.substr(slash, text.find_last_not_of('\n') + 1 - slash));
    }

    std::fclose(maps);
    return files;
}

/** Runs in the child: load, create, create again, tear everything down. */
Sample measureFreshLoad(const std::string& bundle)
{
    Sample s;
    HostApplication* host = new HostApplication();

    const auto t0 = wallMs();
    const auto c0 = processCpuMs();
    const auto m0 = residentMB();
    const auto h0 = threadCpuMs();
    const auto f0 = pageFaults();
    const auto librariesBefore = mappedLibraries();
    const auto threadsBefore = ThreadTimes::now();
    MIVO_PROBE_STEP_START();

    void* module = dlopen(moduleFileOf(bundle).c_str(), RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
        return s.status = 1, s;

    using EntryFunction = bool (*)(void*);
    using ExitFunction = bool (*)();
    using FactoryFunction = Steinberg::IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFunction>(dlsym(module, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<ExitFunction>(dlsym(module, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFunction>(dlsym(module, "GetPluginFactory"));

    if (entry == nullptr || moduleExit == nullptr || getFactory == nullptr || ! entry(module))
        return s.status = 2, s;

    s.load = { wallMs() - t0, processCpuMs() - c0, residentMB() - m0, threadCpuMs() - h0, pageFaults() - f0 };

    auto* factory = getFactory();

    if (factory == nullptr)
        return s.status = 3, s;

    if (auto* factory3 = queryOrNull<Steinberg::IPluginFactory3>(factory, Steinberg::IPluginFactory3_iid))
    {
        factory3->setHostContext(host);
        factory3->release();
    }

    Steinberg::TUID classId {};

    if (! findAudioClass(*factory, classId))
        return s.status = 4, s;

    {
        auto first = std::make_unique<Instance>(*factory, classId, *host);
        s.first = { wallMs() - t0, processCpuMs() - c0, residentMB() - m0, threadCpuMs() - h0, pageFaults() - f0 };
        MIVO_PROBE_STEP_DONE("load and first instance");
        ThreadTimes::now().addChangesSince(threadsBefore, s.first);

        for (const auto& file : mappedLibraries())
            s.libraries += librariesBefore.count(file) == 0 ? 1 : 0;

        if (! first->created)
            return s.status = 5, s;

        s.shape = first->shape;

        // MIVO_PROBE_SETTLE_MS waits that long for what the first instance left to its timers and threads (its
        // first timer ticks) in a step of its own: the list of the functions start-up runs takes that in too.
        if (const char* settle = std::getenv("MIVO_PROBE_SETTLE_MS"))
        {
            MIVO_PROBE_STEP_START();
            usleep((useconds_t) (1000 * std::atoi(settle)));
            MIVO_PROBE_STEP_DONE("first instance's timers");
        }

        // MIVO_PROBE_PAUSE_MS lets what the first instance left to its threads and timers run before the
        // further one is made, so that what the further step's threads spend is its own.
        if (const char* pause = std::getenv("MIVO_PROBE_PAUSE_MS"))
            usleep((useconds_t) (1000 * std::atoi(pause)));

        const auto threadsBeforeFurther = ThreadTimes::now();
        MIVO_PROBE_STEP_START();
        const auto t1 = wallMs();
        const auto c1 = processCpuMs();
        const auto m1 = residentMB();
        const auto h1 = threadCpuMs();
        const auto f1 = pageFaults();
        auto further = std::make_unique<Instance>(*factory, classId, *host);
        s.further = { wallMs() - t1, processCpuMs() - c1, residentMB() - m1, threadCpuMs() - h1, pageFaults() - f1 };
        MIVO_PROBE_STEP_DONE("further instance");
        ThreadTimes::now().addChangesSince(threadsBeforeFurther, s.further);

        if (! further->created || ! (further->shape == first->shape))
            return s.status = 6, s;
    }

    factory->release();

    if (! moduleExit())
        return s.status = 7, s;

    host->release();
    dlclose(module);
    return s;
}

constexpr int probeResultDescriptor = 3;
} // namespace

#ifdef MIVO_CREATION_PROBE
/** The probe: `mivo_creation_probe <bundle>` loads the bundle, creates two instances and writes what it
    measured to descriptor 3. */
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: mivo_creation_probe <bundle>\n");
        return 2;
    }

    const auto result = measureFreshLoad(argv[1]);
    const auto written = write(probeResultDescriptor, &result, sizeof(result));
    return written == (ssize_t) sizeof(result) && result.status == 0 ? 0 : 1;
}
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** A small expansion pack as the demo builds one (a few generated kits, one sample map each), built once into
    a folder of its own; each probe home gets a copy where the product looks for expansions. */
juce::File getExpansionTemplate()
{
    static const juce::File pack = [] {
        namespace ex = mivo::expansion;
        const auto folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("creation-expansion");
        juce::Array<juce::File> kits;
        ex::SyntheticKit::Options o;
        o.numInstruments = 12;

        for (int k = 0; k < 4; ++k)
        {
            const auto kit = folder.getChildFile("kits/Kit" + juce::String(k));

            if (! ex::SyntheticKit::write(kit, "Bench Kit " + juce::String(k + 1), o))
                return juce::File();

            kits.add(kit);
        }

        ex::KitExpansion::Report report;
        const auto root = folder.getChildFile("Expansions/Bench Drums");

        if (ex::KitExpansion::build(kits, root, "Bench Drums", report).failed())
            return juce::File();

        folder.getChildFile("kits").deleteRecursively();
        return root;
    }();

    return pack;
}

/** Where a home's product looks for expansions: the same place below it as below this program's home. */
juce::File getExpansionFolderBelow(const juce::File& home)
{
    const auto ownHome = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto expansions = mivo::FrontendHandler::getAppDataDirectory().getChildFile("Expansions");
    return home.getChildFile(expansions.getRelativePathFrom(ownHome));
}

/** How a probe is started when not on its own: a program it runs under (a profiler) with that program's
    arguments, and what to read from the probe's HOME before the folder goes. */
struct ProbeLauncher
{
    std::vector<std::string> arguments; // the program first; the probe and its bundle follow
    std::function<void(const juce::File& home)> readHome;
};

/** Every sample loads the bundle in a fresh probe process with its own HOME, so each is a first load, as a
    host's; the parent checks that the probe ended cleanly and removes its folder. With an expansion, a copy of
    it is installed in that HOME first. */
Sample sampleInFreshProcess(const std::string& bundle, const juce::File& parentHome, int index, const juce::File& expansion,
                            const ProbeLauncher* launcher = nullptr)
{
    Sample s;
    int fds[2];

    const auto home = parentHome.getChildFile("sample" + juce::String(index));
    home.createDirectory();

    if (expansion != juce::File())
    {
        const auto target = getExpansionFolderBelow(home).getChildFile(expansion.getFileName());

        if (! target.getParentDirectory().createDirectory() || ! expansion.copyDirectoryTo(target))
            return s.status = 15, s;
    }

    if (pipe(fds) != 0)
        return s.status = 10, s;
    const std::string homePath = home.getFullPathName().toStdString();
    const std::string configPath = home.getChildFile(".config").getFullPathName().toStdString();

    const auto pid = fork();

    if (pid == 0)
    {
        close(fds[0]);
        setenv("HOME", homePath.c_str(), 1);
        setenv("XDG_CONFIG_HOME", configPath.c_str(), 1);

        // MIVO_BENCH_CREATION_IN_FORK measures in the forked copy of this program instead, as earlier figures
        // were: there every library the product needs is loaded already, so its loading costs next to nothing.
        if (std::getenv("MIVO_BENCH_CREATION_IN_FORK") != nullptr)
        {
            const auto result = measureFreshLoad(bundle);
            const auto written = write(fds[1], &result, sizeof(result));
            _exit(written == (ssize_t) sizeof(result) && result.status == 0 ? 0 : 1);
        }

        if (fds[1] != probeResultDescriptor)
        {
            dup2(fds[1], probeResultDescriptor);
            close(fds[1]);
        }

        if (launcher != nullptr)
        {
            std::vector<char*> args;

            for (const auto& a : launcher->arguments)
                args.push_back(const_cast<char*>(a.c_str()));

            args.push_back(const_cast<char*>(MIVO_CREATION_PROBE_PATH));
            args.push_back(const_cast<char*>(bundle.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(14);
        }

        char* args[] = { const_cast<char*>(MIVO_CREATION_PROBE_PATH), const_cast<char*>(bundle.c_str()), nullptr };
        execv(MIVO_CREATION_PROBE_PATH, args);
        _exit(14);
    }

    close(fds[1]);

    if (pid < 0)
    {
        close(fds[0]);
        return s.status = 11, s;
    }

    if (read(fds[0], &s, sizeof(s)) != (ssize_t) sizeof(s))
        s.status = 12;

    close(fds[0]);
    int exitStatus = 0;
    waitpid(pid, &exitStatus, 0);

    if (s.status == 0 && (! WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0))
        s.status = 13;

    if (launcher != nullptr && launcher->readHome)
        launcher->readHome(home);

    home.deleteRecursively();
    return s;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;

    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

/** The lower and upper quartile: the spread around a median. */
std::pair<double, double> quartiles(std::vector<double> v)
{
    if (v.empty())
        return { 0.0, 0.0 };

    std::sort(v.begin(), v.end());
    const auto at = [&v](double q) {
        const auto x = q * (double) (v.size() - 1);
        const auto i = (size_t) x;
        return i + 1 < v.size() ? v[i] + (x - (double) i) * (v[i + 1] - v[i]) : v[i];
    };
    return { at(0.25), at(0.75) };
}

struct Medians
{
    Cost load, first, further;
    Cost firstLow, firstHigh, furtherLow, furtherHigh; // quartiles
    double libraries = 0.0;
};

Medians mediansOf(const std::vector<Sample>& samples)
{
    auto pick = [&samples](auto getter) {
        std::vector<double> v;

        for (const auto& s : samples)
            v.push_back(getter(s));

        return median(v);
    };

    const auto costOf = [&pick](Cost Sample::*step) {
        Cost c;
        c.wall = pick([step](const Sample& s) { return (s.*step).wall; });
        c.cpu = pick([step](const Sample& s) { return (s.*step).cpu; });
        c.memory = pick([step](const Sample& s) { return (s.*step).memory; });
        c.hostThreadCpu = pick([step](const Sample& s) { return (s.*step).hostThreadCpu; });
        c.faults = pick([step](const Sample& s) { return (s.*step).faults; });
        c.timerThreadCpu = pick([step](const Sample& s) { return (s.*step).timerThreadCpu; });
        c.threadsStarted = pick([step](const Sample& s) { return (s.*step).threadsStarted; });
        return c;
    };

    Medians m;
    m.load = costOf(&Sample::load);
    m.first = costOf(&Sample::first);
    m.further = costOf(&Sample::further);
    m.libraries = pick([](const Sample& s) { return (double) s.libraries; });

    auto spread = [&samples](auto getter) {
        std::vector<double> v;

        for (const auto& s : samples)
            v.push_back(getter(s));

        return quartiles(v);
    };

    const auto fw = spread([](const Sample& s) { return s.first.wall; });
    const auto fc = spread([](const Sample& s) { return s.first.cpu; });
    const auto fm = spread([](const Sample& s) { return s.first.memory; });
    const auto nw = spread([](const Sample& s) { return s.further.wall; });
    const auto nc = spread([](const Sample& s) { return s.further.cpu; });
    const auto nm = spread([](const Sample& s) { return s.further.memory; });
    m.firstLow = { fw.first, fc.first, fm.first };
    m.firstHigh = { fw.second, fc.second, fm.second };
    m.furtherLow = { nw.first, nc.first, nm.first };
    m.furtherHigh = { nw.second, nc.second, nm.second };
    return m;
}

/** Loading the bundle and creating component and controller: the product against the empty JUCE instrument,
    in interleaved pairs (arg 0: the number of pairs; arg 1: 1 with an expansion installed in every probe's home,
    as a user who installed one has it). Reports the medians, their quartiles and their ratios. */
void BM_LoadBundleAndCreateInstance(benchmark::State& state)
{
    // MIVO_BENCH_PLUGIN_BUNDLE measures another build of the product (an earlier one, say) against the same peer.
    const char* otherBundle = std::getenv("MIVO_BENCH_PLUGIN_BUNDLE");
    const std::string bundles[] = { otherBundle != nullptr ? otherBundle : MIVO_PLUGIN_BUNDLE_PATH, MIVO_EMPTY_PLUGIN_BUNDLE_PATH };
    // MIVO_BENCH_PAIRS=<n> takes n pairs instead: each fresh process scatters by its wait for JUCE's message thread
    // (which sleeps a millisecond between polls) and by the machine's own speed, which a median of 9 still shows.
    const char* pairsOverride = std::getenv("MIVO_BENCH_PAIRS");
    const int numPairs = pairsOverride != nullptr && std::atoi(pairsOverride) > 0 ? std::atoi(pairsOverride) : (int) state.range(0);
    const bool withExpansion = state.range(1) != 0;
    const auto parentHome = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("creation-samples");
    std::vector<Sample> samples[2];

    const auto expansion = withExpansion ? getExpansionTemplate() : juce::File();

    if (withExpansion && ! expansion.isDirectory())
    {
        state.SkipWithError("the expansion could not be built");
        return;
    }

    for (auto _ : state)
    {
        for (int i = 0; i < numPairs; ++i)
        {
            for (int b = 0; b < 2; ++b)
            {
                // Alternating which goes first, so neither always finds the other's pages cached.
                const int which = (i % 2 == 0) ? b : 1 - b;
                const auto s = sampleInFreshProcess(bundles[which], parentHome, 2 * i + b, expansion);

                if (s.status != 0)
                {
                    state.SkipWithError(("the bundle " + bundles[which] + " failed at step " + std::to_string(s.status)).c_str());
                    parentHome.deleteRecursively();
                    return;
                }

                samples[which].push_back(s);
            }
        }
    }

    parentHome.deleteRecursively();

    // Both are instruments with a stereo output and a MIDI input: the same work for the host.
    if (! (samples[0].front().shape == samples[1].front().shape))
    {
        state.SkipWithError("the product and the empty instrument report different buses");
        return;
    }

    const auto ours = mediansOf(samples[0]);
    const auto peer = mediansOf(samples[1]);

    state.counters["ms"] = ours.first.wall;
    state.counters["peer_ms"] = peer.first.wall;
    state.counters["x_wall"] = ours.first.wall / peer.first.wall;
    state.counters["cpu_ms"] = ours.first.cpu;
    state.counters["peer_cpu_ms"] = peer.first.cpu;
    state.counters["x_cpu"] = ours.first.cpu / peer.first.cpu;
    state.counters["MB"] = ours.first.memory;
    state.counters["peer_MB"] = peer.first.memory;
    state.counters["x_memory"] = ours.first.memory / peer.first.memory;
    state.counters["load_cpu_ms"] = ours.load.cpu;
    state.counters["load_MB"] = ours.load.memory;
    state.counters["peer_load_cpu_ms"] = peer.load.cpu;
    state.counters["next_ms"] = ours.further.wall;
    state.counters["next_cpu_ms"] = ours.further.cpu;
    state.counters["next_MB"] = ours.further.memory;
    state.counters["peer_next_ms"] = peer.further.wall;
    state.counters["peer_next_MB"] = peer.further.memory;
    state.counters["x_next_wall"] = ours.further.wall / peer.further.wall;
    state.counters["x_next_memory"] = ours.further.memory / peer.further.memory;
    state.counters["libraries"] = ours.libraries;
    state.counters["peer_libraries"] = peer.libraries;
    state.SetLabel(withExpansion ? "with an expansion" : "no expansion");

    const auto row = [](const char* name, const Cost& median, const Cost& low, const Cost& high) {
        std::printf("%-34s %7.1f (%5.1f-%5.1f) %7.1f (%5.1f-%5.1f) %7.1f (%5.1f-%5.1f)\n", name, median.wall, low.wall,
                    high.wall, median.cpu, low.cpu, high.cpu, median.memory, low.memory, high.memory);
    };

    std::printf("\nMedians (quartiles) of %d interleaved pairs, each load in a fresh process, %s:\n", numPairs,
                withExpansion ? "with an expansion installed" : "no expansion installed");
    std::printf("%-34s %21s %21s %21s\n", "", "wall ms", "CPU ms", "RSS MB");
    row("product: load + first instance", ours.first, ours.firstLow, ours.firstHigh);
    row("empty JUCE 7: load + first", peer.first, peer.firstLow, peer.firstHigh);
    std::printf("%-34s %7.2f %13s %7.2f %13s %7.2f\n", "ratio", ours.first.wall / peer.first.wall, "",
                ours.first.cpu / peer.first.cpu, "", ours.first.memory / peer.first.memory);
    std::printf("%-34s %7.1f %13s %7.1f %13s %7.1f\n", "product: of which loading", ours.load.wall, "", ours.load.cpu, "",
                ours.load.memory);
    std::printf("%-34s %7.1f %13s %7.1f %13s %7.1f\n", "empty JUCE 7: of which loading", peer.load.wall, "", peer.load.cpu,
                "", peer.load.memory);
    row("product: each further instance", ours.further, ours.furtherLow, ours.furtherHigh);
    row("empty JUCE 7: each further", peer.further, peer.furtherLow, peer.furtherHigh);
    std::printf("%-34s %7.2f %13s %7.2f %13s %7.2f\n", "ratio", ours.further.wall / peer.further.wall, "",
                ours.further.cpu / peer.further.cpu, "", ours.further.memory / peer.further.memory);
    std::printf("%-34s %7.0f (empty JUCE 7: %.0f)\n", "shared objects the load maps", ours.libraries, peer.libraries);

    // What the process spends beside the host's thread (the plug-ins' own threads, JUCE's timer thread among
    // them, which each timer started wakes), the threads it starts and the pages it touches.
    std::printf("%-34s %13s %13s %13s %13s %13s\n", "", "host thr. CPU", "others CPU", "timer thr.", "threads new",
                "page faults");
    const auto split = [](const char* name, const Cost& c) {
        std::printf("%-34s %13.2f %13.2f %13.2f %13.0f %13.0f\n", name, c.hostThreadCpu, c.cpu - c.hostThreadCpu,
                    c.timerThreadCpu, c.threadsStarted, c.faults);
    };
    split("product: load + first instance", ours.first);
    split("empty JUCE 7: load + first", peer.first);
    split("product: each further instance", ours.further);
    split("empty JUCE 7: each further", peer.further);
    std::printf("\n");
}
BENCHMARK(BM_LoadBundleAndCreateInstance)->Args({ 9, 0 })->Args({ 9, 1 })->Iterations(1)->Unit(benchmark::kMillisecond);

/** The instructions callgrind counts in one probe's creating thread (its first): after the load and the first
    instance (part 1), and for the further instance alone (part 2); -1 where a count is missing. */
struct CreationCounts
{
    double first = -1.0, further = -1.0;
};

/** callgrind's total of one dump: its "summary:" line. */
double instructionsInDump(const juce::File& dump)
{
    juce::StringArray lines;
    dump.readLines(lines);

    for (const auto& line : lines)
        if (line.startsWith("summary:"))
            return line.fromFirstOccurrenceOf(":", false, false).trim().getDoubleValue();

    return -1.0;
}

/** What loading and creating cost in instructions, which a busy machine does not change as it changes
    times: the product and the empty JUCE instrument, each in one fresh probe under callgrind (arg 0: 1 with
    an expansion installed in the probe's home). Counts only the host's thread that creates the instances;
    the plug-ins' own threads run beside it, and the product builds a further VST3 instance on a thread of
    its own while the host goes on (the wall times count what the host waits for), so the product's further
    figure leaves that build out. callgrind's counts of the other threads follow its slow clock (timers fire
    many times over one step), so they are not added. Needs valgrind; skipped without it. */
void BM_CreationInstructions(benchmark::State& state)
{
    const char* otherBundle = std::getenv("MIVO_BENCH_PLUGIN_BUNDLE");
    const std::string bundles[] = { otherBundle != nullptr ? otherBundle : MIVO_PLUGIN_BUNDLE_PATH, MIVO_EMPTY_PLUGIN_BUNDLE_PATH };
    const bool withExpansion = state.range(0) != 0;
    const auto parentHome = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("creation-counts");
    const auto expansion = withExpansion ? getExpansionTemplate() : juce::File();

    if (withExpansion && ! expansion.isDirectory())
    {
        state.SkipWithError("the expansion could not be built");
        return;
    }

    CreationCounts counts[2];

    for (auto _ : state)
    {
        for (int b = 0; b < 2; ++b)
        {
            ProbeLauncher launcher;
            launcher.readHome = [&counts, b](const juce::File& home) {
                // One file per dump and thread: <name>.<dump>-<thread>; the creating thread is the first.
                counts[b].first = instructionsInDump(home.getChildFile("callgrind.out.1-01"));
                counts[b].further = instructionsInDump(home.getChildFile("callgrind.out.2-01"));

                // MIVO_BENCH_KEEP_COUNTS=<folder> keeps every dump there for callgrind_annotate.
                if (const char* keep = std::getenv("MIVO_BENCH_KEEP_COUNTS"))
                    for (const auto& f : home.findChildFiles(juce::File::findFiles, false, "callgrind.out*"))
                        f.copyFileTo(juce::File(keep).getChildFile((b == 0 ? "product." : "empty.") + f.getFileName()));
            };

            const auto home = parentHome.getChildFile("sample" + juce::String(b));
            launcher.arguments = { "valgrind", "--tool=callgrind", "--separate-threads=yes", "--dump-instr=no",
                                   "--log-file=" + home.getChildFile("valgrind.log").getFullPathName().toStdString(),
                                   "--callgrind-out-file=" + home.getChildFile("callgrind.out").getFullPathName().toStdString() };

            const auto s = sampleInFreshProcess(bundles[b], parentHome, b, expansion, &launcher);

            if (s.status != 0 || counts[b].first < 0.0 || counts[b].further < 0.0)
            {
                state.SkipWithError(s.status == 12 ? "the probe wrote no result (is valgrind installed?)"
                                                   : ("the bundle " + bundles[b] + " failed at step " + std::to_string(s.status)).c_str());
                parentHome.deleteRecursively();
                return;
            }
        }
    }

    parentHome.deleteRecursively();

    const auto& ours = counts[0];
    const auto& peer = counts[1];
    state.counters["first_MIr"] = ours.first * 1.0e-6;
    state.counters["next_MIr"] = ours.further * 1.0e-6;
    state.counters["peer_first_MIr"] = peer.first * 1.0e-6;
    state.counters["peer_next_MIr"] = peer.further * 1.0e-6;
    state.counters["x_first_Ir"] = ours.first / peer.first;
    state.counters["x_next_Ir"] = ours.further / peer.further;
    state.SetLabel(withExpansion ? "with an expansion" : "no expansion");

    std::printf("\nInstructions of the creating thread (millions; a further instance of the product builds on its build thread), %s:\n",
                withExpansion ? "with an expansion installed" : "no expansion installed");
    std::printf("%-34s %12s %12s\n", "", "product", "empty JUCE 7");
    std::printf("%-34s %12.2f %12.2f   ratio %.2f\n", "load + first instance", ours.first * 1.0e-6, peer.first * 1.0e-6, ours.first / peer.first);
    std::printf("%-34s %12.2f %12.2f   ratio %.2f\n\n", "each further instance", ours.further * 1.0e-6, peer.further * 1.0e-6,
                ours.further / peer.further);
}
BENCHMARK(BM_CreationInstructions)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

//==============================================================================

/** From the creation call to a processor prepared to play, with the full embedded data. */
void BM_CreatePluginFromEmbeddedData(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unique_ptr<mivo::FrontendProcessor> p(mivo::createFrontendProcessorFromEmbeddedData());
        p->prepareToPlay(48000.0, 512);
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_CreatePluginFromEmbeddedData)->Unit(benchmark::kMillisecond);

void BM_CreateMinimalJuceProcessor(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessor> p(new mivo::bench::MinimalProcessor());
        p->prepareToPlay(48000.0, 512);
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_CreateMinimalJuceProcessor)->Unit(benchmark::kMillisecond);

/** What idle instances cost the message thread: arg 0 instances made from the embedded data sit
    without an editor while the message loop runs for two seconds (their engine timers suspend
    after half a second, as a host's idle instances do). Reports the process CPU time per second
    of that loop and per instance; the host parameters' polling is most of it. */
void BM_IdleInstancesOnTheMessageThread(benchmark::State& state)
{
    const int numInstances = (int) state.range(0);
    std::vector<std::unique_ptr<mivo::FrontendProcessor>> instances;

    for (int i = 0; i < numInstances; ++i)
        instances.emplace_back(mivo::createFrontendProcessorFromEmbeddedData());

    constexpr double loopMs = 2000.0;
    double cpuPerSecond = 0.0;

    // The loop sleeps until a message arrives, as a host's message thread does; a timer of its own
    // wakes it when no instance sends any.
    struct Wake : juce::Timer
    {
        void timerCallback() override {}
    } wake;
    wake.startTimer(100);

    const auto settle = [](double ms) {
        const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

        while (juce::Time::getMillisecondCounterHiRes() < end)
            juce::dispatchNextMessageOnSystemQueue(false);
    };

    // The engine timers' suspension half a second after creation is not what is measured.
    settle(800.0);

    for (auto _ : state)
    {
        const auto c0 = processCpuMs();
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        settle(loopMs);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
        cpuPerSecond = (processCpuMs() - c0) / seconds;
    }

    state.counters["cpu_ms_per_s"] = cpuPerSecond;
    state.counters["cpu_ms_per_s_per_instance"] = cpuPerSecond / (double) juce::jmax(1, numInstances);
    state.counters["parameters_per_instance"] = numInstances > 0 ? (double) instances.front()->getParameters().size() : 0.0;
}
BENCHMARK(BM_IdleInstancesOnTheMessageThread)->Arg(0)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

/** arg 0: through the frontend (host block, adapter, MIDI clearing); 1: the controller's block alone. */
void BM_BlockFrontendVersusController(benchmark::State& state)
{
    std::unique_ptr<mivo::FrontendProcessor> p(mivo::createFrontendProcessorFromEmbeddedData());
    const int blockSize = 512;
    p->prepareToPlay(48000.0, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    const bool throughFrontend = state.range(0) == 0;

    for (auto _ : state)
    {
        midi.clear();

        if (throughFrontend)
            p->processBlock(buffer, midi);
        else
            p->processBlockCommon(buffer, midi);

        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    state.SetLabel(throughFrontend ? "frontend" : "controller");
}
BENCHMARK(BM_BlockFrontendVersusController)->Arg(0)->Arg(1);
} // namespace
#endif
