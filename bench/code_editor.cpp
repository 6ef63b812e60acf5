// The multi-caret code editor against JUCE's own code editor component on the same text: loading
// a 100,000-line document to its first picture, scrolling page by page and the latency of a
// keystroke (the edit plus the repaint) in the middle of the document, each editor alone and both
// in turn in one loop, timed by the wall and the thread's CPU clock; and the caret blink's
// repaint inside a long fold range, which must reuse the cached token types. The search box
// against PCRE2 called directly (a plain text and a regular expression), and sorting the
// autocomplete list for a typed input. The fold scans of a 160,000-line text, balanced and left
// open, each installed in a fold tree that replaces the ranges of the scan before.

#include "code_editor/editor/TextEditor.h"
#include "code_editor/languages/XmlLanguageManager.h"
#include "scripting/interpreter/autocomplete/TokenCollection.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <numeric>

namespace
{
constexpr int numLines = 100000, editorWidth = 800, editorHeight = 600;

juce::String makeScript(int lines)
{
    juce::MemoryOutputStream text;
    for (int i = 0; i < lines; ++i)
        text << (i % 10 == 0 ? "function f" + juce::String(i) + "(a, b)" : "    var v" + juce::String(i) + " = \"x\" + a * 2; // c")
             << "\n";
    return text.toString();
}

const juce::String& script()
{
    static const juce::String s = makeScript(numLines);
    return s;
}

/** Either editor over its own copy of the text, in the same monospace font (one this system has, so that
    neither lays out a fallback face), painted into an image of its size. */
struct EditorPair
{
    explicit EditorPair(bool engine) : useEngine(engine)
    {
        code.replaceAllContent(script());
        const auto font = mivo::PlatformFonts::getCodeFont(15.0f);
        if (useEngine)
        {
            doc = std::make_unique<mcl::TextDocument>(code);
            editor = std::make_unique<mcl::TextEditor>(*doc);
            doc->setFont(font);
            editor->setSize(editorWidth, editorHeight);
        }
        else
        {
            juceEditor = std::make_unique<juce::CodeEditorComponent>(code, &tokeniser);
            juceEditor->setFont(font);
            juceEditor->setSize(editorWidth, editorHeight);
        }
    }

    juce::Component& component() { return useEngine ? (juce::Component&) *editor : (juce::Component&) *juceEditor; }

    void paint(juce::Rectangle<int> clip = {})
    {
        juce::Graphics g(image);
        if (!clip.isEmpty())
            g.reduceClipRegion(clip);
        component().paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelAt(1, 1));
    }

    void showRow(int row)
    {
        if (useEngine)
            editor->setFirstLineOnScreen(row);
        else
            juceEditor->scrollToLine(row);
    }

    void type(const juce::String& c)
    {
        if (useEngine)
            editor->insert(c);
        else
            juceEditor->insertTextAtCaret(c);
    }

    void caretAt(int row, int column)
    {
        if (useEngine)
            doc->setSelections({mcl::Selection({row, column})}, false);
        else
            juceEditor->moveCaretTo(juce::CodeDocument::Position(code, row, column), false);
    }

    bool useEngine;
    juce::CodeDocument code;
    juce::CPlusPlusCodeTokeniser tokeniser;
    std::unique_ptr<mcl::TextDocument> doc;
    std::unique_ptr<mcl::TextEditor> editor;
    std::unique_ptr<juce::CodeEditorComponent> juceEditor;
    juce::Image image { juce::Image::ARGB, editorWidth, editorHeight, true };
};

// The timed bodies, apart so that an instruction count can take them alone (callgrind's
// --toggle-collect='*timedBlink*' and the like), without the set-up paints.
[[gnu::noinline]] void timedBlink(EditorPair& pair, juce::Rectangle<int> clip)
{
    pair.paint(clip);
}

