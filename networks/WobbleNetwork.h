/*
 * Builds a stereo network that processes the signal frame by frame and computes its own delay time
 * and output level along the way. A frame passes the input gain, then the delay and a final
 * multiplier, while two control-rate chains work beside it: level_t sets the multiplier, and lfo_t
 * runs the sine that moves the delay. Control values travel between these nodes through
 * connections made in the constructor. Host values enter through params and land on the smoother,
 * the follower and the oscillator.
 */
#pragma once

#include "dsp_network/nodes/control_logic/MultiParameter.h"
#include "dsp_network/nodes/control_logic/ValueNodes.h"
#include "dsp_network/nodes/core/RampNodes.h"
#include "dsp_network/nodes/envelope/EnvelopeFollower.h"
#include "dsp_network/nodes/math/MathNodes.h"
#include "dsp_network/nodes/modulation/SmoothedParameterNode.h"
#include "dsp_network/nodes/oscillators/OscillatorNodes.h"
#include "networks/FilterGate.h"

namespace project
{
/** Wobble: a short delay whose time a slow sine moves around 25 ms (about 18 to 32 ms at full
    swing), with +7 dB before the delay and a level of 0.5 after it. Runs frame by frame, so the
    delay time moves every sample.

    | # | id        | range                        | default | drives                                        |
    |---|-----------|------------------------------|---------|-----------------------------------------------|
    | 0 | Amount    | 0 .. 1                       | 0.2     | swing 1 - 2v (0 full, 0.5 still, 1 mirrored), glides over ~1 s |
    | 1 | Smoothing | 0 .. 500 ms                  | 36.6    | attack and release of the output level        |
    | 2 | Rate      | 0.05 .. 10 Hz (centre 1 Hz)  | 0.7     | sine rate (a note-on sets the note's pitch)   |
*/
namespace Wobble_impl
{
namespace Wobble_t_parameters
{
MIVO_STATIC_RANGE(ShiftAmountRange, 0.0, 1.0, 1.0)
}

// Amount passes two maps on its way to multi: the inverted ShiftAmountRange turns v into 1 - v,
// and this range turns that into 2(1 - v) - 1 = 1 - 2v. For v = 0.2 that is 0.8, then a swing of
// 0.6.
MIVO_STATIC_RANGE(smoothed_parameter_modRange, -1.0, 1.0, 1.0)
MIVO_STATIC_RANGE(bipolar_modRange, 0.0, 50.0, 1.0)

using sig2mod_t = math::OpNode<math::Operations::sig2mod, 1>;
using mul_t = math::OpNode<math::Operations::mul, 1>;
using follower_t = dynamics::envelope_follower;
using xfader_t = control::xfader<parameter::list<parameter::empty, parameter::plain<&mul_t::setValue>>>;
using smoothed_t = control::smoothed_parameter<1>;
using osc_t = core::oscillator<1>;
using peak_t = core::peak;
using delay_t = jdsp::jdelay;
using multi_t = control::multi_parameter<1, control::multilogic::bipolar, parameter::from0To1<&delay_t::template setParameterStatic<1>, bipolar_modRange>>;
using resetter_t = control::resetter_impl<parameter::plain<&osc_t::template setParameterStatic<3>>>;

using level_t = wrap::control_rate<container::chain<sig2mod_t, wrap::mod<parameter::plain<&xfader_t::setValue>, follower_t>, xfader_t,
                                                    resetter_t,
                                                    wrap::mod<parameter::from0To1<&multi_t::template setParameterStatic<1>, smoothed_parameter_modRange>, smoothed_t>>>;
using lfo_t = wrap::control_rate<container::chain<osc_t, sig2mod_t, wrap::mod<parameter::plain<&multi_t::template setParameterStatic<0>>, peak_t>, multi_t>>;
using frame_t = wrap::frame<container::chain<gain_t, level_t, container::chain<lfo_t, delay_t, mul_t>>>;

using root_t = container::chain<frame_t>;

// The .obj steps through the frame wrapper to the chain it holds; the gain is that chain's first
// node.
inline gain_t& inputGain(root_t& r) { return r.get<0>().obj.get<0>(); }

template <int NV>
class instance : public settled_gains<root_t, inputGain>
{
public:
    static constexpr int NumChannels = 2;
    // Events have to reach this network, because a note-on changes the pitch of its oscillator.
    static constexpr bool isProcessingMivoEvent() { return true; }

