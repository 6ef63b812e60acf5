/*
 * Holds two stereo effects: a pair of filters in series, and a gate that opens and closes in time
 * with the host. In both, the chain begins with control nodes that work out values and ends with
 * the audio nodes that receive them. The high-pass knob passes through a fader and a range map to
 * reach the cutoff; the tempo sets the interval of a timer, whose toggles move the gate's
 * threshold. The constructors join the nodes before they send values, since a value reaches its
 * target through those links.
 */
#pragma once

#include "dsp_network/nodes/control/TempoNodes.h"
#include "dsp_network/nodes/control_logic/MultiParameter.h"
#include "dsp_network/nodes/control_logic/TimerNode.h"
#include "dsp_network/nodes/dynamics/DynamicsNodes.h"
#include "dsp_network/nodes/filters/FilterNode.h"
#include "networks/ChorusReverbWidth.h"

#include <array>

namespace project
{
//==============================================================================
/** Filter: a high-pass and a low-pass state-variable filter in series. The high-pass cutoff runs
    through a skewed map, so the lower half of the knob covers the bass range.

    | # | id       | range                          | default | drives                                 |
    |---|----------|--------------------------------|---------|----------------------------------------|
    | 0 | HighPass | 0 .. 1                         | 0       | high-pass 20 + 19980 v^(1/0.323803) Hz |
    | 1 | LowPass  | 20 .. 20000 Hz (centre 1 kHz)  | 20000   | low-pass cutoff                        |
*/
namespace Filter_impl
{
using filter_t = filters::svf<1>;
using multi_t = control::multi_parameter<1, control::multilogic::minmax, parameter::plain<&filter_t::template setParameterStatic<filter_t::Frequency>>>;
using xfader_t = control::xfader<parameter::list<parameter::plain<&multi_t::template setParameterStatic<0>>, parameter::empty>>;

// Gives both filters equal settings apart from the mode, which is 1 for the high-pass and 0 for
// the low-pass. The frequency is left to the caller: the low-pass gets it directly, the high-pass
// through the fader and the map.
inline void initFilter(filter_t& f, int mode)
{
    filter_t::setParameterStatic<filter_t::Q>(&f, 1.0);
    filter_t::setParameterStatic<filter_t::Gain>(&f, 0.0);
    filter_t::setParameterStatic<filter_t::Smoothing>(&f, 0.01);
    filter_t::setParameterStatic<filter_t::Mode>(&f, mode);
    filter_t::setParameterStatic<filter_t::Enabled>(&f, 1.0);
}

template <int NV>
class instance : public container::chain<xfader_t, multi_t, filter_t, filter_t>
{
public:
    static constexpr int NumChannels = 2;
    static constexpr bool isProcessingMivoEvent() { return false; }

    using parameters = parameter::list<parameter::plain<&xfader_t::setValue>, parameter::plain<&filter_t::template setParameterStatic<filter_t::Frequency>>>;

    instance()
    {
        auto& xf = get<0>();
        auto& multi = get<1>();
        auto& highPass = get<2>();
        auto& lowPass = get<3>();

        xf.fader.modeIndex = faders::dynamic::Linear;
        // Only the fader's first output is linked; the second is parameter::empty and has no
        // target.
        xf.getParameter().template getParameter<0>().connect(multi);
        multi.getParameter().connect(highPass);
        params.getParameter<0>().connect(xf);
        params.getParameter<1>().connect(lowPass);

        // Bounds and skew of the cutoff map. Half way up the knob, 0.5^(1/0.323803) is about
        // 0.118, which gives roughly 2370 Hz. The HighPass row of the metadata repeats these three
        // numbers, so change them together or the displayed cutoff will differ from the one in
        // use.
        multi_t::setParameterStatic<1>(&multi, 20.0);
        multi_t::setParameterStatic<2>(&multi, 20000.0);
        multi_t::setParameterStatic<3>(&multi, 0.323803);
        multi_t::setParameterStatic<4>(&multi, 0.0);
        multi_t::setParameterStatic<5>(&multi, 1.0);

        initFilter(highPass, 1);
        initFilter(lowPass, 0);
        filter_t::setParameterStatic<filter_t::Frequency>(&lowPass, 20000.0);
        // Sent last, when the map has its bounds and the filter its mode. Through the map 0.688 is
        // about 6.3 kHz, which holds until HighPass is set; that parameter's default of 0 gives 20
        // Hz.
        xfader_t::setValue(&xf, 0.688);
    }

    static juce::Array<parameter::description> getParameterMetadata()
    {
        // The high-pass shows its cutoff: the map of the table above, as a skewed range.
        return decodeParameterInfo({ { 0, "HighPass", 0.0, 1.0, 0.0, Display::frequency, 1.0, 0.0, 20.0, 20000.0, 0.323803 },
                                     { 1, "LowPass", 20.0, 20000.0, 20000.0, Display::frequency, 0.229905 } });
    }

    void createParameters(ParameterDataList& list) { createNetworkParameters(params, getParameterMetadata(), list); }

