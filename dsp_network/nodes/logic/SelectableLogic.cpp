/*
 * Run-time selection of a node's behaviour by mode name, with the smoother, unit converter and
 * file analyser built on it. A change of the property text reaches the callback in ModeSelection,
 * which looks up the index and then calls onModeChange. The smoother and the analyser react
 * through that hook, while the converter simply reads the index on each call.
 */
#include "dsp_network/nodes/logic/SelectableLogic.h"

#include "dsp_network/network/NodeBase.h"

#include <cmath>

namespace scriptnode
{
// The index is looked up in the member names, not the moved-from argument; this relies on names
// being declared before modeIndex.
ModeSelection::ModeSelection (juce::StringArray modeNames, const juce::String& defaultMode)
    : names (std::move (modeNames)), mode (GraphIds::Mode, defaultMode), modeIndex (names.indexOf (defaultMode))
{
}

void ModeSelection::initialise (NodeBase* n)
{
    mode.changeCallback = [this] (juce::Identifier, juce::var v)
    {
        // Updated before the hook runs, because dynamic_base reads getModeIndex() inside its
        // handler.
        modeIndex = names.indexOf (v.toString());

        if (onModeChange)
            onModeChange (v);
    };

    mode.initialise (n);
}

//==============================================================================
namespace smoothers
{
dynamic_base::dynamic_base() : mode (getSmoothNames(), "Linear Ramp")
{
}

void dynamic_base::prepare (double sampleRate, int blockSize)
{
    // Smoothing steps per second: 48000 Hz with blocks of 512 gives 93.75. An empty block size
    // gives 0 instead of a division by zero.
    controlRate = blockSize > 0 ? sampleRate / (double) blockSize : 0.0;
    // Virtual, so an override sees the new control rate; hence the rate is stored first.
    setSmoothingTime (smoothingTimeMs);
}

void dynamic_base::initialise (NodeBase* n)
{
    // Set before binding, so the replayed initial mode also reaches modeChanged().
    mode.onModeChange = [this] (const juce::var&) { modeChanged (mode.getModeIndex()); };
    mode.initialise (n);
}
} // namespace smoothers

//==============================================================================
namespace conversion_logic
{
dynamic::dynamic() : mode (getConverterNames(), "Ms2Freq")
{
}

juce::StringArray dynamic::getConverterNames()
{
    // The order must match the Mode enum, since getValue() casts the list index to it.
    return { "Ms2Freq", "Freq2Ms", "Freq2Samples", "Ms2Samples", "Samples2Ms", "Ms2BPM", "Pitch2St",
             "St2Pitch", "Pitch2Cent", "Cent2Pitch", "Midi2Freq", "Gain2dB", "db2Gain" };
}

double dynamic::getValue (double x) const
{
    switch ((Mode) mode.getModeIndex())
    {
        case Mode::Ms2Freq: return x == 0.0 ? 0.0 : 1.0 / (x * 0.001);
        case Mode::Freq2Ms: return x == 0.0 ? 0.0 : (1.0 / x) * 1000.0;
        case Mode::Freq2Samples: return x > (double) 0.001f ? freq2SamplesRate / x : 0.0;
        case Mode::Ms2Samples: return x * 0.001 * ms2SamplesRate;
        case Mode::Samples2Ms: return samples2MsRate == 0.0 ? 0.0 : x / samples2MsRate * 1000.0;
        // Periods below 1 ms count as 1 ms, which caps the result at 60000; 500 ms gives 120.
        case Mode::Ms2BPM: return 60.0 / (juce::jmax (1.0, x) * 0.001);
        case Mode::Pitch2St: return std::log2 (x) * 12.0;
        case Mode::St2Pitch: return std::pow (2.0, x / 12.0);
        case Mode::Pitch2Cent: return std::log2 (x) * 1200.0;
        case Mode::Cent2Pitch: return std::pow (2.0, x / 1200.0);
        case Mode::Midi2Freq:
        {
            // Rounded in single precision, then truncated, as the compiled node does.
            const auto n = (int) std::round ((float) (x * 127.0));
            // An input of 0.5 is 63.5, rounds to note 64 and gives about 329.6 Hz.
            return 440.0 * std::pow (2.0, (double) (n - 69) / 12.0);
        }
        // The floor of -100 dB pairs with db2Gain, which turns -100 and below back into 0.
        case Mode::Gain2dB: return x > 0.0 ? juce::jmax (20.0 * std::log10 (x), -100.0) : -100.0;
        case Mode::db2Gain: return x > -100.0 ? std::pow (10.0, x * 0.05) : 0.0;
        default: return x;
    }
}
} // namespace conversion_logic

//==============================================================================
namespace file_analysers
{
dynamic::dynamic() : mode (getFileAnalyserNames(), "Peak")
{
    mode.onModeChange = [this] (const juce::var&)
    {
        // Redo the analysis: the pending content change reaches the node on the next tick.
        if (audioData != nullptr)
            audioData->sendUpdateEvent (mivo::ComplexDataUIUpdaterBase::EventType::ContentChange, 90,
                                        juce::sendNotificationAsync);
    };
}
} // namespace file_analysers
} // namespace scriptnode
