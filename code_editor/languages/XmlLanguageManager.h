#pragma once

#include "code_editor/languages/LanguageManager.h"

namespace mcl
{
/** XML text: the toolkit's XML colouring, folds from an opening tag to its closing tag, and fold
    titles that name the element and its identifying attribute. */
class XmlLanguageManager : public LanguageManager
{
public:
    juce::CodeTokeniser* createCodeTokeniser() override { return new juce::XmlTokeniser(); }
    FoldableLineRange::List createLineRange(const juce::CodeDocument& doc) override;
    void processFoldTitle(juce::String& lineText) override;
};
} // namespace mcl
