#pragma once

#include "code_editor/document/CoallescatedCodeDocumentListener.h"
#include "scripting/interpreter/autocomplete/TokenCollection.h"

namespace mcl
{
/** Offers the words of one code document as autocomplete entries. The document is read on the
    message thread, 5 s after its last change; the collection's worker only copies that list. */
class DocumentWordsProvider : public TokenCollection::Provider, public juce::Timer
{
public:
    /** Words shorter than this are not worth offering. */
    static constexpr int minimumLength = 3;

    explicit DocumentWordsProvider(juce::CodeDocument& doc);
    ~DocumentWordsProvider() override;

    /** (Re)starts the 5 s wait before the words are collected again. */
    void scheduleRebuild() { startTimer(5000); }
    void timerCallback() override;

    /** Reads the document now, on the message thread. */
    void collectWords();
    juce::StringArray getWords() const;

    void addTokens(TokenCollection::List& tokens) override;

    /** The words of a text in order of first appearance: a letter or "_" starts a word, letters
        and digits continue it. */
    static juce::StringArray findWords(juce::CodeDocument& doc);

private:
    juce::CodeDocument& document;
    LambdaCodeDocumentListener changes;
    juce::CriticalSection wordLock;
    juce::StringArray words;
};
} // namespace mcl
