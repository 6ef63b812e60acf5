/*
 * Turns a button name into a vector icon, drawn on a grid of about 20 by 20 units. An unknown name
 * gives an empty path. "rebuild" and "redo" share the same arrow.
 */
#include "ui/floating_tiles/panels/ExpansionPathFactory.h"

namespace mivo
{
namespace
{
// JUCE measures arc angles clockwise from the top, so a start at 0.6 and an end at two pi minus
// 0.6 leave a gap of 1.2 radians there. The other direction mirrors everything around x = 10: 12
// becomes 8 and 7 becomes 13.
juce::Path arrow(bool clockwise)
{
    juce::Path p;
    p.addCentredArc(10.0f, 10.0f, 7.0f, 7.0f, 0.0f, clockwise ? 0.6f : -0.6f,
                    clockwise ? juce::MathConstants<float>::twoPi - 0.6f : 0.6f - juce::MathConstants<float>::twoPi, true);
    juce::Path stroked;
    // Converts the arc to an outline two units wide, so that it can be filled together with the
    // triangle as one path.
    juce::PathStrokeType(2.0f).createStrokedPath(stroked, p);
    stroked.addTriangle(clockwise ? 12.0f : 8.0f, 0.5f, clockwise ? 12.0f : 8.0f, 7.5f, clockwise ? 7.0f : 13.0f, 4.0f);
    return stroked;
}
} // namespace

juce::Path ExpansionPathFactory::createPath(const juce::String& name) const
{
    // Button names become icon ids: lower case, letters and digits only.
    const auto id = name.toLowerCase().retainCharacters("abcdefghijklmnopqrstuvwxyz0123456789");
    registerId(id);
    juce::Path p;

    if (id == "filebased")
    {
        p.startNewSubPath(2.0f, 4.0f);
        p.lineTo(8.0f, 4.0f);
        p.lineTo(10.0f, 6.0f);
        p.lineTo(18.0f, 6.0f);
        p.lineTo(18.0f, 16.0f);
        p.lineTo(2.0f, 16.0f);
        p.closeSubPath();
    }
    else if (id == "new")
    {
        p.addRectangle(9.0f, 2.0f, 2.0f, 16.0f);
        p.addRectangle(2.0f, 9.0f, 16.0f, 2.0f);
    }
    else if (id == "open")
    {
        p.addTriangle(2.0f, 16.0f, 6.0f, 8.0f, 18.0f, 8.0f);
        p.addRectangle(2.0f, 4.0f, 6.0f, 3.0f);
    }
    else if (id == "rebuild")
        p = arrow(true);
    else if (id == "undo")
        p = arrow(false);
    else if (id == "redo")
        p = arrow(true);

    return p;
}
} // namespace mivo
