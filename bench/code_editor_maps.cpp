// The code editor's side panels on large documents: rebuilding and painting the code map of a
// 9,999-line, 80-column document after a keystroke against a plain component that takes the same
// keystroke and walks the same text to fill the same character rectangles (the map also colours by
// tokens, which it keeps between rebuilds and reads again only around the edit; the plain one has
// none); the same after a change of tokeniser, when the map reads the whole document (reported);
// painting alone from rectangles built once; and the fold map and document tree rebuilt from the
// fold ranges of a 10,000-line document (reported, no peer).

#include "code_editor/editor/FullEditor.h"
#include "code_editor/maps/DocTreeView.h"
#include "code_editor/maps/FoldRangeTreeBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cwctype>

namespace
{
constexpr int mapWidth = 150, mapHeight = 600;

juce::String makeSource(int lines, int columns)
{
    juce::MemoryOutputStream text;
    for (int i = 0; i < lines; ++i)
    {
        juce::String line;
        if (i % 20 == 0)
            line = "class Voice" + juce::String(i) + " {";
        else if (i % 20 == 19)
            line = "};";
        else if (i % 5 == 0)
            line = "    void render" + juce::String(i) + "() { x = y * 2; }";
        else
            line = "    float value" + juce::String(i) + " = 0.5f; // A comment";
        while (line.length() < columns)
            line << " + x";
        text << line.substring(0, columns) << (i + 1 < lines ? "\n" : "");
    }
    return text.toString();
}

/** The map inside a full editor, which lends it the tokeniser and the colours. */
struct MapFixture
{
    MapFixture() : doc(code)
    {
        code.replaceAllContent(makeSource(9999, 80));
        editor = std::make_unique<mcl::FullEditor>(doc, juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("mivo-bench-no-settings.json"));
        editor->editor.tokeniser = std::make_unique<juce::CPlusPlusCodeTokeniser>();
        editor->setSize(mapWidth + 600, mapHeight + 32);
        doc.setDisplayedLineRange({4000, 4040});
    }

    juce::CodeDocument code;
    mcl::TextDocument doc;
    std::unique_ptr<mcl::FullEditor> editor;
};

/** The same character blocks without tokens: a colour per character class. */
struct PlainBlocks : public juce::Component
{
    explicit PlainBlocks(const juce::CodeDocument& d) : code(d) {}

    void rebuild()
    {
        rects.clearQuick();
        const int n = code.getNumLines();
        const float charWidth = (float) (getWidth() - 6) / 80.0f;
        const float lineHeight = (float) getHeight() / (float) juce::jmin(getHeight() / 2, n);
        for (int line = 0; line < n; ++line)
        {
            const auto text = code.getLine(line);
            int i = 0;
            for (auto p = text.getCharPointer(); !p.isEmpty(); ++i)
            {
                const auto c = p.getAndAdvance();
                if (c == '\n')
                    break;
                rects.add({{(float) i * charWidth + 3.0f, (float) line * lineHeight, charWidth, lineHeight},
                           std::iswspace((wint_t) c) != 0 ? juce::Colours::transparentBlack : juce::Colours::white.withAlpha(0.7f), line});
            }
        }
    }

    void paint(juce::Graphics& g) override
    {
        filled = 0;
        float yOffset = -1.0f;
        for (auto& r : rects)
        {
            if (!shown.contains(r.line) || r.colour.isTransparent())
                continue;
            if (yOffset < 0.0f)
                yOffset = (float) (int) r.area.getY();
            g.setColour(r.colour);
            g.fillRect(r.area.getX(), r.area.getY() - yOffset, r.area.getWidth() * 0.8f, r.area.getHeight() * 0.75f);
            ++filled;
        }
    }

    struct Block
    {
        juce::Rectangle<float> area;
        juce::Colour colour;
        int line;
    };

