/*
 * Runs a script's audio waveform component in a real view and checks the widget behind it in its
 * two forms: a buffer display for the component's own audio file, and a sampler waveform once the
 * script names a sampler as its processor. One rig serves each form. The sampler rig writes two
 * sine files, builds a sampler, loads a map of two zones and then compiles the script that
 * connects to it. Changes arrive asynchronously, so the tests change something on one side and
 * wait, with a time limit, until the other side shows it.
 */
#include "scripting_gui/ContentViewRig.h"

#include "scripting/components/ComplexDataComponents.h"
#include "scripting/view/AudioWaveformWrapper.h"
#include "modules/synths/TestSynthFixtures.h"
#include "sampler/MapTestHost.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/widgets/MultiChannelAudioBufferDisplay.h"
#include "ui/widgets/SamplerSoundWaveform.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// The component's own buffer case: W sits at (10, 20) and is 300 x 100, which the pixel and width
// checks below count on.
struct WaveformRig : public ContentViewRig
{
    WaveformRig()
        : ContentViewRig("const var W = Content.addAudioWaveform(\"W\", 10, 20);\nW.set(\"width\", 300);\nW.set(\"height\", 100);")
    {
        // The result of the wait is dropped here, so a test has to assert that display() is not
        // null before using it.
        waitFor([this] { return display() != nullptr && display()->getWidth() == 300; });
    }

    // The cast yields null both while there is no widget and when the widget is of the other kind.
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
    // The two channels differ, but the checks below use just the length of 3000 samples.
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
    // 3000 samples share 300 pixels, ten to a pixel, so a range of 1500 samples is 150 pixels
    // wide.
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
    // The display is updated some time after set() returns, so each property is waited for before
    // the next one changes.
    ASSERT_TRUE(rig.waitFor([&] { return ! d->getArea(0)->isEditable(); }));

    sc->set("bgColour", (juce::int64) 0xff102030);
    ASSERT_TRUE(rig.waitFor([&] { return d->findColour(0) == juce::Colour(0xff102030); }));

    // The background shows where the empty display has no hint.
    EXPECT_TRUE(rig.waitFor([&] { return closeTo(rig.snapshot().getPixelAt(14, 24), juce::Colour(0xff102030)); }))
        << rig.snapshot().getPixelAt(14, 24).toString();

    sc->set("showLines", true);
    ASSERT_TRUE(rig.waitFor([&] { return d->getThumbnail()->options.drawHorizontalLines; }));
}

namespace
{
/** The samples folder of the sampler's pool; it outlives the controller. */
struct SampleFolders
{
    // The folder is declared before the handler that is given its path, so it is made first and
    // removed last.
    ScopedTempFolder temp;
    MapTestFileHandler sampleFolders { nullptr, temp.folder };
};

/** A streaming sampler beside the interface script, with zones of sine files on keys 60 and 62
    of different lengths, and a waveform of the script connected to it. */
struct SamplerWaveformRig : public SampleFolders, public ContentViewRig
{
    // The base starts with an empty script because the real one names the sampler, which has to
    // exist by then. With loadMapFirst off the sampler has no zones until the test calls loadMap()
    // itself. The text in moreScript is appended after W is set up and may use it.
    explicit SamplerWaveformRig(int sampleIndex, bool loadMapFirst = true, const juce::String& moreScript = {}) : ContentViewRig("")
    {
        auto& mc = scripts.mc;
        // The pool is in place before the sampler is made and before a map refers to files in its
        // folder.
        mc.pools.setSamplePool(std::make_unique<ModulatorSamplerSoundPool>(&mc, &sampleFolders));
        samples = sampleFolders.getSubDirectory((int) SubDirectoryType::Samples);
        EXPECT_TRUE(samples.isDirectory());
        writeSine(samples.getChildFile("short.wav"), 22050);
        writeSine(samples.getChildFile("long.wav"), 44100);

        // The rig keeps a plain pointer and never deletes it; the sampler leaves with the
        // handler's clear() in the destructor.
        sampler = new ModulatorSampler(&mc, "Sampler", 4);
        mc.root.getHandler()->add(sampler, nullptr);
        mc.root.prepareToPlay(44100.0, 512);

        if (loadMapFirst)
            loadMap();

        compile("const var W = Content.addAudioWaveform(\"W\", 0, 0);\nW.set(\"width\", 500);\nW.set(\"height\", 100);\n"
                "W.set(\"processorId\", \"Sampler\");\nW.set(\"sampleIndex\", "
                + juce::String(sampleIndex) + ");\n" + moreScript);
        EXPECT_TRUE(waitFor([this] { return waveform() != nullptr && waveform()->getWidth() == 500; }));
    }

