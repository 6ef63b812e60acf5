// The waveform of a streaming sampler's zone in a real window: the four areas laid out from the
// zone's properties, the reversed mirror rule, the crossfade curve of the map, the display gain,
// the voice indicator and the hover texts.

#include "ui/widgets/SamplerSoundWaveform.h"
#include "ui/widgets/WidgetWindow.h"

#include "sampler/module/SamplerTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace mivo;
using namespace mivo::test;
namespace ids = SamplePropertyIds;

namespace
{
/** A sine file of 44100 frames. */
juce::File writeSine(const juce::File& file, int numFrames = 44100)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> b(1, numFrames);

    for (int i = 0; i < numFrames; ++i)
        b.setSample(0, i, 0.8f * std::sin((float) i * 0.05f));

    w->writeFromAudioSampleBuffer(b, 0, numFrames);
    return file;
}

/** A sampler with one zone over the sine on key 60 and a 1000 x 100 waveform of it in a window. */
struct WaveformRig
{
    explicit WaveformRig(const std::function<void(juce::ValueTree&)>& editZone = {})
    {
        writeSine(sampler.mc.samples().getChildFile("sine.wav"));
        auto map = makeMap({ { "sine.wav", 60, 60 } });
        auto zone = map.getChild(0);
        zone.setProperty(ids::SampleStart, 1000, nullptr);
        zone.setProperty(ids::SampleEnd, 40000, nullptr);
        zone.setProperty(ids::SampleStartMod, 2000, nullptr);
        zone.setProperty(ids::LoopEnabled, true, nullptr);
        zone.setProperty(ids::LoopStart, 10000, nullptr);
        zone.setProperty(ids::LoopEnd, 30000, nullptr);
        zone.setProperty(ids::LoopXFade, 1000, nullptr);

        if (editZone)
            editZone(zone);

        sampler.sampler->loadSampleMapFromTree(map);
        window.add(waveform, { 0, 0, 1000, 100 });
        pumpMessages(20);
    }

    ModulatorSamplerSound* zone() const { return sampler.sampler->getZone(0); }

    /** Shows the zone and waits for its thumbnail. */
    void show()
    {
        ASSERT_NE(zone(), nullptr);
        waveform.setSoundToDisplay(zone());
        ASSERT_TRUE(pumpUntil([this] { return waveform.getTotalSampleCount() == 44100; }, 5000));
        waveform.pullRanges(nullptr);
    }

    juce::Rectangle<int> area(int i) const { return waveform.getArea(i)->getBounds(); }
    int x(int sample) const { return waveform.getArea(0)->xForSample(sample); }

    SamplerRig sampler;
    WidgetWindow window{ 1000, 100 };
    SamplerSoundWaveform waveform{ sampler.sampler };
};
} // namespace

TEST(SamplerSoundWaveform, TheFourAreasFollowTheZonesProperties)
{
    WaveformRig rig;
    rig.show();
    auto& w = rig.waveform;

    EXPECT_EQ(w.getNumAreas(), 4);
    EXPECT_EQ(w.getSampleRate(), 44100.0);
    EXPECT_FALSE(w.getArea(0)->isEditable());
    EXPECT_EQ(w.findColour(0), juce::Colour(0xff383838));

    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(w.getArea(i)->getParentComponent(), w.getArea(0)) << i;

    // The play range in the display, the others inside it.
    EXPECT_EQ(rig.area(0), juce::Rectangle<int>(rig.x(1000), 0, rig.x(40000) - rig.x(1000), 100));
    EXPECT_EQ(rig.area(1), juce::Rectangle<int>(0, 0, rig.x(3000) - rig.x(1000), 100));
    EXPECT_EQ(rig.area(2), juce::Rectangle<int>(rig.x(10000) - rig.x(1000), 0, rig.x(30000) - rig.x(10000), 100));
    EXPECT_EQ(rig.area(3), juce::Rectangle<int>(rig.x(9000) - rig.x(1000), 0, rig.x(10000) - rig.x(9000), 100));
    EXPECT_EQ(w.getArea(2)->getSampleRange(), juce::Range<int>(10000, 30000));
    EXPECT_FALSE(w.getArea(3)->isFadeOut());

    // The map has no crossfade gamma: the fade stays linear.
    pumpMessages(10);
    EXPECT_EQ(w.getArea(3)->getCurveExponent(), 1.0f);

    // Forward: the start range shows its right edge, the crossfade its left one.
    EXPECT_FALSE(w.getArea(1)->getEdge(true)->isVisible());
    EXPECT_TRUE(w.getArea(1)->getEdge(false)->isVisible());
    EXPECT_TRUE(w.getArea(3)->getEdge(true)->isVisible());

    // Without a loop the loop area hides while its crossfade is still laid out.
    rig.zone()->setSampleProperty(ids::LoopEnabled, false, false);
    rig.zone()->setSampleProperty(ids::LoopStart, 20000, false);
    w.pullRanges(nullptr);
    EXPECT_FALSE(w.getArea(2)->isVisible());
    EXPECT_EQ(rig.area(3).getRight(), rig.x(20000) - rig.x(1000));

    // The time under the pointer, in minutes, seconds and milliseconds.
    rig.window.input.mouse({ 500.0f, 50.0f }, {});
    EXPECT_EQ(w.getTooltip(), "00:00:500");
    EXPECT_EQ(w.getHoverX(), -1);
}