    const juce::CodeDocument& code;
    juce::Array<Block> rects;
    juce::Range<int> shown;
    int filled = 0;
};

int countPaintedBlocks(const mcl::CodeMap& map)
{
    int n = 0;
    for (auto& r : map.getColouredRectangles())
        n += map.getDisplayedLines().contains(r.line) && !r.colour.isTransparent() ? 1 : 0;
    return n;
}

enum class Rebuild
{
    engineAfterKeystroke,
    plainAfterKeystroke,
    engineReadingAllTokens
};

void codeMapRebuildAndPaint(benchmark::State& state, Rebuild kind)
{
    MapFixture f;
    auto& map = f.editor->codeMap;
    const bool engine = kind != Rebuild::plainAfterKeystroke;
    juce::Image image(juce::Image::ARGB, mapWidth, mapHeight, true);
    PlainBlocks plain(f.code);
    plain.setSize(mapWidth, mapHeight);
    map.buildRectangles();
    int keystrokes = 0;

    for (auto _ : state)
    {
        // One keystroke in the middle of the document, typed and taken back in turn, so the
        // text keeps its size; the plain side gets the same edit.
        const juce::CodeDocument::Position at(f.code, 4020, 10);
        if (keystrokes++ % 2 == 0)
            f.code.insertText(at, "x");
        else
            f.code.deleteSection(at.getPosition(), at.getPosition() + 1);

        juce::Graphics g(image);
        if (engine)
        {
            if (kind == Rebuild::engineReadingAllTokens)
                map.invalidateTokens();
            map.buildRectangles();
            map.setVisibleLines(f.doc.getDisplayedLineRange());
            map.paintEntireComponent(g, true);
        }
        else
        {
            plain.rebuild();
            plain.shown = map.getDisplayedLines();
            plain.paintEntireComponent(g, true);
        }
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }

    map.buildRectangles();
    map.setVisibleLines(f.doc.getDisplayedLineRange());
    plain.rebuild();
    plain.shown = map.getDisplayedLines();
    juce::Graphics g(image);
    plain.paintEntireComponent(g, true);
    if (map.getDisplayedLines().isEmpty() || countPaintedBlocks(map) != plain.filled)
        state.SkipWithError("the map and the plain blocks fill different characters");

    // The tokens kept across the keystrokes are those of a fresh read.
    if (engine)
    {
        map.buildRectangles();
        const auto kept = map.getTokenCache().getTokens();
        map.invalidateTokens();
        map.buildRectangles();
        const auto& fresh = map.getTokenCache().getTokens();
        if (kept.size() != fresh.size() || !std::equal(kept.begin(), kept.end(), fresh.begin(), [](const auto& a, const auto& b) {
                return a.start == b.start && a.end == b.end && a.type == b.type;
            }))
            state.SkipWithError("the kept tokens differ from a fresh read");
    }
    state.counters["blocks"] = plain.filled;
}

/** Painting alone, from rectangles built once. */
void codeMapPaint(benchmark::State& state, bool engine)
{
    MapFixture f;
    auto& map = f.editor->codeMap;
    map.buildRectangles();
    map.setVisibleLines(f.doc.getDisplayedLineRange());
    PlainBlocks plain(f.code);
    plain.setSize(mapWidth, mapHeight);
    plain.rebuild();
    plain.shown = map.getDisplayedLines();
    juce::Image image(juce::Image::ARGB, mapWidth, mapHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        if (engine)
            map.paintEntireComponent(g, true);
        else
            plain.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
    if (countPaintedBlocks(map) != plain.filled && !engine)
        state.SkipWithError("the map and the plain blocks fill different characters");
}

juce::String tenThousandLines()
{
    return makeSource(10000, 60);
}

void foldMapRebuild(benchmark::State& state)
{
    juce::CodeDocument code;
    code.replaceAllContent(tenThousandLines());
    mcl::TextDocument doc(code);
    doc.getFoldableLineRangeHolder().setRanges(mcl::LanguageManager::createBraceAndCommentRanges(code));
    mcl::FoldMap map(doc);
    map.setSize(300, 600);
    for (auto _ : state)
        map.rebuild();
    if (map.getItems().size() != 500)
        state.SkipWithError("the fold map lost classes");
    state.counters["rows"] = map.getFlatList().size();
}

void docTreeRebuild(benchmark::State& state)
{
    struct Braces : public mcl::LanguageManager
    {
        juce::CodeTokeniser* createCodeTokeniser() override { return nullptr; }
        void processFoldTitle(juce::String&) override {}
    };
    juce::CodeDocument code;
    code.replaceAllContent(tenThousandLines());
    auto builder = std::make_unique<mcl::FoldRangeTreeBuilder>(code, std::make_unique<Braces>());
    auto* b = builder.get();
    mcl::DocTreeView view(std::move(builder));
    view.setSize(300, 600);
    for (auto _ : state)
        b->rebuild();
    if (b->getRoot() == nullptr || b->getRoot()->children.size() != 500)
        state.SkipWithError("the tree lost classes");
    state.counters["rows"] = view.getTreeView().getNumRowsInTree();
}
} // namespace

BENCHMARK_CAPTURE(codeMapRebuildAndPaint, MclCodeMap9999LinesAfterKeystroke, Rebuild::engineAfterKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(codeMapRebuildAndPaint, PlainComponentSameBlocksAfterKeystroke, Rebuild::plainAfterKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(codeMapRebuildAndPaint, MclCodeMap9999LinesReadingAllTokens, Rebuild::engineReadingAllTokens)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(codeMapPaint, MclCodeMap9999Lines, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(codeMapPaint, PlainComponentSameBlocks, false)->Unit(benchmark::kMicrosecond);
BENCHMARK(foldMapRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(docTreeRebuild)->Unit(benchmark::kMillisecond);
