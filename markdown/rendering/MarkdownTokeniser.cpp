/*
 * Splits snippet text and markdown source into coloured tokens for JUCE's code editor. Each call
 * looks at the next character, consumes at least one token's worth of text and returns a number
 * that the editor uses as an index into the colour scheme. No state is kept between calls, so a
 * token that spans lines, such as the YAML header, has to be read in a single call.
 */
#include "markdown/rendering/MarkdownTokeniser.h"

namespace mivo
{
namespace
{
// Stops in front of c, which the caller must consume itself, or at the end of the document.
void readUpTo(juce::CodeDocument::Iterator& source, juce::juce_wchar c)
{
    while (! source.isEOF() && source.peekNextChar() != c)
        source.nextChar();
}

void readWhile(juce::CodeDocument::Iterator& source, juce::juce_wchar c)
{
    while (! source.isEOF() && source.peekNextChar() == c)
        source.nextChar();
}
} // namespace

int MarkdownParser::SnippetTokeniser::readNextToken(juce::CodeDocument::Iterator& source)
{
    if (source.nextChar() == '{')
    {
        source.skipToEndOfLine();
        return 1;
    }

    return 0;
}

juce::CodeEditorComponent::ColourScheme MarkdownParser::SnippetTokeniser::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme cs;
    cs.set("normal", juce::Colour(0xffaaaaaa));
    cs.set("content", juce::Colour(0xff555555));
    return cs;
}

int MarkdownTokeniser::readNextToken(juce::CodeDocument::Iterator& source)
{
    source.skipWhitespace();

    switch (source.peekNextChar())
    {
        case '#': source.skipToEndOfLine(); return headline;
        case '*':
            // The whole marker run is taken at both ends, so "**bold**" is one token and its
            // second star does not open another.
            readWhile(source, '*');
            readUpTo(source, '*');
            readWhile(source, '*');
            return highlighted;
        case '`':
            source.nextChar();
            readUpTo(source, '`');
            source.nextChar();
            return fixed;
        case '>': source.skipToEndOfLine(); return comment;
        case '-':
        {
            source.nextChar();

            if (source.nextChar() != '-' || source.nextChar() != '-')
                return normal;

            // The whole YAML header, up to and including its closing "---" line, is one token.
            for (;;)
            {
                source.skipToEndOfLine();

                if (source.isEOF())
                    break;

                if (source.peekNextChar() == '-')
                {
                    // Looking ahead on a copy leaves source at the line start when the line is
                    // only a list item such as "- a".
                    auto probe = source;

                    if (probe.nextChar() == '-' && probe.nextChar() == '-' && probe.nextChar() == '-')
                    {
                        source = probe;
                        source.skipToEndOfLine();
                        break;
                    }
                }
            }

            return metadata;
        }
        case '!':
        case '[':
            source.nextChar();
            // Searching for the closing bracket first lets a label contain parentheses: "[a
            // (b)](c)" ends after the c.
            readUpTo(source, ']');
            readUpTo(source, ')');
            source.nextChar();
            return link;
        case '|': source.skipToEndOfLine(); return table;
        default: source.nextChar(); return normal;
    }
}

juce::CodeEditorComponent::ColourScheme MarkdownTokeniser::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme cs;
    // The entries must follow the order of Kind, because the token number selects the colour by
    // position: link is 6 and takes the seventh entry.
    cs.set("normal", juce::Colour(0xffaaaaaa));
    cs.set("headline", juce::Colour(0xb290ffb1));
    cs.set("highlighted", juce::Colour(0xffffffff));
    cs.set("fixed", juce::Colour(0xffadd8e6));
    cs.set("comment", juce::Colour(0xff777777));
    cs.set("metadata", juce::Colour(0xffaa7777));
    cs.set("link", juce::Colour(0xff8888ff));
    cs.set("table", juce::Colour(0xffcccccc));
    return cs;
}
} // namespace mivo
