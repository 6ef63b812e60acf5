#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/data/ExternalData.h"
#include "dsp_network/nodes/logic/SelectableLogic.h"
#include "toolkit/dsp/PitchDetection.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::control
{
/** Analyses the audio file bound to it once per binding and sends the result, unnormalised: the
    peak level, the detected pitch in Hz or the length in milliseconds, chosen by "Mode". A result
    of 0 is never sent. No audio processing; one voice only. */
class file_analyser : public data::base,
                      public pimpl::no_processing,
                      public pimpl::parameter_node_base
{
public:
    static constexpr int NumAudioFiles = 1;

    enum Mode
    {
        Peak = 0,
        Pitch,
        Length
    };

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("file_analyser");
        return id;
    }

    static juce::String getDescription() { return "Extracts file information (pitch, length, etc) and sends it as modulation signal on file load"; }
    static constexpr bool isNormalisedModulation() { return false; }

    file_analyser()
    {
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode);
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::HasModeTemplateArgument);
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::UseUnnormalisedModulation);
    }

    ~file_analyser() override { masterReference.clear(); }

    void initialise(NodeBase* n) override { logic.initialise(n); }

    /** Runs on the thread that binds the file (the slot holds the file's write lock). */
    void setExternalData(const snex::ExternalData& d, int) override
    {
        if (d.numSamples < 1)
            return;

        externalData = d;
        logic.setAudioData(d.obj);
        const double r = analyse(logic.getModeIndex(), d, lastValue);
        lastValue = r;

        if (r != 0.0)
            getParameter().call(r);
    }

    /** The analysis of a view by mode; any mode outside the list gives the previous result. */
    static double analyse(int mode, const snex::ExternalData& d, double previous)
    {
        switch (mode)
        {
            case Peak: return d.toAudioBuffer().getMagnitude(0, d.numSamples);
            case Pitch:
            {
                const auto b = d.referBlockTo(0);
                return mivo::PitchDetection::detectPitch(b.data, b.size, d.sampleRate);
            }
            case Length: return d.sampleRate > 0.0 ? (double) d.numSamples * 1000.0 / d.sampleRate : 0.0;
            default: return previous;
        }
    }

    void reset() {}
    void process(ProcessDataDyn&) {}

    template <int C>
    void processFrame(snex::Types::span<float, C>&)
    {
    }

    double getLastValue() const noexcept { return lastValue; }
    int getModeIndex() const noexcept { return logic.getModeIndex(); }

private:
    file_analysers::dynamic logic;
    snex::ExternalData externalData;
    double lastValue = 0.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(file_analyser)
};
} // namespace scriptnode::control
