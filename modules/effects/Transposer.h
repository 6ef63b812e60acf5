/*
 * Keeps one semitone amount, which the attribute calls and the saved state read and write and
 * processMivoEvent adds to a note-on.
 */
#pragma once

#include "modules/core/MidiProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** Shifts every note-on by a number of semitones through the event's transpose amount. */
class Transposer : public MidiProcessor
{
public:
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("Transposer"); }

    Transposer(MainController* mc, const juce::String& id);
    ~Transposer() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Transposer"; }
    juce::String getDescription() const override { return "Transposes all midi note messages by the specified amount."; }

    // The index is ignored because there is a single parameter.
    float getAttribute(int) const override { return (float) transposeAmount; }
    void setInternalAttribute(int index, float value) override;

    void processMivoEvent(MivoEvent& e) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

private:
    // Whole semitones: an attribute value of 2.7 is kept as 2 and -2.7 as -2.
    int transposeAmount = 0;
};
} // namespace mivo
