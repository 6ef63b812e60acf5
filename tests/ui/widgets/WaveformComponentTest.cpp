// Waveform displays of a broadcasting module: tables drawn per pixel column with and without
// interpolation, one update for every display of each waveform, bypass, ring buffers fed by the
// broadcaster, the updater's change flag and the waveform icons.

#include "ui/widgets/WaveformComponent.h"
#include "ui/widgets/WaveformIconFactory.h"

#include "modules/core/Processor.h"
#include "modules/synths/TestSynthFixtures.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
/** A module with two waveforms of 128 values: a ramp 0..127 / 128 and its negation. */
struct TwoWaveformModule : public Processor,
                           public WaveformComponent::Broadcaster
{
    // The arrays are filled once here; later writes to them by a test reach a display only when
    // the table is read again.
    explicit TwoWaveformModule(MainController* mc) : Processor(mc, "Osc")
    {
        for (int i = 0; i < 128; ++i)
        {
            // Multiples of 1/128 are exact in a float, so the expected values further down carry
            // no rounding error of their own.
            ramp[i] = (float) i / 128.0f;
            negated[i] = -ramp[i];
        }
    }

    float getAttribute(int) const override { return 0.0f; }
    void setInternalAttribute(int, float) override {}

    // Hands out pointers to the module's own arrays, so the module must outlive whoever reads
    // them. Index 0 is the ramp and every other index the negation.
    void getWaveformTable(int index, const float** table, int& numValues, float& normalize) override
    {
        // Lets a test tell whether an updater tick really read the tables again.
        ++numTableRequests;
        *table = index == 0 ? ramp : negated;
        numValues = 128;
        normalize = 1.0f;
    }

    int getNumWaveforms() const override { return 2; }

    float ramp[128], negated[128];
    int numTableRequests = 0;
};

/** The y of every line point of a path, in order. */
juce::Array<float> pathYs(const juce::Path& p)
{
    juce::Array<float> ys;

    // A path opens with a move, which the iterator also reports. Only the line ends are collected,
    // so index 0 is the first drawn line point.
    for (juce::Path::Iterator it(p); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo)
            ys.add(it.y1);

    return ys;
}

// Keeps one pixel free above and below: with a height of 102, the value 0 lies at 51, 1 at 1 and
// -1 at 101.
float yOf(float value, float height) { return height / 2.0f - value * (height - 2.0f) / 2.0f; }
} // namespace

TEST(WaveformDisplay, ATableOf128ValuesOn256PixelsInterpolatesHalfStepsOrRepeatsValues)
{
    test::RootController mc;
    TwoWaveformModule module(&mc);
    WaveformComponent display(&module, 0);
    display.setSize(256, 102);

    auto ys = pathYs(display.getPath());
    ASSERT_EQ(ys.size(), 257); // 256 columns and the closing line
    // With two columns per value, column 1 sits at table position 0.5, halfway between 0 and
    // 1/128, and column 2 exactly on value 1.
    EXPECT_NEAR(ys[1], yOf(0.5f / 128.0f, 102.0f), 1e-4f);
    EXPECT_NEAR(ys[2], yOf(1.0f / 128.0f, 102.0f), 1e-4f);

    // The last column interpolates towards the first value.
    EXPECT_NEAR(ys[255], yOf((127.0f / 128.0f) * 0.5f, 102.0f), 1e-4f);
    // The closing line ends at the zero level, half of the height of 102.
    EXPECT_NEAR(ys[256], 51.0f, 1e-4f);

    module.interpolate = false;
    display.rebuildPath();
    ys = pathYs(display.getPath());
    // Without interpolation columns 0 and 1 both take value 0, and column 255 takes value 127
    // unchanged instead of blending with the first value.
    EXPECT_FLOAT_EQ(ys[0], ys[1]);
    EXPECT_NEAR(ys[255], yOf(127.0f / 128.0f, 102.0f), 1e-4f);

    // The scale function applies to every value.
    module.scaleFunction = [](float v) { return v * 0.0f; };
    display.rebuildPath();
    for (auto y : pathYs(display.getPath()))
        EXPECT_FLOAT_EQ(y, 51.0f);
}

TEST(WaveformDisplay, OneUpdateGivesEveryDisplayTheTableOfItsOwnIndex)
{
    test::RootController mc;
    TwoWaveformModule module(&mc);
    WaveformComponent first(&module, 0), second(&module, 1);
    // At 128 pixels each column shows one value, so the first line point is table entry 0 for both
    // displays.
    first.setSize(128, 42);
    second.setSize(128, 42);

    module.ramp[0] = 1.0f;
    module.negated[0] = -1.0f;
    // One call has to refresh both displays, each with its own table: 1 in the ramp and -1 in the
    // negation give mirrored heights.
    module.updateWaveforms();

    EXPECT_NEAR(pathYs(first.getPath())[0], yOf(1.0f, 42.0f), 1e-4f);
    EXPECT_NEAR(pathYs(second.getPath())[0], yOf(-1.0f, 42.0f), 1e-4f);

    // The updater rebuilds only after a change, once per tick.
    const int before = module.numTableRequests;
    module.getWaveformUpdater().timerCallback();
    // Nothing was marked since the update, so this tick must not ask for a table.
    EXPECT_EQ(module.numTableRequests, before);
    module.markChanged();
    module.getWaveformUpdater().timerCallback();
    // Two displays are registered, and each asks for its table once.
    EXPECT_EQ(module.numTableRequests, before + 2);

    // Position events change nothing; content events mark a change.
    module.getWaveformUpdater().onComplexDataEvent(ComplexDataUIUpdaterBase::EventType::DisplayPosition, 0.5);
    // The flag reads false here also because the tick before consumed the mark.
    EXPECT_FALSE(module.getWaveformUpdater().changed.load());
    module.getWaveformUpdater().onComplexDataEvent(ComplexDataUIUpdaterBase::EventType::ContentChange, -1);
    EXPECT_TRUE(module.getWaveformUpdater().changed.load());

    // Suspended, the updater stops; resumed, it runs at its interval again.
    module.setTimersSuspended(true);
    EXPECT_FALSE(module.getWaveformUpdater().isTimerRunning());
    module.setTimersSuspended(false);
    EXPECT_EQ(module.getWaveformUpdater().getTimerInterval(), 30);
}

