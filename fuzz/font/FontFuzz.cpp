// Input: custom font data as a product or a preset embeds it (a font file in memory). It is
// checked and registered as the engine does, then a text is measured and drawn with it.

#include "FuzzSupport.h"

#include "controller/fonts/FontRegistry.h"

#include <juce_graphics/juce_graphics.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    FontRegistry registry;

    if (registry.addCustomFont(data, size, "Fuzz").failed())
        return 0;

    juce::Image image(juce::Image::ARGB, 200, 60, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    const juce::String text = juce::CharPointer_UTF8("Abg 0123 \xc3\xa4\xc3\xa9 \xe2\x82\xac ~|");

    for (const auto height : { 7.0f, 19.0f, 61.0f })
    {
        const auto font = registry.getFontByName("Fuzz", height);
        juce::ignoreUnused(font.getStringWidthFloat(text));
        g.setFont(font);
        g.drawText(text, image.getBounds(), juce::Justification::centred);
        g.drawFittedText(text, image.getBounds().reduced(3), juce::Justification::topLeft, 2);
    }

    return 0;
}