    ~SamplerWaveformRig()
    {
        // The zones close their files through the pool, which the controller drops before its
        // root chain: the modules go first, as a plug-in's controller does it.
        view.reset();
        tile.reset();
        // The script thread is stopped and the sample jobs are cancelled before the chain is
        // cleared, so that neither works on modules that are going away.
        scripts.mc.getScriptThread()->stop();
        scripts.mc.getSampleManager().cancelAllJobs();
        scripts.mc.root.getHandler()->clear();
    }

    static void writeSine(const juce::File& file, int numFrames)
    {
        juce::WavAudioFormat wav;
        // A juce::FileOutputStream on an existing file starts at its end, so an old file has to go
        // first.
        file.deleteFile();
        // The writer owns the stream. Its destruction at the end of this function completes the
        // header and closes the file, so the file can be read as soon as the call returns.
        std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> b(1, numFrames);

        for (int i = 0; i < numFrames; ++i)
            b.setSample(0, i, 0.5f * std::sin((float) i * 0.01f));

        w->writeFromAudioSampleBuffer(b, 0, numFrames);
    }

    // Each zone covers a single key over the full velocity range, so a note picks exactly one: 60
    // the short file, 62 the long one. The order in the list makes them zones 0 and 1. The call
    // returns once the sampler reports both, or records a failure.
    void loadMap()
    {
        juce::ValueTree map("samplemap");
        map.setProperty("ID", "Test/Map", nullptr);

        for (auto [file, key] : { std::pair<const char*, int> { "short.wav", 60 }, { "long.wav", 62 } })
        {
            juce::ValueTree s("sample");
            s.setProperty(SamplePropertyIds::FileName, juce::String("{PROJECT_FOLDER}") + file, nullptr);
            s.setProperty(SamplePropertyIds::Root, key, nullptr);
            s.setProperty(SamplePropertyIds::LoKey, key, nullptr);
            s.setProperty(SamplePropertyIds::HiKey, key, nullptr);
            s.setProperty(SamplePropertyIds::LoVel, 0, nullptr);
            s.setProperty(SamplePropertyIds::HiVel, 127, nullptr);
            map.appendChild(s, nullptr);
        }

        sampler->loadSampleMapFromTree(map);
        EXPECT_TRUE(waitFor([this] { return sampler->getNumZones() == 2; }));
    }

    SamplerSoundWaveform* waveform() const { return dynamic_cast<SamplerSoundWaveform*>(widget("W")); }
    // The lengths, 22050 and 44100, tell the zones apart. Without a widget the result is -1, which
    // matches neither, so a wait on it goes on.
    int shownLength() const { return waveform() != nullptr ? waveform()->getTotalSampleCount() : -1; }

    // Renders one block of 512 samples with a note-on in it. Each note gets an id of its own, and
    // no note-off is ever sent.
    void play(int note)
    {
        MivoEventBuffer events;
        events.addEvent(noteOn(note, 100, 0, (uint16_t) ++eventId));
        juce::AudioBuffer<float> out(2, 512);
        out.clear();
        scripts.mc.root.renderNextBlock(out, events);
    }

    juce::File samples;
    ModulatorSampler* sampler = nullptr;
    int eventId = 0;
};
} // namespace

TEST(AudioWaveformWrapper, ConnectedToASamplerItShowsTheZoneOfItsSampleIndex)
{
    SamplerWaveformRig rig(1);
    auto* wrapper = dynamic_cast<ScriptCreatedComponentWrappers::AudioWaveformWrapper*>(rig.wrapper("W"));
    ASSERT_NE(wrapper, nullptr);
    // The wrapper offers one widget or the other: with a sampler connected the buffer display is
    // null.
    EXPECT_EQ(wrapper->getDisplay(), nullptr);
    ASSERT_EQ(wrapper->getSamplerWaveform(), rig.waveform());

    ASSERT_TRUE(rig.waitFor([&] { return rig.shownLength() == 44100; }, 5000));
    EXPECT_EQ(rig.waveform()->getCurrentSound(), rig.sampler->getZone(1));

    // Another index shows that zone; one that names no zone leaves the display as it was.
    rig.component("W")->set("sampleIndex", 0);
    ASSERT_TRUE(rig.waitFor([&] { return rig.shownLength() == 22050; }, 5000));
    rig.component("W")->set("sampleIndex", 7);
    // The condition can never hold, so this waits the full 200 ms and gives an unwanted change
    // time to show up.
    rig.waitFor([] { return false; }, 200);
    EXPECT_EQ(rig.waveform()->getCurrentSound(), rig.sampler->getZone(0));
}

