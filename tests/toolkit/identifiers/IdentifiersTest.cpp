/*
 * Checks the shared identifier constants against hand-written lists of their texts, and the
 * version comparison that decides whether an expansion asks for a newer player. Each Group pairs
 * pointers to constants with the same names as one spaced string; texts() and split() turn both
 * sides into vectors that must match in order. The identifier tests walk the groups of
 * toolkitGroups() and engineGroups(), while two constants copied during static initialisation show
 * that the originals are ready that early. The version tests are tables of inputs and expected
 * results.
 */
#include <gtest/gtest.h>

#include "toolkit/identifiers/EngineIdentifiers.h"
#include "toolkit/identifiers/ToolkitIdentifiers.h"

#include <set>

using namespace mivo;

namespace
{
// Read during this unit's static initialisation: the shared constants must already exist.
const juce::Identifier copiedAtStartUp = MarkdownStyleIds::Font;
// Keeps the text as well as an identifier, so both ways of reading a constant are tried before
// main starts.
const juce::String textAtStartUp = UserPresetStateIds::CustomJSON.toString();

// The words in texts stand in the same order as ids. The pointers lead to the constants
// themselves, so the tests examine the very objects other code uses.
struct Group
{
    const char* name;
    std::vector<const juce::Identifier*> ids;
    const char* texts;
};

std::vector<std::string> texts (const Group& g)
{
    std::vector<std::string> result;

    for (auto* id : g.ids)
        result.push_back (id->toString().toStdString());

    return result;
}

std::vector<std::string> split (const char* spaceSeparated)
{
    std::vector<std::string> result;

    // The empty last argument means no quote characters, so the string is cut at spaces alone.
    for (const auto& s : juce::StringArray::fromTokens (spaceSeparated, " ", ""))
        result.push_back (s.toStdString());

    return result;
}

// The lists are kept by hand: a new constant needs its pointer, its word at the same position in
// the string and, for these toolkit groups, a higher total in TextsAreExactAndCaseSensitive.
const std::vector<Group>& toolkitGroups()
{
    namespace S = MarkdownStyleIds;
    namespace L = MarkdownLinkIds;
    namespace C = CodeEditorSettingIds;
    namespace K = CodeEditorShortcutIds;
    namespace R = RingBufferPropertyIds;
    static const std::vector<Group> groups = {
        { "MarkdownStyleIds",
          { &S::Font, &S::BoldFont, &S::FontSize, &S::bgColour, &S::codeBgColour, &S::linkBgColour, &S::textColour,
            &S::codeColour, &S::linkColour, &S::headlineColour, &S::tableBgColour, &S::tableHeaderBgColour,
            &S::tableLineColour, &S::UseSpecialBoldFont },
          "Font BoldFont FontSize bgColour codeBgColour linkBgColour textColour codeColour linkColour headlineColour "
          "tableBgColour tableHeaderBgColour tableLineColour UseSpecialBoldFont" },
        { "MarkdownLinkIds", { &L::URL, &L::LinkType, &L::Content, &L::Data, &L::FilePath },
          "URL LinkType Content Data FilePath" },
        { "CodeEditorSettingIds",
          { &C::MapWidth, &C::EnableMap, &C::LineBreaks, &C::EnableHover, &C::AutoAutocomplete, &C::FixWeirdTab },
          "MapWidth EnableMap LineBreaks EnableHover AutoAutocomplete FixWeirdTab" },
        { "CodeEditorShortcutIds",
          { &K::show_fold_map, &K::show_autocomplete, &K::goto_definition, &K::goto_file, &K::show_search,
            &K::show_full_search, &K::breakpoint_resume, &K::show_search_replace, &K::add_autocomplete_template,
            &K::clear_autocomplete_templates, &K::select_token, &K::comment_line, &K::goto_undo, &K::goto_redo },
          "show_fold_map show_autocomplete goto_definition goto_file show_search show_full_search breakpoint_resume "
          "show_search_replace add_autocomplete_template clear_autocomplete_templates select_token comment_line "
          "goto_undo goto_redo" },
        { "RingBufferPropertyIds", { &R::BufferLength, &R::NumChannels, &R::Active }, "BufferLength NumChannels Active" },
    };
    return groups;
}

const std::vector<Group>& engineGroups()
{
    namespace U = UserPresetStateIds;
    namespace P = PooledAudioFileIds;
    namespace E = ExpansionIds;
    namespace T = TimeSignatureIds;
    namespace W = WorkspaceShortcutIds;
    // Built on the first call and kept until the program ends, so the returned reference and
    // pointers to it stay valid.
    static const std::vector<Group> groups = {
        { "UserPresetStateIds", { &U::MPEData, &U::MidiAutomation, &U::Modules, &U::Preset, &U::CustomJSON, &U::AdditionalStates },
          "MPEData MidiAutomation Modules Preset CustomJSON AdditionalStates" },
        { "PooledAudioFileIds", { &P::SampleRate, &P::LoopEnabled, &P::LoopStart, &P::LoopEnd },
          "SampleRate LoopEnabled LoopStart LoopEnd" },
        { "ExpansionIds",
          { &E::ExpansionInfo, &E::MivoVersion, &E::Name, &E::ProjectName, &E::ProjectVersion, &E::Version, &E::Tags,
            &E::URL, &E::UUID, &E::Description, &E::Company, &E::CompanyURL },
          "ExpansionInfo MivoVersion Name ProjectName ProjectVersion Version Tags URL UUID Description Company CompanyURL" },
        { "TimeSignatureIds", { &T::Nominator, &T::Denominator, &T::NumBars, &T::LoopStart, &T::LoopEnd, &T::Tempo },
          "Nominator Denominator NumBars LoopStart LoopEnd Tempo" },
        { "WorkspaceShortcutIds",
          { &W::fold_editor, &W::fold_interface, &W::fold_browser, &W::focus_editor, &W::fold_watch, &W::fold_map,
            &W::fold_list, &W::fold_console, &W::fold_properties, &W::focus_interface, &W::focus_browser,
            &W::cycle_editor, &W::cycle_browser, &W::toggle_sample_preview },
          "fold_editor fold_interface fold_browser focus_editor fold_watch fold_map fold_list fold_console "
          "fold_properties focus_interface focus_browser cycle_editor cycle_browser toggle_sample_preview" },
        { "SamplePropertyIds", { &SamplePropertyIds::Unused }, "Unused" },
    };
    return groups;
}
} // namespace

