/*
 * Exercises an audio buffer display in a desktop window: loading by file drop, internal drag and
 * file chooser, editing the range by dragging, unloading by double click, and repainting a moving
 * play position. Sound comes from a temporary WAV file read through a small provider, or from a
 * generated buffer loaded directly. The repaint tests install a look that records the clip region
 * of each paint, wait until painting has stopped, move the position and compare the recorded
 * region with what the bar covers. Another test checks that an editor swaps its content when a
 * provider button is pressed.
 */
#include "../../toolkit_gui/PeerEvents.h"
#include "common/TestHelpers.h"
#include "ui/widgets/MultiChannelAudioBufferDisplay.h"
#include "ui/widgets/XYZMultiChannelAudioBufferEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

using namespace mivo;

namespace
{
/** Reads plain file paths with JUCE's basic formats. */
struct FileProvider : public MultiChannelAudioBuffer::DataProvider
{
    // Without registered formats the manager finds no reader, and every reference would come back
    // as unreadable.
    FileProvider() { formats.registerBasicFormats(); }

    // The result is never null: a file without a reader gives a reference flagged false that still
    // carries the requested name.
    MultiChannelAudioBuffer::SampleReference::Ptr loadReference(const juce::String& ref) override
    {
        // The manager hands the new reader over to the caller, so the unique pointer has to delete
        // it.
        std::unique_ptr<juce::AudioFormatReader> r(formats.createReaderFor(juce::File(ref)));

        if (r == nullptr)
            return new MultiChannelAudioBuffer::SampleReference(false, ref);

        auto s = new MultiChannelAudioBuffer::SampleReference(true, ref);
        // The buffer must have the file's size before the read, which fills it from the first
        // sample to the last.
        s->buffer.setSize((int) r->numChannels, (int) r->lengthInSamples);
        r->read(&s->buffer, 0, (int) r->lengthInSamples, 0, true, true);
        s->sampleRate = r->sampleRate;
        return s;
    }

    juce::AudioFormatManager formats;
};

struct Files
{
    Files()
    {
        folder.createDirectory();
        juce::AudioSampleBuffer b(1, 1000);
        for (int i = 0; i < 1000; ++i)
            b.setSample(0, i, 0.5f * std::sin((float) i * 0.1f));

        juce::WavAudioFormat wav;
        // Once created, the writer owns the output stream and closes it when it is destroyed.
        std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(new juce::FileOutputStream(audio), 44100.0, 1, 16, {}, 0));
        w->writeFromAudioSampleBuffer(b, 0, 1000);
        // Destroying the writer finishes the WAV header and closes the file; without this the
        // display could read an incomplete one.
        w = nullptr;
        // An existing file that no audio format should accept, for the refused drops.
        text.replaceWithText("not audio");
    }

    ~Files() { folder.deleteRecursively(); }

    // This member must stay first, because the two files below are built from it. The name is one
    // that does not exist yet, so the recursive delete at the end removes only what was created
    // here.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("mcabd", "");
    juce::File audio = folder.getChildFile("beat.wav");
    juce::File text = folder.getChildFile("notes.txt");
};

struct Window
{
    Window(int w, int h)
    {
        // Sized before it goes on the desktop, so the first layout and paint already have the
        // requested dimensions.
        display.setSize(w, h);
        display.addToDesktop(0);
        display.setVisible(true);
        mivo::test::pumpMessages(30);
    }

    ~Window() { display.removeFromDesktop(); }

    MultiChannelAudioBufferDisplay display;
};

// Fills the first channel with samples that jump between 0.9 and -0.9 and holds the second at 0.1.
juce::AudioSampleBuffer ramp(int n)
{
    juce::AudioSampleBuffer b(2, n);
    for (int i = 0; i < n; ++i)
    {
        b.setSample(0, i, (float) (i % 2 == 0 ? 0.9 : -0.9));
        b.setSample(1, i, 0.1f);
    }
    return b;
}

/** The display in its window, showing a buffer of a 1000-sample ramp. */
struct RampWindow : public Window
{
    RampWindow(int w, int h) : Window(w, h)
    {
        auto audio = ramp(1000);
        buffer->loadFromBuffer(audio, 44100.0);
        display.bindDataObject(buffer.get());
    }

