#pragma once

#include "code_editor/document/FoldableLineRange.h"

namespace mcl
{
class TextEditor;

/** What the editor learns about the language of its text: the tokeniser, the fold ranges, inline
    annotations and fold titles. The default fold ranges follow braces and block comments. */
class LanguageManager
{
public:
    /** An annotation drawn beside the text; its position follows edits. */
    struct InlineValue
    {
        juce::CodeDocument::Position location;
        juce::String text;
    };

    virtual ~LanguageManager() = default;

    /** A new tokeniser, owned by the caller. */
    virtual juce::CodeTokeniser* createCodeTokeniser() = 0;

    /** The top-level fold ranges of a document, nested ranges below their parents. */
    virtual FoldableLineRange::List createLineRange(const juce::CodeDocument& doc);

    virtual bool getInlineValues(juce::Array<InlineValue>&) { return false; }

    /** May rewrite the first line of a fold range into the title the fold map shows. */
    virtual void processFoldTitle(juce::String& lineText) = 0;

    /** Prepares the editor the language is installed in. */
    virtual void setupEditor(TextEditor*) {}

    /** The brace-and-comment scan every language gets by default. */
    static FoldableLineRange::List createBraceAndCommentRanges(const juce::CodeDocument& doc);

    /** The bookmark of a fold range: its first line without leading "#" characters, trimmed. */
    static juce::String getFoldTitle(const FoldableLineRange& range);
};
} // namespace mcl
