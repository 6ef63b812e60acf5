#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo::DrawInspection
{
/** Told of the texts and images that scripted drawing steps draw, so a whole interface can be
    checked for texts that do not fit and images that run into widgets. Installed on the message
    thread only while a caller paints components into an image of its own; nothing is told
    otherwise. */
struct Observer
{
    virtual ~Observer() = default;

    /** A text drawn into the area with that justification, in the graphics' current font. */
    virtual void textDrawn(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification) = 0;

    /** An image (or one strip of it) drawn into the area. */
    virtual void imageDrawn(juce::Graphics& g, juce::Rectangle<float> area) = 0;
};

/** Installs the observer (null removes it). */
void setObserver(Observer* observer) noexcept;

Observer* getObserver() noexcept;
} // namespace mivo::DrawInspection
