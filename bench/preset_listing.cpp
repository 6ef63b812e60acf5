// Listing user presets: 1,000 presets in 20 banks of 5 categories each.
//
// The browser lists banks, then categories, then the presets of a category on every refresh;
// next/previous and the tag database list every preset below the root. With expansions enabled
// each listed file is opened to check its required expansions.

#include "presets/UserPresetIO.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace mivo;

namespace
{
constexpr int numBanks = 20;
constexpr int numCategories = 5;
constexpr int presetsPerCategory = 10;

struct ListingContext : public UserPresetContext
{
    bool hasInterfaceProcessor() const override { return true; }
    juce::String getInterfaceProcessorId() const override { return "Interface"; }
    juce::ValueTree exportInterfaceContent() override { return {}; }
    bool isUsingCustomDataModel() const override { return false; }
    void exportStateManagers(juce::ValueTree&, const juce::Identifier&) override {}
    bool hasFrontendMacros() const override { return false; }
    juce::ValueTree exportMacroControls() override { return {}; }
    bool areExpansionsEnabled() const override { return expansionsEnabled; }
    juce::Array<ExpansionInfo> getLoadedExpansions() const override
    {
        juce::Array<ExpansionInfo> loaded;
        loaded.add({ "Alpha", 0 });
        loaded.add({ "Beta", 0 });
        return loaded;
    }
    juce::File getCurrentPresetFile() const override { return {}; }
    void setCurrentPresetFile(const juce::File&) override {}
    void sendPresetListChanged() override {}
    void sendPresetSaved(const juce::File&) override {}
    void loadPresetTree(const juce::ValueTree&, bool) override {}
    void logMessage(const juce::String&) override {}
    void askOkCancel(const juce::String&, const juce::String&, int, std::function<void(bool)>) override {}

    bool expansionsEnabled = true;
};

// A preset as the interface writes it: a few dozen controls and a module state.
juce::XmlElement makePreset(int index)
{
    juce::ValueTree preset("Preset");
    preset.setProperty("Version", "1.0.0", nullptr);

    if (index % 7 == 0)
        preset.setProperty("RequiredExpansions", "Alpha;Gamma;", nullptr); // Gamma is not loaded

    preset.setProperty("Notes", "A preset for the listing benchmark, number " + juce::String(index), nullptr);
    preset.setProperty("Tags", "Pad;Warm;Evolving", nullptr);

    juce::ValueTree content("Content");
    content.setProperty("Processor", "Interface", nullptr);

    for (int i = 0; i < 40; ++i)
    {
        juce::ValueTree c("Control");
        c.setProperty("type", "ScriptSlider", nullptr);
        c.setProperty("id", "Knob" + juce::String(i), nullptr);
        c.setProperty("value", (double) ((index * 31 + i) % 100) / 100.0, nullptr);
        content.appendChild(c, nullptr);
    }

    preset.appendChild(content, nullptr);

    juce::ValueTree modules("Modules");
    juce::ValueTree p("Processor");
    p.setProperty("id", "Sampler1", nullptr);
    p.setProperty("SampleMap", "{EXP::Alpha}Pads/Map" + juce::String(index % 13), nullptr);
    modules.appendChild(p, nullptr);
    preset.appendChild(modules, nullptr);

    return *preset.createXml();
}

struct PresetFolder
{
    PresetFolder()
    {
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("mivo-bench-presets", "", false)
                   .getChildFile("User Presets");

        int index = 0;

        for (int b = 0; b < numBanks; ++b)
            for (int c = 0; c < numCategories; ++c)
                for (int p = 0; p < presetsPerCategory; ++p, ++index)
                {
                    auto f = root.getChildFile("Bank " + juce::String(b)).getChildFile("Category " + juce::String(c))
                                 .getChildFile("Preset " + juce::String(index) + ".preset");
                    UserPresetIO::writePresetFile(f, makePreset(index));
                }
    }

    ~PresetFolder() { root.getParentDirectory().deleteRecursively(); }

