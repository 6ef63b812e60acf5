/*
 * Checks the table of Faust library functions against a fixed list of libraries: the order of its
 * rows, the link built for each name, and the usage texts. The rows come by value from one
 * function, so the tests can walk, index and clear them freely.
 */
#include "code_editor/languages/FaustLibraryTable.h"

#include <gtest/gtest.h>

namespace mcl::test
{
namespace
{
// Pairs each documentation page with the prefix its functions carry. The order matters, as the
// table's rows must follow it.
const std::pair<const char*, const char*> libraries[] = {
    {"aanl", "aa"}, {"analyzers", "an"}, {"basics", "ba"}, {"compressors", "co"}, {"delays", "de"}, {"demos", "dm"},
    {"dx7", "dx"}, {"envelopes", "en"}, {"fds", "fd"}, {"filters", "fi"}, {"hoa", "ho"}, {"interpolators", "it"},
    {"maths", "ma"}, {"mi", "mi"}, {"misceffects", "ef"}, {"oscillators", "os"}, {"noises", "no"}, {"phaflangers", "pf"},
    {"platform", "pl"}, {"physmodels", "pm"}, {"quantizers", "qu"}, {"reducemaps", "rm"}, {"reverbs", "re"}, {"routes", "ro"},
    {"spats", "sp"}, {"signals", "si"}, {"soundfiles", "so"}, {"synths", "sy"}, {"vaeffects", "ve"}, {"version", "vl"},
    {"webaudio", "wa"}, {"wdmodels", "wd"},
};

TEST(FaustLibraryTable, RunsFromTheFirstAntiAliasedFunctionsToTheWaveDigitalTreeBuilders)
{
    const auto rows = getFaustLibraryEntries();
    // Guards the indexing below, which reaches the third row and the second from last.
    ASSERT_GT(rows.size(), 5);
    EXPECT_EQ(rows[0].name, juce::String("aa.clip"));
    EXPECT_EQ(rows[1].name, juce::String("aa.Rsqrt"));
    EXPECT_EQ(rows[2].name, juce::String("aa.Rlog"));
    EXPECT_EQ(rows[rows.size() - 2].name, juce::String("wd.buildout"));
    EXPECT_EQ(rows.getLast().name, juce::String("wd.buildtree"));
    EXPECT_TRUE(rows[1].link.endsWith("libs/aanl/#aarsqrt"));
}

TEST(FaustLibraryTable, LibrariesComeInOrderAndEveryLinkFollowsTheAnchorRule)
{
    const auto rows = getFaustLibraryEntries();
    size_t library = 0;
    std::map<std::string, int> counts;
    for (auto& r : rows)
    {
        const auto prefix = r.name.upToFirstOccurrenceOf(".", false, false);
        // The index only moves forward. An "an" row after the "aa" rows moves it from 0 to 1; a
        // later "aa" row would find no match, run to 32 and fail the check below, before the array
        // is read with that index.
        while (library < std::size(libraries) && prefix != libraries[library].second)
            ++library;
        ASSERT_LT(library, std::size(libraries)) << "out of order: " << r.name;
        const juce::String file(libraries[library].first);
        // The anchor is the full name without dots and in lower case: "aa.Rsqrt" gives "#aarsqrt".
        EXPECT_EQ(r.link, juce::String(FaustLibraryEntry::documentationRoot) + "libs/" + file + "/#" + r.name.removeCharacters(".").toLowerCase());
        ++counts[file.toStdString()];
    }
    // every library contributes
    EXPECT_EQ(counts.size(), std::size(libraries));
    EXPECT_EQ(counts["aanl"], 39);
    EXPECT_EQ(counts["wdmodels"], 44);

    for (auto& r : rows)
        if (r.name == "wd.genericNode_Vout")
            EXPECT_TRUE(r.link.endsWith("libs/wdmodels/#wdgenericnode_vout"));
}

TEST(FaustLibraryTable, UsagesComeFromTheReferenceAndEachCallBuildsAFreshTable)
{
    auto rows = getFaustLibraryEntries();
    std::map<juce::String, juce::String> usage;
    for (auto& r : rows)
        usage[r.name] = r.usage;
    EXPECT_EQ(usage["ba.latch"], juce::String("_ : latch(trig) : _"));
    EXPECT_TRUE(usage["os.lf_squarewavepos"].contains("lf_squarewavepos(freq)"));
    EXPECT_TRUE(usage["aa.clip"].isEmpty());

    // Emptying this copy must not affect the next call, which returns a full table again.
    rows.clear();
    EXPECT_EQ(getFaustLibraryEntries().getFirst().name, juce::String("aa.clip"));
}
} // namespace
} // namespace mcl::test
