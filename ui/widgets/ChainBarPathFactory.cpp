/*
 * Builds vector icons in a unit square, y growing downwards, and finds them by id. Each icon has
 * its own function, and one constant table pairs these with their ids. Both createPath() and
 * getIdList() walk that table, so a new entry there reaches lookup, registration and listing
 * together.
 */
#include "ui/widgets/ChainBarPathFactory.h"

#include "markdown/parser/MarkdownParser.h"

namespace mivo
{
namespace
{
// Line icons are stored as filled outlines so that every icon fills with one colour.
juce::Path chainIconStroke(const juce::Path& p, float thickness = 0.08f)
{
    // The thickness is a share of the icon's side, since the paths are in unit coordinates. The
    // stroke extends half its thickness to either side, so a line drawn on the edge of the square
    // overhangs it.
    juce::Path outline;
    juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath(outline, p);
    return outline;
}

juce::Path midiIcon()
{
    juce::Path p;
    p.addEllipse(0.0f, 0.0f, 1.0f, 1.0f);
    p.addEllipse(0.1f, 0.1f, 0.8f, 0.8f);

    // The five pins of the socket on a half circle, and its key notch.
    for (int i = 0; i < 5; ++i)
    {
        // The angles run from 135 to 405 degrees in steps of 67.5. The middle pin, i = 2, lands at
        // 270 degrees, which is the top, and the gap left at the bottom takes the notch.
        const auto angle = juce::MathConstants<float>::pi * (0.75f + 0.375f * (float) i);
        p.addEllipse(0.5f + 0.28f * std::cos(angle) - 0.06f, 0.5f + 0.28f * std::sin(angle) - 0.06f, 0.12f, 0.12f);
    }

    p.addRectangle(0.44f, 0.78f, 0.12f, 0.08f);
    // Even-odd filling turns the two nested ellipses into a ring and fills the pins and notch
    // again inside its hole. With non-zero winding the whole would be a solid disc.
    p.setUsingNonZeroWinding(false);
    return p;
}

juce::Path gainIcon()
{
    juce::Path p;
    p.addTriangle(0.0f, 0.9f, 1.0f, 0.9f, 1.0f, 0.1f);
    return p;
}

juce::Path pitchIcon()
{
    juce::Path p;
    p.addTriangle(0.5f, 0.0f, 0.9f, 0.4f, 0.1f, 0.4f);
    p.addTriangle(0.1f, 0.6f, 0.9f, 0.6f, 0.5f, 1.0f);
    return p;
}

juce::Path fxIcon()
{
    juce::Path p;
    p.startNewSubPath(0.05f, 0.5f);
    p.cubicTo(0.25f, 0.0f, 0.35f, 0.0f, 0.5f, 0.5f);
    p.cubicTo(0.65f, 1.0f, 0.75f, 1.0f, 0.95f, 0.5f);
    auto outline = chainIconStroke(p, 0.12f);
    // The bars are already filled shapes, so they are added after the curve has been stroked.
    outline.addRectangle(0.0f, 0.0f, 1.0f, 0.06f);
    outline.addRectangle(0.0f, 0.94f, 1.0f, 0.06f);
    return outline;
}

juce::Path sampleStartIcon()
{
    juce::Path p;
    p.addRectangle(0.0f, 0.0f, 0.15f, 1.0f);
    p.addTriangle(0.3f, 0.15f, 1.0f, 0.5f, 0.3f, 0.85f);
    return p;
}

juce::Path groupFadeIcon()
{
    juce::Path p;
    p.startNewSubPath(0.05f, 0.1f);
    p.lineTo(0.95f, 0.9f);
    p.startNewSubPath(0.05f, 0.9f);
    p.lineTo(0.95f, 0.1f);
    return chainIconStroke(p, 0.12f);
}

juce::Path speakerIcon()
{
    juce::Path p;
    p.startNewSubPath(0.0f, 0.35f);
    p.lineTo(0.25f, 0.35f);
    p.lineTo(0.6f, 0.05f);
    p.lineTo(0.6f, 0.95f);
    p.lineTo(0.25f, 0.65f);
    p.lineTo(0.0f, 0.65f);
    p.closeSubPath();

    // The arcs are open lines and are stroked apart from the filled body. JUCE measures arc angles
    // clockwise from the top, so 0.6 to 2.5 radians faces right. The outer arc ends at 0.6 + 0.36
    // + 0.04 = 1.0, the edge of the square.
    juce::Path waves;
    waves.addCentredArc(0.6f, 0.5f, 0.2f, 0.2f, 0.0f, 0.6f, 2.5f, true);
    waves.addCentredArc(0.6f, 0.5f, 0.36f, 0.36f, 0.0f, 0.6f, 2.5f, true);
    p.addPath(chainIconStroke(waves));
    return p;
}

juce::Path masterEffectsIcon()
{
    juce::Path p;

    for (int i = 0; i < 3; ++i)
    {
        // Each track is centred on its handle: the handle is 0.18 tall and the 0.06 track starts
        // 0.06 below its top. The handles step right by 0.25 per row.
        const auto y = 0.1f + 0.35f * (float) i;
        p.addRectangle(0.0f, y + 0.06f, 1.0f, 0.06f);
        p.addRoundedRectangle(0.2f + 0.25f * (float) i, y, 0.14f, 0.18f, 0.03f);
    }

    return p;
}

juce::Path scriptIcon()
{
    juce::Path p;
    p.startNewSubPath(0.35f, 0.1f);
    p.lineTo(0.05f, 0.5f);
    p.lineTo(0.35f, 0.9f);
    p.startNewSubPath(0.65f, 0.1f);
    p.lineTo(0.95f, 0.5f);
    p.lineTo(0.65f, 0.9f);
    p.startNewSubPath(0.56f, 0.05f);
    p.lineTo(0.44f, 0.95f);
    return chainIconStroke(p, 0.1f);
}

juce::Path polyphonicEffectsIcon()
{
    juce::Path p;

    for (int i = 0; i < 3; ++i)
    {
        // Frames of side 0.4 step by 0.3 along the diagonal, so neighbours overlap by 0.1 and the
        // last one ends at 1.0.
        juce::Path frame;
        frame.addRectangle(0.3f * (float) i, 0.3f * (float) i, 0.4f, 0.4f);
        p.addPath(chainIconStroke(frame, 0.07f));
    }

    return p;
}

juce::Path voiceStartModulatorIcon()
{
    juce::Path p;
    p.startNewSubPath(0.0f, 1.0f);
    p.lineTo(0.0f, 0.75f);
    p.lineTo(0.35f, 0.75f);
    p.lineTo(0.35f, 0.35f);
    p.lineTo(0.7f, 0.35f);
    p.lineTo(0.7f, 0.0f);
    p.lineTo(1.0f, 0.0f);
    p.lineTo(1.0f, 1.0f);
    p.closeSubPath();
    return p;
}

juce::Path timeVariantModulatorIcon()
{
    juce::Path p;
    p.startNewSubPath(0.0f, 0.5f);
    p.cubicTo(0.1f, 0.0f, 0.4f, 0.0f, 0.5f, 0.5f);
    p.cubicTo(0.6f, 1.0f, 0.9f, 1.0f, 1.0f, 0.5f);
    return chainIconStroke(p, 0.1f);
}

juce::Path envelopeIcon()
{
    juce::Path p;
    // The outline rises to its peak at x 0.2, falls to a level held until 0.75, then drops back to
    // the baseline at y 1.
    p.startNewSubPath(0.0f, 1.0f);
    p.lineTo(0.2f, 0.0f);
    p.quadraticTo(0.3f, 0.45f, 0.45f, 0.45f);
    p.lineTo(0.75f, 0.45f);
    p.quadraticTo(0.85f, 0.5f, 1.0f, 1.0f);
    p.closeSubPath();
    return p;
}

struct ChainBarIcon
{
    const char* id;
    // A function pointer, so that a lookup builds just the icon it matched.
    juce::Path (*create)();
};

// The fixed order of the set: registered ids follow it.
constexpr ChainBarIcon chainBarIcons[] = {
    { "midi", midiIcon },
    { "gain", gainIcon },
    { "pitch", pitchIcon },
    { "fx", fxIcon },
    { "sample-start", sampleStartIcon },
    { "group-fade", groupFadeIcon },
    { "speaker", speakerIcon },
    { "master-effects", masterEffectsIcon },
    { "script", scriptIcon },
    { "polyphonic-effects", polyphonicEffectsIcon },
    { "voice-start-modulator", voiceStartModulatorIcon },
    { "time-variant-modulator", timeVariantModulatorIcon },
    { "envelope", envelopeIcon },
};
} // namespace

juce::Path ChainBarPathFactory::createPath(const juce::String& id) const
{
    const auto anchor = MarkdownParser::makeLinkAnchor(id);
    juce::Path result;

    // The loop must not stop at a match: the ids after it would then stay unregistered. An unknown
    // id leaves the result an empty path.
    for (const auto& icon : chainBarIcons)
    {
        registerId(icon.id);

        if (anchor == icon.id)
            result = icon.create();
    }

    return result;
}

juce::StringArray ChainBarPathFactory::getIdList() const
{
    juce::StringArray list;

    for (const auto& icon : chainBarIcons)
        list.add(icon.id);

    return list;
}
} // namespace mivo
