/*
 * Adapts mivo::ConvolutionEffectBase to the node interface and adds no signal processing of its
 * own. A new audio file arrives through setExternalData(), which keeps a weak reference to it and
 * requests an impulse update; getImpulseBuffer() hands that file to the base. Parameter changes
 * enter through setParameterStatic(): Damping and HiCut also request a recalculation of the
 * impulse, the others only call a setter.
 */
#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/NodeError.h"
#include "dsp_network/data/ExternalData.h"
#include "dsp_network/nodes/convolution/ConvolutionEffectBase.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "modules/effects/Decibels.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::filters
{
/** A convolution reverb node: the impulse is the audio file of its data slot (plain files only,
    no sample maps), the output is half the wet signal. Blocks only: a frame context is refused
    when it prepares. */
class convolution : public data::base,
                    public mivo::ConvolutionEffectBase
{
public:
    static constexpr int NumAudioFiles = 1;

    // The values serve as the template index P of setParameterStatic() and as the index in
    // createParameters(), so a new entry needs a branch in the one and an add() in the other.
    enum Parameters
    {
        Gate = 0,
        Predelay,
        Damping,
        HiCut,
        Multithread
    };

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("convolution");
        return id;
    }

    static juce::String getDescription() { return "A convolution reverb node"; }

    void setExternalData(const snex::ExternalData& d, int) override
    {
        audioData = d;
        // Null for no object or one of another type; the update below is requested either way,
        // since the previous file no longer applies.
        file = dynamic_cast<mivo::MultiChannelAudioBuffer*>(d.obj);

        if (file != nullptr)
        {
            file->deactivateXYZProvider("SampleMap");
            file->deactivateXYZProvider("SFZ");
        }

        // Comes last because getImpulseBuffer() must already return the new file when the impulse
        // is rebuilt.
        requestImpulseResponseUpdate(UpdateType::Synchronous);
    }

    mivo::MultiChannelAudioBuffer* getImpulseBuffer() override { return file.get(); }

    void prepare(PrepareSpecs ps)
    {
        if (ps.blockSize == 1)
            Error::throwError(Error::IllegalFrameCall);

        prepareBase(ps.sampleRate, ps.blockSize);
    }

    void reset() { resetBase(); }

    void process(ProcessDataDyn& d) { processBase(d.getRawDataPointers(), d.getNumChannels(), d.getNumSamples()); }

    template <int C>
    void processFrame(snex::Types::span<float, C>&)
    {
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        // A cast from void* adjusts nothing, so with two base classes obj must have been made from
        // a convolution*, not from a pointer to either base.
        auto& n = *static_cast<convolution*>(obj);

        if constexpr (P == Gate)
            n.setGateState(v >= 0.5);
        else if constexpr (P == Predelay)
        {
            if ((float) v != n.getPredelay())
                n.setPredelay((float) v);
        }
        else if constexpr (P == Damping)
        {
            const float g = mivo::decibels::toFactor((float) v);

            // Setting the same value again must not trigger another recalculation of the impulse.
            if (g != n.getDampingGain())
            {
                n.setDampingGain(g);
                n.requestImpulseResponseUpdate(UpdateType::Recalculation);
            }
        }
        else if constexpr (P == HiCut)
        {
            if (v != n.getHighCut())
            {
                n.setHighCut(v);
                n.requestImpulseResponseUpdate(UpdateType::Recalculation);
            }
        }
        else if constexpr (P == Multithread)
            n.setUseBackgroundThread(v > 0.5);
    }

    void createParameters(ParameterDataList& list)
    {
        using namespace parameter;

        auto gate = make("Gate", 0.0, 1.0, 1.0, 1.0);
        gate.setParameterValueNames({ "Off", "On" });
        add<convolution, Gate>(list, this, gate);
        add<convolution, Predelay>(list, this, make("Predelay", 0.0, 1000.0, 1.0, 0.0));
        add<convolution, Damping>(list, this, make("Damping", -100.0, 0.0, 0.1, 0.0, -12.0));
        add<convolution, HiCut>(list, this, make("HiCut", 20.0, 20000.0, 1.0, 20000.0, 1000.0));
        auto mt = make("Multithread", 0.0, 1.0, 1.0, 0.0);
        mt.setParameterValueNames({ "Off", "On" });
        add<convolution, Multithread>(list, this, mt);
    }

    snex::ExternalData audioData;

private:
    // Turns null by itself when the buffer is deleted, so users of getImpulseBuffer() have to
    // expect null.
    juce::WeakReference<mivo::MultiChannelAudioBuffer> file;
};
} // namespace scriptnode::filters
