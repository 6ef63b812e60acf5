/*
 * Connects AudioAnalyser tiles to two analyser effects and checks which display the panel creates,
 * what it lists, which colours it passes on and what is left when the effect is deleted. The JSON
 * names a processor by id and a display by index; the panel looks both up and hands the effect's
 * ring buffer to the display. The last test follows audio the whole way, from rendered blocks
 * through that buffer to the pixels of a snapshot.
 */
#include "modules/ModuleTestHelpers.h"
#include "common/TestHelpers.h"
#include "modules/effects/AnalyserEffect.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/AudioAnalyserPanel.h"
#include "ui/floating_tiles/panels/FFTDisplay.h"
#include "ui/floating_tiles/panels/Goniometer.h"
#include "ui/floating_tiles/panels/Oscilloscope.h"

#include <gtest/gtest.h>

namespace mivo::test
{
namespace
{
/** Two analysers in the FX chain, prepared at 44100 Hz. */
struct AnalyserRig : public ::testing::Test
{
    // The order of adding fixes the order in which the panel lists the modules. Preparing comes
    // before any tile exists, so the displays find a valid sample rate.
    AnalyserRig()
    {
        first = new AnalyserEffect(&mc, "Scope");
        second = new AnalyserEffect(&mc, "Spectrum");
        mc.root.chains.fxChain.getHandler()->add(first, nullptr);
        mc.root.chains.fxChain.getHandler()->add(second, nullptr);
        first->prepareToPlay(44100.0, 512);
        second->prepareToPlay(44100.0, 512);
    }

    std::unique_ptr<FloatingTile> makeTile(const juce::String& json)
    {
        auto t = std::make_unique<FloatingTile>(&mc, nullptr, juce::JSON::parse(json));
        t->setSize(300, 200);
        return t;
    }

    // ASSERT macros work in void functions only, so a wrong panel type is recorded as a failure
    // here and null is still returned to the caller.
    static AudioAnalyserPanel* panelOf(FloatingTile& t)
    {
        auto* p = dynamic_cast<AudioAnalyserPanel*>(t.getPanel());
        EXPECT_NE(p, nullptr);
        return p;
    }