    MultiChannelAudioBuffer::Ptr buffer = new MultiChannelAudioBuffer();
};
} // namespace

TEST(MultiChannelAudioBufferDisplay, AcceptsExactlyOneExistingAbsoluteAudioFile)
{
    Files files;
    Window w(400, 100);

    struct Case
    {
        juce::StringArray drop;
        bool accepted;
    };

    // The refused drops are two files at once, a file that is no audio, a missing file, a relative
    // name and a folder.
    for (const auto& c : { Case{ { files.audio.getFullPathName() }, true },
                           Case{ { files.audio.getFullPathName(), files.audio.getFullPathName() }, false },
                           Case{ { files.text.getFullPathName() }, false },
                           Case{ { files.folder.getChildFile("missing.wav").getFullPathName() }, false },
                           Case{ { "beat.wav" }, false }, Case{ { files.folder.getFullPathName() }, false } })
        EXPECT_EQ(w.display.isInterestedInFileDrag(c.drop), c.accepted) << c.drop.joinIntoString(", ");

    // An index past the last area gives null instead of failing.
    EXPECT_EQ(w.display.getArea(5), nullptr);
    ASSERT_NE(w.display.getArea(0), nullptr);
    EXPECT_TRUE(w.display.getArea(0)->isEditable());

    // A drop loads the file into the bound buffer.
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    // The provider does the actual reading, so it has to be set before the drop.
    b->setProvider(new FileProvider());
    w.display.bindDataObject(b.get());
    w.display.filesDropped({ files.audio.getFullPathName() }, 10, 10);
    EXPECT_EQ(b->getCurrentRange(), juce::Range<int>(0, 1000));
    EXPECT_EQ(w.display.getTotalSampleCount(), 1000);
    EXPECT_EQ(MultiChannelAudioBufferDisplay::getFileNameToShow(w.display.getReferenceString()), "beat.wav");
}

TEST(MultiChannelAudioBufferDisplay, NamesAndHints)
{
    // What remains is the text after the last slash, backslash or closing brace:
    // "{PROJECT_FOLDER}drums/kick.wav" becomes "kick.wav", and "{XYZ::SampleMap}Strings" becomes
    // "Strings".
    for (auto [ref, name] : { std::pair<const char*, const char*>{ "{PROJECT_FOLDER}drums/kick.wav", "kick.wav" },
                              { "C:\\Samples\\snare.wav", "snare.wav" }, { "{XYZ::SampleMap}Strings", "Strings" },
                              { "", "" } })
        EXPECT_EQ(MultiChannelAudioBufferDisplay::getFileNameToShow(ref), juce::String(name)) << ref;

    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    b->setProvider(new FileProvider());
    // The text "-1" stands for no file, so the display reports an empty reference.
    b->restoreFromString("-1");
    MultiChannelAudioBufferDisplay d;
    d.bindDataObject(b.get());
    EXPECT_EQ(d.getReferenceString(), "");
}

TEST(MultiChannelAudioBufferDisplay, RightClickOpensTheChooserAndLoadsThePick)
{
    Files files;
    Window w(400, 100);
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    w.display.bindDataObject(b.get());

    juce::String title, patterns;
    int opened = 0;
    // The hook is shared by all displays, so the old one is kept for restoring at the end.
    auto old = MultiChannelAudioBufferDisplay::chooserHook();
    // Replaces the file dialog, which would wait for a user, and hands back the test file at once.
    MultiChannelAudioBufferDisplay::chooserHook() = [&](const juce::String& t, const juce::File&, const juce::String& p,
                                                        std::function<void(juce::File)> picked) {
        ++opened;
        title = t;
        patterns = p;
        picked(files.audio);
    };

    mivo::test::PeerEvents events(w.display);
    events.rightPress({ 200.0f, 50.0f });
    EXPECT_EQ(opened, 0); // no data provider: nothing to load with

    b->setProvider(new FileProvider());
    events.waitOutDoubleClick();
    events.rightPress({ 200.0f, 50.0f });
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(title, "Load File");
    EXPECT_EQ(patterns, "*.wav;*.aif;*.aiff;*.WAV;*.AIFF;*.mlac;*.flac;*.MLAC;*.FLAC");
    EXPECT_EQ(b->exportAsText(), files.audio.getFullPathName());
    EXPECT_EQ(b->getTotalRange().getLength(), 1000);

    // The replacement refers to local variables of this test, so it must not stay installed after
    // they are gone.
    MultiChannelAudioBufferDisplay::chooserHook() = old;
}

