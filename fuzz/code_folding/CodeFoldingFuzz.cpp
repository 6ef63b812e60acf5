// Input: mode byte, then a text the code editor opens (any file a user or a script points it
// at). Mode value mod 3 picks the language: XML, markdown, or Faust (the default brace and comment
// folds). The fold ranges are built, installed into a fold tree, titled and tokenised line by
// line; bit 2 also folds every range and edits the text, so the tree moves its ranges with the
// document. Every range must lie inside the document.

#include "FuzzSupport.h"

#include "code_editor/languages/FaustLanguageManager.h"
#include "code_editor/languages/MarkdownLanguageManager.h"
#include "code_editor/languages/XmlLanguageManager.h"

namespace
{
std::unique_ptr<mcl::LanguageManager> makeLanguage(int index)
{
    switch (index)
    {
        case 0: return std::make_unique<mcl::XmlLanguageManager>();
        case 1: return std::make_unique<mcl::MarkdownLanguageManager>();
        default: return std::make_unique<mcl::FaustLanguageManager>();
    }
}

void checkInside(const mcl::FoldableLineRange::List& ranges, int numLines)
{
    for (auto* r : ranges)
    {
        const auto lines = r->getLineRange();

        if (lines.getStart() < 0 || lines.getEnd() > numLines + 1 || lines.getLength() < 0)
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    auto language = makeLanguage(input.mode % 3);

    juce::CodeDocument doc;
    doc.replaceAllContent(toText(input.data, input.size));

    mcl::FoldableLineRange::Tree tree;
    tree.setRanges(language->createLineRange(doc));
    checkInside(tree.getAllRanges(), doc.getNumLines());

    for (auto* r : tree.getAllRanges())
    {
        auto title = mcl::LanguageManager::getFoldTitle(*r);
        language->processFoldTitle(title);
    }

    // The colouring of the whole text, bounded as a view draws only what it shows.
    std::unique_ptr<juce::CodeTokeniser> tokeniser(language->createCodeTokeniser());
    juce::CodeDocument::Iterator it(doc);
    constexpr int maxTokens = 20000;

    for (int i = 0; i < maxTokens && !it.isEOF(); ++i)
    {
        const auto before = it.getPosition();
        tokeniser->readNextToken(it);

        if (it.getPosition() == before)
            it.skip();
    }

    if ((input.mode & 4) != 0)
    {
        for (auto* r : tree.getAllRanges())
            tree.toggleFoldState(r->getLineRange().getStart());

        for (int row = 0; row < juce::jmin(doc.getNumLines(), 2000); ++row)
            juce::ignoreUnused(tree.getLineState(row), tree.getFoldedLineRange(row), tree.isFolded(row),
                               tree.getNearestLineStartOfAnyRange(row));

        const auto half = doc.getNumCharacters() / 2;
        doc.insertText(half, doc.getTextBetween(juce::CodeDocument::Position(doc, 0),
                                                juce::CodeDocument::Position(doc, half)));
        doc.deleteSection(0, juce::jmin(doc.getNumCharacters(), 7));
        checkInside(tree.getAllRanges(), doc.getNumLines());

        tree.setRanges(language->createLineRange(doc));
        checkInside(tree.getAllRanges(), doc.getNumLines());

        if (doc.getNumLines() > 0)
            tree.unfold(doc.getNumLines() / 2);
    }

    return 0;
}
