#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/events/MivoEvent.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::envelope
{
/** Base of the nodes that end voices of the hosting processor through the network's voice handler. */
class voice_manager_base : public mothernode
{
public:
    /** The node's editor: the voice count and a panic button (built by the graph editor). */
    class editor;

    void prepare(PrepareSpecs ps) { handler = ps.voiceIndex; }

    /** Ends the voice being rendered; nothing outside a voice or without a handler. */
    void resetCurrentVoice() const
    {
        if (handler != nullptr && handler->getVoiceIndex() != -1)
            handler->sendVoiceResetMessage();
    }

    snex::Types::PolyHandler* handler = nullptr;

    ~voice_manager_base() override { masterReference.clear(); }

private:
    // The editor holds the node weakly: it may outlive it.
    JUCE_DECLARE_WEAK_REFERENCEABLE(voice_manager_base)
};

/** Ends the voice being rendered when "Kill Voice" drops below 0.5. */
class voice_manager : public voice_manager_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("voice_manager");
        return id;
    }

    static juce::String getDescription() { return "Sends a voice reset message when `Value > 0.5`"; }

    static void setKillVoice(void* obj, double v)
    {
        if (v < 0.5)
            static_cast<voice_manager*>(obj)->resetCurrentVoice();
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add(list, this, 0, parameter::make("Kill Voice", 0.0, 1.0, 1.0, 1.0), setKillVoice);
    }
};

/** Ends a voice once its note is released and its signal has fallen silent. */
template <int NV>
class silent_killer : public voice_manager_base, public polyphonic_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("silent_killer");
        return id;
    }

    static juce::String getDescription() { return "Send a voice reset message as soon when silence is detected"; }
    static constexpr bool isPolyphonic() { return NV > 1; }

    /** The level below which every sample of a block counts as silence (-90 dB). */
    static constexpr float SilenceLevel = 3.1622776e-5f;

    silent_killer() : polyphonic_base(getStaticId()) {}

    void prepare(PrepareSpecs ps)
    {
        voice_manager_base::prepare(ps);
        gates.prepare(ps);
    }

    void handleMivoEvent(mivo::MivoEvent& e)
    {
        if (e.isNoteOn())
            gates.get() = true;
        else if (e.isNoteOff())
            gates.get() = false;
    }

    void process(ProcessDataDyn& d)
    {
        if (! active || gates.get())
            return;

        for (int c = 0; c < d.getNumChannels(); ++c)
        {
            const auto r = juce::FloatVectorOperations::findMinAndMax(d.getChannel(c), d.getNumSamples());

            if (r.getStart() < -SilenceLevel || r.getEnd() > SilenceLevel)
                return;
        }

        resetCurrentVoice();
    }

    static void setThreshold(void* obj, double dB)
    {
        static_cast<silent_killer*>(obj)->threshold = dB > -100.0 ? std::pow(10.0, dB * 0.05) : 0.0;
    }

    static void setActive(void* obj, double v) { static_cast<silent_killer*>(obj)->active = v > 0.5; }

    void createParameters(ParameterDataList& list)
    {
        parameter::add(list, this, 1, parameter::make("Active", 0.0, 1.0, 1.0, 1.0), setActive);
        parameter::add(list, this, 0, parameter::make("Threshold", -120.0, -60.0, 1.0, -100.0), setThreshold);
    }

    PolyData<bool, NV> gates;
    bool active = false;
    double threshold = 0.0;
};
} // namespace scriptnode::envelope
