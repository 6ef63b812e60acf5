#include "ui/widgets/MidiFileDragAndDropper.h"

#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
void MidiFileDragAndDropper::LookAndFeelMethods::drawMidiDropper(juce::Graphics& g, juce::Rectangle<float> area,
                                                                 const juce::String& text,
                                                                 MidiFileDragAndDropper& dropper)
{
    g.fillAll(dropper.findColour(ComponentColourIds::componentBackgroundColourId));

    if (dropper.hover)
    {
        g.setColour(dropper.findColour(ComponentColourIds::componentOutlineColourId));
        g.drawRect(area, 3.0f);
    }

    g.setColour(dropper.findColour(ComponentColourIds::componentTextColourId));
    g.setFont(dropper.font);
    g.drawText(text, area, juce::Justification::centred, false);
}
} // namespace mivo