[[gnu::noinline]] void timedScrollFrame(EditorPair& pair, int row)
{
    pair.showRow(row);
    pair.paint();
}

[[gnu::noinline]] void timedKeystroke(EditorPair& pair)
{
    pair.type("x");
    pair.paint();
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[(size_t) juce::jlimit(0, (int) v.size() - 1, (int) std::ceil(p * (double) v.size()) - 1)];
}

/** Each timed frame by the wall clock and by the painting thread's CPU clock: on a loaded machine a
    preemption lands in the wall time of one frame, while the CPU clock counts only what the frame ran. */
struct FrameTimes
{
    template <class Frame>
    void time(Frame&& frame)
    {
        const auto wallStart = std::chrono::steady_clock::now();
        const auto cpuStart = threadCpuSeconds();
        frame();
        cpu.push_back((threadCpuSeconds() - cpuStart) * 1000.0);
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count());
    }

    static double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    static double mean(const std::vector<double>& v)
    {
        return std::accumulate(v.begin(), v.end(), 0.0) / (double) juce::jmax<size_t>(1, v.size());
    }

    std::vector<double> wall, cpu;
};

void loadToFirstPaint(benchmark::State& state, bool engine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    script();
    for (auto _ : state)
    {
        EditorPair pair(engine);
        pair.paint();
        if (pair.code.getNumLines() != numLines + 1)
            state.SkipWithError("the document lost lines");
    }
}

constexpr int rowsPerPage = 30, pagesPerPass = 100;

void scrollPages(benchmark::State& state, bool engine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EditorPair pair(engine);
    pair.paint();
    FrameTimes times;
    // Each pass goes on down the document, so every frame shows rows that were never laid out before.
    int page = 0;
    for (auto _ : state)
        for (int i = 0; i < pagesPerPass; ++i)
        {
            ++page;
            times.time([&] { timedScrollFrame(pair, page * rowsPerPage); });
        }
    // Time per frame: one page scrolled and painted.
    state.counters["frame_ms"] = FrameTimes::mean(times.wall);
    state.counters["frame_p99_ms"] = percentile(times.wall, 0.99);
    state.counters["frame_cpu_ms"] = FrameTimes::mean(times.cpu);
    state.counters["frame_cpu_p99_ms"] = percentile(times.cpu, 0.99);
}

/** Both editors scroll the same rows in one loop, a frame of each in turn, so that whatever load the
    machine has at a moment falls on both alike; the counters are ours over JUCE's. A page a frame shows
    rows never laid out before in every frame; a few rows a frame is what a wheel or a dragged bar gives. */
void scrollPaired(benchmark::State& state, int rowsPerFrame)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EditorPair ours(true), theirs(false);
    ours.paint();
    theirs.paint();
    FrameTimes oursTimes, theirTimes;
    int page = 0;
    for (auto _ : state)
        for (int i = 0; i < pagesPerPass; ++i)
        {
            ++page;
            // Who goes first alternates, so neither always paints after the other has filled the caches.
            auto* first = page % 2 == 0 ? &ours : &theirs;
            auto* second = first == &ours ? &theirs : &ours;
            for (auto* pair : { first, second })
                (pair == &ours ? oursTimes : theirTimes).time([&] { timedScrollFrame(*pair, page * rowsPerFrame); });
        }
    state.counters["p99_ratio"] = percentile(oursTimes.wall, 0.99) / percentile(theirTimes.wall, 0.99);
    state.counters["cpu_p99_ratio"] = percentile(oursTimes.cpu, 0.99) / percentile(theirTimes.cpu, 0.99);
    state.counters["mean_ratio"] = FrameTimes::mean(oursTimes.wall) / FrameTimes::mean(theirTimes.wall);
    state.counters["cpu_mean_ratio"] = FrameTimes::mean(oursTimes.cpu) / FrameTimes::mean(theirTimes.cpu);
    state.counters["ours_p99_ms"] = percentile(oursTimes.wall, 0.99);
    state.counters["juce_p99_ms"] = percentile(theirTimes.wall, 0.99);
}

