#pragma once

#include "code_editor/document/TextDocument.h"

namespace mcl
{
/** A strip beside the text that marks every row after which a wrapped line continues with a
    small return arrow, so continuation rows can be told from new lines. */
class LinebreakDisplay : public juce::Component
{
public:
    explicit LinebreakDisplay(TextDocument& doc);

    void setViewTransform(const juce::AffineTransform& newTransform);
    void paint(juce::Graphics& g) override;

    /** The marker rectangles the next paint fills, in component pixels. */
    juce::Array<juce::Rectangle<float>> getMarkerAreas() const;

    static juce::Path createMarkerPath();

private:
    juce::AffineTransform transform;
    TextDocument& document;
};
} // namespace mcl
