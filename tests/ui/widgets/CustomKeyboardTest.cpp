// The engine's on-screen keyboard on a controller whose product pools serve a temporary project
// folder, in a real window, played with mouse events sent through the window's peer.

#include "controller/services/ControllerServices.h"
#include "pools/PoolDataProvider.h"
#include "scripting/components/ImagePoolRig.h"
#include "ui/widgets/CustomKeyboard.h"
#include "ui/widgets/CustomKeyboardLookAndFeelBase.h"
#include "ui/widgets/WidgetWindow.h"

#include <gtest/gtest.h>
#include <zstd.h>

using namespace mivo;

// Outside the anonymous namespace: the tests derive from it in a unity batch.
class KeyboardWindow : public ::testing::Test
{
protected:
    // The keyboard receives the controller as a raw pointer and the window receives the keyboard
    // by reference, so they are built in the order controller, window, keyboard. It is 560 by 72
    // pixels and sits at the window's origin, so its local coordinates are window coordinates too.
    // Starting the view at note 48 brings the notes around 60, which the tests click and probe,
    // into sight.
    void SetUp() override
    {
        // Comes before anything is built, so a test that leaves here has three null pointers, and
        // TearDown's resets accept those.
        MIVO_SKIP_WITHOUT_DISPLAY();
        mc = std::make_unique<test::ImagePoolController>();
        window = std::make_unique<test::WidgetWindow>(600, 200);
        keyboard = std::make_unique<CustomKeyboard>(mc.get());
        window->add(*keyboard, { 0, 0, 560, 72 });
        keyboard->setLowestVisibleKey(48);
    }

    // Runs against the order of SetUp: the keyboard still points at the controller and sits in the
    // window, so it has to go before either of them.
    void TearDown() override
    {
        keyboard.reset();
        window.reset();
        mc.reset();
    }

    // The mask has one bit for each of the 16 MIDI channels, so a note counts whichever channel
    // plays it. Tests that care about the channel ask isNoteOn with a channel number instead.
    bool isOn(int note) const { return mc->getKeyboardState().isNoteOnForChannels(0xffff, note); }

    // Gives a point 10 pixels below the middle of the key. For a white key as tall as the 72 pixel
    // keyboard that is y = 46.
    juce::Point<float> centreOfKey(int note) const
    {
        return keyboard->getRectangleForKey(note).getCentre().translated(0.0f, 10.0f);
    }

    /** Embeds one key image per pitch class and state into the product's image pool, as the
        product ships them: the up images in colours of their own, the down images blue. */
    void embedKeyImages(int missingUpImage)
    {
        // The header lists the images and the chunks stream holds their PNG bytes back to back.
        // They are filled together because each item records where its bytes lie in the stream.
        juce::ValueTree header("PoolData");
        juce::MemoryOutputStream chunks;

        // Twelve pitch classes with two states make 24 images. A missingUpImage of -1 matches no
        // index and so embeds them all, while 5 leaves out just up_5.png.
        for (int i = 0; i < 12; ++i)
            for (auto [kind, colour] : { std::pair { "up_", upColour(i) }, { "down_", juce::Colours::blue } })
            {
                // The kind is turned into a juce::String so that the text is compared and not two
                // character pointers.
                if (i == missingUpImage && juce::String(kind) == "up_")
                    continue;

                // One solid colour fills the whole image, so a pixel inside a key keeps exactly
                // that colour however far the image is stretched.
                juce::Image image(juce::Image::ARGB, 8, 32, true);
                image.clear(image.getBounds(), colour);
                juce::MemoryOutputStream png;
                juce::PNGImageFormat().writeImageToStream(image, png);

                const auto id = "{PROJECT_FOLDER}keyboard/" + juce::String(kind) + juce::String(i) + ".png";
                juce::ValueTree item("Item");
                item.setProperty("ID", id, nullptr);
                item.setProperty("HashCode", id.hashCode64(), nullptr);
                // Start and end are offsets into the chunks stream, read just before and just
                // after the write. A first image of n bytes gets 0 and n, and the next one starts
                // at n.
                item.setProperty("ChunkStart", (juce::int64) chunks.getDataSize(), nullptr);
                chunks.write(png.getData(), png.getDataSize());
                item.setProperty("ChunkEnd", (juce::int64) chunks.getDataSize(), nullptr);
                header.appendChild(item, nullptr);
            }

        juce::MemoryOutputStream tree;
        header.writeToStream(tree);
        // ZSTD_compressBound gives the largest size the frame can need. The block is allocated at
        // that size and then cut to the length ZSTD_compress returns, since that length is written
        // in front of the frame.
        juce::MemoryBlock frame(ZSTD_compressBound(tree.getDataSize()));
        frame.setSize(ZSTD_compress(frame.getData(), frame.getSize(), tree.getData(), tree.getDataSize(), 3));

        juce::MemoryBlock stream;
        juce::MemoryOutputStream out(stream, false);
        // The stream is laid out as the frame's length in eight bytes, the compressed header, then
        // the image bytes. The offsets in the header therefore count from the end of the frame,
        // not from the start of the stream.
        out.writeInt64((juce::int64) frame.getSize());
        out.write(frame.getData(), frame.getSize());
        out.write(chunks.getData(), chunks.getDataSize());
        // The output stream is still alive when its block is read below. The flush trims the block
        // to the bytes written, which would otherwise end in spare capacity.
        out.flush();

        auto* provider = mc->pools.getImagePool()->getDataProvider();
        // Passing true makes the input stream keep its own copy of the data, because the local
        // block is gone once this helper returns.
        ASSERT_TRUE(provider->restorePool(std::make_unique<juce::MemoryInputStream>(stream, true)).wasOk());
    }

