#pragma once

#include "code_editor/document/TextDocument.h"
#include "code_editor/editor/TooltipWithArea.h"

namespace mcl
{
/** A message attached to a range of text: draws a wavy underline below the range and offers the
    message as a tooltip while the mouse is over it. Its ends follow the edits of the code document. */
class ErrorMarker
{
public:
    ErrorMarker(TextDocument& doc, int startIndex, int endIndex, const juce::String& message, bool isWarning = false, bool useSquiggleWidth = false);

    Selection getSelection() const;
    /** Recomputes the underline and the hover area; after every text change. */
    void updateArea();
    void draw(juce::Graphics& g, juce::AffineTransform t, juce::Colour c) const;
    /** The message when p (in the space t maps to) lies in the hover area, else an empty record. */
    TooltipWithArea::Data getTooltip(juce::AffineTransform t, juce::Point<float> p) const;

    /** The zigzag path of one underline segment, already mapped. */
    static juce::Path createSquigglePath(juce::Line<float> mapped);

    bool useSquiggleWidth = false;
    TextDocument* document = nullptr;
    juce::CodeDocument::Position start;
    juce::CodeDocument::Position end;
    juce::Rectangle<float> area;
    juce::Array<juce::Line<float>> squiggles;
    juce::String message;
    bool isWarning = false;
};
} // namespace mcl