    parameters params;
};
} // namespace Filter_impl

//==============================================================================
/** Gate: a rhythmic gate. A tempo-synchronised timer toggles the gate's threshold between -100 dB
    (open) and 0 dB (closed), so one open-and-closed cycle lasts two note values.

    | # | id      | range                  | default    | drives                                   |
    |---|---------|------------------------|------------|------------------------------------------|
    | 0 | Time    | note values 1/1..1/64T | 1/16 (11)  | toggle interval at the host tempo        |
    | 1 | Unused1 | 0 .. 1                 | 0          | nothing                                  |
    | 2 | Unused2 | 0 .. 1                 | 0          | nothing                                  |
    | 3 | Release | 0 .. 1                 | 0.132      | gate release 250 v^(1/0.430677) ms       |
    | 4 | Active  | 0 / 1                  | 1          | toggling on above 0.5                    |
*/
namespace Gate_impl
{
// The toggle yields 0 or 1, so only the two ends of this range are reached and the skew does not
// affect the result.
MIVO_STATIC_RANGE(timer_modRange, -100.0, 0.0, 5.42227)

namespace Gate_t_parameters
{
// Release in milliseconds: 0.5 gives 50 ms, and the default 0.132 about 2.3 ms, so the short times
// take up much of the knob.
MIVO_STATIC_RANGE(Rel2Range, 0.0, 250.0, 0.430677)
}

/** The timer's mode fixed to "Toggle" for one voice: no mode property to follow. */
struct toggle_logic
{
    void initialise(NodeBase*) noexcept {}
    void prepare(const PrepareSpecs&) noexcept {}
    static constexpr int getModeIndex() noexcept { return (int) control::snex_timer::TimerMode::Toggle; }
    std::array<double, 1>& getToggleState() noexcept { return toggleState; }

    // Starts at 0, the open end of the threshold range. getToggleState hands out a reference, so
    // the timer changes this very value, and prepare above does not reset it.
    std::array<double, 1> toggleState {};
};

using gate_t = dynamics::gate;
using timer_t = control::timer<1, toggle_logic>;
using tempo_t = control::tempo_sync<1>;
using tempo_mod_t = wrap::mod<parameter::plain<&timer_t::template setParameterStatic<1>>, tempo_t>;
using timer_mod_t = wrap::mod<parameter::from0To1<&gate_t::template setParameterStatic<0>, timer_modRange>, timer_t>;

// The chain runs in this order, so a toggle reaches the threshold before the gate works on the
// audio that follows. At 120 bpm a 1/16 note lasts 125 ms: the gate is open for 125 ms, then
// closed for 125 ms.
template <int NV>
class instance : public container::chain<tempo_mod_t, timer_mod_t, gate_t>
{
public:
    static constexpr int NumChannels = 2;
    static constexpr bool isProcessingMivoEvent() { return true; }

    using parameters = parameter::list<parameter::plain<&tempo_t::template setParameterStatic<0>>, parameter::empty, parameter::empty,
                                       parameter::from0To1<&gate_t::template setParameterStatic<2>, Gate_t_parameters::Rel2Range>,
                                       parameter::plain<&timer_t::template setParameterStatic<0>>>;

    instance()
    {
        auto& tempo = get<0>();
        auto& timer = get<1>();
        auto& gate = get<2>();

        tempo.p.connect(timer.obj);
        timer.p.connect(gate);
        // Indices 1 and 2 get no connection: their entries are parameter::empty and hold the
        // places that keep Release at 3 and Active at 4.
        params.getParameter<0>().connect(tempo.obj);
        params.getParameter<3>().connect(gate);
        params.getParameter<4>().connect(timer.obj);

        tempo_t::setParameterStatic<1>(&tempo.obj, 1.0);
        tempo_t::setParameterStatic<2>(&tempo.obj, 1.0);
        tempo_t::setParameterStatic<3>(&tempo.obj, 200.0);
        // Note value 0 is 1/1, the interval until Time is set; the metadata default is 11, a 1/16.
        tempo_t::setParameterStatic<0>(&tempo.obj, 0.0);

        // This setter takes its value as it stands, whereas call<3> below takes 0..1 and converts
        // it through Rel2Range. A release in milliseconds passed to call<3> would therefore be
        // wrong.
        gate_t::setParameterStatic<1>(&gate, 3.3);
        params.template call<3>(0.132);
        // Switches the toggling on once the interval and the gate are set up.
        params.template call<4>(1.0);
    }

    static juce::Array<parameter::description> getParameterMetadata()
    {
        // Time moves in whole steps because each number from 0 to 18 selects one note value.
        return decodeParameterInfo({ { 0, "Time", 0.0, 18.0, 11.0, Display::noteValue, 1.0, 1.0 },
                                     { 1, "Unused1", 0.0, 1.0, 0.0 },
                                     { 2, "Unused2", 0.0, 1.0, 0.0 },
                                     { 3, "Release", 0.0, 1.0, 0.132, Display::percent },
                                     { 4, "Active", 0.0, 1.0, 1.0, Display::onOff, 1.0, 1.0 } });
    }

    void createParameters(ParameterDataList& list) { createNetworkParameters(params, getParameterMetadata(), list); }

    parameters params;
};
} // namespace Gate_impl
} // namespace project
