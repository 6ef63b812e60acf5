#pragma once

#include "dsp_network/compiled/StaticWrappers.h"
#include "dsp_network/nodes/control/XfaderNode.h"
#include "dsp_network/nodes/core/GainNode.h"
#include "dsp_network/nodes/fx/EffectNodes.h"
#include "dsp_network/nodes/jdsp/JuceWrapperNodes.h"
#include "dsp_network/nodes/routing/ChannelRoutingNodes.h"
#include "networks/NetworkParameters.h"

namespace project
{
using namespace scriptnode;

/** A gain stage of the networks: 20 ms smoothing, a reset value of 0 dB. */
using gain_t = core::gain_impl<1>;

inline void initGain(gain_t& g, double dB)
{
    gain_t::setSmoothing(&g, 20.0);
    gain_t::setResetValue(&g, 0.0);
    gain_t::setGain(&g, dB);
}

/** Puts a gain at its target at once. The gain node's own reset starts at its reset value and
    glides (so a voice can fade in); an effect's gains stand where the parameters put them from
    the first sample after prepare and reset, or a mono width or a dry mix would not be so for
    the first 20 ms. */
inline void settleGain(gain_t& g) noexcept
{
    for (auto& r : g.ramps)
        r.jumpTo((float) g.gainValue);
}

/** A network's root whose gain stages stand at their targets after prepare and reset. Each of
    Gains returns one stage of the root, so the instance's constructor can use the same paths. */
template <class Root, gain_t& (*... Gains)(Root&)>
class settled_gains : public Root
{
public:
    void prepare(PrepareSpecs ps)
    {
        Root::prepare(ps);
        settleGains();
    }

    void reset()
    {
        Root::reset();
        settleGains();
    }

private:
    void settleGains() noexcept { (settleGain(Gains(*this)), ...); }
};

//==============================================================================
/** Chorus: a stereo chorus with JUCE's chorus arithmetic, its centre delay fixed at 7 ms.

    | # | id       | range        | default | drives                    |
    |---|----------|--------------|---------|---------------------------|
    | 0 | Mix      | 0 .. 1       | 0.5     | chorus mix                |
    | 1 | Unused   | 0 .. 1       | 0       | nothing                   |
    | 2 | Depth    | 0 .. 1       | 0.3     | modulation depth          |
    | 3 | Feedback | 0 .. 0.95    | 0.3     | chorus feedback           |
    | 4 | Rate     | 0.05 .. 10 Hz (centre 1 Hz) | 0.45 | LFO rate      |
*/
namespace Chorus_impl
{
using chorus_t = jdsp::jchorus;

template <int P>
using to_chorus = parameter::plain<&chorus_t::template setParameterStatic<P>>;

class instance : public container::chain<chorus_t>
{
public:
    static constexpr int NumChannels = 2;
    static constexpr bool isProcessingMivoEvent() { return false; }

    using parameters = parameter::list<to_chorus<4>, parameter::empty, to_chorus<1>, to_chorus<2>, to_chorus<3>>;

    instance()
    {
        auto& c = get<0>();
        params.getParameter<0>().connect(c);
        params.getParameter<2>().connect(c);
        params.getParameter<3>().connect(c);
        params.getParameter<4>().connect(c);

        chorus_t::setParameterStatic<0>(&c, 7.0);
        chorus_t::setParameterStatic<4>(&c, 0.0);
        chorus_t::setParameterStatic<1>(&c, 0.276);
        chorus_t::setParameterStatic<2>(&c, 0.304);
        chorus_t::setParameterStatic<3>(&c, 0.44558);
    }

    /** The chorus takes no initialise call. */
    void initialise(NodeBase*) {}

    static juce::Array<parameter::description> getParameterMetadata()
    {
        return decodeParameterInfo({ { 0, "Mix", 0.0, 1.0, 0.5, Display::percent },
                                     { 1, "Unused", 0.0, 1.0, 0.0 },
                                     { 2, "Depth", 0.0, 1.0, 0.3, Display::percent },
                                     { 3, "Feedback", 0.0, 0.95, 0.3, Display::percent },
                                     { 4, "Rate", 0.05, 10.0, 0.45, Display::hertz, 0.2951 } });
    }

    void createParameters(ParameterDataList& list) { createNetworkParameters(params, getParameterMetadata(), list); }

