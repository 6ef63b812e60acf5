/*
 * Stacks an audio settings component over a tick list of MIDI inputs and ties both to the
 * controller's audio driver. show() builds the device selector, starts the list's timer and hands
 * the window to the modal base window. A tick travels from the list by index, is turned into a
 * device name and reaches the driver through the inputs functions. The timer callback compares the
 * device count with numMidiInputs and rebuilds the list when it changed. The close button stores
 * the setup and reopens the device, after which the window is usually gone.
 */
#include "ui/dialogs/settings/CombinedSettingsWindow.h"

#include "controller/MainController.h"
#include "controller/files/AudioProcessorDriver.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/dialogs/ModalBaseWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace mivo
{
namespace
{
// Gives null both for a null controller and for one that is not an AudioProcessorDriver, so every
// caller tests the result.
AudioProcessorDriver* asDriver(MainController* mc)
{
    return dynamic_cast<AudioProcessorDriver*>(mc);
}

juce::Path createCrossPath()
{
    juce::Path p;
    p.addLineSegment({ 0.0f, 0.0f, 10.0f, 10.0f }, 1.5f);
    p.addLineSegment({ 10.0f, 0.0f, 0.0f, 10.0f }, 1.5f);
    return p;
}

/** The system's inputs through the driver's device manager, by name. */
CombinedSettingsWindow::MidiInputs systemInputs(MainController* mc)
{
    CombinedSettingsWindow::MidiInputs inputs;

    inputs.getNames = [] {
        juce::StringArray names;

        for (const auto& d : juce::MidiInput::getAvailableDevices())
            names.add(d.name);

        return names;
    };

    // The device manager knows inputs by identifier while the list knows them by name, so the name
    // is looked up first. With two devices of the same name the first one answers; an unknown name
    // counts as off.
    inputs.isEnabled = [mc](const juce::String& name) {
        if (auto* driver = asDriver(mc); driver != nullptr && driver->deviceManager != nullptr)
            for (const auto& d : juce::MidiInput::getAvailableDevices())
                if (d.name == name)
                    return driver->deviceManager->isMidiInputDeviceEnabled(d.identifier);

        return false;
    };

    inputs.setEnabled = [mc](const juce::String& name, bool enabled) {
        if (auto* driver = asDriver(mc))
            driver->toggleMidiInput(name, enabled);
    };

    return inputs;
}
} // namespace

CombinedSettingsWindow::CombinedSettingsWindow(MainController* controller, std::unique_ptr<juce::Component> audio,
                                               MidiInputs midiInputs)
    : mc(controller), audioSettings(std::move(audio)), inputs(std::move(midiInputs))
{
    // Each function is filled in on its own, so a caller can replace just one, such as getNames,
    // and keep the system's other two.
    const auto fallback = systemInputs(mc);

    if (! inputs.getNames)
        inputs.getNames = fallback.getNames;

    if (! inputs.isEnabled)
        inputs.isEnabled = fallback.isEnabled;

    if (! inputs.setEnabled)
        inputs.setEnabled = fallback.setEnabled;

    setLookAndFeel(&laf);

    // An empty component stands in for a missing audio part, because the layout, paint() and
    // getAudioSettings() dereference the pointer without a test.
    if (audioSettings == nullptr)
        audioSettings = std::make_unique<juce::Component>();

    addAndMakeVisible(*audioSettings);

    const auto names = getMidiInputNames();
    numMidiInputs = names.size();
    midiInputList = std::make_unique<ToggleButtonList>(names, this);
    midiInputList->setSize(audioSettings->getWidth(), midiInputList->getHeight());

    // The list starts with the devices that are already on; later rebuilds start unticked.
    for (int i = 0; i < names.size(); ++i)
        midiInputList->setValue(i, inputs.isEnabled(names[i]));

    addAndMakeVisible(*midiInputList);

    auto close = std::make_unique<juce::ShapeButton>("Close", juce::Colours::white.withAlpha(0.6f), juce::Colours::white,
                                                     juce::Colours::white);
    close->setShape(createCrossPath(), false, true, false);
    close->setBorderSize(juce::BorderSize<int>(5));
    closeButton = std::move(close);
    closeButton->addListener(this);
    addAndMakeVisible(*closeButton);

    // Has to come last: setting the size calls resized(), which uses all three children. An audio
    // part of 500 by 300 gives a width of 540 and a height of 375 plus that of the list.
    setSize(juce::jmax(300, audioSettings->getWidth() + 40), 40 + audioSettings->getHeight() + 15 + midiInputList->getHeight() + 20);
}

CombinedSettingsWindow::~CombinedSettingsWindow()
{
    // The children go first and the look and feel is detached after them, because laf is a member
    // and must not be destroyed while a component still refers to it.
    closeButton = nullptr;
    audioSettings = nullptr;
    midiInputList = nullptr;
    setLookAndFeel(nullptr);
}

CombinedSettingsWindow* CombinedSettingsWindow::show(MainController* mc, ModalBaseWindow& baseWindow)
{
    auto* driver = asDriver(mc);

    if (driver == nullptr || driver->deviceManager == nullptr)
        return nullptr;

    // No audio inputs and exactly two output channels, shown as a stereo pair. The selector's own
    // MIDI options are off, as the tick list covers the inputs.
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent>(*driver->deviceManager, 0, 0, 2, 2, false, false,
                                                                         true, false);
    // The selector sets its own height from its rows once it has a width.
    selector->setSize(500, 300);

    // Ownership passes to the base window below, so the returned pointer is only good until the
    // window is closed.
    auto* window = new CombinedSettingsWindow(mc, std::move(selector));
    window->getMidiInputList().startTimer(checkIntervalMs);
    baseWindow.setModalComponent(window);
    return window;
}

juce::StringArray CombinedSettingsWindow::getMidiInputNames() const
{
    return inputs.getNames ? inputs.getNames() : juce::StringArray();
}

void CombinedSettingsWindow::paint(juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto b = audioSettings->getBottom();

    g.fillAll(juce::Colour(0xeb111111));
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x33));
    g.drawRect(0, 0, w, h, 1);

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x1a));
    // The second band hangs on the bottom edge of the audio part: with that edge at 340 it covers
    // 318 to 343, and the list starts at 355. Children paint after their parent, so the audio part
    // draws over the overlap.
    const juce::Rectangle<int> audioBand(1, 1, w - 2, 25), midiBand(1, b - 22, w - 2, 25);
    g.fillRect(audioBand);
    g.fillRect(midiBand);

    g.setColour(juce::Colours::white);
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    g.drawText("Audio Settings", audioBand, juce::Justification::centred, true);
    g.drawText("MIDI Inputs", midiBand, juce::Justification::centred, true);
}