    using parameters = parameter::list<parameter::from0To1_inv<&smoothed_t::template setParameterStatic<smoothed_t::Value>, Wobble_t_parameters::ShiftAmountRange>,
                                       parameter::chain<parameter::plain<&follower_t::setAttack>, parameter::plain<&follower_t::setRelease>>,
                                       parameter::plain<&osc_t::template setParameterStatic<1>>>;

    instance()
    {
        // The references are picked by position in level_t, lfo_t and frame_t, so a node inserted
        // there shifts the indices after it. Here .obj opens a wrapper; on a wrap::mod node, obj
        // is the node that receives values and p the connection that sends its result on.
        auto& frameChain = get<0>().obj;
        auto& input = inputGain(*this);
        auto& level = frameChain.template get<1>().obj;
        auto& follower = level.template get<1>();
        auto& xf = level.template get<2>();
        auto& resetter = level.template get<3>();
        auto& smoothed = level.template get<4>();
        auto& wet = frameChain.template get<2>();
        auto& lfo = wet.template get<0>().obj;
        auto& osc = lfo.template get<0>();
        auto& peak = lfo.template get<2>();
        auto& multi = lfo.template get<3>();
        auto& delay = wet.template get<1>();
        auto& outputLevel = wet.template get<2>();

        // The follower's result becomes the crossfader's input. Output 0 ends in parameter::empty,
        // so just output 1, which in linear mode equals the input, reaches the multiplier: a
        // follower value of 0.5 gives a level of 0.5.
        follower.p.connect(xf);
        xf.fader.modeIndex = faders::dynamic::Linear;
        xf.getParameter().template getParameter<1>().connect(outputLevel);
        resetter.getParameter().connect(osc);
        // Two sources meet in multi: the smoothed swing in its parameter 1 and the sine's peak
        // value in its parameter 0.
        smoothed.p.connect(multi);
        peak.p.connect(multi);
        // multi's 0..1 result is mapped to 0..50 ms, so its midpoint 0.5 is the 25 ms around which
        // the delay moves. With a swing of 0 the delay rests there.
        multi.getParameter().connect(delay);

        params.getParameter<0>().connect(smoothed.obj);
        // One Smoothing value sets both attack and release of the same follower, so the two times
        // cannot differ.
        params.getParameter<1>().template getParameter<0>().connect(follower.obj);
        params.getParameter<1>().template getParameter<1>().connect(follower.obj);
        params.getParameter<2>().connect(osc);

        initGain(input, 7.0);
        gain_t::setResetValue(&input, -100.0);

        osc_t::setParameterStatic<0>(&osc, 0.0);
        osc_t::setParameterStatic<2>(&osc, 1.0);
        osc_t::setParameterStatic<4>(&osc, 0.64334);
        osc_t::setParameterStatic<5>(&osc, 0.392);
        resetter_t::setParameterStatic<0>(&resetter, 0.0);

        // Low-pass smoothing with a time of 1000 ms is what makes a change of Amount glide over
        // about a second.
        smoothed.obj.smoother.modeChanged(smoothers::dynamic<1>::LowPass);
        smoothed_t::setParameterStatic<smoothed_t::SmoothingTime>(&smoothed.obj, 1000.0);
        smoothed_t::setParameterStatic<smoothed_t::Enabled>(&smoothed.obj, 1.0);
        multi_t::setParameterStatic<2>(&multi, 1.39119);
        delay_t::setParameterStatic<0>(&delay, 199.987);

        // These calls come last because their values run through the connections and smoother
        // settings made above. The starting amount 0.486 gives a swing of 1 - 0.972 = 0.028,
        // nearly still, until another value is sent; the metadata lists 0.2 as the default.
        params.template call<0>(0.486);
        params.template call<1>(36.6);
        params.template call<2>(0.7);
    }

    static juce::Array<parameter::description> getParameterMetadata()
    {
        // The last number of Rate is its skew, which puts 1 Hz at the centre of the knob: 0.5 ^ (1
        // / 0.2951) is about 0.0955, and 0.05 + 0.0955 * 9.95 is about 1.0.
        return decodeParameterInfo({ { 0, "Amount", 0.0, 1.0, 0.2, Display::percent },
                                     { 1, "Smoothing", 0.0, 500.0, 36.6, Display::milliseconds },
                                     { 2, "Rate", 0.05, 10.0, 0.7, Display::hertz, 0.2951 } });
    }

    // Table rows and connections are paired by index, so a row's first number has to equal the
    // position of its connection in the parameters list.
    void createParameters(ParameterDataList& list) { createNetworkParameters(params, getParameterMetadata(), list); }

    parameters params;
};
} // namespace Wobble_impl
} // namespace project
