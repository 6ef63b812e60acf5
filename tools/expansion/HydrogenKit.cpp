/*
 * Turns a Hydrogen drum kit folder into SFZ text. read parses the XML description into instruments
 * and layers, clamping numbers and dropping layers whose file name is unusable or whose file is
 * absent. toSfz then writes one region per playable layer, using getVelocityRanges to cut the
 * layers' fractional ranges into separate MIDI velocities. Text from the description ends up in a
 * line-based format, so names and paths are checked or flattened on the way.
 */
#include "HydrogenKit.h"

#include "toolkit/text/CheckedText.h"

#include <cmath>

namespace mivo::expansion
{
namespace
{
juce::String childText(const juce::XmlElement& e, const char* tag)
{
    // A missing element and an empty one both give an empty string, so callers treat them alike.
    if (auto* c = e.getChildByName(tag))
        return c->getAllSubText().trim();

    return {};
}

float childFloat(const juce::XmlElement& e, const char* tag, float fallback)
{
    const auto text = childText(e, tag);

    if (text.isEmpty())
        return fallback;

    // Text that is not a number reads as 0, not as the fallback. The finite check matters because
    // NaN would pass through the jlimit calls made on these values later.
    const auto v = text.getFloatValue();
    return std::isfinite(v) ? v : fallback;
}

bool hasControlCharacters(const juce::String& text)
{
    for (auto c : text)
        if (c < 0x20 || c == 0x7f)
            return true;

    return false;
}

// An SFZ line splits opcodes at spaces and "=", starts its header at "<" and a comment at "//";
// a path that cannot pass through that is left out.
bool isUsableSfzPath(const juce::String& path)
{
    return path.isNotEmpty() && ! path.containsAnyOf("=<>") && ! path.contains("//") && ! path.contains("  ")
           && ! path.startsWithChar(' ') && ! path.endsWithChar(' ') && ! hasControlCharacters(path);
}

// A file name from the description must stay a plain name inside the kit's folder.
bool isUsableSampleName(const juce::String& name)
{
    return isUsableSfzPath(name) && ! name.containsAnyOf("/\\") && name != "." && name != "..";
}

// Keeps description text on one comment line in toSfz; a line break in a kit name would otherwise
// end the comment and put the rest into the SFZ as live text.
juce::String oneLine(const juce::String& text)
{
    juce::String result;

    for (auto c : text)
        result << (c < 0x20 || c == 0x7f ? juce::juce_wchar(' ') : c);

    return result;
}

void addLayer(HydrogenKit::Instrument& instrument, const juce::File& folder, const juce::String& fileName,
              float minVelocity, float maxVelocity, float gain, float pitch)
{
    // A layer that fails either check is dropped silently, and the instrument stays with the
    // layers it has.
    if (! isUsableSampleName(fileName))
        return;

    HydrogenKit::Layer l;
    l.file = folder.getChildFile(fileName);

    if (! l.file.existsAsFile())
        return;

    l.minVelocity = juce::jlimit(0.0f, 1.0f, minVelocity);
    // The lower bound is the minimum just clamped, so a range is never inverted: 0.8 to 0.5
    // becomes 0.8 to 0.8.
    l.maxVelocity = juce::jlimit(l.minVelocity, 1.0f, maxVelocity);
    l.gain = juce::jlimit(0.0f, 16.0f, gain);
    l.pitch = juce::jlimit(-48.0f, 48.0f, pitch);
    instrument.layers.add(l);
}
} // namespace

// Fills a local kit and assigns it to result only on success, so a failed read leaves the caller's
// object as it was.
juce::Result HydrogenKit::read(const juce::File& kitFolder, HydrogenKit& result)
{
    const auto description = kitFolder.getChildFile(descriptionFileName);

    if (! description.existsAsFile())
        return juce::Result::fail("no " + juce::String(descriptionFileName) + " in " + kitFolder.getFullPathName());

    // Checked before parsing, so an oversized file is never loaded.
    if (description.getSize() > maxDescriptionSize)
        return juce::Result::fail(description.getFullPathName() + " is too large for a kit description");

    std::unique_ptr<juce::XmlElement> xml;

    if (auto r = CheckedText::parseXmlFile(description, xml); r.failed())
        return juce::Result::fail(description.getFullPathName() + ": " + r.getErrorMessage());

    if (! xml->hasTagName("drumkit_info"))
        return juce::Result::fail(description.getFullPathName() + " is not a Hydrogen drum kit");

    HydrogenKit kit;
    kit.folder = kitFolder;
    kit.name = childText(*xml, "name");
    kit.author = childText(*xml, "author");
    kit.license = childText(*xml, "license");

    if (kit.name.isEmpty())
        kit.name = kitFolder.getFileName();

    if (auto* list = xml->getChildByName("instrumentList"))
    {
        for (auto* e : list->getChildWithTagNameIterator("instrument"))
        {
            if (kit.instruments.size() == maxInstruments)
                break;

            Instrument instrument;
            instrument.name = childText(*e, "name");
            // The size is taken before this instrument is added: the first gets note 36, the third
            // 38.
            instrument.note = firstNote + kit.instruments.size();
            instrument.volume = juce::jlimit(0.0f, 16.0f, childFloat(*e, "volume", 1.0f));

            // Older kits name one file per instrument; newer ones list layers, some of them
            // inside an instrument component.
            if (auto fileName = childText(*e, "filename"); fileName.isNotEmpty())
                addLayer(instrument, kitFolder, fileName, 0.0f, 1.0f, 1.0f, 0.0f);

            // A std::function because the lambda calls itself for nested components. It appends to
            // the local instrument, so it has to run before that is copied into the kit.
            std::function<void(const juce::XmlElement&)> collectLayers = [&](const juce::XmlElement& parent) {
                for (auto* c : parent.getChildIterator())
                {
                    if (c->hasTagName("layer"))
                        addLayer(instrument, kitFolder, childText(*c, "filename"), childFloat(*c, "min", 0.0f),
                                 childFloat(*c, "max", 1.0f), childFloat(*c, "gain", 1.0f), childFloat(*c, "pitch", 0.0f));
                    else if (c->hasTagName("instrumentComponent"))
                        collectLayers(*c);
                }
            };

            collectLayers(*e);
            // Added even when it has no layers; leaving it out would shift the notes of all
            // instruments after it.
            kit.instruments.add(instrument);
        }
    }

    if (kit.getNumLayers() == 0)
        return juce::Result::fail(kitFolder.getFullPathName() + ": the kit has no sample files");

    result = kit;
    return juce::Result::ok();
}

int HydrogenKit::getNumLayers() const
{
    int n = 0;

    for (const auto& i : instruments)
        n += i.layers.size();

    return n;
}

juce::Array<juce::Range<int>> HydrogenKit::getVelocityRanges(const juce::Array<Layer>& layers)
{
    // Sorts indices instead of layers, because the result has to follow the caller's layer order.
    juce::Array<int> order;

    for (int i = 0; i < layers.size(); ++i)
        order.add(i);

    // Stable, so layers with the same minimum keep their kit order and the cut is the same on each
    // run.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return layers.getReference(a).minVelocity < layers.getReference(b).minVelocity;
    });

    juce::Array<juce::Range<int>> ranges;
    // Starts with an empty range per layer, so that index i of the result belongs to layer i even
    // if that layer gets no velocity.
    ranges.insertMultiple(0, {}, layers.size());
    // Velocity 0 is left out, since a MIDI note-on with velocity 0 means note-off.
    int next = 1;

    for (int k = 0; k < order.size(); ++k)
    {
        const auto& l = layers.getReference(order[k]);
        const bool last = k == order.size() - 1;

        // Ranges are cut where the next layer starts, so a velocity plays exactly one layer;
        // a gap between layers goes to the upper one.
        int hi = last ? 127 : (int) std::lround(l.maxVelocity * 127.0f);

        if (! last)
        {
            // For layers 0 to 0.5 and 0.5 to 1, both edges round to 64, so the first is cut to
            // 1..63 and the second gets 64..127. With 0 to 0.4 and 0.6 to 1 the first ends at 51
            // and the second starts at 52. The inner maximum leaves a layer at least one velocity
            // when the next starts at the same point.
            const int nextLo = (int) std::lround(layers.getReference(order[k + 1]).minVelocity * 127.0f);
            hi = juce::jmin(hi, juce::jmax(next, nextLo - 1));
        }

        hi = juce::jlimit(next, 127, hi);

        // Once 127 is used up, the remaining layers keep their empty range, which toSfz skips.
        if (next <= 127)
            ranges.set(order[k], { next, hi + 1 });

        next = hi + 1;
    }

    return ranges;
}

