/*
 * Turns the words of a code document into autocomplete tokens. Each reported change restarts a
 * timer; when it fires, the words are collected again and an enabled collection is told to
 * rebuild. The word list is shared between threads, so it is touched only under wordLock.
 */
#include "code_editor/autocomplete/DocumentWordsProvider.h"

#include <cwctype>
#include <set>

namespace mcl
{
DocumentWordsProvider::DocumentWordsProvider(juce::CodeDocument& doc) : document(doc), changes(doc)
{
    changes.setCallback([this](bool, int, int) { scheduleRebuild(); });
    collectWords();
}

DocumentWordsProvider::~DocumentWordsProvider()
{
    stopTimer();
}

void DocumentWordsProvider::timerCallback()
{
    // JUCE timers repeat, so this makes the wait one-shot.
    stopTimer();
    collectWords();
    if (auto* c = assignedCollection.get(); c != nullptr && c->isEnabled())
        c->rebuild();
}

juce::StringArray DocumentWordsProvider::findWords(juce::CodeDocument& doc)
{
    juce::StringArray found;
    std::set<juce::String> seen;
    juce::String word;
    const auto finish = [&] {
        if (word.length() >= minimumLength && seen.insert(word).second)
            found.add(word);
        word.clear();
    };
    juce::CodeDocument::Iterator it(doc);
    while (!it.isEOF())
    {
        const auto c = it.nextChar();
        if (std::iswalpha((wint_t) c) != 0 || c == '_' || (word.isNotEmpty() && std::iswalnum((wint_t) c) != 0))
            word += juce::String::charToString(c);
        else
            finish();
    }
    // Ends a word that runs up to the end of the text.
    finish();
    return found;
}

void DocumentWordsProvider::collectWords()
{
    // The scan runs before the lock is taken, so a reader waits only for the swap.
    auto latest = findWords(document);
    const juce::ScopedLock sl(wordLock);
    words.swapWith(latest);
}

juce::StringArray DocumentWordsProvider::getWords() const
{
    const juce::ScopedLock sl(wordLock);
    return words;
}

void DocumentWordsProvider::addTokens(TokenCollection::List& tokens)
{
    for (auto& w : getWords())
    {
        auto* t = new TokenCollection::Token(w);
        t->colour = juce::Colour(0xffaaaaaa);
        tokens.add(t);
    }
}
} // namespace mcl
