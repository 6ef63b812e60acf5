/*
 * Draws five small icons as paths laid out roughly in a unit square, with y growing downwards, so
 * that whoever paints them can scale them. An id that matches no branch gives back an empty path.
 */
#include "dsp_network/editor/data/DataTypeIconFactory.h"

#include <cmath>

namespace scriptnode::data::ui
{
juce::Path DataTypeIconFactory::createPath (const juce::String& id) const
{
    juce::Path p;

    if (id == "table")
    {
        p.startNewSubPath (0.0f, 1.0f);
        p.quadraticTo (0.2f, 0.0f, 1.0f, 0.0f);
        p.lineTo (1.0f, 1.0f);
        p.closeSubPath();
    }
    else if (id == "sliderpack")
    {
        const float heights[] = { 0.4f, 0.8f, 0.6f, 1.0f };

        for (int i = 0; i < 4; ++i)
            p.addRectangle ((float) i * 0.26f, 1.0f - heights[i], 0.2f, heights[i]);
    }
    else if (id == "audiofile")
    {
        for (int i = 0; i < 7; ++i)
        {
            // Bars stay centred on y = 0.5 and are at least 0.2 tall: for i = 0 the sine is 0, so
            // the bar runs from 0.4 to 0.6.
            const float h = 0.2f + 0.8f * std::abs (std::sin ((float) i * 0.9f));
            p.addRectangle ((float) i * 0.15f, 0.5f - h * 0.5f, 0.08f, h);
        }
    }
    else if (id == "filter")
    {
        p.startNewSubPath (0.0f, 0.6f);
        p.lineTo (0.5f, 0.6f);
        p.quadraticTo (0.7f, 0.0f, 1.0f, 1.0f);
        p.lineTo (0.0f, 1.0f);
        p.closeSubPath();
    }
    else if (id == "displaybuffer")
    {
        p.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
        // Even-odd filling turns the inner rectangle into a hole and fills the bar inside it
        // again.
        p.setUsingNonZeroWinding (false);
        p.addRectangle (0.1f, 0.1f, 0.8f, 0.8f);
        p.addRectangle (0.2f, 0.5f, 0.6f, 0.08f);
    }

    return p;
}
} // namespace scriptnode::data::ui