void keystrokeLatency(benchmark::State& state, bool engine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EditorPair pair(engine);
    pair.showRow(49990);
    pair.caretAt(50001, 4);
    pair.paint();
    FrameTimes times;
    for (auto _ : state)
    {
        for (int i = 0; i < 200; ++i)
            times.time([&] { timedKeystroke(pair); });
        state.PauseTiming();
        const bool landed = pair.code.getLine(50001).startsWith("    " + juce::String::repeatedString("x", 200));
        pair.code.deleteSection(juce::CodeDocument::Position(pair.code, 50001, 4), juce::CodeDocument::Position(pair.code, 50001, 204));
        pair.caretAt(50001, 4);
        state.ResumeTiming();
        if (!landed)
        {
            state.SkipWithError("the typed text did not land at the caret");
            break;
        }
    }
    state.counters["p99_ms"] = percentile(times.wall, 0.99);
    state.counters["cpu_p99_ms"] = percentile(times.cpu, 0.99);
}

/** Both editors take the same keystrokes in one loop, a key to each in turn (the first alternating), so that the
    machine's load falls on both alike; the counters are ours over JUCE's. */
void keystrokeLatencyPaired(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EditorPair ours(true), theirs(false);
    FrameTimes oursTimes, theirTimes;
    for (auto* pair : { &ours, &theirs })
    {
        pair->showRow(49990);
        pair->caretAt(50001, 4);
        pair->paint();
    }
    for (auto _ : state)
    {
        for (int i = 0; i < 200; ++i)
        {
            auto* first = i % 2 == 0 ? &ours : &theirs;
            auto* second = first == &ours ? &theirs : &ours;
            for (auto* pair : { first, second })
                (pair == &ours ? oursTimes : theirTimes).time([pair] { timedKeystroke(*pair); });
        }
        state.PauseTiming();
        bool landed = true;
        for (auto* pair : { &ours, &theirs })
        {
            landed = landed && pair->code.getLine(50001).startsWith("    " + juce::String::repeatedString("x", 200));
            pair->code.deleteSection(juce::CodeDocument::Position(pair->code, 50001, 4), juce::CodeDocument::Position(pair->code, 50001, 204));
            pair->caretAt(50001, 4);
        }
        state.ResumeTiming();
        if (!landed)
        {
            state.SkipWithError("the typed text did not land at the caret");
            break;
        }
    }
    state.counters["p99_ratio"] = percentile(oursTimes.wall, 0.99) / percentile(theirTimes.wall, 0.99);
    state.counters["cpu_p99_ratio"] = percentile(oursTimes.cpu, 0.99) / percentile(theirTimes.cpu, 0.99);
    state.counters["ours_p99_ms"] = percentile(oursTimes.wall, 0.99);
    state.counters["juce_p99_ms"] = percentile(theirTimes.wall, 0.99);
}

