/*
 * Draws the icons and preview pictures for pool entries. The preview functions share a pattern:
 * the requested width becomes whole pixels, a missing source gives a placeholder or a blank
 * picture, and otherwise the content is drawn or scaled into a new image. They keep no state
 * between calls, and the sources are only read.
 */
#include "ui/floating_tiles/PoolTableHelpers.h"

#include "markdown/parser/MarkdownParser.h"
#include "markdown/parser/MarkdownLinkRecord.h"
#include "modules/midi/MivoMidiSequence.h"
#include "sampler/SamplePropertyIds.h"
#include "ui/widgets/MivoAudioThumbnail.h"

#include <cmath>

namespace mivo
{
namespace
{
// Whole pixels from a width that comes from a layout or a table column.
int toPixels(float width)
{
    // NaN and infinity have no integer value, so they become 0. Callers that create an image raise
    // the result to at least 1.
    return std::isfinite(width) ? juce::jlimit(0, 16384, (int) width) : 0;
}
} // namespace

juce::Path PoolTableHelpers::Factory::createPath(const juce::String& name) const
{
    // Names are brought into link form before the comparison, while web addresses stay as they
    // are. A name that matches neither icon gives an empty path.
    const auto id = name.startsWith("http") ? name : MarkdownParser::makeLinkAnchor(sanitizeLinkName(name));
    juce::Path p;

    if (id == "preview")
    {
        registerId("preview");
        registerId("reload");
        p.addTriangle(0.2f, 0.0f, 1.0f, 0.5f, 0.2f, 1.0f);
    }
    else if (id == "reload")
    {
        registerId("preview");
        registerId("reload");
        // An open circle with an arrow head at its start.
        juce::Path arc;
        // Angles run clockwise from the top in radians. The arc goes from 0.5 to about 5.98, which
        // leaves a gap of about 0.8 at the top for the arrow head.
        arc.addCentredArc(0.5f, 0.5f, 0.4f, 0.4f, 0.0f, 0.5f, juce::MathConstants<float>::twoPi - 0.3f, true);
        // The stroke replaces what is in p, so the arrow head has to be added after it.
        juce::PathStrokeType(0.12f).createStrokedPath(p, arc);
        p.addTriangle(0.45f, -0.05f, 0.75f, 0.1f, 0.45f, 0.25f);
    }

    return p;
}

juce::Image PoolTableHelpers::createMissingImage(float width)
{
    const int w = juce::jmax(1, toPixels(width));
    juce::Image image(juce::Image::ARGB, w, 150, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff808080));
    g.setColour(juce::Colours::black);
    g.drawRect(image.getBounds(), 1);
    g.setFont(juce::Font(14.0f));
    g.drawText("Missing", image.getBounds().reduced(1), juce::Justification::centred, true);
    return image;
}

juce::Image PoolTableHelpers::createMidiFilePreview(const juce::MidiFile* file, float width)
{
    const int w = juce::jmax(1, toPixels(width));
    juce::Image image(juce::Image::ARGB, w, 200, true);

    // Without a file the picture stays fully transparent, unlike the other previews, which show
    // "Missing".
    if (file == nullptr)
        return image;

    MivoMidiSequence::Ptr sequence(new MivoMidiSequence());
    juce::MidiFile copy(*file);
    sequence->loadFrom(copy);

    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    g.fillRectList(sequence->getNoteRectangles({ 0.0f, 0.0f, (float) w, 200.0f }));
    return image;
}

juce::Image PoolTableHelpers::createSampleMapPreview(const juce::ValueTree* sampleMap, float width)
{
    if (sampleMap == nullptr)
        return createMissingImage(width);

    const int w = juce::jmax(1, toPixels(width));
    juce::Image image(juce::Image::ARGB, w, 128, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x33));
    g.drawRect(image.getBounds(), 1);

    for (const auto& sample : *sampleMap)
    {
        // Stored values: limited to the MIDI range so that a broken map cannot overflow the sums.
        const auto read = [&sample](const juce::Identifier& id) { return juce::jlimit(0, 127, (int) sample[id]); };
        const int lowKey = read(SamplePropertyIds::LoKey);
        const int highKey = read(SamplePropertyIds::HiKey);
        const int lowVelocity = read(SamplePropertyIds::LoVel);
        const int highVelocity = read(SamplePropertyIds::HiVel);

        // Keys run along x and velocities upwards. With w = 256, keys 60 to 71 and velocities 64
        // to 127 give x = 120, width 24, y = 1 and height 63.
        const juce::Rectangle<int> zone(w * lowKey / 128, 128 - highVelocity, (highKey - lowKey + 1) * w / 128,
                                        (highVelocity - lowVelocity + 1) * 127 / 128);

        // A range whose low end lies above its high end has no area and is skipped.
        if (zone.isEmpty())
            continue;

        // The colour is translucent, so overlapping zones add up and look brighter.
        g.fillRect(zone);
        g.drawRect(zone, 1);
    }

    return image;
}

juce::Image PoolTableHelpers::createImagePreview(const juce::Image* image, float width)
{
    if (image == nullptr || ! image->isValid())
        return createMissingImage(width);

    const int w = image->getWidth();
    const int h = image->getHeight();
    const int target = toPixels(width);

    // Keeps the proportions: 1000 x 500 at width 250 becomes 250 x 125. The product is taken in 64
    // bits because target * h can exceed an int.
    if (target < w)
        return image->rescaled(juce::jmax(1, target), juce::jmax(1, (int) ((juce::int64) target * h / w)));

    // Reached when the image already fits the width. A strip of 100 x 6400 shows its top 100 x
    // 200, which keeps it readable instead of squeezing it.
    if (h >= 1600)
        return image->getClippedImage({ 0, 0, w, juce::jmin(h, 2 * w) });

    // Smaller images keep their size, taller ones shrink in proportion: 300 x 1000 becomes 150 x
    // 500.
    const int newHeight = juce::jmin(h, 500);
    return image->rescaled(juce::jmax(1, (int) ((juce::int64) newHeight * w / h)), newHeight);
}

juce::Image PoolTableHelpers::createAudioFilePreview(const juce::AudioSampleBuffer* buffer, float width)
{
    if (buffer == nullptr)
        return createMissingImage(width);

    return MivoAudioThumbnail::createPreviewImage(*buffer, juce::jmax(1, toPixels(width)));
}
} // namespace mivo
