/*
 * Shows a code block's text in a read-only editor, with a cover and a button on top while the
 * block is folded. The constructor only fills the document and picks the tokeniser; createEditor()
 * comes next, then addChildren(), and resized() lays out the result. The line count and the
 * expanded flag decide folding, and with it both the preferred height and what resized() shows. A
 * click on the button sets the flag and has the owning renderer lay out the page again.
 */
#include "markdown/rendering/MarkdownCodeComponentBase.h"

#include "code_editor/script_editor/JavascriptTokeniser.h"
#include "markdown/elements/MarkdownCodeBlock.h"
#include "markdown/rendering/MarkdownTokeniser.h"
#include "markdown/rendering/MarkdownRenderer.h"

namespace mivo
{
juce::Path MarkdownCodeComponentBase::Factory::createPath(const juce::String& name) const
{
    if (name != "copy")
        return {};

    registerId(name);

    // Two overlapping sheets.
    juce::Path p;
    p.addRoundedRectangle(0.0f, 0.0f, 0.7f, 0.8f, 0.08f);
    juce::Path front;
    front.addRoundedRectangle(0.3f, 0.2f, 0.7f, 0.8f, 0.08f);
    p.addPath(front);
    // Even-odd filling leaves the area covered by both sheets empty, here x 0.3 to 0.7 and y 0.2
    // to 0.8, so the two shapes stay distinguishable.
    p.setUsingNonZeroWinding(false);
    return p;
}

std::unique_ptr<juce::CodeTokeniser> MarkdownCodeComponentBase::createTokeniser(int syntaxType)
{
    using C = MarkdownParser::CodeBlock;

    switch (syntaxType)
    {
        case C::cpp: return std::make_unique<juce::CPlusPlusCodeTokeniser>();
        case C::javascript:
        case C::javascriptNoLineNumbers:
        case C::javascriptSnippet:
        case C::floatingTile:
        case C::scriptContent: return std::make_unique<JavascriptTokeniser>();
        case C::xml: return std::make_unique<juce::XmlTokeniser>();
        case C::snippet: return std::make_unique<MarkdownParser::SnippetTokeniser>();
        // The editor accepts a null tokeniser and then draws the text in its default colour.
        default: return nullptr;
    }
}

// createEditor() is virtual and is not called here: a call from this constructor would not reach
// an override.
MarkdownCodeComponentBase::MarkdownCodeComponentBase(int type, const juce::String& code, float fontSize, MarkdownParser* p)
    : syntaxType(type), codeFontSize(fontSize), document(std::make_unique<juce::CodeDocument>()), tokeniser(createTokeniser(type)),
      parser(p)
{
    document->replaceAllContent(code);
}

MarkdownCodeComponentBase::~MarkdownCodeComponentBase()
{
    if (expandButton != nullptr)
        expandButton->setLookAndFeel(nullptr);

    // The editor refers to the document and the tokeniser, so it has to go before them.
    expandButton.reset();
    editor.reset();
    tokeniser.reset();
    document.reset();
}

void MarkdownCodeComponentBase::createEditor()
{
    editor = std::make_unique<juce::CodeEditorComponent>(*document, tokeniser.get());

    if (syntaxType == MarkdownParser::CodeBlock::cpp)
    {
        // The editor finds a token's colour by its index in the scheme, so the rows must keep the
        // order of the C++ tokeniser's token numbers, with Error as 0.
        static const std::pair<const char*, juce::uint32> types[] = {
            { "Error", 0xffbb3333 },    { "Comment", 0xff77cc77 },    { "Keyword", 0xffbbbbff },
            { "Operator", 0xffcccccc }, { "Identifier", 0xffddddff }, { "Integer", 0xffddaadd },
            { "Float", 0xffeeaa00 },    { "String", 0xffddaaaa },     { "Bracket", 0xffffffff },
            { "Punctuation", 0xffcccccc }, { "Preprocessor Text", 0xffcc7777 },
        };

        juce::CodeEditorComponent::ColourScheme cs;

        for (const auto& t : types)
            cs.set(t.first, juce::Colour(t.second));

        editor->setColourScheme(cs);
        editor->repaint();
    }

    editor->setColour(juce::CodeEditorComponent::backgroundColourId, juce::Colour(0xff262626));
    editor->setColour(juce::CodeEditorComponent::defaultTextColourId, juce::Colour(0xffcccccc));
    editor->setColour(juce::CodeEditorComponent::lineNumberTextId, juce::Colour(0xffcccccc));
    editor->setColour(juce::CodeEditorComponent::lineNumberBackgroundId, juce::Colour(0xff363636));
    editor->setColour(juce::CodeEditorComponent::highlightColourId, juce::Colour(0xff666666));
    editor->setColour(juce::CaretComponent::caretColourId, juce::Colour(0xffdddddd));
    editor->setColour(juce::ScrollBar::thumbColourId, juce::Colour(0x3dffffff));
    editor->setFont(getMarkdownCodeFont(codeFontSize));
    editor->setReadOnly(true);
}

void MarkdownCodeComponentBase::addChildren()
{
    if (editor != nullptr)
        addAndMakeVisible(*editor);

    // Later children lie on top: the cover over the editor, the button over the cover.
    addAndMakeVisible(overlay);

    if (expandButton == nullptr)
    {
        expandButton = std::make_unique<juce::TextButton>("Expand this code");
        expandButton->setLookAndFeel(&buttonLookAndFeel);
        expandButton->addListener(this);
    }

    addAndMakeVisible(*expandButton);
}

bool MarkdownCodeComponentBase::isFolded() const
{
    return ! expanded && document->getNumLines() > 20;
}

int MarkdownCodeComponentBase::getPreferredHeight() const
{
    // Works before createEditor() too, with the rounded-up font height in place of the editor's
    // line height. At 20 pixels a line, 10 lines of code give 240 and a folded block gives 40.
    const int lineHeight = editor != nullptr ? editor->getLineHeight() : (int) std::ceil(getMarkdownCodeFont(codeFontSize).getHeight());

    if (isFolded())
        return 2 * lineHeight;

    return (document->getNumLines() + 2) * lineHeight;
}

juce::String MarkdownCodeComponentBase::getHtml() const
{
    return MarkdownParser::CodeBlock::createHtml(syntaxType, document->getAllContent());
}

void MarkdownCodeComponentBase::resized()
{
    if (editor == nullptr)
        return;

    const int w = getWidth(), h = getHeight();
    editor->setBounds(getLocalBounds());
    editor->scrollToLine(0);

    // At scroll position 0 the first column starts right after the line-number gutter.
    const int gutter = juce::jmin(w, editor->getCharacterBounds(juce::CodeDocument::Position(*document, 0)).getX());
    const bool folded = isFolded();
    overlay.setVisible(folded);

    if (expandButton != nullptr)
        expandButton->setVisible(folded);

    if (folded)
    {
        overlay.setBounds(gutter, 0, w - gutter, h);

        // With w 600, gutter 40, h 40 and a line height of 20, the button lands at x 255, y 10.
        if (expandButton != nullptr)
            expandButton->setBounds(gutter + (w - gutter - 130) / 2, (h - editor->getLineHeight()) / 2, 130, editor->getLineHeight());
    }
}

void MarkdownCodeComponentBase::relayoutParent()
{
    // A parser that is null or no renderer fails the cast, and no relayout happens.
    if (auto* r = dynamic_cast<MarkdownRenderer*>(parser))
        r->relayoutAndNotify();
}

void MarkdownCodeComponentBase::buttonClicked(juce::Button* b)
{
    if (b == expandButton.get())
    {
        // Has to be set before the relayout, because isFolded() and through it the preferred
        // height read it.
        expanded = true;
        relayoutParent();
        // Called directly, since a component whose size stays the same gets no resized() call and
        // would keep its cover.
        resized();
    }
}
} // namespace mivo
