#pragma once

#include "code_editor/document/TextDocument.h"

namespace mcl
{
/** Draws one caret per selection and, for a lone caret, a faint band across its row. The carets
    fade in and out while the editor has the focus and stay half visible while it has not. */
class BlinkingCaretComponent : public juce::Component, public juce::Timer
{
public:
    explicit BlinkingCaretComponent(TextDocument& doc);

    void setViewTransform(const juce::AffineTransform& t);
    void resetPhase();
    float getCaretAlpha(float atPhase) const;
    float getCaretAlpha() const { return getCaretAlpha(phase); }
    juce::Array<juce::Rectangle<float>> getCaretRectangles() const;

    void timerCallback() override;
    void paint(juce::Graphics& g) override;

private:
    float phase = 0.0f;
    TextDocument& document;
    juce::AffineTransform transform;
};
} // namespace mcl