    parameters params;
};
} // namespace Chorus_impl

//==============================================================================
/** Reverb: a dry path and JUCE's reverb, balanced by an equal-power cross-fade.

    | # | id      | range  | default | drives                                  |
    |---|---------|--------|---------|-----------------------------------------|
    | 0 | Mix     | 0 .. 1 | 0.25    | dry sqrt(1 - v), wet sqrt(v)            |
    | 1 | Damping | 0 .. 1 | 0.4     | high-frequency damping                  |
    | 2 | Width   | 0 .. 1 | 0.5     | reverb parameter "Width" (also damping) |
    | 3 | Size    | 0 .. 1 | 0.8     | room size                               |
*/
namespace Reverb_impl
{
MIVO_STATIC_RANGE(xfader_c0Range, -100.0, 0.0, 5.42227)

using to_gain = parameter::from0To1<&gain_t::setGain, xfader_c0Range>;
using xfader_t = control::xfader<parameter::list<to_gain, to_gain>>;
using reverb_t = fx::reverb;

template <int P>
using to_reverb = parameter::plain<&reverb_t::template setParameterStatic<P>>;

using root_t = container::chain<xfader_t, container::split<container::chain<gain_t>, container::chain<gain_t, reverb_t>>>;

inline gain_t& dryGain(root_t& r) { return r.get<1>().get<0>().get<0>(); }
inline gain_t& wetGain(root_t& r) { return r.get<1>().get<1>().get<0>(); }

class instance : public settled_gains<root_t, dryGain, wetGain>
{
public:
    static constexpr int NumChannels = 2;
    static constexpr bool isProcessingMivoEvent() { return false; }

    using parameters = parameter::list<parameter::plain<&xfader_t::setValue>, to_reverb<0>, to_reverb<1>, to_reverb<2>>;

    instance()
    {
        auto& xf = get<0>();
        auto& dry = dryGain(*this);
        auto& wet = wetGain(*this);
        auto& rev = get<1>().get<1>().get<1>();

        xf.fader.modeIndex = faders::dynamic::RMS;
        xf.getParameter().getParameter<0>().connect(dry);
        xf.getParameter().getParameter<1>().connect(wet);
        params.getParameter<0>().connect(xf);
        params.getParameter<1>().connect(rev);
        params.getParameter<2>().connect(rev);
        params.getParameter<3>().connect(rev);

        initGain(dry, 0.0);
        initGain(wet, 0.0);
        xfader_t::setValue(&xf, 0.5);
        reverb_t::setParameterStatic<0>(&rev, 0.36);
        reverb_t::setParameterStatic<1>(&rev, 0.5);
        reverb_t::setParameterStatic<2>(&rev, 0.948);
    }

    static juce::Array<parameter::description> getParameterMetadata()
    {
        return decodeParameterInfo({ { 0, "Mix", 0.0, 1.0, 0.25, Display::percent },
                                     { 1, "Damping", 0.0, 1.0, 0.4, Display::percent },
                                     { 2, "Width", 0.0, 1.0, 0.5, Display::percent },
                                     { 3, "Size", 0.0, 1.0, 0.8, Display::percent } });
    }

    void createParameters(ParameterDataList& list) { createNetworkParameters(params, getParameterMetadata(), list); }

    parameters params;
};
} // namespace Reverb_impl

//==============================================================================
/** Width: mid and side gains of a mid/side pair. The parameter's 0..1 becomes the cross-fade
    value u = 0.7 p: p = 0 is mono, p = 1/1.4 (0.714) leaves the signal unchanged, p = 1 has the
    side at full level and the mid at 0.6 of the fade.

    | # | id    | range  | default | drives                                   |
    |---|-------|--------|---------|------------------------------------------|
    | 0 | Width | 0 .. 1 | 0.714   | mid o = 2 - 2u, side o = 2u (clamped)    |
*/
namespace Width_impl
{
MIVO_STATIC_RANGE(xfader_c0Range, -100.0, 0.0, 5.42227)

namespace Width_t_parameters
{
MIVO_STATIC_RANGE(WidthRange, 0.0, 0.7, 1.0)
}

using to_gain = parameter::from0To1<&gain_t::setGain, xfader_c0Range>;
using xfader_t = control::xfader<parameter::list<to_gain, to_gain>>;

using root_t = container::chain<xfader_t, container::chain<routing::ms_decode, container::multi<gain_t, gain_t>, routing::ms_encode>>;

inline gain_t& midGain(root_t& r) { return r.get<1>().get<1>().get<0>(); }
inline gain_t& sideGain(root_t& r) { return r.get<1>().get<1>().get<1>(); }

class instance : public settled_gains<root_t, midGain, sideGain>
{
public:
    static constexpr int NumChannels = 2;
    static constexpr bool isProcessingMivoEvent() { return false; }

    /** The parameter value that leaves the signal unchanged (u = 0.5). */
    static constexpr double neutralWidth = 0.5 / 0.7;

    using parameters = parameter::list<parameter::from0To1<&xfader_t::setValue, Width_t_parameters::WidthRange>>;

    instance()
    {
        auto& xf = get<0>();
        auto& mid = midGain(*this);
        auto& side = sideGain(*this);

        xf.fader.modeIndex = faders::dynamic::Overlap;
        xf.getParameter().getParameter<0>().connect(mid);
        xf.getParameter().getParameter<1>().connect(side);
        params.getParameter<0>().connect(xf);

        initGain(mid, 0.0);
        initGain(side, 0.0);
        params.call<0>(1.0);
    }

    static juce::Array<parameter::description> getParameterMetadata()
    {
        return decodeParameterInfo({ { 0, "Width", 0.0, 1.0, neutralWidth, Display::percent } });
    }

    void createParameters(ParameterDataList& list) { createNetworkParameters(params, getParameterMetadata(), list); }

    parameters params;
};
} // namespace Width_impl
} // namespace project