TEST(MultiChannelAudioBufferDisplay, SampleLinesAppearFromTenPixelsPerSample)
{
    struct Case
    {
        int numSamples;
        bool lines;
    };

    // Over 1000 pixels, 50 samples get 20 pixels each, while 101 samples get about 9.9 and fall
    // just below the limit of ten.
    for (auto c : { Case{ 50, true }, Case{ 101, false } })
    {
        Window w(1000, 60);
        MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
        auto audio = ramp(c.numSamples);
        b->loadFromBuffer(audio, 44100.0);
        w.display.bindDataObject(b.get());
        // A black background, an invisible waveform and no file name leave the sample lines as the
        // source of any brightness difference.
        w.display.setColour(0, juce::Colours::black);
        w.display.getThumbnail()->setColour(MivoAudioThumbnail::fillColour, juce::Colours::transparentBlack);
        w.display.getThumbnail()->setColour(MivoAudioThumbnail::outlineColour, juce::Colours::transparentBlack);
        w.display.setShowFileName(false);
        mivo::test::pumpMessages(30);
        EXPECT_EQ(w.display.getTotalSampleCount(), c.numSamples);

        // One faint line at every sample's x: compare a line column with the column next to it.
        const auto image = w.display.createComponentSnapshot(w.display.getLocalBounds(), true, 1.0f);
        const int x = w.display.getArea(0)->xForSample(20);
        const auto line = image.getPixelAt(x, 55).getBrightness();
        const auto beside = image.getPixelAt(x + 4, 55).getBrightness();
        EXPECT_EQ(line > beside, c.lines) << c.numSamples;
    }
}

TEST(MultiChannelAudioBufferDisplay, DraggingTheRightEdgeSetsTheBufferRange)
{
    RampWindow w(500, 80);
    auto& b = w.buffer;
    mivo::test::pumpMessages(20);

    auto* area = w.display.getArea(0);
    ASSERT_EQ(area->getBounds(), juce::Rectangle<int>(0, 0, 500, 80));

    mivo::test::PeerEvents events(w.display);

    // Pressing and releasing without a move changes nothing.
    events.press({ 496.0f, 40.0f });
    events.release({ 496.0f, 40.0f });
    EXPECT_EQ(b->getCurrentRange(), juce::Range<int>(0, 1000));

    events.waitOutDoubleClick();
    events.press({ 496.0f, 40.0f });
    events.drag({ 400.0f, 40.0f });
    // The mouse has moved 150 pixels to the left, which takes the edge from 500 to about 350, and
    // 350 / 500 * 1000 gives sample 700. One pixel is two samples, so the tolerance of 4 allows
    // two pixels.
    events.drag({ 346.0f, 40.0f });
    events.release({ 346.0f, 40.0f });
    EXPECT_EQ(b->getCurrentRange().getStart(), 0);
    EXPECT_EQ(b->getCurrentRange().getEnd(), area->sampleAtX(area->getRight()));
    EXPECT_NEAR(b->getCurrentRange().getEnd(), 700, 4);

    // Past the area's start the area keeps 16 pixels, so the end stays above the start.
    events.waitOutDoubleClick();
    // The edge has moved since the first drag, so the grab point is worked out again from where it
    // is now.
    const float right = (float) area->getRight() - 4.0f;
    events.press({ right, 40.0f });
    events.drag({ -50.0f, 40.0f });
    events.release({ -50.0f, 40.0f });
    EXPECT_EQ(area->getWidth(), 16);
    EXPECT_GT(b->getCurrentRange().getEnd(), b->getCurrentRange().getStart());
}

