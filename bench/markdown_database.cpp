// The documentation cache and search: reading a 20 MB "content.dat" (one zstd frame at level 19
// of a value tree) with the engine's reader (decompression, the check that downloaded bytes are a
// well-formed tree, the tree) against libzstd's one-shot decompression of the same frame followed
// by JUCE's own unchecked tree reader, and against the decompression alone; and the search
// field's work per keystroke (all 21 of "Engine.getSampleRate()" after the first) over a
// database of 2,000 items against a plain scan of the same texts.
#include <benchmark/benchmark.h>

#include "markdown/database/DocumentationCacheFile.h"
#include "markdown/database/MarkdownDataBase.h"

#include <zstd.h>

namespace
{
using Item = mivo::MarkdownDataBase::Item;

juce::String pageText(juce::Random& rng, int numWords)
{
    static const char* words[] = { "sample", "rate", "engine", "voice", "buffer", "script", "return", "value",
                                   "the", "of", "gain", "filter", "callback", "note", "**bold**", "`code`" };
    juce::String s;

    for (int i = 0; i < numWords; ++i)
        s << words[rng.nextInt(16)] << (i % 12 == 11 ? "\n" : " ") << (rng.nextInt(50) == 0 ? juce::String(rng.nextInt(1000)) : juce::String());

    return s;
}

struct Content
{
    Content()
    {
        juce::Random rng(4);
        juce::ValueTree root("Item");

        while (raw.getSize() < 20 * 1000 * 1000)
        {
            for (int i = 0; i < 200; ++i)
            {
                juce::ValueTree page("Item");
                page.setProperty("URL", "/page" + juce::String(root.getNumChildren()), nullptr);
                page.setProperty("TocString", "Page " + juce::String(root.getNumChildren()), nullptr);
                page.setProperty("Content", pageText(rng, 1500), nullptr);
                root.appendChild(page, nullptr);
            }

            juce::MemoryOutputStream out;
            root.writeToStream(out);
            raw = out.getMemoryBlock();
        }

        mivo::DocumentationCacheFile::writeTree(root, frame);
    }

    juce::MemoryBlock raw, frame;
};

const Content& content()
{
    static const Content c;
    return c;
}

void BM_DocumentationCacheRead(benchmark::State& state)
{
    const auto& c = content();

    for (auto _ : state)
    {
        juce::ValueTree tree;

        if (mivo::DocumentationCacheFile::readTree(c.frame, tree).failed())
            state.SkipWithError("read failed");

        benchmark::DoNotOptimize(tree.getNumChildren());
    }

    state.SetBytesProcessed(juce::int64(state.iterations()) * juce::int64(c.raw.getSize()));
    state.counters["frameBytes"] = double(c.frame.getSize());
}

void BM_DocumentationCacheReadLibzstd(benchmark::State& state)
{
    const auto& c = content();
    auto* context = ZSTD_createDCtx();
    bool same = true;

    for (auto _ : state)
    {
        const auto size = ZSTD_getFrameContentSize(c.frame.getData(), c.frame.getSize());
        juce::MemoryBlock out((size_t) size);
        const auto n = ZSTD_decompressDCtx(context, out.getData(), out.getSize(), c.frame.getData(), c.frame.getSize());
        const auto tree = juce::ValueTree::readFromData(out.getData(), n);
        same = same && n == c.raw.getSize();
        benchmark::DoNotOptimize(tree.getNumChildren());
    }

    ZSTD_freeDCtx(context);

    juce::ValueTree ours;
    mivo::DocumentationCacheFile::readTree(c.frame, ours);
    juce::MemoryOutputStream oursRaw;
    ours.writeToStream(oursRaw);

    if (! same || oursRaw.getMemoryBlock() != c.raw)
        state.SkipWithError("the two readers disagree");

    state.SetBytesProcessed(juce::int64(state.iterations()) * juce::int64(c.raw.getSize()));
}

// The decompression alone, to show how much of either reader the tree takes.
void BM_DocumentationCacheDecompressOnly(benchmark::State& state)
{
    const auto& c = content();
    auto* context = ZSTD_createDCtx();
    juce::MemoryBlock out(c.raw.getSize());
    size_t n = 0;

    for (auto _ : state)
    {
        n = ZSTD_decompressDCtx(context, out.getData(), out.getSize(), c.frame.getData(), c.frame.getSize());
        benchmark::DoNotOptimize(out.getData());
    }

    ZSTD_freeDCtx(context);

    if (n != c.raw.getSize() || out != c.raw)
        state.SkipWithError("decompression differs");

    state.SetBytesProcessed(juce::int64(state.iterations()) * juce::int64(c.raw.getSize()));
}

struct Database
{
    Database()
    {
        juce::Random rng(9);
        db.rootItem.tocString = "Docs";

        for (int p = 0; p < 100; ++p)
        {
            Item page;
            page.tocString = "Class" + juce::String(p);
            page.keywords.addArray(juce::StringArray { page.tocString, "api" });
            page.description = pageText(rng, 12);

            for (int m = 0; m < 19; ++m)
            {
                Item method;
                method.tocString = (m == 7 ? "getSampleRate" : "method" + juce::String(m)) + juce::String(p);
                method.keywords.add(method.tocString);
                method.description = pageText(rng, 8);
                page.addChild(method);
            }

            db.rootItem.addChild(page);
        }
    }

    mivo::MarkdownDataBase db;
};

const juce::String typed = "Engine.getSampleRate()";

// What the search popup does per keystroke: a weighted copy of the flat list, then the keyword
// test until 50 matches.
void BM_DatabaseSearchPerKeystroke(benchmark::State& state)
{
    static Database d;
    const auto& flat = d.db.getFlatList();
    int matches = 0;

    for (auto _ : state)
    {
        for (int len = 2; len <= typed.length(); ++len)
        {
            const auto text = typed.substring(0, len);
            const auto sorted = d.db.sortByWeight(text, flat);
            matches = 0;

            for (const auto& item : sorted)
                if (item.matchesSearch(text) && ++matches == 50)
                    break;

            benchmark::DoNotOptimize(matches);
        }
    }

    state.counters["items"] = double(flat.size());
    // One iteration types the whole text: the time per keystroke is the time divided by this.
    state.counters["keystrokes"] = double(typed.length() - 1);
}

void BM_DatabaseSearchPlainScan(benchmark::State& state)
{
    static Database d;
    const auto& flat = d.db.getFlatList();

    for (auto _ : state)
    {
        for (int len = 2; len <= typed.length(); ++len)
        {
            const auto text = typed.substring(0, len).removeCharacters("()");
            int matches = 0;

            for (const auto& item : flat)
                if ((item.tocString.containsIgnoreCase(text) || item.description.containsIgnoreCase(text)) && ++matches == 50)
                    break;

            benchmark::DoNotOptimize(matches);
        }
    }
}
} // namespace

BENCHMARK(BM_DocumentationCacheRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentationCacheReadLibzstd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentationCacheDecompressOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseSearchPerKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseSearchPlainScan)->Unit(benchmark::kMillisecond);
