#include "modules/effects/Transposer.h"

#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
Transposer::Transposer(MainController* mc, const juce::String& id) : MidiProcessor(mc, id)
{
    parameterNames.add(MIVO_STATIC_ID("TransposeAmount"));
}

Transposer::~Transposer()
{
    transposeAmount = 0;
}

void Transposer::setInternalAttribute(int, float value)
{
    // Truncated toward zero; far outside a byte (or NaN) the cast itself would be undefined.
    const float limited = value > -1.0e6f ? (value < 1.0e6f ? value : 1.0e6f) : -1.0e6f;
    transposeAmount = (int) limited;
}

void Transposer::processMivoEvent(MivoEvent& e)
{
    // The event's transpose amount is a signed byte: a sum past its range stops at the limit
    // instead of wrapping into a shift of the opposite sign.
    if (e.isNoteOn())
        e.setTransposeAmount(e.getTransposeAmount() + juce::jlimit(-128, 127, transposeAmount));
}

juce::ValueTree Transposer::exportAsValueTree() const
{
    auto v = MidiProcessor::exportAsValueTree();
    v.setProperty("TransposeAmount", (double) transposeAmount, nullptr);
    return v;
}

void Transposer::restoreFromValueTree(const juce::ValueTree& v)
{
    MidiProcessor::restoreFromValueTree(v);
    setAttribute(0, (float) (double) v.getProperty("TransposeAmount", 0.0), juce::dontSendNotification);
}
} // namespace mivo