TEST(SamplerSoundWaveform, AReversedZoneMeasuresTheStartRangeFromItsEnd)
{
    WaveformRig rig;
    rig.sampler.sampler->setReversed(true);
    ASSERT_TRUE(pumpUntil([&] { return rig.zone()->getReferenceToSound(0)->isReversed(); }, 5000));
    rig.show();
    auto& w = rig.waveform;

    EXPECT_EQ(w.getArea(1)->getSampleRange(), juce::Range<int>(38000, 40000));
    EXPECT_EQ(rig.area(1).getX(), rig.x(38000) - rig.x(1000));
    EXPECT_TRUE(w.getArea(1)->getEdge(true)->isVisible());
    EXPECT_FALSE(w.getArea(1)->getEdge(false)->isVisible());

    // The crossfade falls behind the loop end.
    EXPECT_TRUE(w.getArea(3)->isFadeOut());
    EXPECT_EQ(w.getArea(3)->getSampleRange(), juce::Range<int>(30000, 31000));
}

TEST(SamplerSoundWaveform, TheMapsCrossfadeGammaShapesTheFadeWithinItsLimits)
{
    WaveformRig rig;
    rig.show();
    auto map = rig.sampler.sampler->getSampleMap()->getValueTree();

    struct Case
    {
        double gamma;
        float exponent;
    };

    for (auto c : { Case { 100.0, 16.0f }, Case { 0.0, 0.125f }, Case { 2.0, 2.0f } })
    {
        map.setProperty("CrossfadeGamma", c.gamma, nullptr);
        EXPECT_TRUE(pumpUntil([&] { return rig.waveform.getArea(3)->getCurveExponent() == c.exponent; }, 2000)) << c.gamma;
    }
}

TEST(SamplerSoundWaveform, AnEmptyOrMissingZoneShowsAnEmptyDisplay)
{
    WaveformRig rig;
    rig.show();
    ASSERT_GT(rig.area(0).getWidth(), 0);

    rig.waveform.setSoundToDisplay(nullptr);
    EXPECT_EQ(rig.waveform.getCurrentSound(), nullptr);
    EXPECT_EQ(rig.waveform.getThumbnail()->getTotalLength(), 0.0);

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(rig.area(i).isEmpty()) << i;

    // Without a sound there is no sample rate and no time text.
    EXPECT_EQ(rig.waveform.getSampleRate(), -1.0);
    rig.window.input.mouse({ 300.0f, 50.0f }, {});
    EXPECT_EQ(rig.waveform.getTimeFormat().getText(0.3), "");

    // A zone whose file is gone.
    WaveformRig missing([](juce::ValueTree& zone) { zone.setProperty(ids::FileName, "{PROJECT_FOLDER}gone.wav", nullptr); });

    ASSERT_NE(missing.zone(), nullptr);
    missing.waveform.setSoundToDisplay(missing.zone());
    EXPECT_EQ(missing.waveform.getCurrentSound(), nullptr);

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(missing.area(i).isEmpty()) << i;
}

