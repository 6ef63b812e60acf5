#pragma once

#include "code_editor/languages/FaustLibraryTable.h"
#include "code_editor/languages/LanguageManager.h"
#include "scripting/interpreter/autocomplete/TokenCollection.h"

namespace mcl
{
/** Faust code: C-like colouring, the default brace folds, and the functions of the standard
    libraries as autocomplete entries with their usage and reference link. */
class FaustLanguageManager : public LanguageManager
{
public:
    /** One library function: inserted with the parameters of its usage, so they can be stepped. */
    struct LibraryToken : public TokenCollection::Token
    {
        explicit LibraryToken(const FaustLibraryEntry& e);
        juce::String getLink() const override { return link; }
        juce::String getCodeToInsert(const juce::String&) const override { return codeToInsert; }

        juce::String link;
        juce::String codeToInsert;
    };

    /** Offers the library table; the rows are built once, the table builds them anew each call. */
    struct LibraryProvider : public TokenCollection::Provider
    {
        LibraryProvider() : entries(getFaustLibraryEntries()) {}
        void addTokens(TokenCollection::List& tokens) override;

        const juce::Array<FaustLibraryEntry> entries;
    };

    juce::CodeTokeniser* createCodeTokeniser() override { return new juce::CPlusPlusCodeTokeniser(); }
    void processFoldTitle(juce::String&) override {}
    void setupEditor(TextEditor* editor) override;

    /** The call a usage shows for a function: name(parameters), or the name alone. */
    static juce::String createCodeToInsert(const FaustLibraryEntry& e);
};
} // namespace mcl