TEST(WaveformDisplay, ABypassedModuleShowsAnEmptyPathAndADisplayOfAnotherModuleNone)
{
    test::RootController mc;
    TwoWaveformModule module(&mc);
    WaveformComponent display(&module, 0);
    display.setSize(64, 40);
    ASSERT_FALSE(display.getPath().isEmpty());

    module.setBypassed(true, juce::dontSendNotification);
    // The bypass change was made without a notification, so the callback is invoked by hand; the
    // display then reads the new state from the module.
    display.changeListenerCallback(&module);
    EXPECT_TRUE(display.isBypassed());
    EXPECT_TRUE(display.getPath().isEmpty());

    module.setBypassed(false, juce::dontSendNotification);
    display.changeListenerCallback(&module);
    EXPECT_FALSE(display.getPath().isEmpty());

    // A display made without a module must accept a size and stay empty rather than reach for a
    // table.
    WaveformComponent orphan(nullptr, 0);
    orphan.setSize(64, 40);
    EXPECT_TRUE(orphan.getPath().isEmpty());
    EXPECT_EQ(orphan.getBroadcaster(), nullptr);
}

TEST(WaveformDisplay, ARingBufferFedByTheBroadcasterShowsWaveformZero)
{
    test::RootController mc;
    TwoWaveformModule module(&mc);

    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    module.connectToComplexData(rb.get(), true);
    // Connecting gives the new buffer the layout of waveform 0: one channel with as many samples
    // as the table has values.
    EXPECT_EQ(rb->getWriteBuffer().getNumSamples(), 128);
    EXPECT_EQ(rb->getWriteBuffer().getNumChannels(), 1);

    // Shared with a display, every read is overwritten by the table.
    WaveformComponent display(&module, 0);
    display.setSize(128, 42);
    display.setComplexDataUIBase(rb.get());
    rb->sendUpdateEvent(ComplexDataUIUpdaterBase::EventType::ContentChange, -1, juce::sendNotificationSync);
    // Sample 64 of the ramp is 64 / 128 = 0.5, which shows that the read buffer holds the table.
    EXPECT_FLOAT_EQ(rb->getReadBuffer().getSample(0, 64), 0.5f);

    // The property object scales its path to the rectangle it is given, here 100 by 50.
    const auto path = rb->getPropertyObject()->createPath({}, {}, { 0.0f, 0.0f, 100.0f, 50.0f }, 0.0);
    EXPECT_NEAR(path.getBounds().getWidth(), 100.0f, 1e-3f);
    EXPECT_NEAR(path.getBounds().getHeight(), 50.0f, 1e-3f);

    module.connectToComplexData(rb.get(), false);
    // The events before may have left the flag set. Clearing it makes sure that a true value below
    // could only come from a connection that is still active.
    module.getWaveformUpdater().changed.store(false);
    rb->sendUpdateEvent(ComplexDataUIUpdaterBase::EventType::ContentChange, -1, juce::sendNotificationSync);
    EXPECT_FALSE(module.getWaveformUpdater().changed.load());
}

TEST(WaveformDisplay, OwnColoursPaintTheComponentsColoursAndTheIconsCoverTheUnitSquare)
{
    test::RootController mc;
    TwoWaveformModule module(&mc);
    WaveformComponent display(&module, 0);
    display.setSize(64, 40);
    display.setUseOwnColours(true);
    display.setColour(RingBufferComponentBase::bgColour, juce::Colours::black);

    juce::Image image(juce::Image::ARGB, 64, 40, true);
    {
        // The inner scope ends the drawing context before the pixel is read.
        juce::Graphics g(image);
        display.paint(g);
    }
    // The ramp starts at half height, so this corner pixel shows the background alone.
    EXPECT_EQ(image.getPixelAt(1, 1).getARGB(), 0xff000000u);

    WaveformIconFactory icons;
    EXPECT_EQ(icons.getIdList(), juce::StringArray({ "sine", "triangle", "saw", "square", "noise" }));

    for (auto& name : icons.getIdList())
        EXPECT_EQ(icons.createPath(name).getBounds(), juce::Rectangle<float>(0.0f, 0.0f, 1.0f, 1.0f)) << name;

    // An unknown name yields an empty path, not a default icon.
    EXPECT_TRUE(icons.createPath("pulse").isEmpty());
}
