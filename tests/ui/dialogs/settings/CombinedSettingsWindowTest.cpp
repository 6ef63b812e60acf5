/*
 * Checks the window that joins the audio device settings with a list of MIDI inputs: its layout,
 * how the list follows the system's inputs, and what closing does to the audio device. The layout
 * and list tests pass in a blank audio part and FakeMidiInputs, so they need no controller. The
 * closing tests go through show, with fake audio devices and a base window that deletes the
 * settings window when it closes. List entries stand for positions, not names: a click is resolved
 * against the names of that moment, while the periodic check rebuilds the rows when their number
 * changes.
 */
#include "common/SettingsTestController.h"
#include "common/TestHelpers.h"
#include "controller/files/AudioProcessorDriver.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/dialogs/ModalBaseWindow.h"
#include "ui/dialogs/settings/CombinedSettingsWindow.h"

#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** MIDI inputs the test controls: the names the system shows and what was switched. */
struct FakeMidiInputs
{
    // The callbacks capture this, so the fake must stay in place and outlive the window. They read
    // the lists on each call, so a test plugs devices in or out by assigning names.
    CombinedSettingsWindow::MidiInputs get()
    {
        CombinedSettingsWindow::MidiInputs i;
        i.getNames = [this] { return names; };
        i.isEnabled = [this](const juce::String& n) { return enabled.contains(n); };
        // Only records the request; enabled stays as the test set it.
        i.setEnabled = [this](const juce::String& n, bool on) { switched.add(n + (on ? " on" : " off")); };
        return i;
    }

    juce::StringArray names, enabled, switched;
};

std::unique_ptr<juce::Component> audioPart(int w, int h)
{
    auto c = std::make_unique<juce::Component>();
    c->setSize(w, h);
    return c;
}

struct ShownBaseWindow : public juce::Component,
                    public ModalBaseWindow
{
    ShownBaseWindow()
    {
        setSize(900, 700);
        EXPECT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
        addToDesktop(0);
        setVisible(true);
        pumpUntil([this] { return isShowing(); });
    }

    ~ShownBaseWindow() override
    {
        // Removes a window that is still open while this base is complete and has its peer.
        clearModalComponent();
        removeFromDesktop();
    }
};

juce::String readDeviceFile()
{
    return AudioProcessorDriver::getDeviceSettingsFile().loadFileAsString();
}
} // namespace

TEST(CombinedSettingsWindow, LaysOutTheAudioPartTheListAndTheCloseButton)
{
    FakeMidiInputs midi;
    midi.names = { "Keys", "Pads" };
    CombinedSettingsWindow window(nullptr, audioPart(300, 200), midi.get());
    window.setSize(400, 400);

    // Centred: (400 - 300) / 2 = 50. The audio part ends at 40 + 200 = 240, and the list starts 15
    // below it at 255.
    EXPECT_EQ(window.getAudioSettings().getBounds(), juce::Rectangle<int>(50, 40, 300, 200));
    EXPECT_EQ(window.getMidiInputList().getBounds(), juce::Rectangle<int>(50, 255, 300, 2 * ToggleButtonList::rowHeight));
    EXPECT_EQ(window.getCloseButton().getBounds(), juce::Rectangle<int>(376, 2, 20, 20));

    // The bands are lighter than the window's ground: "MIDI Inputs" covers y 218 to 242.
    const auto image = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    // x = 5 lies left of the audio part and the list, which start at 50, so the samples show the
    // window's own painting. y = 30 is between the upper band and the audio part.
    const auto ground = image.getPixelAt(5, 30);
    EXPECT_GT(image.getPixelAt(5, 218).getBrightness(), ground.getBrightness());
    EXPECT_GT(image.getPixelAt(5, 242).getBrightness(), ground.getBrightness());
    EXPECT_EQ(image.getPixelAt(5, 217), ground);
    EXPECT_EQ(image.getPixelAt(5, 243), ground);
    EXPECT_GT(image.getPixelAt(5, 10).getBrightness(), ground.getBrightness()) << "the Audio Settings band";
}