TEST(AudioWaveformWrapper, ASamplersWaveformDrawsWithTheComponentsLook)
{
    // The range fills its area in red, the bar is a blue band (the view shows the top 50 pixels).
    SamplerWaveformRig rig(1, true,
                           "const var laf = Content.createLocalLookAndFeel();\n"
                           "laf.registerFunction(\"drawThumbnailRange\", function(g, obj) { g.setColour(0xFFFF0000); g.fillRect(obj.area); });\n"
                           "laf.registerFunction(\"drawThumbnailRuler\", function(g, obj) { g.setColour(0xFF0000FF); "
                           "g.fillRect([obj.xPosition, 0, 4, obj.area[3]]); });\n"
                           "W.setLocalLookAndFeel(laf);");
    auto* w = rig.waveform();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(rig.waitFor([&] { return rig.shownLength() == 44100; }, 5000));
    // The script's functions are registered on the component's look, so the thumbnail has to use
    // the same object as the waveform for them to be called.
    EXPECT_EQ(&w->getThumbnail()->getLookAndFeel(), &w->getLookAndFeel());

    const auto range = w->getArea(0)->getBounds();
    // Makes sure the range is wide enough for its centre pixel to lie well inside the red area.
    ASSERT_GT(range.getWidth(), 20);
    EXPECT_TRUE(rig.waitFor([&] { return closeTo(rig.snapshot().getPixelAt(range.getCentreX(), 25), juce::Colours::red); }))
        << rig.snapshot().getPixelAt(range.getCentreX(), 25).toString();

    w->setPlayPosition(0.5);
    const int x = range.getX() + range.getWidth() / 2;
    // The band is 4 pixels wide from the play position on, so one pixel to the right of x is
    // inside it even if x is rounded.
    EXPECT_TRUE(closeTo(rig.snapshot().getPixelAt(x + 1, 25), juce::Colours::blue)) << rig.snapshot().getPixelAt(x + 1, 25).toString();
    EXPECT_TRUE(rig.waitFor([&] { return w->getPaintedPlayPositionArea().contains({ x, 0, 4, 100 }); }));
}

TEST(AudioWaveformWrapper, SampleIndexMinusOneFollowsTheZoneTheSamplerPlays)
{
    SamplerWaveformRig rig(-1);

    // Before any note: the first zone.
    ASSERT_TRUE(rig.waitFor([&] { return rig.shownLength() == 22050; }, 5000));

    rig.play(62);
    ASSERT_TRUE(rig.waitFor([&] { return rig.shownLength() == 44100; }, 5000));
    EXPECT_EQ(rig.waveform()->getCurrentSound(), rig.sampler->getZone(1));

    rig.play(60);
    // Compares the sound itself, as the note on key 62 has not been released and the display has
    // to move on to the newer one.
    ASSERT_TRUE(rig.waitFor([&] { return rig.waveform()->getCurrentSound() == rig.sampler->getZone(0); }, 5000));
}

TEST(AudioWaveformWrapper, AMapLoadedAfterTheInterfaceShowsUpAndItsRangesFollowTheZone)
{
    SamplerWaveformRig rig(0, false);
    // Without a map there is no zone to show, yet the widget itself already exists.
    EXPECT_EQ(rig.waveform()->getCurrentSound(), nullptr);

    rig.loadMap();
    ASSERT_TRUE(rig.waitFor([&] { return rig.shownLength() == 22050; }, 5000));

    // A zone property moves its area; the map's notifier tells the waveform.
    auto* zone = rig.sampler->getZone(0);
    zone->setSampleProperty(SamplePropertyIds::SampleStart, 11025, false);
    ASSERT_TRUE(rig.waitFor([&] { return rig.waveform()->getArea(0)->getSampleRange().getStart() == 11025; }, 3000));
    // 11025 of 22050 samples is half of the 500 pixels, so the area starts at 250, give or take a
    // pixel of rounding.
    EXPECT_NEAR(rig.waveform()->getArea(0)->getX(), 250, 1);
}

TEST(AudioWaveformWrapper, DraggingThePlayRangeWritesTheZonesStart)
{
    SamplerWaveformRig rig(0);
    ASSERT_TRUE(rig.waitFor([&] { return rig.shownLength() == 22050; }, 5000));
    auto* w = rig.waveform();
    auto* area = w->getArea(0);
    ASSERT_TRUE(area->isEditable());
    // The drag below is measured from the left end, so the area has to start there.
    ASSERT_EQ(area->getX(), 0);

    // High in the edge: the view is only as tall as the script's interface.
    PeerEvents input(*rig.tile);
    const auto edge = input.centreOf(*area->getEdge(true)).withY(10.0f);
    input.press(edge);
    input.drag(edge + juce::Point<float>(100.0f, 0.0f));
    input.release(edge + juce::Point<float>(100.0f, 0.0f));

    auto* zone = rig.sampler->getZone(0);
    ASSERT_TRUE(rig.waitFor([&] { return (int) zone->getSampleProperty(SamplePropertyIds::SampleStart) > 0; }, 3000));
    // 100 of 500 pixels is a fifth of 22050 samples, 4410. The tolerance of 441 samples equals 10
    // pixels of mouse travel.
    EXPECT_NEAR((int) zone->getSampleProperty(SamplePropertyIds::SampleStart), 22050 / 5, 22050 / 50);
    EXPECT_EQ(area->getSampleRange().getStart(), (int) zone->getSampleProperty(SamplePropertyIds::SampleStart));
}
