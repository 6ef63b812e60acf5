/*
 * Builds a floating tile from a JSON layout, takes the MidiKeyboardPanel out of it and checks what
 * the panel and its keyboard make of that layout. Settings travel from the JSON through the tile
 * to the panel and on to the keyboard, and come back out through exportProperties. One test also
 * changes the controller's MPEData while the tile is alive and pumps messages until the panel has
 * exchanged its keyboard. Another sends mouse input through a window and reads the resulting note
 * from the controller's keyboard state.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "controller/automation/MPEData.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "modules/modulators/editor/MPEKeyboard.h"
#include "ui/floating_tiles/panels/MidiKeyboardPanel.h"
#include "ui/widgets/CustomKeyboard.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// The reference points into the rig's own controller, so it must not outlive the rig. Switching
// MPE mode through it concerns that one rig only.
MPEData& mpeOf(TileRig& rig)
{
    return rig.mc.getMidiControllerAutomationHandler().getMPEData();
}
} // namespace

TEST(MidiKeyboardPanel, TheDefaultKeyboardIsACentredStripOfSeventyTwoPixels)
{
    TileRig rig(json(R"({"Type": "Keyboard"})"), 1000, 200);
    auto* panel = rootPanelOf<MidiKeyboardPanel>(rig);
    ASSERT_NE(panel, nullptr);

    EXPECT_EQ(panel->getFixedHeightHint(), 72);
    EXPECT_FALSE(panel->wantsTitleBar());
    EXPECT_EQ(panel->getNumProperties(), 21);
    EXPECT_FALSE(panel->getKeyboard().isMpeKeyboard());

    // At 1000 pixels the 868 pixel strip is centred: (1000 - 868) / 2 = 66 on either side. At 500
    // the strip no longer fits, so it starts at 0 and takes the full width, while the height stays
    // 72.
    panel->setBounds(0, 0, 1000, 200);
    EXPECT_EQ(panel->getKeyboardComponent()->getBounds(), juce::Rectangle<int>(66, 0, 868, 72));
    panel->setBounds(0, 0, 500, 200);
    EXPECT_EQ(panel->getKeyboardComponent()->getBounds(), juce::Rectangle<int>(0, 0, 500, 72));

    const auto exported = panel->exportProperties();
    EXPECT_EQ(exported["LowKey"], juce::var(9));
    EXPECT_EQ(exported["HiKey"], juce::var(127));
    EXPECT_DOUBLE_EQ((double) exported["KeyWidth"], 14.0);
    EXPECT_NEAR((double) exported["BlackKeyRatio"], 0.7, 1e-6);
    EXPECT_EQ(exported["DefaultAppearance"], juce::var(true));
    EXPECT_EQ(exported["MidiChannel"], juce::var(1));
    EXPECT_EQ(exported["UseVectorGraphics"], juce::var(true));
    EXPECT_EQ(exported["MPEStartChannel"], juce::var(2));
    EXPECT_EQ(exported["MPEEndChannel"], juce::var(16));

    juce::StringArray keys;

    for (const auto& nv : exported.getDynamicObject()->getProperties())
        keys.add(nv.name.toString());

    // The comparison starts behind the ColourData key, so it pins the names and the order of the
    // keys after it and says nothing about those before it. Adding, renaming or moving a key in
    // this part breaks the string.
    EXPECT_EQ(keys.joinIntoString(",").fromFirstOccurrenceOf("ColourData,", false, false),
              "KeyWidth,DisplayOctaveNumber,LowKey,HiKey,CustomGraphics,DefaultAppearance,BlackKeyRatio,ToggleMode,"
              "MidiChannel,UseVectorGraphics,UseFlatStyle,MPEKeyboard,MPEStartChannel,MPEEndChannel");
}

TEST(MidiKeyboardPanel, SettingsFromTheLayoutReachTheKeyboard)
{
    TileRig rig(json(R"({"Type": "Keyboard", "DefaultAppearance": false, "LowKey": 24, "HiKey": 96, "KeyWidth": 18,
                         "ToggleMode": true, "MidiChannel": 40, "DisplayOctaveNumber": true,
                         "UseVectorGraphics": false, "MPEStartChannel": 5, "MPEEndChannel": 3})"),
                1000, 200);
    auto* panel = rootPanelOf<MidiKeyboardPanel>(rig);
    ASSERT_NE(panel, nullptr);

    // Without the default appearance the panel asks for no fixed height (0), and the keyboard
    // fills the whole panel instead of a centred strip.
    EXPECT_EQ(panel->getFixedHeightHint(), 0);
    panel->setBounds(0, 0, 1000, 200);
    EXPECT_EQ(panel->getKeyboardComponent()->getBounds(), juce::Rectangle<int>(0, 0, 1000, 200));

    auto& k = panel->getKeyboard();
    EXPECT_EQ(k.getLowKey(), 24);
    EXPECT_EQ(k.getHiKey(), 96);
    EXPECT_FLOAT_EQ(k.getKeyWidth(), 18.0f);
    EXPECT_TRUE(k.isToggleMode());
    EXPECT_TRUE(k.showsOctaveNumber());
    EXPECT_EQ(k.getMidiChannel(), 16) << "clamped by the keyboard";

    // The layout's end channel 3 lies below its start channel 5, so the end is raised to 5 and the
    // range holds a single channel. The export below gives this corrected value, not the one from
    // the layout.
    EXPECT_EQ(panel->getMpeStartChannel(), 5);
    EXPECT_EQ(panel->getMpeEndChannel(), 5);

    const auto exported = panel->exportProperties();
    // The layout says false here, yet the exported value is true.
    EXPECT_EQ(exported["UseVectorGraphics"], juce::var(true));
    EXPECT_EQ(exported["DefaultAppearance"], juce::var(false));
    EXPECT_EQ(exported["MPEEndChannel"], juce::var(5));
}

TEST(MidiKeyboardPanel, ATransparentBackgroundRemovesShadowAndSeparators)
{
    TileRig rig(json(R"({"Type": "Keyboard", "ColourData": {"bgColour": "00000000"}})"), 1000, 100);
    auto* panel = rootPanelOf<MidiKeyboardPanel>(rig);
    ASSERT_NE(panel, nullptr);
    auto* c = panel->getKeyboardComponent();
    EXPECT_EQ(c->findColour(juce::MidiKeyboardComponent::shadowColourId), juce::Colour(0x00000000));
    EXPECT_EQ(c->findColour(juce::MidiKeyboardComponent::keySeparatorLineColourId), juce::Colour(0x00000000));

    // The counter-check: without a colour in the layout the shadow is visible, so the zero colours
    // above come from the transparent background and not from a default.
    TileRig opaque(json(R"({"Type": "Keyboard"})"), 1000, 100);
    EXPECT_NE(rootPanelOf<MidiKeyboardPanel>(opaque)->getKeyboardComponent()->findColour(juce::MidiKeyboardComponent::shadowColourId),
              juce::Colour(0x00000000));
}

TEST(MidiKeyboardPanel, MpeModeSwitchesTheKeyboardKindWhenTheLayoutAsksForIt)
{
    TileRig rig(json(R"({"Type": "Keyboard", "MPEKeyboard": true, "MPEStartChannel": 3, "MPEEndChannel": 9,
                         "ColourData": {"itemColour3": "ff123456"}})"),
                1000, 200);
    auto* panel = rootPanelOf<MidiKeyboardPanel>(rig);
    ASSERT_NE(panel, nullptr);
    panel->setBounds(0, 0, 1000, 200);
    EXPECT_FALSE(panel->getKeyboard().isMpeKeyboard()) << "MPE mode is off";

    // The mode changes while the panel already exists. The new keyboard is waited for by pumping
    // messages, and the ASSERT ends the test here if it doesn't arrive, before the cast below is
    // tried.
    mpeOf(rig).setEnabled(true);
    ASSERT_TRUE(pumpUntil([&] { return panel->getKeyboard().isMpeKeyboard(); }));

    // The keyboard is fetched again after the switch, because a pointer taken earlier could refer
    // to the one that was replaced.
    auto* mpe = dynamic_cast<MPEKeyboard*>(&panel->getKeyboard());
    ASSERT_NE(mpe, nullptr);
    EXPECT_EQ(mpe->getBounds(), juce::Rectangle<int>(0, 0, 1000, 200)) << "an MPE keyboard fills the panel";
    EXPECT_EQ(mpe->getParentComponent(), panel);
    EXPECT_EQ(mpe->getChannelRangeStart(), 3);
    EXPECT_EQ(mpe->getChannelRangeEnd(), 9);
    EXPECT_EQ(mpe->getKeyboardColour(MPEKeyboard::dragColour), juce::Colour(0xff123456));
    // A single child means that the replaced keyboard is not left behind underneath the new one.
    EXPECT_EQ(panel->getNumChildComponents(), 1);

    mpeOf(rig).setEnabled(false);
    ASSERT_TRUE(pumpUntil([&] { return ! panel->getKeyboard().isMpeKeyboard(); }));
    EXPECT_EQ(panel->getKeyboardComponent()->getBounds(), juce::Rectangle<int>(66, 0, 868, 72));

    // Without the layout's request the mode changes nothing.
    TileRig plain(json(R"({"Type": "Keyboard"})"), 1000, 200);
    mpeOf(plain).setEnabled(true);
    // The condition is never true, so the pump runs until its limit of 100 is used up. That gives
    // an unwanted switch time to happen; checking at once would pass even if one were still
    // pending.
    pumpUntil([] { return false; }, 100);
    EXPECT_FALSE(rootPanelOf<MidiKeyboardPanel>(plain)->getKeyboard().isMpeKeyboard());
}

TEST(MidiKeyboardPanel, ClickingAKeyPlaysIntoTheControllersKeyboardState)
{
    TileWindow w(json(R"({"Type": "Keyboard", "DefaultAppearance": false, "LowKey": 48, "HiKey": 72, "KeyWidth": 20})"),
                 400, 80);
    auto* panel = dynamic_cast<MidiKeyboardPanel*>(w.root.getPanel());
    ASSERT_NE(panel, nullptr);
    auto* keyboard = dynamic_cast<CustomKeyboard*>(&panel->getKeyboard());
    ASSERT_NE(keyboard, nullptr);

    auto& state = w.mc.getKeyboardState();
    // Five pixels above the lower edge only white keys are hit, since black keys end further up.
    // The keyboard itself is asked which note lies there, so the test doesn't depend on its
    // layout; a result below LowKey, such as -1 for no key, ends the test.
    const juce::Point<float> local(30.0f, (float) keyboard->getHeight() - 5.0f);
    const int note = keyboard->getNoteAndVelocityAtPosition(local).note;
    ASSERT_GE(note, 48);
    // The mouse input is given in the root tile's coordinates, so the point has to be converted
    // from the keyboard's.
    const auto p = w.root.getLocalPoint(keyboard, local);

    w.input->press(p);
    EXPECT_TRUE(state.isNoteOn(1, note));
    w.input->release(p);
    EXPECT_FALSE(state.isNoteOn(1, note));
}

TEST(MidiKeyboardPanel, KeyGeometryFromTheLayoutStaysDrawable)
{
    struct Case
    {
        const char* layout;
        float keyWidth;
        float ratio;
    };

    // Key widths are held within 1 to 500 and ratios within 0 to 1: -5 becomes 1 and a ratio of 3
    // becomes 1. The value 1e300 doesn't even fit into a float and ends at 500. The text "wide"
    // reads as the number 0 and so ends at 1 too, while the missing ratio in that case keeps the
    // default 0.7.
    for (const auto& c : { Case { R"({"Type": "Keyboard", "KeyWidth": 0, "BlackKeyRatio": 3})", 1.0f, 1.0f },
                           Case { R"({"Type": "Keyboard", "KeyWidth": -5, "BlackKeyRatio": -1})", 1.0f, 0.0f },
                           Case { R"({"Type": "Keyboard", "KeyWidth": 1e300, "BlackKeyRatio": 0.5})", 500.0f, 0.5f },
                           Case { R"({"Type": "Keyboard", "KeyWidth": "wide"})", 1.0f, 0.7f } })
    {
        TileRig rig(json(c.layout), 1000, 100);
        auto* panel = rootPanelOf<MidiKeyboardPanel>(rig);
        ASSERT_NE(panel, nullptr);
        EXPECT_FLOAT_EQ(panel->getKeyboard().getKeyWidth(), c.keyWidth) << c.layout;
        EXPECT_NEAR(panel->getKeyboard().getBlackKeyRatio(), c.ratio, 1e-6) << c.layout;

        juce::Image image(juce::Image::ARGB, 1000, 100, true);
        juce::Graphics g(image);
        // No pixel is compared; the point is that painting gets through with each of these extreme
        // geometries.
        rig.root.paintEntireComponent(g, true);
    }
}
