// The script objects against plain peers: the FFT object against JUCE's FFT called directly with
// the same window (and against FFTW, reported), the unordered stack against a vector searched
// linearly, and the background task's child-output reading against JUCE's readAllProcessOutput.

#include "scripting/interpreter/RootObject.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "scripting/objects/ScriptBackgroundTask.h"
#include "scripting/objects/ScriptFFT.h"
#include "scripting/objects/ScriptUnorderedStack.h"
#include "toolkit/dsp/FFTHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace
{
using namespace mivo;

/** An engine that script objects can hold their functions from, without a processor around it. */
struct BenchOwner : public ScriptEngineOwner
{
    BenchOwner() : engine(std::make_unique<MivoJavascriptEngine>(this)) {}
    MivoJavascriptEngine* getScriptEngine() const override { return engine.get(); }

    // Runs the code and returns what it left under this name in the root object, so the code has
    // to declare a global of that name. A script error throws: carrying on without the function
    // would time something else.
    juce::var define(const juce::String& code, const juce::String& name)
    {
        const auto r = engine->execute(code, true, "onInit");
        if (r.failed())
            throw std::runtime_error(r.getErrorMessage().toStdString());
        return engine->getRootObject()->getProperty(name);
    }

    std::unique_ptr<MivoJavascriptEngine> engine;
};

// Samples handed over per iteration. Both FFT peers also use it as the end of their input, so a
// buffer passed to their chunk methods must hold at least this many samples.
constexpr int fftInputLength = 65536;
constexpr int windowType = WindowType::Hann;

// A sine with a little noise on top, so the bins away from the sine's frequency are not near zero
// and take part in the comparisons. The fixed seed gives each benchmark the same samples.
juce::VariantBuffer::Ptr fftInput()
{
    juce::VariantBuffer::Ptr b(new juce::VariantBuffer(fftInputLength));
    juce::Random r(3);
    for (int i = 0; i < fftInputLength; ++i)
        b->getWritePointer()[i] = 0.5f * std::sin(0.05f * (float) i) + 0.1f * (r.nextFloat() - 0.5f);
    return b;
}

// Distance between chunk starts, rounded to whole samples: 1024 at 50 % gives 512, 1024 at 90 %
// gives 102 (from 102.4). At least 1, because the peers' loops advance by it and would not end
// with 0.
int hopFor(int n, double overlap)
{
    return juce::jmax(1, juce::roundToInt((1.0 - overlap) * n));
}

// Counts the offsets 0, hop, 2 * hop... below the input length, which is the division rounded up.
// Size 1024 at 50 % gives 128 chunks, at 90 % it gives 65637 / 102 = 643. The peers' loops make
// this many passes, so the chunk rates share one basis.
int chunksFor(int n, double overlap)
{
    const int hop = hopFor(n, overlap);
    return (fftInputLength + hop - 1) / hop;
}

/** The object's chunk work done by hand with JUCE's FFT: the same window, zero padding and scaling. */
struct DirectJuce
{
    // The transform takes its size as a power of two, so size must be one: 1024 becomes order 10.
    // The work buffer is twice the size because the real-only transform writes its interleaved
    // complex bins over its input. The window starts as ones, so that applying the window type
    // leaves its bare factors.
    explicit DirectJuce(int size) : n(size), fft(juce::roundToInt(std::log2(size))), window((size_t) size, 1.0f), work((size_t) 2 * size), magnitudes((size_t) size)
    {
        applyWindow(windowType, window.data(), n, false);
    }

    // Leaves the magnitudes of the chunk at this offset in the member vector, overwriting the
    // previous ones. The offset must lie below the input length.
    void chunk(const float* input, int offset)
    {
        // The transform before this one left its bins here, so the whole buffer is cleared. This
        // also supplies the zeros behind a chunk that runs over the end: size 1024 at offset 65024
        // copies 512 samples and keeps 512 zeros.
        std::fill(work.begin(), work.end(), 0.0f);
        const int numToCopy = juce::jmin(n, fftInputLength - offset);
        std::copy(input + offset, input + offset + numToCopy, work.begin());
        // The first chunk is windowed in its second half only, so the start of the input is not
        // faded in. Later chunks get the full window.
        const int start = offset == 0 ? n / 2 : 0;
        juce::FloatVectorOperations::multiply(work.data() + start, window.data() + start, n - start);
        fft.performRealOnlyForwardTransform(work.data(), false);

        // The flag passed as false asks for the negative frequencies too, so all n bins are valid
        // and can be read. Bin i sits at the floats 2i and 2i + 1.
        const float scale = 2.0f / (float) n;
        for (int i = 0; i < n; ++i)
            magnitudes[(size_t) i] = std::sqrt(work[(size_t) (2 * i)] * work[(size_t) (2 * i)] + work[(size_t) (2 * i + 1)] * work[(size_t) (2 * i + 1)]) * scale;
    }

    int n;
    juce::dsp::FFT fft;
    std::vector<float> window, work, magnitudes;
};

/** The same with FFTW's real-to-complex transform (the non-negative bins). */
struct DirectFFTW
{
    // The plan is tied to these two arrays, so each chunk has to be copied into them. The
    // transform of n real values gives n / 2 + 1 bins, 513 for 1024, which sets the size of the
    // output and of the magnitudes.
    explicit DirectFFTW(int size) : n(size), window((size_t) size, 1.0f), magnitudes((size_t) size / 2 + 1)
    {
        applyWindow(windowType, window.data(), n, false);
        in = fftwf_alloc_real((size_t) n);
        out = fftwf_alloc_complex((size_t) n / 2 + 1);
        plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    }

    ~DirectFFTW()
    {
        // The plan refers to both arrays, so it goes first. Memory from FFTW's allocator has to be
        // returned with its own free function.
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }

    void chunk(const float* input, int offset)
    {
        // Same padding, window start and scale as in DirectJuce::chunk; a change to one has to be
        // made in the other, or the check before the FFTW timing fails.
        std::fill(in, in + n, 0.0f);
        const int numToCopy = juce::jmin(n, fftInputLength - offset);
        std::copy(input + offset, input + offset + numToCopy, in);
        const int start = offset == 0 ? n / 2 : 0;
        juce::FloatVectorOperations::multiply(in + start, window.data() + start, n - start);
        fftwf_execute(plan);

        const float scale = 2.0f / (float) n;
        for (int i = 0; i <= n / 2; ++i)
            magnitudes[(size_t) i] = std::sqrt(out[i][0] * out[i][0] + out[i][1] * out[i][1]) * scale;
    }

    int n;
    std::vector<float> window, magnitudes;
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan;
};

// The second benchmark argument is a whole percentage: 50 becomes 0.5.
double overlapArg(const benchmark::State& state) { return state.range(1) / 100.0; }

/** Prepares the object with an empty magnitude callback; before that, checks that it gives the same last chunk as the peer. */
juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptFFT> makeCheckedFFT(BenchOwner& owner, benchmark::State& state, const juce::VariantBuffer& input)
{
    const int n = (int) state.range(0);
    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptFFT> fft(new ScriptingObjects::ScriptFFT(&owner));
    fft->setWindowType(windowType);
    fft->setOverlap(overlapArg(state));
    fft->prepare(n, 1);

    // The script function keeps its last arguments in globals, where the C++ side can read them
    // once process has returned. The kept offset tells the peer which chunk to compute, so the
    // check needs no assumption about where the object stopped.
    fft->setMagnitudeFunction(owner.define("var last; var lastOffset = -1; var keep = function(m, o) { last = m; lastOffset = o; };", "keep"), false);
    fft->process(juce::var(const_cast<juce::VariantBuffer*>(&input)));

    DirectJuce peer(n);
    const int lastOffset = (int) owner.engine->getRootObject()->getProperty("lastOffset");
    peer.chunk(input.getReadPointer(), lastOffset);
    auto* last = VariantBufferHelpers::getBuffer(owner.engine->getRootObject()->getProperty("last"));

    // A missing buffer counts as a difference and is tested first, before it would be read. After
    // the skip the object is still returned; the caller's timing loop then runs no iterations.
    for (int i = 0; i < n; ++i)
        if (last == nullptr || std::abs(last->getReadPointer()[i] - peer.magnitudes[(size_t) i]) > 1e-5f)
        {
            state.SkipWithError("the FFT object and the direct transform differ");
            return fft;
        }

    // Swapped in for the timed runs, so that they do not pay for the two assignments of the
    // checking function.
    fft->setMagnitudeFunction(owner.define("var empty = function(m, o) {};", "empty"), false);
    return fft;
}

void BM_ScriptFFTObject(benchmark::State& state)
{
    BenchOwner owner;
    auto input = fftInput();
    auto fft = makeCheckedFFT(owner, state, *input);
    const juce::var in(input.get());

    for (auto _ : state)
        benchmark::DoNotOptimize(fft->process(in));

    // The rate counter multiplies this per-iteration number by the iterations and divides by the
    // time, so runs with different hops can be compared by chunk.
    state.counters["chunks/s"] = benchmark::Counter((double) chunksFor((int) state.range(0), overlapArg(state)), benchmark::Counter::kIsIterationInvariantRate);
}

/** What the object's callbacks alone cost: one empty script call per chunk. */
void BM_ScriptFFTCallbacksOnly(benchmark::State& state)
{
    // Calls the same empty function with the same two arguments, but without any transform. One
    // magnitude buffer serves all calls, so allocating it is not part of the time, while building
    // the argument array is.
    BenchOwner owner;
    auto magnitudes = juce::var(new juce::VariantBuffer((int) state.range(0)));
    WeakCallbackHolder f(&owner, nullptr, owner.define("var empty = function(m, o) {};", "empty"), 2);
    const int numChunks = chunksFor((int) state.range(0), overlapArg(state));

    for (auto _ : state)
        for (int c = 0; c < numChunks; ++c)
        {
            const juce::var args[2] = { magnitudes, c };
            benchmark::DoNotOptimize(f.callSync(args, 2));
        }

    state.counters["chunks/s"] = benchmark::Counter((double) numChunks, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ScriptFFTPeerJuceFFT(benchmark::State& state)
{
    const int n = (int) state.range(0);
    const int hop = hopFor(n, overlapArg(state));
    auto input = fftInput();
    DirectJuce peer(n);

    for (auto _ : state)
        for (int offset = 0; offset < fftInputLength; offset += hop)
        {
            peer.chunk(input->getReadPointer(), offset);
            benchmark::DoNotOptimize(peer.magnitudes.data());
        }

    state.counters["chunks/s"] = benchmark::Counter((double) chunksFor(n, overlapArg(state)), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ScriptFFTPeerFFTW(benchmark::State& state)
{
    const int n = (int) state.range(0);
    const int hop = hopFor(n, overlapArg(state));
    auto input = fftInput();
    DirectFFTW fftw(n);
    DirectJuce juceFFT(n);

    // Offset n gives a chunk that is full and windowed over its whole length, as the half-window
    // case applies to offset 0 only. Just the bins FFTW delivers are compared.
    fftw.chunk(input->getReadPointer(), n);
    juceFFT.chunk(input->getReadPointer(), n);
    for (int i = 0; i <= n / 2; ++i)
        if (std::abs(fftw.magnitudes[(size_t) i] - juceFFT.magnitudes[(size_t) i]) > 1e-4f)
            state.SkipWithError("FFTW and JUCE's FFT differ");

    for (auto _ : state)
        for (int offset = 0; offset < fftInputLength; offset += hop)
        {
            fftw.chunk(input->getReadPointer(), offset);
            benchmark::DoNotOptimize(fftw.magnitudes.data());
        }

    state.counters["chunks/s"] = benchmark::Counter((double) chunksFor(n, overlapArg(state)), benchmark::Counter::kIsIterationInvariantRate);
}

// Four runs per benchmark, the same for the object and its peers, so that results line up by name.
void fftArguments(benchmark::internal::Benchmark* b)
{
    for (int n : { 1024, 2048 })
        for (int overlap : { 50, 90 })
            b->Args({ n, overlap });
    b->ArgNames({ "size", "overlap%" });
}

BENCHMARK(BM_ScriptFFTObject)->Apply(fftArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptFFTCallbacksOnly)->Apply(fftArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptFFTPeerJuceFFT)->Apply(fftArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptFFTPeerFFTW)->Apply(fftArguments)->Unit(benchmark::kMicrosecond);

//==============================================================================
constexpr int numStackOperations = 100000;

// 7 and 200 share no factor, so 200 steps in a row give each value from 0 to 199 once. Whole
// numbers this small are exact as floats, so comparing with == is reliable.
float stackValue(int i) { return (float) ((i * 7) % 200); }

/** insert, contains, remove in turn over 200 values: the stack fills up to about a hundred. */
int runStack(ScriptingObjects::ScriptUnorderedStack& stack)
{
    // Hits add 1, 2 or 4 depending on the operation, and the final size is added at the end, so
    // the sum reflects the results and not just the number of calls. A value returns every 200
    // steps with another operation: 0 is inserted at step 0, removed at 200, looked up at 400 and
    // inserted again at 600.
    int checksum = 0;

    for (int i = 0; i < numStackOperations; ++i)
    {
        const float v = stackValue(i);

        switch (i % 3)
        {
            case 0: checksum += stack.insertNumber(v) ? 1 : 0; break;
            case 1: checksum += stack.containsNumber(v) ? 2 : 0; break;
            default: checksum += stack.removeNumber(v) ? 4 : 0; break;
        }
    }

    return checksum + stack.size();
}

// Must mirror runStack step by step, because the two sums are compared. From an empty vector both
// come to 166469: 33334 inserts, 33267 removals at 4 each, and 67 values left.
int runVector(std::vector<float>& v)
{
    int checksum = 0;

    for (int i = 0; i < numStackOperations; ++i)
    {
        const float x = stackValue(i);
        auto it = std::find(v.begin(), v.end(), x);
        const bool found = it != v.end();

        switch (i % 3)
        {
            case 0:
                // With this sequence the limit is not reached. One step in three inserts and a
                // value stays for 200 steps, so at most 67 are held.
                if (! found && v.size() < 127)
                    v.push_back(x);
                checksum += found ? 0 : 1;
                break;
            case 1: checksum += found ? 2 : 0; break;
            default:
                if (found)
                {
                    *it = v.back();
                    // The last element fills the gap, so removal moves one value instead of
                    // shifting the rest. The order changes, which the search does not depend on.
                    v.pop_back();
                    checksum += 4;
                }
                break;
        }
    }

    return checksum + (int) v.size();
}

void BM_UnorderedStackObject(benchmark::State& state)
{
    std::vector<float> peer;
    peer.reserve(128);
    ScriptingObjects::ScriptUnorderedStack check(nullptr);

    // Both start empty here, as they do in each timed iteration. The vector in this benchmark
    // serves only this check.
    if (const int a = runStack(check), b = runVector(peer); a != b)
        state.SkipWithError(("the stack and the vector disagree: " + std::to_string(a) + " / " + std::to_string(b)).c_str());

    for (auto _ : state)
    {
        // A new stack per iteration, because the previous run leaves values behind and would
        // change the starting state. Its construction stays out of the time.
        state.PauseTiming();
        juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptUnorderedStack> stack(new ScriptingObjects::ScriptUnorderedStack(nullptr));
        state.ResumeTiming();
        benchmark::DoNotOptimize(runStack(*stack));
    }

    state.counters["ops/s"] = benchmark::Counter(numStackOperations, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_UnorderedStackPeerVector(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<float> v;
        v.reserve(128); // both sides run without allocating in the timed part
        state.ResumeTiming();
        benchmark::DoNotOptimize(runVector(v));
    }

    state.counters["ops/s"] = benchmark::Counter(numStackOperations, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_UnorderedStackObject)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedStackPeerVector)->Unit(benchmark::kMicrosecond);

//==============================================================================
/** 8 MB of text in lines of 4,000 characters, removed when the program ends. */
struct OutputFile
{
    OutputFile()
    {
        // 4,000 characters and a newline, 2,000 times, make 8,002,000 bytes. The text is plain
        // ASCII, so a count of characters in the script equals the count of bytes in the file.
        juce::String line = juce::String::repeatedString("0123456789abcdefghij", 200) + "\n";
        juce::MemoryOutputStream text;
        for (int i = 0; i < 2000; ++i)
            text << line;
        file.getFile().replaceWithData(text.getData(), text.getDataSize());
        numBytes = (juce::int64) text.getDataSize();
    }

    juce::TemporaryFile file { ".txt" };
    juce::int64 numBytes = 0;
};

// Written on first use and shared by both benchmarks, so they read the same file.
OutputFile& outputFile()
{
    static OutputFile f;
    return f;
}

void BM_BackgroundTaskChildOutput(benchmark::State& state)
{
    BenchOwner owner;
    // Adds up the length of the text passed while the task is not done; the closing call is left
    // out of the sum.
    const auto log = owner.define("var received = 0; var logLines = function(t, done, value) { if (!done) received += value.length; };", "logLines");
    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptBackgroundTask> task(new ScriptingObjects::ScriptBackgroundTask(&owner, "bench"));
    const auto path = outputFile().file.getFile().getFullPathName();
    auto* root = owner.engine->getRootObject();

    for (auto _ : state)
    {
        // Reset for each run, so the check after the loop covers the last run alone and not a
        // total.
        root->setProperty("received", 0);
        task->runProcess("cat", juce::var(juce::Array<juce::var> { path }), log);
        // The output is read on the task's thread, so the iteration has to wait for that thread to
        // end; -1 waits without a time limit. Only then is the script's counter read or reset
        // here.
        task->waitForThreadToExit(-1);
    }

    if ((juce::int64) root->getProperty("received") != outputFile().numBytes)
        state.SkipWithError("the task did not receive the whole output");

    state.SetBytesProcessed(state.iterations() * outputFile().numBytes);
}

void BM_BackgroundTaskPeerReadAllProcessOutput(benchmark::State& state)
{
    const auto path = outputFile().file.getFile().getFullPathName();
    juce::int64 received = 0;

    for (auto _ : state)
    {
        juce::ChildProcess p;
        p.start(juce::StringArray { "cat", path });
        // Returns once the child has closed its output, so starting the process and reading to the
        // end are both timed, as for the task.
        received = (juce::int64) p.readAllProcessOutput().getNumBytesAsUTF8();
    }

    if (received != outputFile().numBytes)
        state.SkipWithError("the peer did not receive the whole output");

    state.SetBytesProcessed(state.iterations() * outputFile().numBytes);
}

// Wall-clock time: the task reads on its own thread.
BENCHMARK(BM_BackgroundTaskChildOutput)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time here as well, so the two figures are comparable: this thread spends part of the run
// waiting for the child, which its CPU time would not show.
BENCHMARK(BM_BackgroundTaskPeerReadAllProcessOutput)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
