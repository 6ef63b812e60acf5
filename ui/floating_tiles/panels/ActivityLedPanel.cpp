/*
 * Shows recent MIDI input as a light that changes between two colours, with an optional label. A
 * timer polls the controller and passes the answer to setOn(), which stores it for paint(). The
 * light is a circle or a custom path, which importProperties() decodes from Base64 text and
 * resized() fits to the panel.
 */
#include "ui/floating_tiles/panels/ActivityLedPanel.h"

#include "controller/MainController.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <cmath>

namespace mivo
{
ActivityLedPanel::ActivityLedPanel(FloatingTile* parent) : FloatingTileContent(parent)
{
    setPanelColour(bgColour, juce::Colour(0x00000000));
    setPanelColour(itemColour1, juce::Colour(0xff008000));
    setPanelColour(itemColour2, juce::Colour(0xff000000));
    startTimer(refreshIntervalMs);
}

ActivityLedPanel::~ActivityLedPanel()
{
    stopTimer();
}

const juce::Identifier& ActivityLedPanel::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("ActivityLed");
    return id;
}

juce::Identifier ActivityLedPanel::getPropertyId(int index) const
{
    switch (index)
    {
        case ShowMidiLabel: return "ShowMidiLabel";
        case MidiLabel: return "MidiLabel";
        case UseMidiPath: return "UseMidiPath";
        case Base64MidiPath: return "Base64MidiPath";
        default: return FloatingTileContent::getPropertyId(index);
    }
}

juce::var ActivityLedPanel::getDefaultValue(int index) const
{
    switch (index)
    {
        case ShowMidiLabel: return true;
        case MidiLabel: return "MIDI";
        case UseMidiPath: return false;
        case Base64MidiPath: return juce::String();
        default: return FloatingTileContent::getDefaultValue(index);
    }
}

juce::var ActivityLedPanel::exportProperties() const
{
    auto object = FloatingTileContent::exportProperties();
    writeProperty(object, ShowMidiLabel, showMidiLabel, {});
    writeProperty(object, MidiLabel, midiLabel, {});
    writeProperty(object, UseMidiPath, useMidiPath, {});
    // Writes the text as it was imported and not ledPath, whose coordinates resized() changes;
    // text that failed to decode is kept as well.
    writeProperty(object, Base64MidiPath, base64Path, {});
    return object;
}

void ActivityLedPanel::importProperties(const juce::var& object)
{
    FloatingTileContent::importProperties(object);
    showMidiLabel = (bool) readProperty(object, ShowMidiLabel);
    midiLabel = readProperty(object, MidiLabel).toString();
    useMidiPath = (bool) readProperty(object, UseMidiPath);
    base64Path = readProperty(object, Base64MidiPath).toString();

    // Text from a layout: a broken stream gives a partial or empty path, never a read past the data.
    juce::MemoryOutputStream bytes;
    // Loading appends to a path, so the old shape has to go first. It also leaves the path empty
    // when the new text is empty or does not decode.
    ledPath.clear();

    // Decoding can fail after some bytes were written, so its result is checked before the bytes
    // are used.
    if (base64Path.isNotEmpty() && juce::Base64::convertFromBase64(bytes, base64Path) && bytes.getDataSize() > 0)
        ledPath.loadPathFromData(bytes.getData(), bytes.getDataSize());

    // Stored floats can be anything: a path that cannot be scaled or filled is dropped.
    const auto b = ledPath.getBounds();

    // Position and size are both tested: x values of -3e38 and 3e38 are finite, but the width
    // between them overflows to infinity.
    if (! (std::isfinite(b.getX()) && std::isfinite(b.getY()) && std::isfinite(b.getWidth()) && std::isfinite(b.getHeight())))
        ledPath.clear();
}

void ActivityLedPanel::setOn(bool shouldBeOn)
{
    on = shouldBeOn;
    repaint();
}

void ActivityLedPanel::timerCallback()
{
    // The light follows the latest poll, going dark at the first one that reports nothing. Without
    // a controller it keeps its state.
    if (auto* mc = getController())
        setOn(mc->takeMidiInputSeen());
}

void ActivityLedPanel::resized()
{
    // Leaves a margin of one pixel: a 22 x 12 panel offers 20 x 10, in which a square path becomes
    // 10 x 10. An empty path has no extent to scale from.
    if (! ledPath.isEmpty())
        ledPath.scaleToFit(1.0f, 1.0f, (float) juce::jmax(getWidth() - 2, 0), (float) juce::jmax(getHeight() - 2, 0), true);
}

void ActivityLedPanel::paint(juce::Graphics& g)
{
    g.fillAll(getPanelColour(bgColour));
    // Label and light share this colour, so the label changes with the input too.
    g.setColour(getPanelColour(on ? itemColour1 : itemColour2));

    if (showMidiLabel)
    {
        g.setFont(getFont());
        g.drawText(midiLabel, getLocalBounds(), juce::Justification::centredLeft, false);
    }

    if (useMidiPath)
        g.fillPath(ledPath);
    else
        g.fillEllipse((float) (getWidth() - getHeight()), 0.0f, (float) getHeight(), (float) getHeight());
}
} // namespace mivo
