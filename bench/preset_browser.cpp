// The preset browser on 10,000 presets (100 banks of 10 categories of 10 presets): opening it, and
// one search keystroke, which lists and filters the whole tree, against a plain recursive
// juce::File::findChildFiles with String::containsIgnoreCase over the same files. Preset
// collections of 1,000 presets: writing and reading the compressed form against zlib's compress2
// at level 9 and uncompress of the same bytes. Every pair checks that both sides agree.

#include "bench/BenchCommon.h"

#include "controller/files/FrontendHandler.h"
#include "ui/dialogs/PresetCollections.h"
#include "ui/preset_browser/PresetBrowser.h"

#include <zlib.h>

using namespace mivo;

namespace
{
constexpr int numBanks = 100;
constexpr int numCategories = 10;
constexpr int presetsPerCategory = 10;
const char* const searchText = "pad";

/** The preset tree below the (temporary) user-preset folder, made once and removed at the end. */
struct PresetTree
{
    PresetTree()
    {
        root = FrontendHandler::getUserPresetDirectory();
        root.createDirectory();

        for (int b = 0; b < numBanks; ++b)
            for (int c = 0; c < numCategories; ++c)
            {
                // Every tenth category is a "Pads" one: its presets match through the folder.
                const auto category = root.getChildFile("Bank " + juce::String(b))
                                          .getChildFile(c == 3 ? juce::String("Pads") : "Category " + juce::String(c));
                category.createDirectory();

                for (int p = 0; p < presetsPerCategory; ++p)
                {
                    const auto name = p == 7 ? juce::String("Warm Pad") : "Preset " + juce::String(p);
                    category.getChildFile(name + ".preset")
                        .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Preset Version=\"1.0.0\" Tags=\"Lead\">\n"
                                         "  <Content Processor=\"Interface\">\n    <Control type=\"ScriptSlider\" id=\"K\" value=\""
                                             + juce::String(p * 0.1) + "\"/>\n  </Content>\n</Preset>\n",
                                         false, false, "\n");
                }
            }
    }

    // The tree lies below the temporary HOME, which goes with everything in it.


    static PresetTree& get()
    {
        static PresetTree tree;
        return tree;
    }

    juce::File root;
};

/** What the plain peer finds for the search text. */
int countWithPlainSearch(const juce::File& root, const juce::String& text)
{
    int n = 0;

    for (const auto& f : root.findChildFiles(juce::File::findFiles, true, "*"))
        n += f.getFullPathName().containsIgnoreCase(text) ? 1 : 0;

    return n;
}

void BM_PresetBrowserOpen(benchmark::State& state)
{
    auto& tree = PresetTree::get();
    bench::Controller<> mc;

    for (auto _ : state)
    {
        auto browser = std::make_unique<PresetBrowser>(&mc, 810, 500);
        browser->setOptions({});
        benchmark::DoNotOptimize(browser->getAllPresets().size());

        if (browser->getAllPresets().size() != numBanks * numCategories * presetsPerCategory)
            state.SkipWithError("wrong number of presets");

        state.PauseTiming();
        browser.reset();
        state.ResumeTiming();
    }

    tree.root.getChildFile("db.json").deleteFile();
}

void BM_PresetBrowserSearchKeystroke(benchmark::State& state)
{
    auto& tree = PresetTree::get();
    bench::Controller<> mc;
    auto browser = std::make_unique<PresetBrowser>(&mc, 810, 500);
    browser->setOptions({});
    auto& label = browser->getSearchBar().getLabel();
    const auto expected = countWithPlainSearch(tree.root, searchText);
    bool flip = false;

    for (auto _ : state)
    {
        // Two texts with the same matches, so every keystroke filters anew.
        flip = !flip;
        label.setText(flip ? "pad" : "PAD", juce::sendNotificationSync);
        benchmark::DoNotOptimize(browser->getPresetColumn().getModel().getEntries().size());
    }

    if (browser->getPresetColumn().getModel().getEntries().size() != expected)
        state.SkipWithError("the browser and the plain search disagree");

    state.counters["matches"] = (double) expected;
    browser.reset();
    tree.root.getChildFile("db.json").deleteFile();
}

void BM_PlainRecursiveSearch(benchmark::State& state)
{
    auto& tree = PresetTree::get();

    for (auto _ : state)
        benchmark::DoNotOptimize(countWithPlainSearch(tree.root, searchText));
}

/** 1,000 presets of the tree as one collection. */
const juce::ValueTree& thousandPresets()
{
    static const auto collection = []
    {
        auto& tree = PresetTree::get();
        juce::ValueTree c("PresetCollection");

        for (int b = 0; b < 10; ++b)
        {
            juce::String error;
            auto part = PresetCollections::buildCollection(tree.root, tree.root.getChildFile("Bank " + juce::String(b)), error);

            while (part.getNumChildren() > 0)
            {
                auto child = part.getChild(0);
                part.removeChild(0, nullptr);
                c.appendChild(child, nullptr);
            }
        }

        return c;
    }();

    return collection;
}

juce::MemoryBlock streamOf(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream mos;
    tree.writeToStream(mos);
    return mos.getMemoryBlock();
}

void BM_CollectionWrite(benchmark::State& state)
{
    const auto& collection = thousandPresets();
    size_t bytes = 0;

    for (auto _ : state)
    {
        auto data = PresetCollections::toBinary(collection);
        bytes = data.getSize();
        benchmark::DoNotOptimize(data.getData());
    }

    if (collection.getNumChildren() != 1000)
        state.SkipWithError("wrong number of presets");

    state.counters["bytes"] = (double) bytes;
}

void BM_ZlibCompress2(benchmark::State& state)
{
    const auto raw = streamOf(thousandPresets());
    std::vector<Bytef> out(compressBound((uLong) raw.getSize()));
    uLongf size = 0;

    for (auto _ : state)
    {
        size = (uLongf) out.size();
        compress2(out.data(), &size, (const Bytef*) raw.getData(), (uLong) raw.getSize(), 9);
        benchmark::DoNotOptimize(out.data());
    }

    // Both write the same zlib stream of the same tree.
    const auto ours = PresetCollections::toBinary(thousandPresets());

    if (ours.getSize() != size || memcmp(ours.getData(), out.data(), size) != 0)
        state.SkipWithError("zlib and the collection writer disagree");

    state.counters["bytes"] = (double) size;
}

void BM_CollectionRead(benchmark::State& state)
{
    const auto data = PresetCollections::toBinary(thousandPresets());
    int children = 0;

    for (auto _ : state)
    {
        auto tree = PresetCollections::fromBinary(data.getData(), data.getSize());
        children = tree.getNumChildren();
        benchmark::DoNotOptimize(children);
    }

    if (children != 1000)
        state.SkipWithError("wrong number of presets read");
}

void BM_ZlibUncompress(benchmark::State& state)
{
    const auto raw = streamOf(thousandPresets());
    const auto data = PresetCollections::toBinary(thousandPresets());
    std::vector<Bytef> out(raw.getSize());
    uLongf size = 0;

    for (auto _ : state)
    {
        size = (uLongf) out.size();
        uncompress(out.data(), &size, (const Bytef*) data.getData(), (uLong) data.getSize());
        benchmark::DoNotOptimize(out.data());
    }

    if (size != raw.getSize() || memcmp(out.data(), raw.getData(), size) != 0)
        state.SkipWithError("uncompress gave other bytes");
}
} // namespace

BENCHMARK(BM_PresetBrowserOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetBrowserSearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRecursiveSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