// Only positions and the list's width are set here; both parts keep their heights, whatever the
// window's height is. At a width of 540 a 500 wide audio part starts at x = 20.
void CombinedSettingsWindow::resized()
{
    const auto w = getWidth();
    closeButton->setBounds(w - 24, 2, 20, 20);

    // Integer division rounds toward zero, also for a part wider than the window.
    const auto x = (w - audioSettings->getWidth()) / 2;
    audioSettings->setTopLeftPosition(x, 40);
    midiInputList->setBounds(x, audioSettings->getBottom() + 15, audioSettings->getWidth(), midiInputList->getHeight());
}

void CombinedSettingsWindow::buttonClicked(juce::Button*)
{
    if (auto* driver = asDriver(mc))
    {
        driver->saveDeviceSettings();

        // Stays null without a device manager, and createStateXml() also returns null while no
        // setup has been chosen explicitly. The driver is then initialised with null.
        std::unique_ptr<juce::XmlElement> setup;

        if (driver->deviceManager != nullptr)
            setup = driver->deviceManager->createStateXml();

        driver->initialiseAudioDevice(setup.get());
    }

    // The base window need not be the direct parent, so the whole chain of parents is searched.
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        if (auto* base = dynamic_cast<ModalBaseWindow*>(p))
        {
            // Deletes this window: nothing of it may be used afterwards.
            base->clearModalComponent();
            return;
        }
    }

    // Not shown by a base window: the window only hides, its owner deletes it.
    setVisible(false);
}

// The names are read afresh, and an index beyond their end yields an empty name and changes
// nothing.
void CombinedSettingsWindow::toggleButtonWasClicked(ToggleButtonList*, int index, bool value)
{
    const auto names = getMidiInputNames();
    const auto name = juce::isPositiveAndBelow(index, names.size()) ? names[index] : juce::String();

    if (name.isNotEmpty() && inputs.setEnabled)
        inputs.setEnabled(name, value);
}

void CombinedSettingsWindow::periodicCheckCallback(ToggleButtonList* list)
{
    const auto names = getMidiInputNames();

    // Only the number of devices is compared, which keeps the ticks untouched as long as it stays
    // the same.
    if (names.size() != numMidiInputs && list != nullptr)
    {
        list->rebuildList(names);
        numMidiInputs = names.size();
        // Called by hand, since the window's own size does not change here and the list has to be
        // placed again with its present height.
        resized();
        repaint();
    }
}
} // namespace mivo
