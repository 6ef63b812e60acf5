#include "ui/widgets/MidiFileDragAndDropper.h"

#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
void MidiFileDragAndDropper::LookAndFeelMethods::drawMidiDropper(juce::Graphics& g, juce::Rectangle<float> area,
                                                                 const juce::String& text,
                                                                 MidiFileDragAndDropper& dropper)
{
    g.fillAll(findColourOr(dropper, ComponentColourIds::componentBackgroundColourId, juce::Colours::transparentBlack));

    if (dropper.hover)
    {
        g.setColour(findColourOr(dropper, ComponentColourIds::componentOutlineColourId, juce::Colour(0x4cffffff)));
        g.drawRect(area, 3.0f);
    }

    g.setColour(findColourOr(dropper, ComponentColourIds::componentTextColourId, juce::Colours::white));
    g.setFont(dropper.font);
    g.drawText(text, area, juce::Justification::centred, false);
}
} // namespace mivo
