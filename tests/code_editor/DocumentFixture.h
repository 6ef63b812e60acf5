#pragma once

#include "code_editor/document/TextDocument.h"
#include "code_editor/document/Transaction.h"

#include <gtest/gtest.h>

namespace mcl::test
{
/** A code document and its text document over a given text, laid out in a fixed monospace font. */
struct DocumentRig
{
    explicit DocumentRig(const juce::String& text)
    {
        code.replaceAllContent(text);
        code.clearUndoHistory();
        doc = std::make_unique<TextDocument>(code);
        doc->setFont(juce::Font("DejaVu Sans Mono", 14.0f, juce::Font::plain));
    }

    juce::String text() const { return code.getAllContent(); }

    /** Applies one transaction per selection, in order, as the editor does for typing. */
    void type(const juce::String& content)
    {
        for (int i = 0; i < doc->getNumSelections(); ++i)
        {
            Transaction t;
            t.selection = doc->getSelection(i);
            t.content = content;
            t.accept(*doc);
        }
    }

    juce::CodeDocument code;
    std::unique_ptr<TextDocument> doc;
};

inline std::string str(juce::Point<int> p)
{
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

inline std::string str(const Selection& s)
{
    return str(s.head) + "-" + str(s.tail);
}

/** Ranges as "(start, end)" with half-open line ranges, children in brackets. */
inline std::string describe(const FoldableLineRange::List& list)
{
    std::string s;
    for (auto* r : list)
    {
        const auto l = r->getLineRange();
        s += (s.empty() ? "" : " ") + std::string("(") + std::to_string(l.getStart()) + ", " + std::to_string(l.getEnd()) + ")";
        if (!r->children.isEmpty())
            s += "[" + describe(r->children) + "]";
    }
    return s;
}
} // namespace mcl::test
