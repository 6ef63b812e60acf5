/*
 * Turns script arrays into rectangles and points and back, and looks up justification names. Each
 * array conversion first runs checkArray, which tests type and length and fills the optional
 * result, and then reads the elements one by one. Single-precision elements pass through
 * sanitizeFloat. The name lookups share one constant table.
 */
#include "scripting/api/ScriptValueConverters.h"

#include "scripting/interpreter/data/ScriptGeometryHelpers.h"
#include "toolkit/FloatSanitizers.h"

#include <cmath>

namespace mivo::ScriptValueHelpers
{
namespace
{
void setResult(juce::Result* r, const juce::Result& value)
{
    // A null pointer means that the caller does not want the report; the returned fallback value
    // is then its sole sign of failure.
    if (r != nullptr)
        *r = value;
}

// True for an array of exactly n elements; otherwise the failure names what was wrong.
bool checkArray(const juce::var& value, int n, const char* notArray, const char* wrongSize, juce::Result* result)
{
    if (! value.isArray())
    {
        setResult(result, juce::Result::fail(notArray));
        return false;
    }

    // The length must match exactly: a rectangle of five elements fails just like one of three,
    // and nothing is cut or padded.
    if (value.size() != n)
    {
        setResult(result, juce::Result::fail(wrongSize));
        return false;
    }

    setResult(result, juce::Result::ok());
    return true;
}

struct JustificationTable
{
    // Both lists run in parallel and must keep the same order and length: "centredTop" stands at
    // index 5, where the flags are 12, that is top (8) plus horizontally centred (4).
    juce::StringArray names { "left", "right", "top", "bottom", "centred", "centredTop", "centredBottom",
                              "topLeft", "topRight", "bottomLeft", "bottomRight" };
    juce::Array<int> values { 1, 2, 8, 16, 36, 12, 20, 9, 10, 17, 18 };
};

const JustificationTable& justifications()
{
    static const JustificationTable table;
    return table;
}
} // namespace

float sanitizeFloat(double value) noexcept
{
    // Narrowing comes before the check, so that 1e-40, a normal double but a subnormal float, is
    // caught too.
    auto f = static_cast<float>(value);
    return FloatSanitizers::sanitizeSingle(f);
}

juce::Rectangle<int> varToIntRectangle(const juce::var& value, juce::Result* result)
{
    if (! checkArray(value, 4, "Rectangle data is not an array", "Rectangle array needs 4 elements", result))
        return {};

    return { toIntSafe((double) value[0]), toIntSafe((double) value[1]), toIntSafe((double) value[2]),
             toIntSafe((double) value[3]) };
}

juce::Rectangle<float> varToRectangle(const juce::var& value, juce::Result* result)
{
    if (! checkArray(value, 4, "Rectangle data is not an array", "Rectangle array needs 4 elements", result))
        return {};

    return { sanitizeFloat((double) value[0]), sanitizeFloat((double) value[1]),
             sanitizeFloat((double) value[2]), sanitizeFloat((double) value[3]) };
}

juce::var rectangleToVar(juce::Rectangle<float> r)
{
    juce::Array<juce::var> a { (double) r.getX(), (double) r.getY(), (double) r.getWidth(), (double) r.getHeight() };
    return a;
}

juce::var pointToVar(juce::Point<float> p)
{
    juce::Array<juce::var> a { (double) p.x, (double) p.y };
    return a;
}

juce::Array<juce::Identifier> getGlobalApiClassNames()
{
    static const juce::Array<juce::Identifier> names { "Engine", "Console", "Content", "Colours", "Sampler", "Synth",
                                                       "Math", "Settings", "Server", "FileSystem", "Message", "Date" };
    return names;
}

juce::Point<float> varToPoint(const juce::var& value, juce::Result* result)
{
    if (! checkArray(value, 2, "Point is not an array", "Point array needs 2 elements", result))
        return {};

    return { sanitizeFloat((double) value[0]), sanitizeFloat((double) value[1]) };
}

int getJustification(const juce::String& name, juce::Result* result)
{
    const auto& t = justifications();
    const int index = t.names.indexOf(name);

    if (index < 0)
    {
        setResult(result, juce::Result::fail("Justification not found: " + name));
        // Horizontally centred (4) plus vertically centred (32), so a caller that ignores the
        // result still gets a usable flag.
        return 36;
    }

    setResult(result, juce::Result::ok());
    return t.values[index];
}

juce::StringArray getJustificationNames()
{
    return justifications().names;
}
} // namespace mivo::ScriptValueHelpers