    // Tiles are locals of the test bodies and are destroyed before this fixture member, which they
    // hold a pointer to.
    ModuleTestController mc;
    AnalyserEffect* first = nullptr;
    AnalyserEffect* second = nullptr;
};

TEST_F(AnalyserRig, IndexChoosesTheDisplayAndOutOfRangeGivesNone)
{
    struct Case
    {
        int index;
        const char* display; // null: no content
    };

    const Case cases[] = { { 0, "Goniometer" }, { 1, "Oscilloscope" }, { 2, "FFTDisplay" }, { 3, nullptr },
                           { -1, nullptr }, { -5, nullptr }, { 1000000, nullptr } };

    for (const auto& c : cases)
    {
        auto tile = makeTile(R"({"Type": "AudioAnalyser", "ProcessorId": "Scope", "Index": )" + juce::String(c.index) + "}");
        auto* p = panelOf(*tile);
        ASSERT_EQ(p->getProcessor(), first) << c.index;
        auto* content = p->getContent();

        if (c.display == nullptr)
        {
            EXPECT_EQ(content, nullptr) << c.index;
            continue;
        }

        ASSERT_NE(content, nullptr) << c.index;
        const juce::String name(c.display);
        // Comparing two booleans tests both directions: for "Oscilloscope" this line expects false
        // == false, the next one true == true, so a display of a second kind cannot slip through.
        EXPECT_EQ(name == "Goniometer", dynamic_cast<Goniometer*>(content) != nullptr) << c.index;
        EXPECT_EQ(name == "Oscilloscope", dynamic_cast<Oscilloscope*>(content) != nullptr) << c.index;
        EXPECT_EQ(name == "FFTDisplay", dynamic_cast<FFTDisplay*>(content) != nullptr) << c.index;

        auto* display = dynamic_cast<RingBufferComponentBase*>(content);
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->getRingBuffer(), first->getRingBuffer()) << "the display draws the effect's buffer";
        EXPECT_EQ(content->getBounds(), p->getLocalBounds());
    }
}

TEST_F(AnalyserRig, ListsAnalysersAndTheThreeDisplays)
{
    auto tile = makeTile(R"({"Type": "AudioAnalyser", "ProcessorId": "Spectrum", "Index": 2})");
    auto* p = panelOf(*tile);

    juce::StringArray modules, indexes;
    p->listConnectableModules(modules);
    p->listIndexes(indexes);
    EXPECT_EQ(modules, juce::StringArray({ "Scope", "Spectrum" }));
    EXPECT_EQ(indexes, juce::StringArray({ "Goniometer", "Oscilloscope", "Spectral Analyser" }));
    // Index 2 is selected under id 4, so the ids run two ahead of the index. JUCE keeps id 0 for
    // "nothing selected".
    EXPECT_EQ(p->getIndexSelector().getSelectedId(), 4);
    EXPECT_EQ(p->getDisplayTitle(), "AudioAnalyser: Spectrum");
    EXPECT_EQ(p->getProcessorTypeId().toString(), "Analyser");

    auto* fft = dynamic_cast<FFTDisplay*>(p->getContent());
    ASSERT_NE(fft, nullptr);
    // The rate is the one given to prepareToPlay in the fixture.
    EXPECT_EQ(fft->getSampleRate(), 44100.0);
    EXPECT_EQ(fft->getAnalyser(), second);
}

TEST_F(AnalyserRig, DisplayColoursComeFromThePanelAndOpacityFollowsItsBackground)
{
    auto opaque = makeTile(R"({"Type": "AudioAnalyser", "ProcessorId": "Scope", "Index": 1})");
    auto* scope = dynamic_cast<Oscilloscope*>(panelOf(*opaque)->getContent());
    ASSERT_NE(scope, nullptr);
    // JUCE does not paint what lies behind an opaque component, so a display may claim opacity
    // only if its background has full alpha. The default 0xff333333 has it; the 0x80 background
    // further down has not.
    EXPECT_TRUE(scope->isOpaque());
    EXPECT_EQ(scope->getColourForAnalyserBase(12), juce::Colour(0xff333333));
    EXPECT_EQ(scope->getColourForAnalyserBase(13), juce::Colour(0xff888888));
    EXPECT_EQ(scope->getColourForAnalyserBase(14), juce::Colour(0xff444444));
    EXPECT_EQ(scope->getColourForAnalyserBase(15), juce::Colours::transparentBlack);

    auto translucent = makeTile(R"({"Type": "AudioAnalyser", "ProcessorId": "Scope", "Index": 0,
                                    "ColourData": {"bgColour": "80a0b0c0", "itemColour1": "ff00ff00"}})");
    auto* gonio = dynamic_cast<Goniometer*>(panelOf(*translucent)->getContent());
    ASSERT_NE(gonio, nullptr);
    EXPECT_FALSE(gonio->isOpaque());
    EXPECT_EQ(gonio->getColourForAnalyserBase(12), juce::Colour(0x80a0b0c0));
    EXPECT_EQ(gonio->getColourForAnalyserBase(13), juce::Colour(0xff00ff00));

    // Outside an analyser panel: its own background (transparent from the start) and grey items.
    Oscilloscope alone(first);
    // The display has no parent here, so there is no panel to ask for colours. Id 12 then reads
    // the component's own colour, which is why the setColour() call below changes it.
    EXPECT_EQ(alone.getColourForAnalyserBase(12), juce::Colours::transparentBlack);
    EXPECT_EQ(alone.getColourForAnalyserBase(13), juce::Colour(0xff555555));
    EXPECT_EQ(alone.getColourForAnalyserBase(14), juce::Colour(0xff555555));
    alone.setColour(12, juce::Colours::red);
    EXPECT_EQ(alone.getColourForAnalyserBase(12), juce::Colours::red);
}