    // Gives a different opaque grey per pitch class: 0 becomes 0xff101010, 5 becomes 0xff606060
    // and 11 becomes 0xffc0c0c0. The largest channel value is 0xc0, so no channel carries over
    // into the next.
    static juce::Colour upColour(int pitchClass) { return juce::Colour(0xff000000 | (juce::uint32) (0x101010 * (pitchClass + 1))); }

    // Members are destroyed from the last to the first, so this declaration order agrees with the
    // order in TearDown.
    std::unique_ptr<test::ImagePoolController> mc;
    std::unique_ptr<test::WidgetWindow> window;
    std::unique_ptr<CustomKeyboard> keyboard;
};

TEST_F(KeyboardWindow, StartsWithTheEngineDefaults)
{
    EXPECT_FALSE(keyboard->isMpeKeyboard());
    EXPECT_EQ(keyboard->getKeyWidth(), 14.0f);
    // Before the first setKeyRange the range start and the low key are different numbers, 9 and
    // 12. After a setKeyRange call they agree, as the next test shows.
    EXPECT_EQ(keyboard->getRangeStart(), 9);
    EXPECT_EQ(keyboard->getRangeEnd(), 127);
    EXPECT_EQ(keyboard->getLowKey(), 12);
    EXPECT_EQ(keyboard->getHiKey(), 127);
    EXPECT_TRUE(keyboard->isOpaque());
    EXPECT_EQ(keyboard->findColour(juce::MidiKeyboardComponent::whiteNoteColourId), juce::Colours::black);
    // With a controller the keys are drawn by the scripted look-and-feel, which falls back on the default drawing.
    EXPECT_NE(dynamic_cast<CustomKeyboardLookAndFeelBase*>(&keyboard->getLookAndFeel()), nullptr);
}

TEST_F(KeyboardWindow, KeyRangesAreClampedAndNeverInverted)
{
    struct Case
    {
        // The stored values are what getLowKey and getHiKey return, the range values are the keys
        // the component offers. They differ at the top: a high key of 200 is stored as 128, but
        // the range ends at 127.
        int low, high, storedLow, storedHigh, rangeStart, rangeEnd;
    };

    // The low key is held to at most 100 and the high key to at least 10, then the high key is
    // raised to the low one. So 120 and 5 give 100 and 100, while 0 and 0 give 0 and 10.
    for (auto c : { Case { -5, 200, 0, 128, 0, 127 }, Case { 20, 60, 20, 60, 20, 60 },
                    Case { 100, 10, 100, 100, 100, 100 }, Case { 120, 5, 100, 100, 100, 100 },
                    Case { 0, 0, 0, 10, 0, 10 } })
    {
        keyboard->setKeyRange(c.low, c.high);
        EXPECT_EQ(keyboard->getLowKey(), c.storedLow) << c.low << ", " << c.high;
        EXPECT_EQ(keyboard->getHiKey(), c.storedHigh) << c.low << ", " << c.high;
        EXPECT_EQ(keyboard->getRangeStart(), c.rangeStart) << c.low << ", " << c.high;
        EXPECT_EQ(keyboard->getRangeEnd(), c.rangeEnd) << c.low << ", " << c.high;
        // A new range also has to pull the scroll position along: the view starts at 48, which
        // lies outside a range of 100 to 100.
        EXPECT_GE(keyboard->getLowestVisibleKey(), c.rangeStart);
        EXPECT_LE(keyboard->getLowestVisibleKey(), c.rangeEnd);
    }
}