TEST(SamplerSoundWaveform, TheDisplayGainFollowsTheZoneVolumeAndTheOwnGain)
{
    WaveformRig rig([](juce::ValueTree& zone) { zone.setProperty(ids::Volume, -6.0, nullptr); });
    rig.show();
    auto* thumbnail = rig.waveform.getThumbnail();

    EXPECT_NEAR(thumbnail->options.displayGain, juce::Decibels::decibelsToGain(-6.0f), 1e-5f);
    EXPECT_FALSE(thumbnail->isScalingVertically());

    rig.waveform.setOwnGain(2.0f);
    EXPECT_NEAR(thumbnail->options.displayGain, 2.0f * juce::Decibels::decibelsToGain(-6.0f), 1e-5f);

    rig.zone()->setSampleProperty(ids::Volume, -100.0, false);
    rig.waveform.updateDisplayGain();
    EXPECT_EQ(thumbnail->options.displayGain, 0.0f);
}

TEST(SamplerSoundWaveform, APlayingVoiceMarksItsStartAndShiftShowsThePreviewLine)
{
    WaveformRig rig;
    rig.show();
    auto& w = rig.waveform;
    w.setColour(0, juce::Colours::black);

    rig.sampler.render({ noteOn(60, 100, 0, 1) }, 4);
    ASSERT_TRUE(pumpUntil([&] { return w.isShowingPlayingState() && w.getStartModPosition() == 0.0; }, 2000));
    ASSERT_TRUE(pumpUntil([&] { return w.getPlayPosition() > 0.0; }, 2000));

    // The green start line at the left end of the start range, with its faint band.
    w.repaint();
    pumpMessages(5);
    auto image = w.createComponentSnapshot(w.getLocalBounds(), true, 1.0f);
    const int x = rig.area(0).getX();
    const auto line = image.getPixelAt(x, 50);
    EXPECT_GT(line.getGreen(), line.getRed()) << line.toString();
    EXPECT_GT(line.getGreen(), 100) << line.toString();

    // Shift over the waveform: the preview text and a thin white line at the pointer.
    const auto shift = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    rig.window.input.mouse({ 700.0f, 50.0f }, shift);
    EXPECT_TRUE(w.isInPreviewMode());
    EXPECT_EQ(w.getHoverX(), 700);
    EXPECT_TRUE(w.getTooltip().startsWith("Click to preview from 00:00:")) << w.getTooltip();

    rig.window.input.mouse({ 710.0f, 50.0f }, {});
    EXPECT_FALSE(w.isInPreviewMode());
    EXPECT_EQ(w.getHoverX(), -1);
}

TEST(SamplerSoundWaveform, FollowsAVoiceThatAnotherThreadStartsAndEnds)
{
    WaveformRig rig;
    rig.show();
    auto& w = rig.waveform;
    std::atomic<bool> release { false };

    // The blocks render on a thread of their own, as a host's audio thread does, while the
    // display's timer reads the voice on the message thread.
    std::thread audio([&]
    {
        rig.sampler.render({ noteOn(60, 100, 0, 1) }, 1);

        while (! release.load())
            rig.sampler.render({}, 1);

        rig.sampler.render({ noteOff(60, 0, 1) }, 1);

        for (int i = 0; i < 2000 && rig.sampler.sampler->getNumActiveVoices() > 0; ++i)
            rig.sampler.render({}, 1);
    });

    // The display's timer ticks here without the message loop, whose queue would order the two
    // threads now and then and hide what the timer reads unordered.
    auto tickUntil = [&w](auto condition, double timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            w.timerCallback();

            if (condition())
                return true;

            std::this_thread::yield();
        }

        return false;
    };

    const bool shown = tickUntil([&] { return w.isShowingPlayingState() && w.getStartModPosition() == 0.0 && w.getPlayPosition() > 0.0; }, 5000);
    release = true;
    const bool ended = tickUntil([&] { return ! w.isShowingPlayingState(); }, 10000);
    audio.join();

    EXPECT_TRUE(shown);
    EXPECT_TRUE(ended);
    EXPECT_EQ(rig.sampler.sampler->getNumActiveVoices(), 0);
}