TEST_F(AnalyserRig, DeletedAnalyserEmptiesThePanel)
{
    auto tile = makeTile(R"({"Type": "AudioAnalyser", "ProcessorId": "Scope", "Index": 1})");
    auto* p = panelOf(*tile);
    ASSERT_NE(p->getContent(), nullptr);

    // The effect leaves the chain first but must survive this call, as it is handed on to
    // removeProcessorSafely(). The deletion is complete only after flushDeletions(), and only then
    // can the panel be expected to be empty.
    mc.root.chains.fxChain.getHandler()->remove(first, false);
    mc.removeProcessorSafely(first);
    mc.flushDeletions();
    // The effect is gone; clearing the pointer keeps the fixture from holding a dangling one.
    first = nullptr;

    EXPECT_EQ(p->getContent(), nullptr);
    EXPECT_EQ(p->getDisplayTitle(), "AudioAnalyser");
}

TEST_F(AnalyserRig, OscilloscopeDrawsTheAudioTheEffectSaw)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    first->setAttribute(AnalyserEffect::PreviewType, 3.0f, juce::dontSendNotification);
    auto tile = makeTile(R"({"Type": "AudioAnalyser", "ProcessorId": "Scope", "Index": 1,
                             "ColourData": {"bgColour": "ff000000", "itemColour1": "ffffffff"}})");
    tile->addToDesktop(0);
    tile->setVisible(true);
    pumpUntil([&] { return tile->isShowing(); });

    auto* scope = dynamic_cast<Oscilloscope*>(panelOf(*tile)->getContent());
    ASSERT_NE(scope, nullptr);
    // 1024 samples are exactly the two blocks of 512 rendered below, so the sine fills the whole
    // buffer and no silence is left in it.
    first->setAttribute(AnalyserEffect::BufferSize, 1024.0f, juce::dontSendNotification);

    // Counts the pixels brighter than half. With a white item colour on a black background these
    // are the strongly drawn ones; faint edges and the ground do not count.
    auto drawnPixels = [&] {
        const auto image = scope->createComponentSnapshot(scope->getLocalBounds(), true, 1.0f);
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt(x, y).getBrightness() > 0.5f ? 1 : 0;

        return n;
    };

    // Silence draws a flat line only.
    auto* rb = first->getRingBuffer();
    // The event is sent by hand before each count, because no messages are pumped between the
    // rendering and the snapshot.
    rb->onComplexDataEvent(ComplexDataUIUpdaterBase::EventType::ContentChange, {});
    const int flat = drawnPixels();

    juce::AudioSampleBuffer block(2, 512);

    for (int i = 0; i < 512; ++i)
    {
        // One period is 2 pi / 0.05, about 126 samples, so each block holds roughly four swings
        // that reach 0.9 of full scale.
        const float v = 0.9f * std::sin((float) i * 0.05f);
        block.setSample(0, i, v);
        block.setSample(1, i, v);
    }

    for (int b = 0; b < 2; ++b)
    {
        // Rendering gets a copy, so whatever the effect writes into it cannot alter the input of
        // the second pass.
        auto copy = block;
        first->renderNextBlock(copy, 0, 512);
        first->renderWholeBuffer(copy);
    }

    rb->onComplexDataEvent(ComplexDataUIUpdaterBase::EventType::ContentChange, {});
    EXPECT_GT(drawnPixels(), flat * 2) << "a loud sine covers far more of the display than the grid of silence";
    EXPECT_EQ(scope->createComponentSnapshot(scope->getLocalBounds(), true, 1.0f).getPixelAt(1, 1).getBrightness(), 0.0f)
        << "the background is the panel's";
    tile->removeFromDesktop();
}
} // namespace
} // namespace mivo::test
