/*
 * Binds generated audio to a control.file_analyser node and checks which value reaches its
 * modulation target. The rig builds a one-node network and points the node's parameter at a
 * callback that appends to a vector, so a test sets a mode, binds a file and then reads what was
 * sent. The mode has to be set before the bind, because the bind is what triggers the analysis.
 */
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/AudioFileRig.h"
#include "dsp_network/nodes/analysis/FileAnalyserNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** A file_analyser node in a network whose output is recorded. */
struct FileAnalyserRig
{
    FileAnalyserRig() : rig(networkTree("net", node("container.chain", "net", { node("control.file_analyser", "fa") })))
    {
        // The cast gives null when the node could not be created or has another type; the first
        // test asserts on this pointer before using it.
        cable = dynamic_cast<InterpretedCableNode*>(rig.network->getNodeWithId("fa"));

        if (cable != nullptr)
            object().getParameter().setParameter(new parameter::dynamic_base(this, &FileAnalyserRig::record));

        sent.clear(); // the holder hands a new target its last value
    }

    control::file_analyser& object() { return *static_cast<control::file_analyser*>(cable->obj.getObjectPtr()); }

    static void record(void* obj, double v) { static_cast<FileAnalyserRig*>(obj)->sent.push_back(v); }

    void setMode(const juce::String& m)
    {
        // The mode is changed through the node's property tree, not on the object, so the node's
        // own property handling is exercised too.
        cable->getValueTree().getChildWithName(GraphIds::Properties).getChildWithProperty(GraphIds::ID, "Mode").setProperty(GraphIds::Value, m, nullptr);
    }

    /** Binds a file of the given channels at the rate, as the node's audio-file slot does. */
    void bind(const std::vector<std::vector<float>>& channels, double sampleRate)
    {
        // The counter gives each bind its own name, f1 then f2, and the member holds a reference
        // to the file after the call returns.
        file = makeAudioFile(channels, sampleRate, "f" + juce::String(++fileCount));
        cable->obj.bindExternalData(snex::ExternalData(file.get()), 0);
    }

    NetworkRig rig;
    InterpretedCableNode* cable = nullptr;
    mivo::MultiChannelAudioBuffer::Ptr file;
    int fileCount = 0;
    std::vector<double> sent;
};

std::vector<float> sineOf(double freq, double rate, int n, float amplitude = 0.5f)
{
    std::vector<float> v((size_t) n);

    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin(juce::MathConstants<double>::twoPi * freq * i / rate);

    return v;
}
} // namespace

TEST(FileAnalyserNode, SendsThePeakThePitchOrTheLengthOfEachBoundFile)
{
    FileAnalyserRig r;
    ASSERT_NE(r.cable, nullptr) << r.rig.network->getLastCreationError();
    EXPECT_EQ(r.cable->getNodeDescription(), "Extracts file information (pitch, length, etc) and sends it as modulation signal on file load");
    EXPECT_FALSE(r.cable->usesScaledModulation());
    EXPECT_EQ(r.object().getModeIndex(), 0); // "Peak" by default

    std::vector<float> quiet(1000, 0.1f);
    // The peak is an absolute value over both channels: -0.8 counts as 0.8 and beats the 0.3 of
    // the second channel.
    quiet[500] = -0.8f;
    r.bind({ quiet, std::vector<float>(1000, 0.3f) }, 44100.0);
    ASSERT_EQ(r.sent.size(), 1u);
    EXPECT_FLOAT_EQ((float) r.sent[0], 0.8f);

    r.setMode("Length");
    // The length is sent in milliseconds: 44100 samples at 44100 Hz are 1000.
    r.bind({ std::vector<float>(44100, 0.25f) }, 44100.0);
    ASSERT_EQ(r.sent.size(), 2u);
    EXPECT_DOUBLE_EQ(r.sent[1], 1000.0);

    r.setMode("Pitch");
    // Two seconds of sine; the detected pitch is an estimate, hence the tolerance of 5 Hz.
    r.bind({ sineOf(440.0, 48000.0, 96000) }, 48000.0);
    ASSERT_EQ(r.sent.size(), 3u);
    EXPECT_NEAR(r.sent[2], 440.0, 5.0);

    // A name outside the list keeps (and sends) the previous result.
    r.setMode("Loudness");
    EXPECT_EQ(r.object().getModeIndex(), -1);
    // A fallback to "Peak" would send 0.9 here, so the value near 440 proves that the old result
    // was kept.
    r.bind({ std::vector<float>(100, 0.9f) }, 44100.0);
    ASSERT_EQ(r.sent.size(), 4u);
    EXPECT_NEAR(r.sent[3], 440.0, 5.0);
}

TEST(FileAnalyserNode, ZeroResultsAndEmptyFilesSendNothing)
{
    struct Case
    {
        const char* mode;
        std::vector<std::vector<float>> channels;
        double rate;
    };

    const Case cases[] = {
        { "Peak", { std::vector<float>(500, 0.0f) }, 44100.0 },       // silent: a peak of 0
        { "Pitch", { sineOf(440.0, 44100.0, 2000) }, 44100.0 },        // shorter than one window
        { "Pitch", { sineOf(440.0, 44100.0, 20000) }, 0.0 },           // no rate: no window size
        { "Pitch", { sineOf(440.0, 44100.0, 20000) }, 1.0e9 },         // absurd rate: no window either
        { "Length", { std::vector<float>(500, 0.5f) }, 0.0 },          // no rate: no length
        { "Length", { std::vector<float>() }, 44100.0 },               // empty: ignored
    };

    for (const auto& c : cases)
    {
        // A new rig for each case keeps an earlier result from being sent again, as an unknown
        // mode does above.
        FileAnalyserRig r;
        r.setMode(c.mode);
        r.bind(c.channels, c.rate);
        EXPECT_TRUE(r.sent.empty()) << c.mode << " " << c.rate;
        EXPECT_EQ(r.object().getLastValue(), 0.0) << c.mode;
    }
}
