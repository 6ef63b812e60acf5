/*
 * Turns library table rows into autocomplete tokens and registers their provider with an editor.
 * Each token works out its insertion text once, when it is constructed.
 */
#include "code_editor/languages/FaustLanguageManager.h"

#include "code_editor/editor/TextEditor.h"

namespace mcl
{
FaustLanguageManager::LibraryToken::LibraryToken(const FaustLibraryEntry& e)
    : Token(e.name), link(e.link), codeToInsert(createCodeToInsert(e))
{
    if (e.usage.isNotEmpty())
        markdownDescription = "```\n" + e.usage + "\n```";
}

juce::String FaustLanguageManager::createCodeToInsert(const FaustLibraryEntry& e)
{
    // usages write the function without its prefix, often inside a chain: _ : latch(trig) : _
    const auto function = e.name.fromFirstOccurrenceOf(".", false, false);
    const int call = e.usage.indexOf(function + "(");
    if (function.isEmpty() || call < 0)
        return e.name;
    // With the name "xx.latch" and the usage "_ : latch(trig) : _", call is 4 and open is 9. The
    // depth returns to 0 at the closing parenthesis, giving "xx.latch(trig)". Nested parentheses
    // stay whole, and an unclosed list falls back to the bare name.
    const int open = call + function.length();
    int depth = 0;
    for (int i = open; i < e.usage.length(); ++i)
    {
        const auto c = e.usage[i];
        depth += c == '(' ? 1 : (c == ')' ? -1 : 0);
        if (depth == 0)
            return e.name + e.usage.substring(open, i + 1);
    }
    return e.name;
}

void FaustLanguageManager::LibraryProvider::addTokens(TokenCollection::List& tokens)
{
    for (auto& e : entries)
        tokens.add(new LibraryToken(e));
}

void FaustLanguageManager::setupEditor(TextEditor* editor)
{
    if (editor != nullptr)
        editor->getTokenCollection().addTokenProvider(new LibraryProvider());
}
} // namespace mcl
