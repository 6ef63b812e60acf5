/*
 * Mixes a dry copy of the input with echoes timed by the host tempo. The split feeds two branches:
 * the fader sits in the dry one but sets a gain in both, while the wet one runs the tempo node,
 * the feedback loop, a fixed makeup gain and the wet gain in that order. The loop closes through a
 * cable owned by the send node, which the receive node reads by pointer. The constructor makes
 * these links before it sets any value, because the values travel along them.
 */
#pragma once

#include "dsp_network/compiled/BlockCable.h"
#include "dsp_network/nodes/control/TempoNodes.h"
#include "networks/ChorusReverbWidth.h"

namespace project
{
/** Delay: a tempo-synchronised stereo delay with feedback, balanced against the dry signal. The
    echo is fed back through a 32-sample cable, so the feedback latency does not depend on the
    host's block size.

    | # | id       | range                  | default   | drives                                 |
    |---|----------|------------------------|-----------|----------------------------------------|
    | 0 | Time     | note values 1/1..1/64T | 1/8 (8)   | delay time at the host tempo           |
    | 1 | Mix      | 0 .. 1                 | 0.35      | dry o = 2 - 2v, wet o = 2v (clamped)   |
    | 2 | Feedback | 0 .. 1                 | 0.4       | echo fed back (clamped to 0..1)        |
*/
namespace Delay_impl
{
MIVO_STATIC_RANGE(dry_wet_mixer2_c0Range, -100.0, 0.0, 5.42227)

using to_gain = parameter::from0To1<&gain_t::setGain, dry_wet_mixer2_c0Range>;
using xfader_t = control::xfader<parameter::list<to_gain, to_gain>>;
using delay_t = core::fix_delay;
using tempo_t = control::tempo_sync<1>;
using tempo_mod_t = wrap::mod<parameter::plain<&delay_t::template setParameterStatic<0>>, tempo_t>;
using cable_t = cable::block<2>;
using receive_t = routing::receive<cable_t>;
using send_t = routing::send<cable_t>;
using feedback_t = wrap::fix_block<32, container::chain<receive_t, delay_t, send_t>>;

using dry_t = container::chain<xfader_t, gain_t>;
using wet_t = container::chain<tempo_mod_t, feedback_t, gain_t, gain_t>;

using root_t = container::chain<container::split<dry_t, wet_t>>;

// Index 1 steps over the fader at the front of the dry branch. These paths follow the order of
// nodes in dry_t and wet_t, so a node added ahead of a gain shifts its index.
inline gain_t& dryGain(root_t& r) { return r.get<0>().get<0>().get<1>(); }
inline gain_t& makeupGain(root_t& r) { return r.get<0>().get<1>().get<2>(); }
inline gain_t& wetGain(root_t& r) { return r.get<0>().get<1>().get<3>(); }

template <int NV>
class instance : public settled_gains<root_t, dryGain, makeupGain, wetGain>
{
public:
    static constexpr int NumChannels = 2;
    static constexpr bool isProcessingMivoEvent() { return true; }

    using parameters = parameter::list<parameter::plain<&tempo_t::template setParameterStatic<0>>,
                                       parameter::plain<&xfader_t::setValue>,
                                       parameter::plain<&receive_t::setFeedback>>;

    instance()
    {
        auto& split = this->template get<0>();
        auto& xf = split.template get<0>().template get<0>();
        auto& dry = dryGain(*this);
        auto& wet = split.template get<1>();
        auto& tempo = wet.template get<0>();
        auto& fb = wet.template get<1>().obj;
        auto& receive = fb.template get<0>();
        auto& delay = fb.template get<1>();
        auto& send = fb.template get<2>();
        auto& makeup = makeupGain(*this);
        auto& wetStage = wetGain(*this);

        // The pointer leads into this same object, so an instance has to stay at its address once
        // built.
        receive.source = &send.cable;
        tempo.p.connect(delay);

        xf.fader.modeIndex = faders::dynamic::Overlap;
        xf.getParameter().template getParameter<0>().connect(dry);
        xf.getParameter().template getParameter<1>().connect(wetStage);

        params.getParameter<0>().connect(tempo.obj);
        params.getParameter<1>().connect(xf);
        params.getParameter<2>().connect(receive);

        tempo_t::setParameterStatic<1>(&tempo.obj, 1.0);
        tempo_t::setParameterStatic<2>(&tempo.obj, 1.0);
        tempo_t::setParameterStatic<3>(&tempo.obj, 200.0);
        tempo_t::setParameterStatic<0>(&tempo.obj, 8.0);
        delay_t::setParameterStatic<1>(&delay, 1024.0);

        initGain(dry, 0.0);
        initGain(wetStage, 0.0);
        // No parameter drives this stage: it adds 1.3 dB to the echoes at every Mix, so 0.35 ends
        // near -5.1 dB.
        initGain(makeup, 1.3);
        // Has to follow initGain, which would put both faded stages back to 0 dB. A value of 0
        // starts with the dry path full and the wet path at -100 dB.
        xfader_t::setValue(&xf, 0.0);
        receive_t::setFeedback(&receive, 0.52);
    }

    static juce::Array<parameter::description> getParameterMetadata()
    {
        // The ids are positions in the parameters list above, so both must keep the same order.
        return decodeParameterInfo({ { 0, "Time", 0.0, 18.0, 8.0, Display::noteValue, 1.0, 1.0 },
                                     { 1, "Mix", 0.0, 1.0, 0.35, Display::percent },
                                     { 2, "Feedback", 0.0, 1.0, 0.4, Display::percent } });
    }

    void createParameters(ParameterDataList& list) { createNetworkParameters(params, getParameterMetadata(), list); }

    parameters params;
};
} // namespace Delay_impl
} // namespace project
