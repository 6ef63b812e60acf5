/*
 * Splits script text into coloured tokens, one per call. readScriptToken skips whitespace, picks a
 * branch by the next character and leaves the iterator behind the token; words go on to
 * readIdentifier, which tells keywords from plain identifiers. Before the end of the text each
 * call must consume at least one character, or a caller looping over the tokens would never
 * finish. The token types are those of JUCE's C++ tokeniser, which the colour scheme is indexed
 * by.
 */
#pragma once

#include "toolkit/events/ScriptValueHelpers.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mivo
{
/** Colours script and JSON text in code editors: JUCE's C++ token rules with the script
    language's keywords (the engine's own words such as Synth and isDefined among them). */
class JavascriptTokeniser : public juce::CodeTokeniser
{
public:
    int readNextToken(juce::CodeDocument::Iterator& source) override { return readScriptToken(source); }
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    /** One token from the iterator; Error (0) without moving at the end. */
    template <typename Iterator>
    static int readScriptToken(Iterator& source);

private:
    template <typename Iterator>
    static int readIdentifier(Iterator& source);
};

template <typename Iterator>
int JavascriptTokeniser::readIdentifier(Iterator& source)
{
    using F = juce::CppTokeniserFunctions;
    char word[20];
    int length = 0;
    bool ascii = true;

    while (F::isIdentifierBody(source.peekNextChar()))
    {
        const auto c = source.nextChar();

        // Longer words are still read to their end and counted, but no longer stored, so the
        // buffer can't overflow.
        if (length < 18)
            word[length] = (char) c;

        // The cast to char above loses part of a wider character; this flag keeps such a word from
        // being compared in its damaged form.
        ascii = ascii && c < 128;
        ++length;
    }

    // With at most 16 characters the terminator lands at index 16 or lower, inside the buffer.
    if (ascii && length > 1 && length <= 16)
    {
        word[length] = 0;

        if (isReservedWord(juce::String::CharPointerType(word), length))
            return juce::CPlusPlusCodeTokeniser::tokenType_keyword;
    }

    return juce::CPlusPlusCodeTokeniser::tokenType_identifier;
}

template <typename Iterator>
int JavascriptTokeniser::readScriptToken(Iterator& source)
{
    using F = juce::CppTokeniserFunctions;
    using T = juce::CPlusPlusCodeTokeniser;

    source.skipWhitespace();
    const auto firstChar = source.peekNextChar();

    switch (firstChar)
    {
        case 0: break;

        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': case '.':
        {
            auto result = F::parseNumber(source);

            // A failed parseNumber puts the iterator back, so the character is skipped here. ".5"
            // is a float, while the dot in "a.b" ends up as punctuation.
            if (result == T::tokenType_error)
            {
                source.skip();

                if (firstChar == '.')
                    return T::tokenType_punctuation;
            }

            return result;
        }

        case ',': case ';': case ':': source.skip(); return T::tokenType_punctuation;

        case '(': case ')': case '{': case '}': case '[': case ']': source.skip(); return T::tokenType_bracket;

        case '"': case '\'': F::skipQuotedString(source); return T::tokenType_string;

        case '+':
            source.skip();
            F::skipIfNextCharMatches(source, '+', '=');
            return T::tokenType_operator;

        case '-':
        {
            // A minus directly before digits joins the number: "a-5" gives an identifier and the
            // number "-5".
            source.skip();
            auto result = F::parseNumber(source);

            if (result == T::tokenType_error)
            {
                F::skipIfNextCharMatches(source, '-', '=');
                return T::tokenType_operator;
            }

            return result;
        }

        case '*': case '%': case '=': case '!':
            source.skip();
            F::skipIfNextCharMatches(source, '=');
            return T::tokenType_operator;

        case '/':
        {
            source.skip();
            const auto nextChar = source.peekNextChar();

            if (nextChar == '/')
            {
                source.skipToEndOfLine();
                return T::tokenType_comment;
            }

            if (nextChar == '*')
            {
                source.skip();
                F::skipComment(source);
                return T::tokenType_comment;
            }

            if (nextChar == '=')
                source.skip();

            return T::tokenType_operator;
        }

        case '?': case '~': source.skip(); return T::tokenType_operator;

        case '<': case '>': case '|': case '&': case '^':
            source.skip();
            // Doubled and assigning forms become one token: "<", "<<", "<=" and "<<=" are each
            // read whole.
            F::skipIfNextCharMatches(source, firstChar);
            F::skipIfNextCharMatches(source, '=');
            return T::tokenType_operator;

        case '#': F::skipPreprocessorLine(source); return T::tokenType_preprocessor;

        default:
            if (F::isIdentifierStart(firstChar))
                return readIdentifier(source);

            // A character that starts no token, such as a backtick, is consumed as an error so
            // that the next call moves on.
            source.skip();
            break;
    }

    return T::tokenType_error;
}
} // namespace mivo
