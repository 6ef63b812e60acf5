/*
 * Finds foldable ranges in one forward pass over the text and reads a title from a range's first
 * line. During the scan, current is the innermost open block: an opening brace descends into a new
 * range, a closing brace ends it and climbs to its parent. Comments and the rest of a line after
 * "#" are passed over, so braces there open nothing.
 */
#include "code_editor/languages/LanguageManager.h"

namespace mcl
{
FoldableLineRange::List LanguageManager::createLineRange(const juce::CodeDocument& doc)
{
    return createBraceAndCommentRanges(doc);
}

FoldableLineRange::List LanguageManager::createBraceAndCommentRanges(const juce::CodeDocument& doc)
{
    FoldableLineRange::List result;
    FoldableLineRange::WeakPtr current;
    bool lineStart = false;
    int depth = 0;
    int uncountedOpen = 0;
    juce::CodeDocument::Iterator it(doc);

    // Stops before the newline, so the main loop still reads it and sets lineStart.
    auto skipRestOfLine = [&it] {
        while (!it.isEOF() && it.peekNextChar() != '\n')
            it.skip();
    };
    auto addRange = [&](FoldableLineRange::Ptr r) {
        if (auto* parent = current.get())
            parent->addChild(r);
        else
            result.add(r);
    };

    while (!it.isEOF())
    {
        const int line = it.getLine();
        const auto c = it.nextChar();

        if (c == '#')
            skipRestOfLine();
        else if (c == '/' && it.peekNextChar() == '*')
        {
            it.skip();
            bool closed = false;
            int endLine = line;
            while (!it.isEOF())
            {
                const int at = it.getLine();
                if (it.nextChar() == '*' && it.peekNextChar() == '/')
                {
                    endLine = at;
                    closed = true;
                    break;
                }
            }
            // An unclosed comment has run to the end of the document and adds no range.
            if (closed)
            {
                if (line < endLine)
                    addRange(new FoldableLineRange(doc, {line, endLine}));
                it.skip();
                if (it.peekNextChar() == '/')
                    skipRestOfLine();
            }
        }
        else if (c == '/' && it.peekNextChar() == '/')
            skipRestOfLine();
        else if (c == '{')
        {
            // Past the depth bound a block only counts, so that its closing brace closes it.
            if (depth >= FoldableLineRange::maxNestingDepth)
                ++uncountedOpen;
            else
            {
                const int startLine = lineStart ? juce::jmax(0, line - 1) : line;
                FoldableLineRange::Ptr r = new FoldableLineRange(doc, {startLine, startLine});
                // Must come before current moves, so that the range lands under the enclosing
                // block and not under itself.
                addRange(r);
                current = r.get();
                ++depth;
            }
        }
        else if (c == '}')
        {
            // Blocks past the depth bound are the innermost, so closing braces use them up first.
            // A closing brace with nothing open is ignored.
            if (uncountedOpen > 0)
                --uncountedOpen;
            else if (auto* open = current.get())
            {
                open->setEnd(it.getPosition());
                current = open->getParent();
                --depth;
            }
        }

        if (c == '\n')
            lineStart = true;
        else if (!(lineStart && juce::CharacterFunctions::isWhitespace(c)))
            lineStart = false;
    }
    return result;
}

juce::String LanguageManager::getFoldTitle(const FoldableLineRange& range)
{
    auto p = range.start;
    p.setPositionMaintained(false);
    const int line = p.getLineNumber();
    juce::String text;
    while (p.getLineNumber() == line)
    {
        const auto c = p.getCharacter();
        if (c == 0)
            break;
        text += juce::String::charToString(c);
        // The position cannot advance at the end of the document; without this check the loop
        // might not end there.
        const int before = p.getPosition();
        p.moveBy(1);
        if (p.getPosition() == before)
            break;
    }
    return text.trimCharactersAtStart("#").trim();
}
} // namespace mcl
