#include "scripting_gui/ContentViewRig.h"

#include "scripting/components/ComplexDataComponents.h"
#include "scripting/view/AudioWaveformWrapper.h"
#include "ui/widgets/MultiChannelAudioBufferDisplay.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
struct WaveformRig : public ContentViewRig
{
    WaveformRig()
        : ContentViewRig("const var W = Content.addAudioWaveform(\"W\", 10, 20);\nW.set(\"width\", 300);\nW.set(\"height\", 100);")
    {
        waitFor([this] { return display() != nullptr && display()->getWidth() == 300; });
    }

    MultiChannelAudioBufferDisplay* display() const { return dynamic_cast<MultiChannelAudioBufferDisplay*>(widget("W")); }
    ScriptingApi::Content::ScriptAudioWaveform* waveform() const
    {
        return dynamic_cast<ScriptingApi::Content::ScriptAudioWaveform*>(component("W"));
    }
};
} // namespace

TEST(AudioWaveformWrapper, ShowsTheComponentsAudioFileAndFollowsItsRange)
{
    WaveformRig rig;
    ASSERT_NE(rig.display(), nullptr);
    EXPECT_NE(dynamic_cast<ScriptCreatedComponentWrappers::AudioWaveformWrapper*>(rig.wrapper("W")), nullptr);

    auto* buffer = rig.waveform()->getAudioBuffer();
    ASSERT_NE(buffer, nullptr);

    juce::AudioSampleBuffer audio(2, 3000);
    for (int i = 0; i < 3000; ++i)
    {
        audio.setSample(0, i, i % 2 == 0 ? 0.8f : -0.8f);
        audio.setSample(1, i, 0.2f);
    }

    buffer->loadBuffer(audio, 44100.0, "{PROJECT_FOLDER}drums/loop.wav");
    ASSERT_TRUE(rig.waitFor([&] { return rig.display()->getTotalSampleCount() == 3000; }));
    EXPECT_EQ(MultiChannelAudioBufferDisplay::getFileNameToShow(rig.display()->getReferenceString()), "loop.wav");

    // A script range moves the area; the display's area writes back into the buffer.
    buffer->setRange({ 0, 1500 });
    ASSERT_TRUE(rig.waitFor([&] { return rig.display()->getArea(0)->getWidth() == 150; }));
    EXPECT_EQ(rig.waveform()->getRangeEnd(), 1500);
}

TEST(AudioWaveformWrapper, PropertiesReachTheDisplay)
{
    WaveformRig rig;
    auto* sc = rig.component("W");
    auto* d = rig.display();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->getArea(0)->isEditable());

    sc->set("enableRange", false);
    ASSERT_TRUE(rig.waitFor([&] { return ! d->getArea(0)->isEditable(); }));

    sc->set("bgColour", (juce::int64) 0xff102030);
    ASSERT_TRUE(rig.waitFor([&] { return d->findColour(0) == juce::Colour(0xff102030); }));

    // The background shows where the empty display has no hint.
    EXPECT_TRUE(rig.waitFor([&] { return closeTo(rig.snapshot().getPixelAt(14, 24), juce::Colour(0xff102030)); }))
        << rig.snapshot().getPixelAt(14, 24).toString();

    sc->set("showLines", true);
    ASSERT_TRUE(rig.waitFor([&] { return d->getThumbnail()->options.drawHorizontalLines; }));
}