TEST_F(KeyboardWindow, MidiChannelsAreClamped)
{
    for (auto [in, out] : { std::pair { 0, 1 }, { 20, 16 }, { 5, 5 }, { -3, 1 }, { 16, 16 } })
    {
        keyboard->setMidiChannel(in);
        EXPECT_EQ(keyboard->getMidiChannel(), out) << in;
    }
}

TEST_F(KeyboardWindow, ChangingTheChannelReleasesTheHeldKey)
{
    const auto p = centreOfKey(60);
    window->input.press(p);
    // Without this check the test would pass on a press that never started a note.
    ASSERT_TRUE(isOn(60));

    // The note began on the channel in use before the change. isOn looks at all channels, so a
    // note left hanging on the old one would show.
    keyboard->setMidiChannel(3);
    EXPECT_FALSE(isOn(60));
    window->input.release(p);
}

TEST_F(KeyboardWindow, APressPlaysUntilReleasedOutsideToggleMode)
{
    const auto p = centreOfKey(62);
    window->input.press(p);
    EXPECT_TRUE(mc->getKeyboardState().isNoteOn(1, 62));
    window->input.release(p);
    EXPECT_FALSE(isOn(62));
}

TEST_F(KeyboardWindow, ToggleModeLatchesKeys)
{
    // The steps below build on each other: 64 is latched first, 65 joins it, then 64 is released
    // while 65 has to stay on.
    keyboard->setToggleMode(true);
    keyboard->setMidiChannel(2);
    const auto p = centreOfKey(64);

    window->input.click(p);
    EXPECT_TRUE(mc->getKeyboardState().isNoteOn(2, 64)) << "a click on a silent key starts it, the release does not stop it";

    // Keeps the next press from being taken as the second half of a double click. The same wait
    // stands before each later press in this test.
    window->input.waitOutDoubleClick();
    window->input.press(centreOfKey(65));
    window->input.drag(centreOfKey(67));
    window->input.release(centreOfKey(67));
    EXPECT_TRUE(isOn(65));
    EXPECT_FALSE(isOn(67)) << "dragging plays nothing in toggle mode";

    window->input.waitOutDoubleClick();
    window->input.click(p);
    EXPECT_FALSE(isOn(64)) << "a click on a sounding key releases it";
    EXPECT_TRUE(isOn(65));

    // A key sounding on another shown channel counts as on: the click releases on the keyboard's
    // own channel and starts nothing.
    mc->getKeyboardState().noteOn(7, 67, 1.0f);
    window->input.waitOutDoubleClick();
    window->input.click(centreOfKey(67));
    EXPECT_TRUE(mc->getKeyboardState().isNoteOn(7, 67)) << "the release goes to the keyboard's own channel";
    EXPECT_FALSE(mc->getKeyboardState().isNoteOn(2, 67));
}

TEST_F(KeyboardWindow, TheMouseCallbackCanConsumePresses)
{
    std::vector<bool> calls;
    // Returning true tells the keyboard that the event is dealt with, so it starts no note. The
    // callback still hears of the release, which is why one click records true and then false.
    keyboard->mouseCallback = [&calls](const juce::MouseEvent&, bool isDown) {
        calls.push_back(isDown);
        return true;
    };

    window->input.click(centreOfKey(60));
    EXPECT_EQ(calls, (std::vector<bool> { true, false }));
    EXPECT_FALSE(isOn(60));
}