/** The caret's own 50 ms repaint: a small clip around each editor's caret, inside a fold range of 3,000 rows. */
void caretBlinkInsideFoldRange(benchmark::State& state, bool engine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EditorPair pair(engine);
    if (engine)
    {
        mcl::FoldableLineRange::List roots;
        roots.add(new mcl::FoldableLineRange(pair.code, {1000, 4000}));
        pair.doc->getFoldableLineRangeHolder().setRanges(roots);
    }
    pair.showRow(3500);
    pair.caretAt(3510, 6);
    pair.paint();
    const auto caret = engine ? pair.editor->getCaret().getCaretRectangles()[0].getSmallestIntegerContainer()
                              : pair.juceEditor->getCaretRectangleForCharIndex(pair.juceEditor->getCaretPosition());
    const auto clip = juce::Rectangle<int>(12, 24).withCentre(caret.getCentre());
    if (!pair.component().getLocalBounds().contains(clip))
        state.SkipWithError("the caret is not on screen");
    for (auto _ : state)
        timedBlink(pair, clip);
    if (engine && !pair.editor->lastTokenisedRows.isEmpty())
        state.SkipWithError("the blink retokenised rows");
}
/** One scan of the text by the language's fold scanner, installed in place of the last one. */
void foldScanAndInstall(benchmark::State& state, bool xml, bool balanced)
{
    juce::String text;
    if (xml)
        text = balanced ? "<r>\n" + juce::String::repeatedString("<e>\n  <f a=\"1\"/>\n</e>\n", 53333) + "</r>\n"
                        : juce::String::repeatedString("<t>\n", 160000);
    else
        text = balanced ? juce::String::repeatedString("if (a) {\n  b();\n}\n", 53333) : juce::String::repeatedString("{\n", 160000);

    juce::CodeDocument doc;
    doc.replaceAllContent(text);
    mcl::XmlLanguageManager xmlManager;
    mcl::FoldableLineRange::Tree tree;

    for (auto _ : state)
        tree.setRanges(xml ? xmlManager.createLineRange(doc) : mcl::LanguageManager::createBraceAndCommentRanges(doc));

    state.counters["ranges"] = (double) tree.getAllRanges().size();
}
} // namespace

