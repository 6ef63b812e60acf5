#pragma once

#include "code_editor/languages/LanguageManager.h"

namespace mcl
{
/** Markdown text: the documentation's markdown colouring, sections folded by headings of level 1
    to 3 (nested by level), and fenced blocks and front matter folded as single ranges. */
class MarkdownLanguageManager : public LanguageManager
{
public:
    juce::CodeTokeniser* createCodeTokeniser() override;
    FoldableLineRange::List createLineRange(const juce::CodeDocument& doc) override;
    void processFoldTitle(juce::String&) override {}

    /** A fence line's level: above every heading level. */
    static constexpr int fenceLevel = 9000;
};
} // namespace mcl