    juce::File root;
};

PresetFolder& folder()
{
    static PresetFolder f;
    return f;
}

// The browser's three columns, walked completely: every bank, every category, every preset list.
void BM_BrowseAllColumns(benchmark::State& state)
{
    auto& root = folder().root;
    ListingContext context;
    context.expansionsEnabled = state.range(0) != 0;

    for (auto _ : state)
    {
        int numPresets = 0;

        for (auto& bank : UserPresetIO::listFolder(root, true, false, &context))
            for (auto& category : UserPresetIO::listFolder(bank, true, false, &context))
                numPresets += UserPresetIO::listFolder(category, false, false, &context).size();

        benchmark::DoNotOptimize(numPresets);

        if (numPresets != (context.expansionsEnabled ? 1000 - 143 : 1000))
            state.SkipWithError("wrong number of presets");
    }

    state.SetItemsProcessed(state.iterations() * numBanks * numCategories * presetsPerCategory);
}
BENCHMARK(BM_BrowseAllColumns)->ArgName("expansions")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The list next/previous step through: every preset below the root, filtered and sorted.
void BM_AllPresetsRecursive(benchmark::State& state)
{
    auto& root = folder().root;
    ListingContext context;
    context.expansionsEnabled = state.range(0) != 0;

    for (auto _ : state)
        benchmark::DoNotOptimize(UserPresetIO::getAllPresetFiles(root, &context).size());

    state.SetItemsProcessed(state.iterations() * numBanks * numCategories * presetsPerCategory);
}
BENCHMARK(BM_AllPresetsRecursive)->ArgName("expansions")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same list when the required expansions are read by parsing each whole file: what the
// root-tag scan saves.
void BM_AllPresetsRecursive_FullXmlParse(benchmark::State& state)
{
    auto& root = folder().root;
    juce::StringArray loaded { "Alpha", "Beta" };

    for (auto _ : state)
    {
        auto files = UserPresetIO::getAllPresetFiles(root, nullptr);

        files.removeIf(
            [&](const juce::File& f)
            {
                auto xml = juce::XmlDocument::parse(f.loadFileAsString());
                auto required = juce::StringArray::fromTokens(xml->getStringAttribute("RequiredExpansions"), ";", "");
                required.removeEmptyStrings();

                for (auto& r : required)
                    if (!loaded.contains(r))
                        return true;

                return false;
            });

        benchmark::DoNotOptimize(files.size());
    }

    state.SetItemsProcessed(state.iterations() * numBanks * numCategories * presetsPerCategory);
}
BENCHMARK(BM_AllPresetsRecursive_FullXmlParse)->Unit(benchmark::kMillisecond);

// A tag database rebuild: every preset listed without the expansion check, then its tags read.
void BM_TagDatabaseRebuild(benchmark::State& state)
{
    auto& root = folder().root;

    for (auto _ : state)
    {
        int numTags = 0;

        for (auto& f : UserPresetIO::getAllPresetFiles(root, nullptr))
            numTags += UserPresetIO::getTags(f).size();

        benchmark::DoNotOptimize(numTags);
    }

    state.SetItemsProcessed(state.iterations() * numBanks * numCategories * presetsPerCategory);
}
BENCHMARK(BM_TagDatabaseRebuild)->Unit(benchmark::kMillisecond);

// Sorting alone, on the full list of 1,000 paths.
void BM_SortPresetList(benchmark::State& state)
{
    auto files = UserPresetIO::getAllPresetFiles(folder().root, nullptr);

    for (auto _ : state)
    {
        auto copy = files;
        std::reverse(copy.begin(), copy.end());
        UserPresetIO::sortPresetFiles(copy);
        benchmark::DoNotOptimize(copy.getFirst());
    }
}
BENCHMARK(BM_SortPresetList)->Unit(benchmark::kMicrosecond);
} // namespace

namespace
{
// Peer: the bare recursive walk with std::filesystem, no filter and no sort, for scale.
void BM_StdFilesystemWalk(benchmark::State& state)
{
    const std::string root = folder().root.getFullPathName().toStdString();

    for (auto _ : state)
    {
        int n = 0;

        for (auto& e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_regular_file() && e.path().extension() == ".preset")
                ++n;

        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_StdFilesystemWalk)->Unit(benchmark::kMillisecond);

// JUCE's recursive search alone, as getAllPresetFiles starts with.
void BM_JuceFindChildFiles(benchmark::State& state)
{
    auto& root = folder().root;

    for (auto _ : state)
        benchmark::DoNotOptimize(root.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, true, "*.preset").size());
}
BENCHMARK(BM_JuceFindChildFiles)->Unit(benchmark::kMillisecond);
} // namespace
