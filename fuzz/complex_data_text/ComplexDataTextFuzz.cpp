// Input: mode byte, then the "data" text of a table or slider-pack component as presets and the
// plug-in state carry it. Value mod 3 of the mode: restored into a table, into a slider pack, or
// converted into a point array and back. Whatever was restored must export a text that restores
// to the same values, and the table's lookup must stay finite.

#include "FuzzSupport.h"

#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"

#include <cmath>
#include <cstdlib>

namespace
{
void check(bool condition)
{
    if (! condition)
        std::abort();
}

void restoreTable(const juce::String& text)
{
    mivo::SampleLookupTable table, copy;
    table.restoreFromText(text);

    for (int i = 0; i < mivo::SampleLookupTable::numLookupValues; ++i)
        check(std::isfinite(table.lookupReadData()[i]));

    for (const double input : { -1.0, 0.0, 0.5, 1.0, 2.0, std::nan("") })
        check(std::isfinite(table.getInterpolatedValue(input, juce::dontSendNotification)));

    // A stored text may leave no points; such a table exports nothing a restore takes back.
    if (table.getNumPoints() == 0)
        return;

    copy.restoreFromText(table.exportAsText());

    for (int i = 0; i < mivo::SampleLookupTable::numLookupValues; ++i)
        check(copy.lookupReadData()[i] == table.lookupReadData()[i]);
}

void restoreSliderPack(const juce::String& text)
{
    mivo::SliderPackData pack, copy;
    pack.restoreFromText(text);
    check(pack.getNumSliders() > 0);

    copy.restoreFromText(pack.exportAsText());
    check(copy.getNumSliders() == pack.getNumSliders());

    for (int i = 0; i < pack.getNumSliders(); ++i)
    {
        check(std::isfinite(pack.getValue(i)));
        check(copy.getValue(i) == pack.getValue(i));
    }
}

void convertPoints(const juce::String& text)
{
    const auto points = mivo::Table::convertTextToPointArray(text);

    if (points.isArray())
        check(mivo::Table::convertTextToPointArray(mivo::Table::convertPointArrayToText(points)).size() == points.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    fuzz::initialiseOnce();

    const auto input = fuzz::splitMode(data, size);
    const auto text = fuzz::toText(input.data, input.size);

    switch (input.mode % 3)
    {
        case 0: restoreTable(text); break;
        case 1: restoreSliderPack(text); break;
        default: convertPoints(text); break;
    }

    fuzz::dispatchPendingMessages();
    return 0;
}
