#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** Script arrays as rectangles and points, and justification names as JUCE flags. The failing
    conversions report through an optional result and never throw: the caller decides whether a
    failure becomes a script error. */
namespace ScriptValueHelpers
{
/** [x, y, w, h] with each element read as an integer; the empty rectangle on failure. */
juce::Rectangle<int> varToIntRectangle(const juce::var& value, juce::Result* result = nullptr);

/** [x, y, w, h] in single precision; zero, subnormal, infinite and NaN elements become 0. */
juce::Rectangle<float> varToRectangle(const juce::var& value, juce::Result* result = nullptr);

juce::var rectangleToVar(juce::Rectangle<float> r);

/** [x, y] with both coordinates widened to double. */
juce::var pointToVar(juce::Point<float> p);

/** "Engine", "Console", "Content", ... the global objects every script can reach, in the
    order the debugger lists them. A copy of a list built once. */
juce::Array<juce::Identifier> getGlobalApiClassNames();

/** [x, y] in single precision, sanitised like varToRectangle; (0, 0) on failure. */
juce::Point<float> varToPoint(const juce::var& value, juce::Result* result = nullptr);

/** The flags of one of the eleven names; centred (36) for any other name. */
int getJustification(const juce::String& name, juce::Result* result = nullptr);

juce::StringArray getJustificationNames();

/** A single-precision value that is not a normal number becomes 0. */
float sanitizeFloat(double value) noexcept;
} // namespace ScriptValueHelpers
} // namespace mivo