TEST (Identifiers, ExistBeforeOtherStaticInitialisers)
{
    // A copy taken before its source was constructed would not hold the pooled name, and would
    // stay wrong even after the source was set up.
    EXPECT_TRUE (copiedAtStartUp.isValid());
    EXPECT_EQ (copiedAtStartUp, MarkdownStyleIds::Font);
    EXPECT_EQ (textAtStartUp, "CustomJSON");
}

TEST (Identifiers, TextsAreExactAndCaseSensitive)
{
    size_t toolkitCount = 0;

    // The braces hold pointers to the two lists, so no list is copied.
    for (const auto& groupList : { &toolkitGroups(), &engineGroups() })
    {
        for (const auto& g : *groupList)
        {
            // Comparing whole vectors catches a wrong spelling, a missing word and a swapped order
            // alike.
            EXPECT_EQ (texts (g), split (g.texts)) << g.name;

            for (auto* id : g.ids)
            {
                // Equal to an identifier made later from the same text, by pooled identity ...
                const juce::Identifier later (id->toString());
                EXPECT_EQ (*id, later);
                EXPECT_EQ (id->getCharPointer().getAddress(), later.getCharPointer().getAddress());

                // ... and different from the same text in another case.
                const auto flipped = id->toString().toLowerCase() == id->toString() ? id->toString().toUpperCase()
                                                                                     : id->toString().toLowerCase();
                // Lower-case names are raised and the others lowered, so the text differs either
                // way: fold_map becomes FOLD_MAP and Font becomes font.
                EXPECT_NE (*id, juce::Identifier (flipped));
            }
        }
    }

    for (const auto& g : toolkitGroups())
        toolkitCount += g.ids.size();

    // 14 + 5 + 6 + 14 + 3 over the five toolkit groups.
    EXPECT_EQ (toolkitCount, 42u);
}