TEST(MultiChannelAudioBufferDisplay, PlayPositionIsClampedAndFollowsTheBuffer)
{
    RampWindow w(400, 60);
    auto& b = w.buffer;
    mivo::test::pumpMessages(20);

    w.display.setPlayPosition(1.5);
    // The setter stores the value as given; limiting it to 1.0 is left to the paint, which the
    // snapshot below forces.
    EXPECT_EQ(w.display.getPlayPosition(), 1.5);
    w.display.createComponentSnapshot(w.display.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(w.display.getPlayPosition(), 1.0); // the paint stores the clamped position

    // The buffer's display index is a sample inside its range.
    b->setRange({ 0, 500 });
    // Sent synchronously, so the position can be read straight away: sample 250 in a range of 500
    // is 0.5.
    b->sendUpdateEvent(ComplexDataUIUpdaterBase::EventType::DisplayPosition, 250, juce::sendNotificationSync, true);
    EXPECT_EQ(w.display.getPlayPosition(), 0.5);

    EXPECT_EQ(AudioDisplayComponent::SampleArea::colourForIndex(7), juce::Colour(0x00000000));
    EXPECT_EQ(AudioDisplayComponent::SampleArea::colourForIndex(1), juce::Colour(0xff5e892f));
}

namespace
{
/** A thumbnail look whose play position bar the test draws; it keeps the region that each paint
    of the first area (which spans the whole display) was clipped to. */
struct BarLook : public juce::LookAndFeel_V3, public MivoAudioThumbnail::LookAndFeelMethods
{
    // Draws no waveform and only records, so the bar is what this look puts on the screen. The
    // clip bounds are the region the paint was asked to refresh, and the union grows until a test
    // or settle() clears it.
    void drawThumbnailRange(juce::Graphics& g, MivoAudioThumbnail&, juce::Rectangle<float>, int index, juce::Colour, bool) override
    {
        if (index == 0)
        {
            repainted = repainted.getUnion(g.getClipBounds());
            ++paints;
        }
    }

    void drawThumbnailRuler(juce::Graphics& g, MivoAudioThumbnail& t, int x) override { drawBar(g, x, t.getHeight()); }

    /** Waits until the thumbnail is built and nothing has painted for a tenth of a second. */
    bool settle(MultiChannelAudioBufferDisplay& d)
    {
        if (! mivo::test::pumpUntil([&] { return ! d.getThumbnail()->isBuilding(); }, 3000))
            return false;

        // Thirty rounds of 100 ms give up after about three seconds if something keeps repainting.
        for (int round = 0; round < 30; ++round)
        {
            paints = 0;
            mivo::test::pumpMessages(100);

            if (paints == 0)
            {
                // Clearing the record here lets the next measurement start from nothing.
                repainted = {};
                return true;
            }
        }

        return false;
    }

    // Has to be set before a paint shows a play position, because calling an empty function
    // throws.
    std::function<void(juce::Graphics&, int, int)> drawBar;
    juce::Rectangle<int> repainted;
    int paints = 0;
};
} // namespace

TEST(MultiChannelAudioBufferDisplay, AMovingPlayPositionRepaintsWhatItsBarCoversThereAndHere)
{
    struct Case
    {
        const char* name;
        // Receives the bar's x position and the height of the thumbnail.
        std::function<void(juce::Graphics&, int, int)> drawBar;
        // The regions the bar drew at 0.25 and 0.3 of the 400 pixels (x 100 and 120).
        std::vector<juce::Rectangle<int>> drawn;
        // How much a move may repaint: narrow means less than half of the display, wide leaves the
        // size unchecked, and wholeDisplay demands exactly the full bounds.
        enum { narrow, wide, wholeDisplay } repaint;
    };

    // The expected regions follow from 400 pixels of width: 0.25 is x = 100 and 0.3 is x = 120.
    // Shapes that do not depend on x, such as the readout at 380, are listed once.
    const Case cases[] = {
        { "a line", [](juce::Graphics& g, int x, int h) { g.fillRect(x, 0, 1, h); }, { { 100, 0, 1, 60 }, { 120, 0, 1, 60 } }, Case::narrow },
        { "a line and a readout in a corner",
          [](juce::Graphics& g, int x, int h) {
              g.fillRect(x, 0, 1, h);
              g.fillRect(380, 0, 20, 10);
          },
          { { 100, 0, 1, 60 }, { 120, 0, 1, 60 }, { 380, 0, 20, 10 } }, Case::wide },
        { "the played part", [](juce::Graphics& g, int x, int h) { g.fillRect(0, 0, x, h); }, { { 0, 0, 100, 60 }, { 0, 0, 120, 60 } }, Case::narrow },
        { "a transformed triangle",
          [](juce::Graphics& g, int x, int) {
              // The triangle is 8 wide and 6 high and is shifted by x - 4 and 2, so at x = 100 it
              // covers 96 to 104 across and 2 to 8 down. The recorded area has to take the
              // transform into account.
              juce::Path p;
              p.addTriangle(0.0f, 0.0f, 8.0f, 0.0f, 4.0f, 6.0f);
              g.saveState();
              g.addTransform(juce::AffineTransform::translation((float) x - 4.0f, 2.0f));
              g.fillPath(p);
              g.restoreState();
          },
          { { 96, 2, 8, 6 }, { 116, 2, 8, 6 } }, Case::narrow },
        { "the whole clip", [](juce::Graphics& g, int, int) { g.fillAll(); }, {}, Case::wholeDisplay },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RampWindow w(400, 60);
        BarLook look;
        look.drawBar = c.drawBar;
        w.display.setThumbnailLookAndFeel(&look);
        // Positions turn into pixels only once the display knows its 1000 samples.
        ASSERT_TRUE(mivo::test::pumpUntil([&] { return w.display.getTotalSampleCount() == 1000; }, 3000));
        ASSERT_EQ(w.display.getArea(0)->getBounds(), juce::Rectangle<int>(0, 0, 400, 60));

        w.display.setPlayPosition(0.25);
        // The bar must have been painted once, because a move also has to refresh the place it
        // leaves.
        ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! w.display.getPaintedPlayPositionArea().isEmpty(); }, 3000));
        ASSERT_TRUE(look.settle(w.display));

        // The move's repaint is checked on every try; its size on the smallest of three, as a window
        // event of the desktop may repaint the whole window at the same time.
        int smallest = 400 * 60;

        // Each attempt can only lower the smallest area, which starts at the full 24000 pixels.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            w.display.setPlayPosition(0.3);
            ASSERT_TRUE(mivo::test::pumpUntil([&] { return look.paints > 0; }, 3000));
            // One move may be painted in several pieces, so a little more time lets the union
            // become complete.
            mivo::test::pumpMessages(50);

            // Both the old and the new region must be inside the repaint, or a trace of the bar
            // would stay behind or part of it be missing.
            for (const auto& r : c.drawn)
                EXPECT_TRUE(look.repainted.contains(r)) << r.toString() << " outside " << look.repainted.toString();

            if (c.repaint == Case::wholeDisplay)
                EXPECT_EQ(look.repainted, w.display.getLocalBounds());

            smallest = std::min(smallest, look.repainted.getWidth() * look.repainted.getHeight());

            // Goes back to the start and clears the record for the next try. The last attempt
            // skips this, so the bar is left at 0.3.
            if (attempt < 2)
            {
                w.display.setPlayPosition(0.25);
                ASSERT_TRUE(look.settle(w.display));
            }
        }

        // The limit is 12000 pixels. The played part needs the most of the narrow cases, 120 x 60
        // = 7200 plus any margin.
        if (c.repaint == Case::narrow)
            EXPECT_LT(smallest, 400 * 60 / 2);

        // Stopping takes the bar away where it was; starting again repaints the display.
        ASSERT_TRUE(look.settle(w.display));
        // Position 0 counts as stopped and draws no bar.
        w.display.setPlayPosition(0.0);
        ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! look.repainted.isEmpty(); }, 3000));
        mivo::test::pumpMessages(50);
        // The second region is the bar at 0.3, where the attempts left it. The case that fills the
        // clip lists no regions, so there the whole display is expected.
        EXPECT_TRUE(look.repainted.contains(c.drawn.empty() ? w.display.getLocalBounds() : c.drawn[1]));
        EXPECT_TRUE(w.display.getPaintedPlayPositionArea().isEmpty());

        ASSERT_TRUE(look.settle(w.display));
        w.display.setPlayPosition(0.5);
        ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! look.repainted.isEmpty(); }, 3000));
        mivo::test::pumpMessages(50);
        EXPECT_EQ(look.repainted, w.display.getLocalBounds());

        // The look is declared after the window and is destroyed first, so the display must let go
        // of it before the end of the round.
        w.display.setThumbnailLookAndFeel(nullptr);
    }
}

