#include <benchmark/benchmark.h>

#include "code_editor/script_editor/JavascriptTokeniser.h"
#include "markdown/elements/MarkdownElements.h"
#include "markdown/rendering/MarkdownRenderer.h"

#include <cmark.h>
#include <malloc.h>

// The same documents for every peer: the committed page that uses every element type, repeated
// to 1 MB and to 50 KB.
namespace
{
juce::String pageOfSize(int bytes)
{
    const auto page = juce::File(MIVO_MARKDOWN_PAGE).loadFileAsString();
    juce::String text;
    const auto pageBytes = page.getNumBytesAsUTF8() + 1;
    text.preallocateBytes((size_t) bytes + pageBytes);

    // The size is counted along: asking the text for it would walk the whole text every time.
    for (size_t size = 0; size < (size_t) bytes; size += pageBytes)
        text << page << "\n";

    return text;
}

const juce::String& megabytePage()
{
    static const auto text = pageOfSize(1 << 20);
    return text;
}

const juce::String& smallPage()
{
    static const auto text = pageOfSize(50 * 1024);
    return text;
}

const juce::String& pageBySize(int index)
{
    return index == 0 ? smallPage() : megabytePage();
}

int countCodeBlocks(const mivo::MarkdownParser& p)
{
    int n = 0;

    for (int i = 0; i < p.getNumElements(); ++i)
        n += dynamic_cast<mivo::MarkdownParser::CodeBlock*>(p.getElement(i)) != nullptr ? 1 : 0;

    return n;
}

int countCmarkCodeBlocks(cmark_node* doc)
{
    int n = 0;
    auto* it = cmark_iter_new(doc);

    for (auto ev = cmark_iter_next(it); ev != CMARK_EVENT_DONE; ev = cmark_iter_next(it))
        if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(cmark_iter_get_node(it)) == CMARK_NODE_CODE_BLOCK)
            ++n;

    cmark_iter_free(it);
    return n;
}

// Both read the page's fenced code blocks alike: the check that they parse the same document.
bool sameCodeBlocks(const juce::String& text)
{
    mivo::MarkdownParser p(text);
    p.parse();
    const auto utf8 = text.toStdString();
    auto* doc = cmark_parse_document(utf8.data(), utf8.size(), CMARK_OPT_DEFAULT);
    const bool same = p.getParseResult().wasOk() && countCodeBlocks(p) == countCmarkCodeBlocks(doc) && countCodeBlocks(p) > 0;
    cmark_node_free(doc);
    return same;
}

// The page as the HTML export writes it: every element into one buffer.
std::string writeHtml(const mivo::MarkdownParser& p)
{
    std::string html;
    p.reserveHtmlRoom(html);

    for (int i = 0; i < p.getNumElements(); ++i)
        p.getElement(i)->appendHtmlWithLinks(html, {});

    return html;
}

// The heap a parsed page holds, in MB: the two trees are read through memory of that size, so it
// is reported beside the times.
template <typename Parse, typename Free>
double heapMegabytesOf(Parse&& parse, Free&& freeResult)
{
    const auto before = mallinfo2().uordblks;
    auto* result = parse();
    const auto after = mallinfo2().uordblks;
    freeResult(result);
    return after > before ? (double) (after - before) / 1.0e6 : 0.0;
}

int countOf(const std::string& text, const char* what)
{
    int n = 0;

    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;

    return n;
}
} // namespace

