/*
 * Defines two stereo networks, each a processing chain whose constructor wires a parameter list to
 * nodes inside the same object. The first is a single soft clipper; the second sends the signal
 * through two differently filtered paths, joins them and amplifies the result. A host value enters
 * through params and goes straight to a node, or in the second network through a crossfader that
 * moves two gains in opposite directions. createParameters publishes these connections together
 * with the names and ranges from getParameterMetadata.
 */
#pragma once

#include "dsp_network/nodes/filters/FilterNode.h"
#include "dsp_network/nodes/math/MathNodes.h"
#include "networks/ChorusReverbWidth.h"
#include "networks/SoftSaturator.h"

namespace project
{
/** Saturation: the soft clipper alone.

    | # | id     | range  | default | drives                                          |
    |---|--------|--------|---------|-------------------------------------------------|
    | 0 | Amount | 0 .. 1 | 0.25    | k = 2a / (1 - a), a clamped to 0..0.999; 1 s glide |
*/
namespace Saturation_impl
{
using saturator = soft_saturator;

// NV changes nothing in the body: the clipper keeps its ramp state per channel, not per voice.
template <int NV>
class instance : public container::chain<saturator>
{
public:
    static constexpr int NumChannels = 2;
    static constexpr bool isProcessingMivoEvent() { return false; }

    using parameters = parameter::list<parameter::plain<&saturator::setAmount>>;

    // Connects without sending a value, so k stays at its initial 0 until an amount arrives; with
    // k = 0 the curve is y = x and the signal passes unchanged.
    instance() { params.getParameter<0>().connect(get<0>()); }

    /** Nothing of it takes the initialise call. */
    void initialise(NodeBase*) {}

    static juce::Array<parameter::description> getParameterMetadata()
    {
        // The default 0.25 gives k = 0.5 / 0.75, about 0.667. An input of 0.5 then comes out as
        // 1.667 * 0.5 / 1.333, about 0.625.
        return decodeParameterInfo({ { 0, "Amount", 0.0, 1.0, 0.25, Display::percent } });
    }

    void createParameters(ParameterDataList& list) { createNetworkParameters(params, getParameterMetadata(), list); }

    parameters params;
};
} // namespace Saturation_impl

//==============================================================================
/** Tone: a cross-fade between a bright path (high-pass at 1 kHz, doubled) and a warm path (soft
    clipper, low-pass at 244 Hz, -15 dB), then x5.

    | # | id     | range  | default | drives                                   |
    |---|--------|--------|---------|------------------------------------------|
    | 0 | Tone   | 0 .. 1 | 0.516   | bright o = 1 - v, warm o = v (linear)    |
    | 1 | Unused | 0 .. 1 | 0       | nothing                                  |
*/
namespace Tone_impl
{
// Maps a 0..1 fade value to decibels, with the third number as the skew. An input of 0.5 becomes
// 0.5 ^ (1 / 5.42227), about 0.88, so the middle of the fade lies near -12 dB and not at -50 dB.
MIVO_STATIC_RANGE(dry_wet_mixer1_c0Range, -100.0, 0.0, 5.42227)

using saturator = soft_saturator;
using filter_t = filters::svf_eq<1>;
using mul_t = math::OpNode<math::Operations::mul, 1>;
using to_gain = parameter::from0To1<&gain_t::setGain, dry_wet_mixer1_c0Range>;
using xfader_t = control::xfader<parameter::list<to_gain, to_gain>>;

using bright_t = container::chain<xfader_t, filter_t, mul_t, gain_t, gain_t>;
using warm_t = container::chain<saturator, filter_t, gain_t, gain_t>;

/** The shaping value of the warm path: 2 dB of drive. */
static constexpr float warmShapingValue = 1.2589213f;

// Shared by both paths: mode 1 is the bright path's high-pass and mode 0 the warm path's low-pass.
// The filter's own gain stays at 0 dB, as the level is set by the gain nodes after it.
inline void initFilter(filter_t& f, double frequency, double q, int mode)
{
    filter_t::setParameterStatic<filter_t::Frequency>(&f, frequency);
    filter_t::setParameterStatic<filter_t::Q>(&f, q);
    filter_t::setParameterStatic<filter_t::Gain>(&f, 0.0);
    filter_t::setParameterStatic<filter_t::Smoothing>(&f, 0.01);
    filter_t::setParameterStatic<filter_t::Mode>(&f, mode);
    filter_t::setParameterStatic<filter_t::Enabled>(&f, 1.0);
}

using root_t = container::chain<container::split<bright_t, warm_t>, mul_t, gain_t>;

// These accessors fix the position of each node in the chains. Fixed and fade gains have the same
// type, so after a reordering of bright_t or warm_t a stale index would still compile and set the
// wrong gain.
inline bright_t& brightPath(root_t& r) { return r.get<0>().get<0>(); }
inline warm_t& warmPath(root_t& r) { return r.get<0>().get<1>(); }
inline gain_t& brightFixed(root_t& r) { return brightPath(r).get<3>(); }
inline gain_t& brightFade(root_t& r) { return brightPath(r).get<4>(); }
inline gain_t& warmFixed(root_t& r) { return warmPath(r).get<2>(); }
inline gain_t& warmFade(root_t& r) { return warmPath(r).get<3>(); }
inline gain_t& outputGain(root_t& r) { return r.get<2>(); }

template <int NV>
class instance : public settled_gains<root_t, brightFixed, brightFade, warmFixed, warmFade, outputGain>
{
public:
    static constexpr int NumChannels = 2;
    static constexpr bool isProcessingMivoEvent() { return false; }

    using parameters = parameter::list<parameter::plain<&xfader_t::setValue>, parameter::empty>;

    instance()
    {
        bright_t& bright = brightPath(*this);
        warm_t& warm = warmPath(*this);
        auto& xf = bright.get<0>();

        // The mode and both fade connections are set before the setValue call at the end of the
        // constructor, because that call sends its two results through them.
        xf.fader.modeIndex = faders::dynamic::Linear;
        xf.getParameter().template getParameter<0>().connect(brightFade(*this));
        xf.getParameter().template getParameter<1>().connect(warmFade(*this));
        params.getParameter<0>().connect(xf);

        initFilter(bright.get<1>(), 1000.0, 1.0, 1);
        mul_t::setValue(&bright.get<2>(), 2.0);
        initGain(brightFixed(*this), 0.0);
        initGain(brightFade(*this), 0.0);

        // With false the clipper takes k at once on every channel, so the warm path starts without
        // the one-second glide. At this k an input of 0.1 comes out near 0.2, while 1.0 stays 1.0.
        warm.get<0>().setShapingValue(warmShapingValue, false);
        initFilter(warm.get<1>(), 244.361, 0.370711, 0);
        initGain(warmFixed(*this), -15.0);
        initGain(warmFade(*this), 0.0);

        mul_t::setValue(&get<1>(), 5.0);
        initGain(outputGain(*this), 0.0);
        // Replaces the 0 dB given to both fades above: bright receives 1 - 0.516 = 0.484 and warm
        // 0.516. The number equals the default in the metadata, so the two have to change
        // together.
        xfader_t::setValue(&xf, 0.516);
    }

    static juce::Array<parameter::description> getParameterMetadata()
    {
        return decodeParameterInfo({ { 0, "Tone", 0.0, 1.0, 0.516, Display::percent }, { 1, "Unused", 0.0, 1.0, 0.0 } });
    }

    void createParameters(ParameterDataList& list) { createNetworkParameters(params, getParameterMetadata(), list); }

    parameters params;
};
} // namespace Tone_impl
} // namespace project