TEST(MultiChannelAudioBufferDisplay, APositionFromAnotherThreadMovesTheBarOnceItArrives)
{
    RampWindow w(400, 60);
    BarLook look;
    look.drawBar = [](juce::Graphics& g, int x, int h) { g.fillRect(x, 0, 2, h); };
    w.display.setThumbnailLookAndFeel(&look);

    w.display.setPlayPosition(0.25);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! w.display.getPaintedPlayPositionArea().isEmpty(); }, 3000));
    ASSERT_TRUE(look.settle(w.display));

    // Until its repaint is posted and delivered, any paint draws the bar where the screen has it.
    std::thread([&] { w.display.setPlayPosition(0.75); }).join();
    // The thread has been joined, so the new value is already stored although no message has been
    // delivered on this thread since.
    EXPECT_EQ(w.display.getPlayPosition(), 0.75);
    w.display.createComponentSnapshot(w.display.getLocalBounds(), true, 1.0f);
    // The bar is still at 0.25 * 400 = 100, two pixels wide, and the remembered area adds a margin
    // of one pixel on each side.
    EXPECT_EQ(w.display.getPaintedPlayPositionArea(), juce::Rectangle<int>(100, 0, 2, 60).expanded(1));

    // The snapshot also went through the recording look, so its full-size clip has to be dropped
    // before the real repaint is measured.
    look.repainted = {};
    // The new bar starts at 0.75 * 400 = 300, and its margin of one pixel puts the area's left
    // edge at 299.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return w.display.getPaintedPlayPositionArea().getX() == 299; }, 3000));
    mivo::test::pumpMessages(50);
    EXPECT_TRUE(look.repainted.contains({ 100, 0, 2, 60 })) << look.repainted.toString();
    EXPECT_TRUE(look.repainted.contains({ 300, 0, 2, 60 })) << look.repainted.toString();
    w.display.setThumbnailLookAndFeel(nullptr);
}

