#pragma once

#include "code_editor/languages/LanguageManager.h"
#include "code_editor/maps/DocTreeBuilder.h"

namespace mcl
{
/** An outline from a language's fold ranges: one item per named range, nested as the ranges
    nest, named as the fold map names its rows, each item knowing its start line. */
class FoldRangeTreeBuilder : public DocTreeBuilder
{
public:
    FoldRangeTreeBuilder(juce::CodeDocument& doc, std::unique_ptr<LanguageManager> language);

    Item::Ptr createRootItem() override;

    /** The root's name, the first part of every path. */
    juce::String rootName = "Document";

private:
    void addItems(Item& parent, const FoldableLineRange::List& ranges);

    std::unique_ptr<LanguageManager> language;
};
} // namespace mcl