juce::String HydrogenKit::toSfz(const juce::File& sfzFolder) const
{
    juce::String sfz;
    sfz << "// " << oneLine(name) << (author.isNotEmpty() ? ", by " + oneLine(author) : juce::String())
        << (license.isNotEmpty() ? " (" + oneLine(license) + ")" : juce::String())
        << "\n// written from the Hydrogen drum kit in " << oneLine(folder.getFullPathName()) << "\n\n<group>\n";

    for (const auto& instrument : instruments)
    {
        const auto ranges = getVelocityRanges(instrument.layers);

        for (int i = 0; i < instrument.layers.size(); ++i)
        {
            const auto& l = instrument.layers.getReference(i);
            const auto range = ranges[i];

            // SFZ text uses forward slashes here on every platform, while Windows paths come with
            // backslashes.
            const auto path = l.file.getRelativePathFrom(sfzFolder).replaceCharacter('\\', '/');

            // The whole relative path is checked again, because folder names on the way to the kit
            // can hold characters that the file name check never saw.
            if (range.isEmpty() || ! isUsableSfzPath(path) || path.startsWithChar('~'))
                continue;

            const auto gain = instrument.volume * l.gain;
            // Converts linear gain to whole decibels: 0.5 gives -6, and 256, the largest product
            // of the two clamped gains, gives 48 and is limited to 24. Zero is handled apart, as
            // its logarithm is not finite.
            const int volume = gain > 0.0f ? juce::jlimit(-100, 24, (int) std::lround(20.0f * std::log10(gain))) : -100;

            // Range ends are exclusive, so hivel is one less. The pitch goes from semitones to
            // cents, 0.5 becoming 50. The sample comes last, so no opcode follows a path that may
            // contain single spaces.
            sfz << "<region> key=" << instrument.note << " lovel=" << range.getStart()
                << " hivel=" << range.getEnd() - 1 << " volume=" << volume
                << " tune=" << (int) std::lround(l.pitch * 100.0f)
                << " sample=" << path << "\n";
        }
    }

    return sfz;
}
} // namespace mivo::expansion
