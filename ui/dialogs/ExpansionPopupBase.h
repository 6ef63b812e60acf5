#pragma once

#include "controller/ControlledObject.h"
#include "markdown/rendering/MarkdownRenderer.h"
#include "pools/expansion/ExpansionHandler.h"
#include "ui/lookandfeel/LookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** What the two expansion popups share: a markdown text below a top area of components, and
    closing as soon as the expansion handler reports a change (what they show is then stale). */
class ExpansionPopupBase : public juce::Component,
                           public ControlledObject,
                           public ExpansionHandler::Listener
{
public:
    explicit ExpansionPopupBase(MainController* mc);
    ~ExpansionPopupBase() override;

    virtual void rebuild() = 0;

    /** Renders the text at the width; the popup takes the width and the text's height plus the top area. */
    void setMarkdownText(const juce::String& text, int width, int topHeight);

    const juce::String& getMarkdownText() const noexcept { return markdownText; }
    int getTopAreaHeight() const noexcept { return topAreaHeight; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    void expansionListChanged(Expansion* e) override { currentExpansionChanged(e); }
    void currentExpansionChanged(Expansion*) override;

protected:
    juce::Rectangle<float> getMarkdownArea() const;
    ExpansionHandler* getHandler();

    MarkdownRenderer renderer;
    BlackTextButtonLookAndFeel blaf;
    int topAreaHeight = 0;

private:
    juce::String markdownText;
};
} // namespace mivo
