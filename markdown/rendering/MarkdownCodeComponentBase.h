#pragma once

#include "markdown/parser/MarkdownParser.h"
#include "toolkit/graphics/PathFactory.h"
#include "ui/widgets/PopupLookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mivo
{
/** Shows a fenced code block in a read-only, syntax-coloured code editor. A block of more than
    20 lines starts folded to two lines under a cover with an "Expand this code" button. */
class MarkdownCodeComponentBase : public juce::Component, public juce::Button::Listener
{
public:
    /** The icons of code blocks: "copy". */
    struct Factory : PathFactory
    {
        juce::String getId() const override { return "Copy Icon"; }
        juce::Path createPath(const juce::String& name) const override;
    };

    struct Overlay : juce::Component
    {
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xaa262626)); }
    };

    MarkdownCodeComponentBase(int syntaxType, const juce::String& code, float fontSize, MarkdownParser* parser);
    ~MarkdownCodeComponentBase() override;

    void resized() override;

    virtual void addImageLinks(juce::Array<MarkdownLinkRecord>&) {}
    virtual juce::String getHtml() const;
    virtual void createEditor();
    virtual int getPreferredHeight() const;
    virtual bool isFolded() const;

    void addChildren();
    void relayoutParent();

    void buttonClicked(juce::Button* b) override;
    void buttonStateChanged(juce::Button*) override {}

    juce::CodeEditorComponent* getEditor() const noexcept { return editor.get(); }
    juce::TextButton* getExpandButton() const noexcept { return expandButton.get(); }
    const Overlay& getOverlay() const noexcept { return overlay; }
    juce::CodeTokeniser* getTokeniser() const noexcept { return tokeniser.get(); }
    const juce::CodeDocument& getDocument() const noexcept { return *document; }

    /** The tokeniser of a code block kind; none for kinds without colouring. */
    static std::unique_ptr<juce::CodeTokeniser> createTokeniser(int syntaxType);

private:
    Factory iconFactory;
    Overlay overlay;
    int syntaxType = 0;
    float codeFontSize = 18.0f;
    std::unique_ptr<juce::CodeDocument> document;
    std::unique_ptr<juce::CodeTokeniser> tokeniser;
    std::unique_ptr<juce::CodeEditorComponent> editor;
    AlertWindowLookAndFeel buttonLookAndFeel;
    std::unique_ptr<juce::TextButton> expandButton;
    bool expanded = false;
    MarkdownParser* parser = nullptr;
};
} // namespace mivo
