#pragma once

#include "ui/dialogs/settings/ToggleButtonList.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace mivo
{
class MainController;
class ModalBaseWindow;

/** The audio device settings over the list of MIDI input devices, in one window shown by the
    editor's modal base window. Closing it stores the device setup, opens the device again with
    that setup and lets the base window delete it.
*/
class CombinedSettingsWindow : public juce::Component,
                               public juce::Button::Listener,
                               public ToggleButtonList::Listener
{
public:
    /** Where the window finds the system's MIDI inputs; an empty function uses the system's. */
    struct MidiInputs
    {
        std::function<juce::StringArray()> getNames;
        std::function<bool(const juce::String& name)> isEnabled;
        std::function<void(const juce::String& name, bool enabled)> setEnabled;
    };

    static constexpr int checkIntervalMs = 4000;

    CombinedSettingsWindow(MainController* mc, std::unique_ptr<juce::Component> audioSettings, MidiInputs inputs = {});
    ~CombinedSettingsWindow() override;

    /** The window with the device selector of the controller's driver over the base window;
        null when the controller has no audio device of its own (as in a plug-in host). */
    static CombinedSettingsWindow* show(MainController* mc, ModalBaseWindow& baseWindow);

    void paint(juce::Graphics& g) override;
    void resized() override;

    void buttonClicked(juce::Button* b) override;
    void toggleButtonWasClicked(ToggleButtonList* list, int index, bool value) override;
    void periodicCheckCallback(ToggleButtonList* list) override;

    juce::Component& getAudioSettings() noexcept { return *audioSettings; }
    ToggleButtonList& getMidiInputList() noexcept { return *midiInputList; }
    juce::Button& getCloseButton() noexcept { return *closeButton; }
    int getNumMidiInputs() const noexcept { return numMidiInputs; }

private:
    juce::StringArray getMidiInputNames() const;

    GlobalMivoLookAndFeel laf;
    int numMidiInputs = 0;
    MainController* mc = nullptr;
    std::unique_ptr<juce::Component> audioSettings;
    std::unique_ptr<ToggleButtonList> midiInputList;
    std::unique_ptr<juce::Button> closeButton;
    MidiInputs inputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CombinedSettingsWindow)
};
} // namespace mivo