TEST_F(KeyboardWindow, CKeysCarryTheirNamesWithOctaveNumbers)
{
    EXPECT_EQ(keyboard->getOctaveLabel(60), "") << "labels are off by default";

    keyboard->setDisplayOctaveNumber(true);
    ASSERT_TRUE(keyboard->showsOctaveNumber());

    // The number is the note divided by 12, less 2: 60 gives 5 - 2 = 3 and 0 gives -2. Notes that
    // are not a C get an empty label.
    for (auto [note, label] : { std::pair { 60, "C3" }, { 72, "C4" }, { 48, "C2" }, { 0, "C-2" }, { 61, "" },
                                { 62, "" }, { 71, "" } })
        EXPECT_EQ(keyboard->getOctaveLabel(note), juce::String(label)) << note;

    // Centred in the bottom quarter of the key.
    const auto key = keyboard->getRectangleForKey(60);
    const auto area = CustomKeyboard::getOctaveLabelArea(key);
    EXPECT_FLOAT_EQ(area.getY(), key.getY() + key.getHeight() * 0.75f);
    EXPECT_FLOAT_EQ(area.getBottom(), key.getBottom());
    EXPECT_EQ(area.getX(), key.getX());
    EXPECT_EQ(area.getWidth(), key.getWidth());
}

TEST_F(KeyboardWindow, OctaveButtonsShiftTheAvailableRange)
{
    // The keyboard has never seen these two buttons, so it can tell them apart only by what they
    // carry themselves, such as their names.
    juce::TextButton up("OctaveUp"), down("OctaveDown");

    keyboard->buttonClicked(&up);
    // The new start is the low key 12 plus an octave, not the range start 9 plus an octave. The
    // end lies 19 keys above it, at 43.
    EXPECT_EQ(keyboard->getRangeStart(), 24);
    EXPECT_EQ(keyboard->getRangeEnd(), 43);

    keyboard->buttonClicked(&down);
    keyboard->buttonClicked(&down);
    EXPECT_EQ(keyboard->getRangeStart(), 0);
    EXPECT_EQ(keyboard->getRangeEnd(), 19);

    // One more step down finds the start already at 0, where it stays, while the end still drops
    // by 12 from 19 to 7. The range shrinks from 20 keys to 8.
    keyboard->buttonClicked(&down);
    EXPECT_EQ(keyboard->getRangeStart(), 0);
    EXPECT_EQ(keyboard->getRangeEnd(), 7);
}

TEST_F(KeyboardWindow, FlatStyleMakesTheKeyboardTransparent)
{
    keyboard->setVectorGraphics(true, true);
    EXPECT_TRUE(keyboard->isFlatStyle());
    // An opaque component promises to fill its whole area, so a keyboard with see-through white
    // keys must give up the flag and take it back with the normal style.
    EXPECT_FALSE(keyboard->isOpaque());
    EXPECT_TRUE(keyboard->findColour(juce::MidiKeyboardComponent::whiteNoteColourId).isTransparent());

    keyboard->setVectorGraphics(true, false);
    EXPECT_FALSE(keyboard->isFlatStyle());
    EXPECT_TRUE(keyboard->isOpaque());
}

