/*
 * Shows a wavetable sound of the connected synthesiser in a WaterfallComponent. createContent
 * looks up the sound for the chosen index, copies the panel colours to the new component and gives
 * it a function that supplies the current sound and table position. The displacement of the
 * drawing lives in the component itself, so export reads it from there and import writes it back.
 */
#include "ui/floating_tiles/panels/WaterfallPanel.h"

#include "modules/synths/wavetable/WavetableSynth.h"
#include "ui/widgets/WaterfallComponent.h"

#include <cmath>

namespace mivo
{
namespace
{
// Null when the processor is missing or is not a wavetable synthesiser.
WavetableSound* wavetableSoundOf(Processor* p, int index)
{
    auto* synth = dynamic_cast<WavetableSynth*>(p);
    return synth != nullptr ? synth->getWavetableSound(index) : nullptr;
}
} // namespace

WaterfallPanel::WaterfallPanel(FloatingTile* parent) : PanelWithProcessorConnection(parent)
{
    setPanelColour(bgColour, juce::Colour(0xff222222));
    setPanelColour(textColour, juce::Colours::white.withAlpha((juce::uint8) 0x80));
    setPanelColour(itemColour1, juce::Colours::white);
    setPanelColour(itemColour2, juce::Colours::white.withAlpha((juce::uint8) 0x0d));
}

// For note 61, 61 % 12 is 1 and 61 / 12 - 4 is 1, giving "C#1". Note 0 gives "C-4" and 127 gives
// "G6"; numbers outside 0 to 127 give an empty string.
juce::String WaterfallPanel::getNoteName(int note)
{
    if (! juce::isPositiveAndBelow(note, 128))
        return {};

    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String(names[note % 12]) + juce::String(note / 12 - 4);
}

void WaterfallPanel::listConnectableModules(juce::StringArray& moduleList)
{
    listModulesOfType<WavetableSynth>(moduleList);
}

// Entries are named by the root note of each sound. Without a wavetable synthesiser nothing is
// added.
void WaterfallPanel::listIndexes(juce::StringArray& indexList)
{
    if (auto* synth = dynamic_cast<WavetableSynth*>(getProcessor()))
        for (int i = 0; i < synth->getNumSounds(); ++i)
            if (auto* s = synth->getWavetableSound(i))
                indexList.add(getNoteName(s->getRootNote()));
}

// Null while there is no content, for instance after createContent found no sound.
WaterfallComponent* WaterfallPanel::getWaterfall() const
{
    return dynamic_cast<WaterfallComponent*>(getContent());
}

juce::Component* WaterfallPanel::createContent(int index)
{
    auto* p = getProcessor();
    WavetableSound::Ptr sound = wavetableSoundOf(p, index);

    if (sound == nullptr)
        return nullptr;

    auto* w = new WaterfallComponent(getController(), sound);
    w->setColour(0xff123532, getPanelColour(bgColour));
    w->setColour(0xff123533, getPanelColour(itemColour1));
    w->setColour(0xff123535, getPanelColour(itemColour2));
    w->setColour(0xff123536, getPanelColour(textColour));
    // An opaque component promises to cover all its pixels, which holds only for a background with
    // full alpha.
    w->setOpaque(getPanelColour(bgColour).getAlpha() == 0xff);

    // The synthesiser is held weakly: once it is gone the display shows nothing at position 0.
    juce::WeakReference<Processor> synth(p);
    // Captures the weak reference and the index by value, since the function outlives this call.
    // The sound is looked up anew each time, so a replaced sound is picked up.
    w->displayDataFunction = [synth, index] {
        WaterfallComponent::DisplayData d;

        if (auto* s = dynamic_cast<WavetableSynth*>(synth.get()))
        {
            d.sound = s->getWavetableSound(index);
            d.tablePosition = WavetableSynth::combinePositions(s->getReverseValue(), s->getTablePosition());
        }

        return d;
    };

    return w;
}

juce::var WaterfallPanel::exportProperties() const
{
    auto obj = PanelWithProcessorConnection::exportProperties();

    if (auto* w = getWaterfall())
    {
        const auto d = w->getDisplacement();
        writeProperty(obj, Displacement, juce::Array<juce::var>({ (double) d.x, (double) d.y }), {});
    }

    return obj;
}

void WaterfallPanel::importProperties(const juce::var& object)
{
    PanelWithProcessorConnection::importProperties(object);

    // Fetched after the base import, so that content replaced during that import is the one
    // adjusted here.
    auto* w = getWaterfall();
    const auto v = readProperty(object, Displacement);

    if (w == nullptr || ! v.isArray() || v.size() != 2)
        return;

    const auto x = (double) v[0], y = (double) v[1];

    // Infinite or NaN coordinates are dropped, leaving the present displacement as it is.
    if (! std::isfinite(x) || ! std::isfinite(y))
        return;

    const juce::Point<float> d((float) x, (float) y);

    // An unchanged displacement costs no repaint.
    if (d != w->getDisplacement())
    {
        w->setDisplacement(d);
        w->repaint();
    }
}

juce::var WaterfallPanel::getDefaultValue(int index) const
{
    if (index == Displacement)
        return juce::Array<juce::var>({ 0.25, 1.0 });

    return PanelWithProcessorConnection::getDefaultValue(index);
}

juce::Identifier WaterfallPanel::getPropertyId(int index) const
{
    if (index == Displacement)
        return "Displacement";

    return PanelWithProcessorConnection::getPropertyId(index);
}
} // namespace mivo
