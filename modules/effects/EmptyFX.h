/*
 * Implements the effect interface with empty bodies, so a buffer handed to applyEffect comes back
 * unchanged.
 */
#pragma once

#include "modules/core/EffectProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** The master effect that does nothing: what an empty effect slot holds. It never fades. */
class EmptyFX : public MasterEffectProcessor
{
public:
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("EmptyFX"); }

    // The chains are finalised here although this class adds none of its own.
    EmptyFX(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id) { finaliseModulationChains(); }

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Empty"; }
    juce::String getDescription() const override { return "A simple effect that does nothing."; }

    // Reads give 0 for any index, and writes are dropped, so a value set here cannot be read back.
    float getAttribute(int) const override { return 0.0f; }
    void setInternalAttribute(int, float) override {}

    bool hasTail() const override { return false; }
    bool isFadingOut() const noexcept override { return false; }
    // Bypass requests are ignored, which agrees with isFadingOut staying false.
    void setSoftBypass(bool, bool) override {}
    void applyEffect(juce::AudioSampleBuffer&, int, int) override {}
};
} // namespace mivo