TEST(MultiChannelAudioBufferDisplay, ADoubleClickUnloadsAndALoopShowsMarkers)
{
    Window w(400, 60);
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    b->setProvider(new FileProvider());
    Files files;
    w.display.bindDataObject(b.get());
    ASSERT_TRUE(b->restoreFromString(files.audio.getFullPathName()));
    mivo::test::pumpMessages(20);
    EXPECT_FALSE(w.display.isShowingLoop());

    // The new loop alone is not what the test waits on; the range change after it makes the
    // display look again.
    b->setLoopRange({ 100, 500 });
    b->setRange({ 0, 999 }); // a content change refreshes the loop flag
    mivo::test::pumpMessages(20);
    EXPECT_TRUE(w.display.isShowingLoop());

    mivo::test::PeerEvents events(w.display);
    events.click({ 200.0f, 30.0f });
    // Two clicks at the same spot without a pause make a double click.
    events.click({ 200.0f, 30.0f });
    EXPECT_TRUE(b->isEmpty());
    EXPECT_EQ(b->exportAsText(), "");
}

TEST(XYZMultiChannelAudioBufferEditor, ButtonsChooseTheProviderAndItsEditor)
{
    // An empty type of its own lets the dynamic casts below tell which editor is being shown.
    struct ProviderEditor : public juce::Component
    {
    };

    struct Provider : public MultiChannelAudioBuffer::XYZProviderBase
    {
        juce::Component* createProviderEditor() override { return new ProviderEditor(); }
        juce::Identifier getProviderId() const override { return "Map"; }
        bool parseReference(const juce::String&, MultiChannelAudioBuffer::XYZItemList&) override { return true; }
        MultiChannelAudioBuffer::DataProvider::Ptr getSampleLoader() override { return nullptr; }
    };

    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    // The id given here also becomes the text of the button, next to the built-in "Single Sample".
    b->addXYZProviderFactory("Map", [] { return new Provider(); });

    XYZMultiChannelAudioBufferEditor editor;
    editor.setSize(300, 200);
    editor.bindDataObject(b.get());

    ASSERT_EQ(editor.getNumButtons(), 2);
    EXPECT_EQ(editor.getButton(0)->getButtonText(), "Single Sample");
    EXPECT_EQ(editor.getButton(1)->getButtonText(), "Map");
    EXPECT_TRUE(editor.getButton(0)->getToggleState());
    // Two buttons share the 300 pixels, 150 each, in a row 24 high, which leaves 200 - 24 = 176
    // for the editor below.
    EXPECT_EQ(editor.getButton(1)->getBounds(), juce::Rectangle<int>(150, 0, 150, 24));
    EXPECT_NE(dynamic_cast<MultiChannelAudioBufferDisplay*>(editor.getCurrentEditor()), nullptr);
    EXPECT_EQ(editor.getCurrentEditor()->getBounds(), juce::Rectangle<int>(0, 24, 300, 176));

    // triggerClick() only posts the click, so messages have to be pumped before the result can be
    // checked.
    editor.getButton(1)->triggerClick();
    mivo::test::pumpMessages(20);
    EXPECT_EQ(b->getXYZProviderId(), juce::Identifier("Map"));
    EXPECT_NE(dynamic_cast<ProviderEditor*>(editor.getCurrentEditor()), nullptr);

    editor.getButton(0)->triggerClick();
    mivo::test::pumpMessages(20);
    // The first button stands for no provider at all, so choosing it removes the current one and
    // brings the plain display back.
    EXPECT_FALSE(b->hasXYZProvider());
    EXPECT_NE(dynamic_cast<MultiChannelAudioBufferDisplay*>(editor.getCurrentEditor()), nullptr);
}

