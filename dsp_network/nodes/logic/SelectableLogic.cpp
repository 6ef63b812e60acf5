#include "dsp_network/nodes/logic/SelectableLogic.h"

#include "dsp_network/network/NodeBase.h"

#include <cmath>

namespace scriptnode
{
ModeSelection::ModeSelection (juce::StringArray modeNames, const juce::String& defaultMode)
    : names (std::move (modeNames)), mode (GraphIds::Mode, defaultMode), modeIndex (names.indexOf (defaultMode))
{
}

void ModeSelection::initialise (NodeBase* n)
{
    mode.changeCallback = [this] (juce::Identifier, juce::var v)
    {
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
    controlRate = blockSize > 0 ? sampleRate / (double) blockSize : 0.0;
    setSmoothingTime (smoothingTimeMs);
}

void dynamic_base::initialise (NodeBase* n)
{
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
        case Mode::Ms2BPM: return 60.0 / (juce::jmax (1.0, x) * 0.001);
        case Mode::Pitch2St: return std::log2 (x) * 12.0;
        case Mode::St2Pitch: return std::pow (2.0, x / 12.0);
        case Mode::Pitch2Cent: return std::log2 (x) * 1200.0;
        case Mode::Cent2Pitch: return std::pow (2.0, x / 1200.0);
        case Mode::Midi2Freq:
        {
            // Rounded in single precision, then truncated, as the compiled node does.
            const auto n = (int) std::round ((float) (x * 127.0));
            return 440.0 * std::pow (2.0, (double) (n - 69) / 12.0);
        }
        case Mode::Gain2dB: return x > 0.0 ? juce::jmax (20.0 * std::log10 (x), -100.0) : -100.0;
        case Mode::db2Gain: return x > -100.0 ? std::pow (10.0, x * 0.05) : 0.0;
        default: return x;
    }
}
} // namespace conversion_logic

//==============================================================================
namespace duplilogic
{
dynamic::dynamic() : mode (getCloneModeNames(), "Spread")
{
}

juce::StringArray dynamic::getCloneModeNames()
{
    return { "Spread", "Scale", "Harmonics", "Random", "Triangle", "Fixed", "Nyquist", "Ducker" };
}

double dynamic::getValue (int index, int numClones, double value, double gamma) const
{
    return getValueForMode (mode.getModeIndex(), index, numClones, value, gamma);
}

double dynamic::getValueForMode (int modeIndex, int i, int n, double v, double g)
{
    // The clone's position from 0 (first) to 1 (last); a single clone has none.
    const double t = n > 1 ? (double) i / (double) (n - 1) : 0.0;
    const double r = t - 0.5;

    switch ((Mode) modeIndex)
    {
        case Mode::Spread:
        {
            if (n == 1)
                return 0.5;

            auto s = r;

            if (g != 0.0)
                s = 0.5 * std::sin (juce::MathConstants<double>::pi * r) * g + (1.0 - g) * r;

            return s * v + 0.5;
        }
        case Mode::Scale:
        {
            if (n == 1)
                return v;

            auto s = v * t;

            if (g != 1.0)
                s = std::pow (s, g + 1.0);

            return s;
        }
        case Mode::Harmonics: return (double) (i + 1) * v;
        case Mode::Random:
        {
            juce::Random random;
            const auto u = random.nextDouble();
            const auto p = n == 1 ? 0.5 : t;
            return juce::jlimit (0.0, 1.0, (2.0 * u - 1.0) * v + p);
        }
        case Mode::Triangle:
        {
            if (n == 1)
                return 1.0;

            auto e = 2.0 * std::abs (r);

            if (g != 0.0)
            {
                const auto s = std::sin (e * juce::MathConstants<double>::halfPi);
                e = s * s * g + (1.0 - g) * e;
            }

            return 1.0 - e * v;
        }
        case Mode::Fixed: return v;
        case Mode::Nyquist:
        {
            const auto h = juce::jlimit (0.0, 1.0, ((double) (i + 1) * v - 1.0) / (juce::jmin (g, 0.99) - 1.0));
            return juce::jlimit (0.0, 1.0, (3.0 - 2.0 * h) * h * h);
        }
        case Mode::Ducker:
        {
            auto d = 1.0 / (double) juce::jmax (n, 1);

            if (g != 0.0)
                d = std::pow (d, 1.0 - g);

            return d;
        }
        default: return 0.0;
    }
}
} // namespace duplilogic

//==============================================================================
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
