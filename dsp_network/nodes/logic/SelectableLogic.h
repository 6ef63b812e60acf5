#pragma once

#include "dsp_network/core/ProcessData.h"
#include "dsp_network/network/NodeProperty.h"
#include "toolkit/complex_data/ComplexDataUIBase.h"

#include <atomic>
#include <functional>

namespace scriptnode
{
class NodeBase;

/** A node's "Mode" property read as an index into a fixed list of names.

    The index follows the property from binding on (editor, script, undo, a restored network);
    a text that is not in the list, compared case-sensitively, selects -1.
*/
class ModeSelection
{
public:
    ModeSelection (juce::StringArray modeNames, const juce::String& defaultMode);

    /** Finds or creates the node's "Mode" entry, then replays its value through the update. */
    void initialise (NodeBase* n);

    int getModeIndex() const noexcept { return modeIndex; }
    juce::String getModeName() const { return mode.getValue(); }
    const juce::StringArray& getModeNames() const noexcept { return names; }

    /** Called after every change of the index, with the new text. */
    std::function<void (const juce::var&)> onModeChange;

    juce::ValueTree getPropertyTree() const { return mode.getPropertyTree(); }

private:
    juce::StringArray names;
    NodePropertyT<juce::String> mode;
    int modeIndex;
};

namespace smoothers
{
/** The smoother whose kind ("NoSmoothing", "Linear Ramp", "Low Pass") is chosen at run time.

    The node's mono and polyphonic variants forward the value operations to the selected
    smoother; this base keeps the mode, the last output, the control rate and the time.
*/
class dynamic_base
{
public:
    enum class SmoothingType
    {
        NoSmoothing = 0,
        LinearRamp,
        LowPass
    };

    dynamic_base();
    virtual ~dynamic_base() { masterReference.clear(); }

    /** The mode selector and activity light of the smoothed parameter nodes; built by the graph editor. */
    class editor;

    static juce::StringArray getSmoothNames() { return { "NoSmoothing", "Linear Ramp", "Low Pass" }; }

    virtual float get() const { return lastValue; }
    virtual void reset() {}
    virtual void set (double /*targetValue*/) {}
    virtual float advance() { return lastValue; }
    /** Stores the control rate (sample rate divided by block size) and re-applies the time. */
    virtual void prepare (double sampleRate, int blockSize);
    virtual void setSmoothingTime (double ms) { smoothingTimeMs = ms; }
    virtual void initialise (NodeBase* n);
    virtual void modeChanged (int /*newModeIndex*/) {}

    int getModeIndex() const noexcept { return mode.getModeIndex(); }
    double getControlRate() const noexcept { return controlRate; }
    double getSmoothingTime() const noexcept { return smoothingTimeMs; }

    /** Set by the audio thread whenever a step produced a new value; the editor clears it. */
    std::atomic<int> changed { 0 };

protected:
    ModeSelection mode;
    float lastValue = 0.0f;
    double controlRate = 0.0;
    double smoothingTimeMs = 0.0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_base)
};
} // namespace smoothers

namespace conversion_logic
{
/** The unit converter of the converter node, by mode name. */
class dynamic
{
public:
    enum class Mode
    {
        Ms2Freq = 0,
        Freq2Ms,
        Freq2Samples,
        Ms2Samples,
        Samples2Ms,
        Ms2BPM,
        Pitch2St,
        St2Pitch,
        Pitch2Cent,
        Cent2Pitch,
        Midi2Freq,
        Gain2dB,
        db2Gain
    };

    dynamic();

    /** The mode selector and conversion text of the converter node; built by the graph editor. */
    class editor;

    static juce::StringArray getConverterNames();

    void initialise (NodeBase* n) { mode.initialise (n); }
    /** The three sample-rate dependent modes take the rate of the last prepare. */
    void prepare (double sampleRate) noexcept { freq2SamplesRate = ms2SamplesRate = samples2MsRate = sampleRate; }

    /** The converted input; an index outside the list passes the input through. */
    double getValue (double input) const;

    int getModeIndex() const noexcept { return mode.getModeIndex(); }

private:
    ModeSelection mode;
    double freq2SamplesRate = 0.0, ms2SamplesRate = 0.0, samples2MsRate = 0.0;
};
} // namespace conversion_logic

namespace file_analysers
{
/** What the file analyser reads of its audio file, by mode name. */
class dynamic
{
public:
    dynamic();

    static juce::StringArray getFileAnalyserNames() { return { "Peak", "Pitch", "Length" }; }

    /** The mode selector over the analysed file; built by the graph editor. */
    class editor;

    void initialise (NodeBase* n) { mode.initialise (n); }

    /** The audio data whose analysis is redone (and shown again) when the mode changes. */
    void setAudioData (mivo::ComplexDataUIBase* d) { audioData = d; }

    int getModeIndex() const noexcept { return mode.getModeIndex(); }

private:
    ModeSelection mode;
    mivo::ComplexDataUIBase::Ptr audioData;
};
} // namespace file_analysers
} // namespace scriptnode