TEST(CombinedSettingsWindow, AWiderAudioPartGetsANegativeXRoundedTowardZero)
{
    struct Case
    {
        int windowWidth, partWidth, x;
    };

    // The fraction is dropped: (201 - 300) / 2 is -49.5 and gives -49, where rounding down would
    // give -50. Likewise 303 gives 1.5 and so 1.
    for (const auto& c : { Case { 200, 300, -50 }, Case { 201, 300, -49 }, Case { 301, 300, 0 }, Case { 303, 300, 1 } })
    {
        FakeMidiInputs midi;
        CombinedSettingsWindow window(nullptr, audioPart(c.partWidth, 100), midi.get());
        window.setSize(c.windowWidth, 300);
        EXPECT_EQ(window.getAudioSettings().getX(), c.x) << c.windowWidth;
        EXPECT_EQ(window.getMidiInputList().getX(), c.x);
        EXPECT_EQ(window.getMidiInputList().getWidth(), c.partWidth);
    }
}

TEST(CombinedSettingsWindow, ClicksSwitchTheInputAtThatPositionOfTheSystemList)
{
    FakeMidiInputs midi;
    midi.names = { "Keys", "Pads" };
    midi.enabled = { "Pads" };
    auto* window = new CombinedSettingsWindow(nullptr, audioPart(300, 100), midi.get());
    juce::Component::SafePointer<juce::Component> safe(window);
    window->setSize(400, 300);
    window->addToDesktop(0);
    window->setVisible(true);
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
    ASSERT_TRUE(pumpUntil([&] { return window->isShowing(); }));
    PeerEvents input(*window);

    auto& list = window->getMidiInputList();
    ASSERT_EQ(list.getNumButtons(), 2);
    EXPECT_FALSE(list.getButton(0)->getToggleState());
    EXPECT_TRUE(list.getButton(1)->getToggleState()) << "an input that is on starts ticked";

    // Keys starts off and Pads on, so one click on each asks for the opposite state.
    input.click(input.centreOf(*list.getButton(0)));
    input.waitOutDoubleClick();
    input.click(input.centreOf(*list.getButton(1)));
    input.waitOutDoubleClick();
    EXPECT_EQ(midi.switched, juce::StringArray({ "Keys on", "Pads off" }));

    // Another device in place of the first: same count, the list stays, a click acts on the new one.
    midi.names = { "Drums", "Pads" };
    window->periodicCheckCallback(&list);
    EXPECT_EQ(list.getButton(0)->getButtonText(), "Keys");
    // The row still reads "Keys" and was ticked by the first click, so this click turns it off,
    // and position 0 now means "Drums".
    input.click(input.centreOf(*list.getButton(0)));
    input.waitOutDoubleClick();
    EXPECT_EQ(midi.switched[2], "Drums off");

    // The list shrank since the last check: the second entry names nothing now.
    midi.names = { "Drums" };
    // No check ran since the list shrank, so the second row still exists. Its index 1 is past the
    // only name, and nothing may be switched.
    input.click(input.centreOf(*list.getButton(1)));
    input.waitOutDoubleClick();
    EXPECT_EQ(midi.switched.size(), 3);

    // A second device appears: the next check rebuilds with unticked entries.
    midi.names = { "Drums", "Pads", "Wind" };
    // All three inputs are on, yet the rebuilt rows must be unticked, unlike the rows made with
    // the window, which take their state from isEnabled.
    midi.enabled = { "Drums", "Pads", "Wind" };
    window->periodicCheckCallback(&list);
    EXPECT_EQ(window->getNumMidiInputs(), 3);
    ASSERT_EQ(list.getNumButtons(), 3);
    EXPECT_EQ(list.getButton(2)->getButtonText(), "Wind");

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(list.getButton(i)->getToggleState()) << i;

    EXPECT_EQ(list.getY(), window->getAudioSettings().getBottom() + 15);
    delete safe.getComponent();
}

