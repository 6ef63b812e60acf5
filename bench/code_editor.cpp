// The multi-caret code editor against JUCE's own code editor component on the same text: loading
// a 100,000-line document to its first picture, scrolling page by page, and the latency of a
// keystroke (the edit plus the repaint) in the middle of the document; and the caret blink's
// repaint inside a long fold range, which must reuse the cached token types.

#include "code_editor/editor/TextEditor.h"

#include <benchmark/benchmark.h>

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

/** Either editor over its own copy of the text, painted into an image of its size. */
struct EditorPair
{
    explicit EditorPair(bool engine) : useEngine(engine)
    {
        code.replaceAllContent(script());
        if (useEngine)
        {
            doc = std::make_unique<mcl::TextDocument>(code);
            editor = std::make_unique<mcl::TextEditor>(*doc);
            editor->setSize(editorWidth, editorHeight);
        }
        else
        {
            juceEditor = std::make_unique<juce::CodeEditorComponent>(code, &tokeniser);
            juceEditor->setFont(juce::Font("Consolas", 15.0f, juce::Font::plain));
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

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[(size_t) juce::jlimit(0, (int) v.size() - 1, (int) std::ceil(p * (double) v.size()) - 1)];
}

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

void scrollPages(benchmark::State& state, bool engine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EditorPair pair(engine);
    pair.paint();
    constexpr int rowsPerPage = 30;
    std::vector<double> ms;
    for (auto _ : state)
    {
        for (int page = 1; page <= 100; ++page)
        {
            const auto start = juce::Time::getHighResolutionTicks();
            pair.showRow(page * rowsPerPage);
            pair.paint();
            ms.push_back(juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks() - start) * 1000.0);
        }
        pair.showRow(0);
    }
    // Time per frame: one page scrolled and painted.
    state.counters["frame_ms"] = std::accumulate(ms.begin(), ms.end(), 0.0) / (double) juce::jmax<size_t>(1, ms.size());
    state.counters["frame_p99_ms"] = percentile(ms, 0.99);
}

void keystrokeLatency(benchmark::State& state, bool engine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EditorPair pair(engine);
    pair.showRow(49990);
    pair.caretAt(50001, 4);
    pair.paint();
    std::vector<double> ms;
    for (auto _ : state)
    {
        for (int i = 0; i < 200; ++i)
        {
            const auto start = juce::Time::getHighResolutionTicks();
            pair.type("x");
            pair.paint();
            ms.push_back(juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks() - start) * 1000.0);
        }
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
    state.counters["p99_ms"] = percentile(ms, 0.99);
}

/** The caret's own 50 ms repaint: a small clip inside a fold range of 3,000 rows. */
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
    const juce::Rectangle<int> clip(40, 200, 12, 24);
    for (auto _ : state)
        pair.paint(clip);
    if (engine && !pair.editor->lastTokenisedRows.isEmpty())
        state.SkipWithError("the blink retokenised rows");
}
} // namespace

BENCHMARK_CAPTURE(loadToFirstPaint, MclTextEditor, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(loadToFirstPaint, JuceCodeEditorComponent, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(scrollPages, MclTextEditor100Pages, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(scrollPages, JuceCodeEditorComponent100Pages, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(keystrokeLatency, MclTextEditor200Keys, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(keystrokeLatency, JuceCodeEditorComponent200Keys, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(caretBlinkInsideFoldRange, MclTextEditor3000RowFold, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(caretBlinkInsideFoldRange, JuceCodeEditorComponent, false)->Unit(benchmark::kMicrosecond);
