/*
 * Wraps a code component for display, measuring, image links and search. The shown component is
 * created once and reused, whereas each search that can match builds a temporary one, so the shown
 * component is left untouched.
 */
#include "markdown/elements/MarkdownCodeBlock.h"

#include "markdown/parser/Markdown2HtmlConverter.h"
#include "markdown/rendering/MarkdownCodeComponentBase.h"

#include <algorithm>
#include <cstring>

namespace mivo
{
MarkdownParser::CodeBlock::CodeBlock(MarkdownParser* p, int line, int s, const juce::String& c) : CodeText(p, line, s, c) {}

MarkdownParser::CodeBlock::~CodeBlock() = default;

// Both the shown and the temporary component come from here, so they share the same syntax, code
// and font size.
std::unique_ptr<MarkdownCodeComponentBase> MarkdownParser::CodeBlock::makeComponent() const
{
    auto c = std::make_unique<MarkdownCodeComponentBase>(syntax, code, parent->styleData.fontSize, parent);
    c->createEditor();
    c->addChildren();
    return c;
}

juce::Component* MarkdownParser::CodeBlock::createComponent(int maxWidth)
{
    if (content == nullptr)
        content = makeComponent();

    content->setBounds(content->getX(), content->getY(), maxWidth, content->getPreferredHeight());
    // setBounds() calls resized() only when the size changes, so the explicit call lays out the
    // children in the other case too.
    content->resized();
    return content.get();
}

float MarkdownParser::CodeBlock::getHeightForWidth(float width)
{
    createComponent((int) width);
    return (float) content->getPreferredHeight() + 20.0f;
}

void MarkdownParser::CodeBlock::addImageLinks(juce::Array<MarkdownLinkRecord>& links)
{
    // Components may be touched only with the message thread locked, and this method may be called
    // from another thread.
    const juce::MessageManagerLock lock;
    createComponent(800);
    content->addImageLinks(links);
}

void MarkdownParser::CodeBlock::searchInContent(const juce::String& s)
{
    searchResults.clearQuick();

    if (s.isNotEmpty() && ! code.contains(s))
        return;

    auto temporary = makeComponent();
    auto* editor = temporary->getEditor();
    const auto ranges = findSearchRanges(code, s, true);
    const juce::CodeDocument& doc = temporary->getDocument();

    for (const auto& r : ranges)
    {
        juce::Rectangle<int> box;

        // The end is exclusive: a match from 5 to 8 joins the boxes of characters 5, 6 and 7. The
        // first box replaces the empty one, which would otherwise have no proper place in the
        // union.
        for (int i = r.getStart(); i < r.getEnd(); ++i)
        {
            const juce::CodeDocument::Position pos(doc, i);
            const auto b = editor->getCharacterBounds(pos);
            box = i == r.getStart() ? b : box.getUnion(b);
        }

        // The shift is half of the 20 pixels that getHeightForWidth() adds.
        searchResults.add(box.toFloat().translated(0.0f, 10.0f));
    }
}
} // namespace mivo