TEST(MultiChannelAudioBufferDisplay, AnInternalDragOfAnAudioFileOutlinesAndLoads)
{
    Files files;
    Window w(400, 100);
    w.display.setColour(0, juce::Colours::black);
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    b->setProvider(new FileProvider());
    w.display.bindDataObject(b.get());

    // Only fills the source field of the drag details and is never shown.
    juce::Component source;
    auto details = [&](const juce::String& text) {
        return juce::DragAndDropTarget::SourceDetails(text, &source, { 10, 10 });
    };

    struct Case
    {
        juce::String description;
        bool accepted;
    };

    for (const auto& c : { Case{ files.audio.getFullPathName(), true }, Case{ files.text.getFullPathName(), false },
                           Case{ "beat.wav", false }, Case{ files.folder.getChildFile("gone.wav").getFullPathName(), false } })
    {
        EXPECT_EQ(w.display.isInterestedInDragSource(details(c.description)), c.accepted) << c.description;
        // Entering with a refused item must not start a hover, so the drag-over state follows the
        // same answer as the interest check.
        w.display.itemDragEnter(details(c.description));
        EXPECT_EQ(w.display.isDragOver(), c.accepted) << c.description;
        w.display.itemDragExit(details(c.description));
        EXPECT_FALSE(w.display.isDragOver());
    }

    // Hovering outlines the whole display; the picture is read where no area or text covers it.
    auto edge = [&] {
        // Reads the middle of the top row, where the outline runs.
        const auto image = w.display.createComponentSnapshot(w.display.getLocalBounds(), true, 1.0f);
        return image.getPixelAt(200, 0).getBrightness();
    };

    // Taken before the hover, so the outline is judged by the difference it makes and not by a
    // fixed brightness.
    const float plain = edge();
    w.display.itemDragEnter(details(files.audio.getFullPathName()));
    EXPECT_GT(edge(), plain + 0.1f);
    w.display.itemDragExit(details(files.audio.getFullPathName()));
    EXPECT_NEAR(edge(), plain, 0.01f);

    // The drop loads the file and ends the hover: no exit follows a drop.
    w.display.itemDragEnter(details(files.audio.getFullPathName()));
    w.display.itemDropped(details(files.audio.getFullPathName()));
    EXPECT_FALSE(w.display.isDragOver());
    EXPECT_EQ(b->getCurrentRange(), juce::Range<int>(0, 1000));
    EXPECT_EQ(MultiChannelAudioBufferDisplay::getFileNameToShow(w.display.getReferenceString()), "beat.wav");

    // A display without a buffer takes the drop without loading anything.
    MultiChannelAudioBufferDisplay unbound;
    // With no buffer bound the call must simply return, and the reference stays empty.
    unbound.itemDropped(details(files.audio.getFullPathName()));
    EXPECT_TRUE(unbound.getReferenceString().isEmpty());
}
