// The preset browser on 10,000 presets (100 banks of 10 categories of 10 presets): opening it, and
// one search keystroke, which lists and filters the whole tree, against a plain recursive
// juce::File::findChildFiles with String::containsIgnoreCase over the same files. Preset
// collections of 1,000 presets: writing the compressed form from the parsed preset documents (as an
// export does; also from the collection as a tree) and reading it, against zlib's compress2 at
// level 9 and uncompress of the same bytes; also against the same whole work done with JUCE's own
// tree writer and (unbounded) reader around zlib, and a whole export from the preset files for
// scale. Neither side of a pair reads files. Every pair checks that both sides agree.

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

/** Each of the first ten banks' collection, as the export reads it. */
std::unique_ptr<juce::XmlElement> readThousandPresets()
{
    auto& tree = PresetTree::get();
    auto collection = std::make_unique<juce::XmlElement>("PresetCollection");

    for (int b = 0; b < 10; ++b)
    {
        juce::String error;
        auto part = PresetCollections::buildCollectionXml(tree.root, tree.root.getChildFile("Bank " + juce::String(b)), error);

        if (part == nullptr)
            return {};

        while (auto* child = part->getFirstChildElement())
        {
            part->removeChildElement(child, false);
            collection->addChildElement(child);
        }
    }

    return collection;
}

/** 1,000 presets of the tree as one collection: the parsed documents an export writes from. */
const juce::XmlElement& thousandPresetDocuments()
{
    static const auto collection = readThousandPresets();
    return *collection;
}

/** The same collection as a tree, as an import reads it. */
const juce::ValueTree& thousandPresets()
{
    static const auto collection = juce::ValueTree::fromXml(thousandPresetDocuments());
    return collection;
}

juce::MemoryBlock streamOf(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream mos;
    tree.writeToStream(mos);
    return mos.getMemoryBlock();
}

/** An export's work once the presets are read: the documents written as the tree stream and deflated. */
void BM_CollectionWrite(benchmark::State& state)
{
    const auto& collection = thousandPresetDocuments();
    size_t bytes = 0;

    for (auto _ : state)
    {
        auto data = PresetCollections::toBinary(collection);
        bytes = data.getSize();
        benchmark::DoNotOptimize(data.getData());
    }

    if (collection.getNumChildElements() != 1000)
        state.SkipWithError("wrong number of presets");

    state.counters["bytes"] = (double) bytes;
}

/** The same bytes written from the collection as a tree. */
void BM_CollectionTreeWrite(benchmark::State& state)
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

    // Both write the same zlib stream of the same tree, from the documents and from the tree.
    const auto same = [&](const juce::MemoryBlock& ours)
    { return ours.getSize() == size && memcmp(ours.getData(), out.data(), size) == 0; };

    if (! same(PresetCollections::toBinary(thousandPresetDocuments())) || ! same(PresetCollections::toBinary(thousandPresets())))
        state.SkipWithError("zlib and the collection writer disagree");

    state.counters["bytes"] = (double) size;
}

/** A whole export after the question: reading the 1,000 preset files and writing the collection. */
void BM_CollectionExportFromFiles(benchmark::State& state)
{
    // The files are made before the timing starts.
    const auto expected = PresetCollections::toBinary(thousandPresets()).getSize();
    size_t bytes = 0;

    for (auto _ : state)
    {
        const auto collection = readThousandPresets();
        auto data = PresetCollections::toBinary(*collection);
        bytes = data.getSize();
        benchmark::DoNotOptimize(data.getData());
    }

    if (bytes != expected)
        state.SkipWithError("the export from the files wrote other bytes");
}

/** The same export through a tree of the presets, as the collection tree is built for an import. */
void BM_CollectionExportFromFilesThroughTree(benchmark::State& state)
{
    const auto expected = PresetCollections::toBinary(thousandPresets()).getSize();
    auto& tree = PresetTree::get();
    size_t bytes = 0;

    for (auto _ : state)
    {
        juce::ValueTree collection("PresetCollection");

        for (int b = 0; b < 10; ++b)
        {
            juce::String error;
            auto part = PresetCollections::buildCollection(tree.root, tree.root.getChildFile("Bank " + juce::String(b)), error);

            while (part.getNumChildren() > 0)
            {
                auto child = part.getChild(0);
                part.removeChild(0, nullptr);
                collection.appendChild(child, nullptr);
            }
        }

        auto data = PresetCollections::toBinary(collection);
        bytes = data.getSize();
        benchmark::DoNotOptimize(data.getData());
    }

    if (bytes != expected)
        state.SkipWithError("the export through the tree wrote other bytes");
}

/** The same work as writing a collection: JUCE's own tree writer, then compress2 at level 9. */
void BM_JuceStreamZlibCompress2(benchmark::State& state)
{
    const auto& collection = thousandPresets();
    juce::MemoryBlock out;

    for (auto _ : state)
    {
        juce::MemoryOutputStream raw;
        collection.writeToStream(raw);
        auto size = compressBound((uLong) raw.getDataSize());
        out.setSize(size);
        compress2((Bytef*) out.getData(), &size, (const Bytef*) raw.getData(), (uLong) raw.getDataSize(), 9);
        out.setSize(size);
        benchmark::DoNotOptimize(out.getData());
    }

    if (out != PresetCollections::toBinary(collection))
        state.SkipWithError("JUCE's writer and the collection writer disagree");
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

/** The same work as reading a collection without its bounds: inflate, then JUCE's own reader. */
void BM_ZlibUncompressJuceTree(benchmark::State& state)
{
    const auto& collection = thousandPresets();
    const auto raw = streamOf(collection);
    const auto data = PresetCollections::toBinary(collection);
    std::vector<Bytef> out(raw.getSize());
    juce::ValueTree tree;

    for (auto _ : state)
    {
        auto size = (uLongf) out.size();
        uncompress(out.data(), &size, (const Bytef*) data.getData(), (uLong) data.getSize());
        juce::MemoryInputStream in(out.data(), size, false);
        tree = juce::ValueTree::readFromStream(in);
        benchmark::DoNotOptimize(tree.getNumChildren());
    }

    if (! tree.isEquivalentTo(PresetCollections::fromBinary(data.getData(), data.getSize())))
        state.SkipWithError("JUCE's reader and the collection reader disagree");
}
} // namespace

BENCHMARK(BM_PresetBrowserOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetBrowserSearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRecursiveSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionTreeWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JuceStreamZlibCompress2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionExportFromFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionExportFromFilesThroughTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompressJuceTree)->Unit(benchmark::kMillisecond);
