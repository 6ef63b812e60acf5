/*
 * Lists the editor colours in the order of JUCE's C++ token types. The editor uses a token's type
 * as the index into the scheme, so Error must stay at 0, Comment at 1, Keyword at 2 and so on.
 */
#include "code_editor/script_editor/JavascriptTokeniser.h"

namespace mivo
{
juce::CodeEditorComponent::ColourScheme JavascriptTokeniser::getDefaultColourScheme()
{
    static const std::pair<const char*, juce::uint32> types[] = {
        { "Error", 0xffbb3333 },       { "Comment", 0xff77cc77 },           { "Keyword", 0xffbbbbff },
        { "Operator", 0xffcccccc },    { "Identifier", 0xffddddff },        { "Integer", 0xffddaadd },
        { "Float", 0xffeeaa00 },       { "String", 0xffddaaaa },            { "Bracket", 0xffffffff },
        { "Punctuation", 0xffcccccc }, { "Preprocessor Text", 0xffcc7777 }, { "Preprocessor Deactive", 0xff444444 },
    };

    juce::CodeEditorComponent::ColourScheme cs;

    for (const auto& t : types)
        cs.set(t.first, juce::Colour(t.second));

    return cs;
}
} // namespace mivo
