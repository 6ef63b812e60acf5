#pragma once

#include "code_editor/document/TextDocument.h"

namespace mcl
{
/** Draws the selection background as one outline shaped to the selected text, and boxes around
    search hits. The editor calls paintHighlight inside its own painting, in document coordinates. */
class HighlightComponent : public juce::Component, public FoldableLineRange::Listener
{
public:
    explicit HighlightComponent(TextDocument& doc);
    ~HighlightComponent() override;

    void updateSelections();
    void setViewTransform(const juce::AffineTransform& t);
    void foldStateChanged(FoldableLineRange::WeakPtr) override { updateSelections(); }
    void paintHighlight(juce::Graphics& g);
    void paint(juce::Graphics&) override {}

    /** The outline of one selection: right ends going down, left ends going up, corners rounded. */
    static juce::Path getOutlinePath(const TextDocument& doc, Selection s);
    const juce::Path& getOutline() const { return outline; }

private:
    TextDocument& document;
    juce::AffineTransform transform;
    juce::Path outline;
};
} // namespace mcl
