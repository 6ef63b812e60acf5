/*
 * Folds markdown in two steps: scanMarks lists heading and fence lines in document order, then
 * createLineRange turns that list into nested ranges. A heading's section runs up to the next
 * heading of the same or a higher rank, and fences pair up with the mark that follows them. Both
 * steps track whether they are inside a fence, so "#" lines in a fenced block start no section.
 */
#include "code_editor/languages/MarkdownLanguageManager.h"

#include "markdown/rendering/MarkdownTokeniser.h"

namespace mcl
{
namespace
{
// A line that matters for folding; level is the number of "#" characters, or fenceLevel.
struct Mark
{
    int line = 0;
    int level = 0;
};

bool isLineEnd(juce::juce_wchar c)
{
    return c == '\n' || c == '\r' || c == 0;
}

/** Only the start of each line is looked at: headings and fence lines. */
juce::Array<Mark> scanMarks(const juce::CodeDocument& doc)
{
    juce::Array<Mark> marks;
    juce::CodeDocument::Iterator it(doc);
    bool inFence = false;
    bool inHeading = false;
    int level = 0;
    int headingLine = 0;

    while (!it.isEOF())
    {
        const auto c = it.peekNextChar();
        if (c == 0)
            break;

        if (c == '#' && !inFence)
        {
            // Each "#" takes its own turn of the loop; the mark is added once another character
            // follows.
            level = inHeading ? level + 1 : 1;
            inHeading = true;
            headingLine = it.getLine();
            it.skip();
            continue;
        }

        bool onNextLine = false;
        if (c == '-' || c == '`')
        {
            const int line = it.getLine();
            it.skip();
            const auto second = it.nextChar();
            if (second == c)
            {
                marks.add({line, MarkdownLanguageManager::fenceLevel});
                inFence = !inFence;
                continue;
            }
            // a line of one or three fence characters: the line end is consumed already, and the
            // next line must still be looked at
            if (isLineEnd(second))
            {
                if (second == '\r' && it.peekNextChar() == '\n')
                    it.skip();
                onNextLine = true;
            }
        }

        if (inHeading)
        {
            marks.add({headingLine, level});
            inHeading = false;
        }
        if (!onNextLine)
            it.skipToEndOfLine();
    }
    // A heading whose "#" ends the document has no following character to trigger its mark.
    if (inHeading)
        marks.add({headingLine, level});
    return marks;
}

int levelOf(const juce::Array<Mark>& marks, const FoldableLineRange* r)
{
    if (r == nullptr)
        return -1;
    const int line = r->getLineRange().getStart();
    for (auto& m : marks)
        if (m.line == line)
            return m.level;
    // Lower than every heading level, so the climb in createLineRange stops here.
    return -1;
}
} // namespace

juce::CodeTokeniser* MarkdownLanguageManager::createCodeTokeniser()
{
    return new mivo::MarkdownTokeniser();
}

FoldableLineRange::List MarkdownLanguageManager::createLineRange(const juce::CodeDocument& doc)
{
    const auto marks = scanMarks(doc);
    FoldableLineRange::List result;
    FoldableLineRange::WeakPtr current;
    bool inFence = false;

    auto addToCurrentOrTop = [&](FoldableLineRange::Ptr r)
    {
        if (current != nullptr)
            current->addChild(r);
        else
            result.add(r);
    };

    for (int i = 0; i < marks.size(); ++i)
    {
        const auto m = marks[i];

        // Tested before the level limit below, which would otherwise discard fences too. A fence
        // never becomes current, so later headings do not nest in it, and an unclosed one gets no
        // range.
        if (m.level == fenceLevel)
        {
            if (inFence)
            {
                inFence = false;
                continue;
            }
            inFence = true;
            if (i + 1 < marks.size() && marks[i + 1].level == fenceLevel)
                addToCurrentOrTop(new FoldableLineRange(doc, {m.line, juce::jmax(m.line, marks[i + 1].line)}));
            continue;
        }

        // Deeper headings get no range and never end a section, as their level exceeds any that
        // folds.
        if (m.level >= 4)
            continue;

        int end = doc.getNumLines() - 1;
        for (int j = i + 1; j < marks.size(); ++j)
        {
            if (marks[j].level <= m.level)
            {
                end = marks[j].line - 1;
                break;
            }
        }

        FoldableLineRange::Ptr r = new FoldableLineRange(doc, {juce::jmin(m.line, end), end});
        while (current != nullptr && levelOf(marks, current.get()) >= m.level)
            current = current->getParent();
        addToCurrentOrTop(r);
        current = r.get();
    }
    return result;
}
} // namespace mcl