TEST_F(KeyboardWindow, KeyImagesDrawTheKeys)
{
    // The images go into the pool before custom graphics are switched on, because
    // hasCustomGraphics is asked straight after the switch.
    embedKeyImages(-1);
    keyboard->setCustomGraphics(true);
    ASSERT_TRUE(keyboard->hasCustomGraphics());

    // At a scale of 1 each snapshot pixel is one component pixel, so key rectangles can be used as
    // pixel positions.
    const auto snapshot = keyboard->createComponentSnapshot(keyboard->getLocalBounds(), true, 1.0f);
    const auto c = keyboard->getRectangleForKey(60).getCentre().translated(0.0f, 20.0f).toInt();
    EXPECT_EQ(snapshot.getPixelAt(c.x, c.y).getARGB(), upColour(0).getARGB());

    const auto f = keyboard->getRectangleForKey(65).getCentre().translated(0.0f, 20.0f).toInt();
    EXPECT_EQ(snapshot.getPixelAt(f.x, f.y).getARGB(), upColour(5).getARGB());

    window->input.press(keyboard->getRectangleForKey(60).getCentre().translated(0.0f, 20.0f));
    // Taken while the button is still down. After the release the key would show its up image
    // again.
    const auto down = keyboard->createComponentSnapshot(keyboard->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(down.getPixelAt(c.x, c.y).getARGB(), juce::Colours::blue.getARGB());
    window->input.release(keyboard->getRectangleForKey(60).getCentre().translated(0.0f, 20.0f));
}

TEST_F(KeyboardWindow, AMissingKeyImageFallsBackToTheDrawnKeys)
{
    const auto drawn = keyboard->createComponentSnapshot(keyboard->getLocalBounds(), true, 1.0f);

    // Only the up image of F is left out. One gap among the 24 images is enough to turn custom
    // graphics off for the whole keyboard.
    embedKeyImages(5);
    keyboard->setCustomGraphics(true);
    EXPECT_FALSE(keyboard->hasCustomGraphics());

    const auto after = keyboard->createComponentSnapshot(keyboard->getLocalBounds(), true, 1.0f);
    ASSERT_EQ(after.getBounds(), drawn.getBounds());

    // Every third pixel in both directions is compared, 187 by 24 points on a 560 by 72 keyboard.
    for (int y = 0; y < after.getHeight(); y += 3)
        for (int x = 0; x < after.getWidth(); x += 3)
            ASSERT_EQ(after.getPixelAt(x, y).getARGB(), drawn.getPixelAt(x, y).getARGB()) << x << ", " << y;
}

TEST_F(KeyboardWindow, KeysDrawTheSameWhenDrawnAgain)
{
    // One white and one black key are held, so both kinds are drawn in both states.
    mc->getKeyboardState().noteOn(1, 60, 1.0f);
    mc->getKeyboardState().noteOn(1, 61, 1.0f);
    const auto first = keyboard->createComponentSnapshot(keyboard->getLocalBounds(), true, 1.0f);
    const auto second = keyboard->createComponentSnapshot(keyboard->getLocalBounds(), true, 1.0f);

    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
            ASSERT_EQ(first.getPixelAt(x, y).getARGB(), second.getPixelAt(x, y).getARGB()) << x << ", " << y;

    // The shaded white keys: light at the top, darker towards their end, the held one darker still.
    const auto up = keyboard->getRectangleForKey(62);
    const auto down = keyboard->getRectangleForKey(60);
    EXPECT_GT(second.getPixelAt((int) up.getCentreX(), 20).getBrightness(), 0.8f);
    EXPECT_GT(second.getPixelAt((int) up.getCentreX(), 60).getBrightness(), 0.75f);
    EXPECT_LT(second.getPixelAt((int) down.getCentreX(), 66).getBrightness(),
              second.getPixelAt((int) up.getCentreX(), 66).getBrightness());
    // Channel 0 stands for all channels in this call.
    mc->getKeyboardState().allNotesOff(0);
}

TEST_F(KeyboardWindow, PaintsWhatTheStandardPaintingOfItsKeysGives)
{
    mc->getKeyboardState().noteOn(1, 60, 1.0f);
    mc->getKeyboardState().noteOn(1, 63, 1.0f);
    // A half transparent key colour makes the result depend on what is drawn beneath it.
    mc->getKeyboardState().setKeyColour(64, juce::Colours::red.withAlpha(0.5f));

    // The range starts once on a white key, 9, and twice on a black one, 10 and 30.
    for (auto lowKey : { 9, 10, 30 })
    {
        keyboard->setKeyRange(lowKey, 120);
        const auto bounds = keyboard->getLocalBounds();
        juce::Image own(juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        juce::Image standard(juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);

        {
            juce::Graphics g(own);
            keyboard->paint(g);
        }
        {
            juce::Graphics g(standard);
            auto& laf = dynamic_cast<CustomKeyboardLookAndFeelBase&>(keyboard->getLookAndFeel());
            // The background has to come first, since the keys are painted over it. The qualified
            // call below then runs the base class's paint and bypasses the keyboard's override.
            laf.drawKeyboardBackground(g, keyboard.get(), bounds.getWidth(), bounds.getHeight());
            keyboard->MidiKeyboardComponent::paint(g);
        }

        for (int y = 0; y < own.getHeight(); ++y)
            for (int x = 0; x < own.getWidth(); ++x)
            {
                const auto a = own.getPixelAt(x, y), b = standard.getPixelAt(x, y);
                // The differences of red, green and blue are added up, so being off by 2 in each
                // channel still passes. Alpha is not compared.
                ASSERT_LE(std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
                              + std::abs(a.getBlue() - b.getBlue()),
                          6)
                    << lowKey << ": " << x << ", " << y << " " << a.toString() << " " << b.toString();
            }
    }

    mc->getKeyboardState().allNotesOff(0);
}
