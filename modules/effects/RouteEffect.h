#pragma once

#include "modules/core/EffectProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** Adds every source channel with a send connection into that destination channel, in place and
    in ascending channel order; the building block of auxiliary paths inside a multi-channel block. */
class RouteEffect : public MasterEffectProcessor
{
public:
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("RouteFX"); }

    RouteEffect(MainController* mc, const juce::String& id);

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Routing Matrix"; }
    juce::String getDescription() const override
    {
        return "A signal chain tool that allows to duplicate and send the signal to other channels to build AUX signal paths.";
    }

    float getAttribute(int) const override { return 1.0f; }
    float getDefaultValue(int) const override { return 1.0f; }
    void setInternalAttribute(int, float) override {}

    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return false; }
    bool isFadingOut() const noexcept override { return false; }

    /** The routing has no ramp of its own: a bypassed routing effect stops sending at once. */
    void setSoftBypass(bool, bool) override {}

    void applyEffect(juce::AudioSampleBuffer&, int, int) override {}
    void renderWholeBuffer(juce::AudioSampleBuffer& buffer) override;

private:
    void storePeaks(const juce::AudioSampleBuffer& buffer, bool isSource);
};
} // namespace mivo