static void BM_MarkdownParse(benchmark::State& state)
{
    const auto& text = pageBySize((int) state.range(0));

    if (! sameCodeBlocks(text))
        state.SkipWithError("the parsers disagree on the page's code blocks");

    state.counters["heap_MB"] = heapMegabytesOf(
        [&text] {
            auto* p = new mivo::MarkdownParser(text);
            p->parse();
            return p;
        },
        [](mivo::MarkdownParser* p) { delete p; });

    for (auto _ : state)
    {
        mivo::MarkdownParser p(text);
        p.parse();
        benchmark::DoNotOptimize(p.getNumElements());
    }

    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK(BM_MarkdownParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_CmarkParse(benchmark::State& state)
{
    const auto utf8 = pageBySize((int) state.range(0)).toStdString();
    state.counters["heap_MB"] = heapMegabytesOf([&utf8] { return cmark_parse_document(utf8.data(), utf8.size(), CMARK_OPT_DEFAULT); },
                                                [](cmark_node* doc) { cmark_node_free(doc); });

    for (auto _ : state)
    {
        auto* doc = cmark_parse_document(utf8.data(), utf8.size(), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(doc);
        cmark_node_free(doc);
    }

    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) utf8.size());
}
BENCHMARK(BM_CmarkParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_MarkdownHtml(benchmark::State& state)
{
    const auto& text = pageBySize((int) state.range(0));
    mivo::MarkdownParser p(text);
    p.parse();

    // The same code blocks come out as code in both writers.
    const auto ours = writeHtml(p);
    const auto utf8 = text.toStdString();
    auto* doc = cmark_parse_document(utf8.data(), utf8.size(), CMARK_OPT_DEFAULT);
    auto* theirs = cmark_render_html(doc, CMARK_OPT_DEFAULT);
    const bool same = countOf(ours, "<pre><code") == countOf(theirs, "<pre><code");
    free(theirs);
    cmark_node_free(doc);

    if (! same)
        state.SkipWithError("the writers disagree on the page's code blocks");

    for (auto _ : state)
        benchmark::DoNotOptimize(writeHtml(p));
}
BENCHMARK(BM_MarkdownHtml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_CmarkRenderHtml(benchmark::State& state)
{
    const auto utf8 = pageBySize((int) state.range(0)).toStdString();
    auto* doc = cmark_parse_document(utf8.data(), utf8.size(), CMARK_OPT_DEFAULT);

    for (auto _ : state)
    {
        auto* html = cmark_render_html(doc, CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(html);
        free(html);
    }

    cmark_node_free(doc);
}
BENCHMARK(BM_CmarkRenderHtml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Laying out the 50 KB page at width 800: every element at a new width, against JUCE laying out
// the page's text as one attributed string in the text font.
static void BM_MarkdownLayout(benchmark::State& state)
{
    mivo::MarkdownRenderer r(smallPage());
    r.parse();
    float width = 800.0f;

    for (auto _ : state)
    {
        // A width that differs by a hair makes every element lay out again.
        width = width == 800.0f ? 800.001f : 800.0f;
        benchmark::DoNotOptimize(r.getHeightForWidth(width));
    }
}
BENCHMARK(BM_MarkdownLayout)->Unit(benchmark::kMillisecond);

static void BM_JuceTextLayout(benchmark::State& state)
{
    mivo::MarkdownRenderer r(smallPage());
    r.parse();
    juce::String text;

    for (int i = 0; i < r.getNumElements(); ++i)
        text << r.getElement(i)->getTextToCopy() << "\n";

    juce::AttributedString s;
    s.append(text, r.getStyleData().font.withHeight(r.getStyleData().fontSize), juce::Colours::white);
    s.setWordWrap(juce::AttributedString::byWord);

    for (auto _ : state)
    {
        juce::TextLayout layout;
        layout.createLayout(s, 800.0f);
        benchmark::DoNotOptimize(layout.getHeight());
    }
}
BENCHMARK(BM_JuceTextLayout)->Unit(benchmark::kMillisecond);

// Tokenising a 10,000-line script, token by token, as a code editor colours it.
namespace
{
const juce::CodeDocument& scriptDocument()
{
    static juce::CodeDocument doc;

    if (doc.getNumLines() < 2)
    {
        static const char* const lines[] = { "const var knob = Content.getComponent(\"Knob1\"); // the main knob",
                                             "function onNoteOn() { local v = Message.getVelocity() * 0.5; Synth.addNoteOn(1, 64, v, 0); }",
                                             "reg counter = 0; if (isDefined(counter) && counter < 10) counter += 1;",
                                             "/* a block comment */ var list = [1, 2.5, 'three', 0x20];",
                                             "namespace Helpers { inline function clamp(x) { return Math.range(x, 0, 1); } }" };
        juce::String text;

        for (int i = 0; i < 10000; ++i)
            text << lines[i % 5] << "\n";

        doc.replaceAllContent(text);
    }

    return doc;
}

template <typename Tokeniser>
int countTokens()
{
    Tokeniser t;
    juce::CodeDocument::Iterator it(scriptDocument());
    int n = 0;

    // The empty last line after the final line feed reads as no character and moves nothing.
    for (auto before = it.getPosition(); ! it.isEOF(); before = it.getPosition())
    {
        t.readNextToken(it);

        if (it.getPosition() == before)
            break;

        ++n;
    }

    return n;
}
} // namespace

static void BM_ScriptTokeniser(benchmark::State& state)
{
    if (countTokens<mivo::JavascriptTokeniser>() != countTokens<juce::CPlusPlusCodeTokeniser>())
        state.SkipWithError("the tokenisers cut the script differently");

    for (auto _ : state)
        benchmark::DoNotOptimize(countTokens<mivo::JavascriptTokeniser>());
}
BENCHMARK(BM_ScriptTokeniser)->Unit(benchmark::kMillisecond);

static void BM_JuceCppTokeniser(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(countTokens<juce::CPlusPlusCodeTokeniser>());
}
BENCHMARK(BM_JuceCppTokeniser)->Unit(benchmark::kMillisecond);
