#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** Checked reads of numbers, points and rectangles from script values. Every element read
    of a script array that drawing code does goes through getNumberAt, so a missing element
    or a value that is not an array reads as a fallback instead of past the array's end. */
namespace ScriptValueHelpers
{
/** value as a float with NaN, infinities and denormals replaced by 0. */
float toFiniteFloat(const juce::var& value);

/** Element index of an array as a finite float; fallback for a non-array or a missing element. */
float getNumberAt(const juce::var& array, int index, float fallback = 0.0f);

/** Element index as a bool; false when missing. */
bool getBoolAt(const juce::var& array, int index);

/** The largest integer coordinate: a position plus a size of this magnitude still fits an int. */
constexpr double coordinateLimit = 1073741824.0;

/** A number narrowed to int without undefined behaviour: non-finite values give 0 and
    large ones +-coordinateLimit. */
int toIntSafe(double value);
} // namespace ScriptValueHelpers
} // namespace mivo