TEST(CombinedSettingsWindow, TheListTimerRunsTheCheck)
{
    FakeMidiInputs midi;
    CombinedSettingsWindow window(nullptr, audioPart(300, 100), midi.get());
    EXPECT_EQ(window.getMidiInputList().getNumButtons(), 0);

    midi.names = { "Keys" };
    // The name arrived after construction, so only a check made by the timer can add its row. The
    // short interval keeps the wait small.
    window.getMidiInputList().startTimer(20);
    EXPECT_TRUE(pumpUntil([&] { return window.getMidiInputList().getNumButtons() == 1; }));
    EXPECT_EQ(window.getNumMidiInputs(), 1);
}

TEST(CombinedSettingsWindow, ClosingStoresAnExplicitSetupAndReopensTheDeviceWithIt)
{
    SettingsTestController mc({ "Fake A", "Fake B" });
    ShownBaseWindow base;

    auto setup = mc.manager.getAudioDeviceSetup();
    setup.outputDeviceName = "Fake B";
    setup.bufferSize = 256;
    // The true marks the setup as explicitly chosen, which createStateXml needs to return it. An
    // empty string means there was no error.
    ASSERT_EQ(mc.manager.setAudioDeviceSetup(setup, true), "");

    auto* window = CombinedSettingsWindow::show(&mc, base);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(base.getModalComponent(), window);
    EXPECT_NE(dynamic_cast<juce::AudioDeviceSelectorComponent*>(&window->getAudioSettings()), nullptr);
    EXPECT_TRUE(window->getMidiInputList().isTimerRunning());

    // The device is closed behind the window's back: only the reopening can bring it back.
    mc.manager.closeAudioDevice();
    ASSERT_EQ(mc.manager.getCurrentAudioDevice(), nullptr);

    PeerEvents input(base);
    // The window is a child of the base, so the click goes through the base's peer. It deletes the
    // window, and the pointer must not be used afterwards.
    input.click(input.centreOf(window->getCloseButton()));

    EXPECT_EQ(base.getModalComponent(), nullptr) << "the base window deleted the window";
    ASSERT_TRUE(AudioProcessorDriver::getDeviceSettingsFile().existsAsFile());
    const auto xml = juce::parseXML(readDeviceFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("DEVICESETUP"));
    EXPECT_EQ(xml->getStringAttribute("audioOutputDeviceName"), "Fake B");
    EXPECT_EQ(xml->getIntAttribute("audioDeviceBufferSize"), 256);

    auto* device = mc.manager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getName(), "Fake B");
    EXPECT_EQ(device->getCurrentBufferSizeSamples(), 256);
}

TEST(CombinedSettingsWindow, ClosingWithoutAChosenSetupWritesNothingAndOpensTheDefaults)
{
    SettingsTestController mc({ "Fake A", "Fake B" });
    ShownBaseWindow base;
    // As long as no setup was set as chosen there is no state to write, which is why no file may
    // appear below.
    ASSERT_EQ(mc.manager.createStateXml(), nullptr) << "the defaults are no explicit choice";
    mc.manager.closeAudioDevice();

    auto* window = CombinedSettingsWindow::show(&mc, base);
    ASSERT_NE(window, nullptr);
    PeerEvents input(base);
    input.click(input.centreOf(window->getCloseButton()));

    EXPECT_EQ(base.getModalComponent(), nullptr);
    EXPECT_FALSE(AudioProcessorDriver::getDeviceSettingsFile().exists());
    // The device was closed above, so an open one shows that closing the window started it again,
    // with the first device as default.
    ASSERT_NE(mc.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(mc.manager.getCurrentAudioDevice()->getName(), "Fake A");
}

TEST(CombinedSettingsWindow, NothingIsShownWithoutADeviceOfItsOwn)
{
    // This controller is made without device names. A null controller has to give the same result:
    // no window and no modal component.
    SettingsTestController mc;
    ShownBaseWindow base;
    EXPECT_EQ(CombinedSettingsWindow::show(&mc, base), nullptr);
    EXPECT_EQ(CombinedSettingsWindow::show(nullptr, base), nullptr);
    EXPECT_EQ(base.getModalComponent(), nullptr);
}