TEST (Identifiers, EqualTextsAcrossGroupsCompareEqual)
{
    // Identifiers compare by pooled text, so the group a constant belongs to plays no part: code
    // that gets LoopStart can't tell from it which group was meant.
    EXPECT_EQ (PooledAudioFileIds::LoopStart, TimeSignatureIds::LoopStart);
    EXPECT_EQ (PooledAudioFileIds::LoopEnd, TimeSignatureIds::LoopEnd);
    EXPECT_EQ (MarkdownLinkIds::URL, ExpansionIds::URL);
    EXPECT_NE (PooledAudioFileIds::SampleRate, juce::Identifier ("Samplerate"));

    // Within a group no two constants share a text.
    for (const auto& groupList : { &toolkitGroups(), &engineGroups() })
        for (const auto& g : *groupList)
        {
            // A repeated text would be stored once and leave the set smaller than the list.
            std::set<std::string> unique;

            for (auto* id : g.ids)
                unique.insert (id->toString().toStdString());

            EXPECT_EQ (unique.size(), g.ids.size()) << g.name;
        }
}

// The cases lie around 3.6.2, the player version the message below names, and must move with it.
TEST (ExpansionVersionCheck, OnlyNewerEnginesAskForAnUpgrade)
{
    struct Case { const char* version; bool newer; };
    const Case cases[] = {
        { "3.6.2", false }, { "3.5.9", false }, { "2.9.9", false }, { "3.6.1", false }, { "0.0.1", false },
        { "3.6.3", true }, { "3.7.0", true }, { "4.0.0", true }, { "3.10.0", true }, { "10.0.0", true },
        { "3.6", false }, { "3.7", false }, { "4.0", false }, { "4", false }, { "", false }, { "junk", false },
        { "v4.0.0", true }, { " 3.6.2 ", false }, { "3.6.2.9", false }, { "4.0.0.0", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ExpansionVersionCheck::isNewerThanPlayer (c.version), c.newer) << c.version;
        // The message doubles as the answer: it is empty exactly when no upgrade is needed.
        EXPECT_EQ (ExpansionVersionCheck::getUpgradeMessage ("Drums", c.version).isEmpty(), ! c.newer) << c.version;
    }

    EXPECT_EQ (ExpansionVersionCheck::getUpgradeMessage ("Drums", "3.7.0"),
               "The expansion Drums was made with MIVO version 3.7.0 but the player was compiled with the MIVO "
               "version 3.6.2. Please upgrade the player to ensure full compatibility.");
}

TEST (ExpansionVersionCheck, ComparesMajorThenMinorThenPatch)
{
    struct Case { const char* a; const char* b; int sign; };
    // A two-part version ranks as 0.0.0: 1.0 equals 0.0.0 and is below 1.0.0. An earlier part
    // outweighs all later ones, so 2.0.0 beats 1.99.99.
    const Case cases[] = {
        { "1.0.0", "1.0.0", 0 }, { "1.0.0", "1.0.1", -1 }, { "1.2.0", "1.1.9", 1 }, { "2.0.0", "1.99.99", 1 },
        { "1.0", "1.0.0", -1 }, { "1.0", "0.0.0", 0 }, { "V1.2.3", "1.2.3", 0 },
    };

    for (const auto& c : cases)
    {
        const auto result = ExpansionVersionCheck::compareVersions (c.a, c.b);
        // Reduces the result to -1, 0 or 1, so that only its sign counts and not its size.
        EXPECT_EQ ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}