BENCHMARK_CAPTURE(foldScanAndInstall, Xml160000LinesBalanced, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(foldScanAndInstall, Xml160000OpenTags, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(foldScanAndInstall, Braces160000LinesBalanced, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(foldScanAndInstall, Braces160000Open, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadToFirstPaint, MclTextEditor, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(loadToFirstPaint, JuceCodeEditorComponent, false)->Unit(benchmark::kMillisecond)->Iterations(3);
// Ten passes of 100 pages down the document: 1,000 frames, so that the p99 is the tenth slowest frame, not
// one preemption.
BENCHMARK_CAPTURE(scrollPages, MclTextEditor100Pages, true)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(scrollPages, JuceCodeEditorComponent100Pages, false)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(scrollPaired, Pages, rowsPerPage)->Name("scrollPagesPaired/MclOverJuce100Pages")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(scrollPaired, Rows, 3)->Name("scrollRowsPaired/MclOverJuce3RowsPerFrame")->Unit(benchmark::kMillisecond)->Iterations(10);
// Five runs of 200 keys: the p99 of 1,000 keystrokes.
BENCHMARK_CAPTURE(keystrokeLatency, MclTextEditor200Keys, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(keystrokeLatency, JuceCodeEditorComponent200Keys, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(keystrokeLatencyPaired)->Name("keystrokeLatencyPaired/MclOverJuce200Keys")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(caretBlinkInsideFoldRange, MclTextEditor3000RowFold, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(caretBlinkInsideFoldRange, JuceCodeEditorComponent, false)->Unit(benchmark::kMicrosecond);

namespace
{
/** Non-overlapping matches of a pattern over a text, with PCRE2's JIT, as a caller would do it. */
int countWithPcre2(const juce::String& pattern, const juce::String& text, bool literal)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    auto* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.toRawUTF8()), pattern.getNumBytesAsUTF8(),
                               PCRE2_UTF | (literal ? PCRE2_LITERAL : 0u), &error, &offset, nullptr);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    auto* match = pcre2_match_data_create_from_pattern(code, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.toRawUTF8());
    const auto size = text.getNumBytesAsUTF8();
    int count = 0;
    for (PCRE2_SIZE at = 0; at <= size;)
    {
        // The text is checked as UTF-8 once, as any caller walking its matches would do.
        if (pcre2_match(code, subject, size, at, at == 0 ? 0u : PCRE2_NO_UTF_CHECK, match, nullptr) < 0)
            break;
        const auto* v = pcre2_get_ovector_pointer(match);
        ++count;
        at = v[1] > v[0] ? v[1] : v[0] + 1;
    }
    pcre2_match_data_free(match);
    pcre2_code_free(code);
    return count;
}

/** The search box over its document; the peer is PCRE2 over the document's text. */
void searchText(benchmark::State& state, bool engine, bool regex, int lines, const char* pattern)
{
    juce::CodeDocument code;
    code.replaceAllContent(makeScript(lines));
    mcl::TextDocument doc(code);
    mcl::SearchBoxComponent box(doc, 1.0f);
    box.regexButton.setToggleStateAndUpdateIcon(regex);
    const int expected = countWithPcre2(pattern, code.getAllContent(), !regex);
    int found = 0;
    for (auto _ : state)
    {
        if (engine)
        {
            box.search(pattern);
            found = doc.searchResults.size();
        }
        else
        {
            found = countWithPcre2(pattern, code.getAllContent(), !regex);
        }
        benchmark::DoNotOptimize(found);
    }
    if (found != expected || found == 0)
        state.SkipWithError("the search and PCRE2 found different hits");
    state.counters["hits"] = found;
}

/** 5,000 tokens of mixed case and priority sorted for an input; the peer sorts the bare texts
    with the same order. */
void sortTokens(benchmark::State& state, bool engine)
{
    mcl::TokenCollection::List list;
    juce::Random r(7);
    std::vector<std::pair<int, juce::String>> plain;
    for (int i = 0; i < 5000; ++i)
    {
        juce::String text = (r.nextBool() ? "get" : "Get") + juce::String(r.nextInt(100000)) + (r.nextBool() ? "Value" : "Name");
        auto* t = new mcl::TokenCollection::Token(text);
        t->priority = r.nextInt(4) * 10;
        list.add(t);
        plain.push_back({t->priority, text});
    }
    struct Source : mcl::TokenCollection::Provider
    {
        explicit Source(const mcl::TokenCollection::List& l) : tokens(l) {}
        void addTokens(mcl::TokenCollection::List& out) override { out.addArray(tokens); }
        mcl::TokenCollection::List tokens;
    };
    mcl::TokenCollection collection;
    collection.addTokenProvider(new Source(list));
    collection.setEnabled(true);
    collection.waitForThreadToExit(-1);
    const juce::String input("Get");
    auto peerLess = [&input](const std::pair<int, juce::String>& a, const std::pair<int, juce::String>& b) {
        const bool ac = a.second.contains(input), bc = b.second.contains(input);
        if (ac != bc)
            return ac;
        if (a.first != b.first)
            return a.first > b.first;
        return a.second.compareIgnoreCase(b.second) < 0;
    };
    for (auto _ : state)
    {
        if (engine)
        {
            collection.sortForInput("");
            collection.sortForInput(input);
        }
        else
        {
            std::sort(plain.begin(), plain.end(), [](auto& a, auto& b) { return a.second < b.second; });
            std::sort(plain.begin(), plain.end(), peerLess);
        }
    }
    if (engine)
    {
        std::sort(plain.begin(), plain.end(), peerLess);
        const auto sorted = collection.getTokens();
        for (int i = 0; i < sorted.size(); ++i)
            if (sorted[i]->tokenContent.compareIgnoreCase(plain[(size_t) i].second) != 0)
            {
                state.SkipWithError("the token order differs from the plain sort");
                break;
            }
    }
}
} // namespace

BENCHMARK_CAPTURE(searchText, MclSearchBox3Chars10000Lines, true, false, 10000, "var")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchText, Pcre2Literal3Chars10000Lines, false, false, 10000, "var")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchText, MclSearchBoxRegex1MB, true, true, 30000, "v[0-9]+ =")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchText, Pcre2Regex1MB, false, true, 30000, "v[0-9]+ =")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sortTokens, MclSortForInput5000Tokens, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sortTokens, PlainStringSort5000, false)->Unit(benchmark::kMillisecond);
