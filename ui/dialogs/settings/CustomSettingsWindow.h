#pragma once

#include "controller/files/GlobalSettingManager.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace mivo
{
class MainController;

/** The end user's settings form: a column of labelled rows (zoom, streaming mode, voices,
    MIDI-learn reset, sample folder, debug log...), each of which can be switched off. Every
    change acts at once on the controller's global settings in memory; the settings owner
    writes them when the instance ends.
*/
class CustomSettingsWindow : public juce::Component,
                             public juce::ComboBox::Listener,
                             public juce::Button::Listener
{
public:
    enum Row
    {
        Driver = 0,
        Device,
        Output,
        BufferSize,
        SampleRate,
        GlobalBPM,
        ScaleFactor,
        UseOpenGL,
        StreamingMode,
        VoiceAmountMultiplier,
        ClearMidiCC,
        SampleLocation,
        DebugMode,
        numRows
    };

    enum ColourIds
    {
        textColourId = 0xf1244
    };

    static constexpr int rowHeight = 40;
    static constexpr int controlHeight = 30;

    /** Zoom entries outside this range are dropped: a scale of 0 would leave no editor to use,
        and the settings file refuses what lies beyond. */
    static constexpr double minZoom = GlobalSettingManager::minScaleFactor;
    static constexpr double maxZoom = GlobalSettingManager::maxScaleFactor;

    CustomSettingsWindow(MainController& mc, bool buildMenus);
    ~CustomSettingsWindow() override;

    /** The 14 property ids: one per row, then "ScaleFactorList". */
    static const juce::Array<juce::Identifier>& getPropertyIds();

    void setFont(const juce::Font& f) { font = f; }
    const juce::Font& getFont() const noexcept { return font; }

    void setRowEnabled(int row, bool shouldBeOn);
    bool isRowEnabled(int row) const { return row >= 0 && row < numRows && rowOn[(size_t) row]; }

    /** Enabled and usable here: the driver, device, output, buffer-size and sample-rate rows only
        show where this instance drives an audio device itself (a plug-in's host owns it). */
    bool isRowShown(int row) const;

    /** True for the rows that set the audio device. */
    static bool isDeviceRow(int row) noexcept { return row >= Driver && row <= SampleRate; }

    /** Where the label of a shown selector row is drawn; empty for other rows. */
    juce::Rectangle<int> getRowLabelBounds(int row) const;

    /** The zoom entries as given; entries that are not finite numbers in [minZoom, maxZoom] are left out. */
    void setZoomList(const juce::Array<juce::var>& list);
    const juce::Array<juce::var>& getZoomList() const noexcept { return zoomList; }

    /** 40 per shown row, plus 40 for the sample location text. */
    int getHeightForRows() const;

    /** Refills the selectors from the global settings (no change notification) and rereads the sample folder. */
    void rebuildMenus();
    void rebuildScaleFactorList();

    /** Applies the multiplier of the global settings to every sound generator. */
    static void rebuildVoiceLimits(MainController& mc);

    juce::ComboBox* getSelector(int row);
    juce::TextButton* getButton(int row);

    /** The label text of a row, empty for the button rows. */
    static juce::String getRowLabel(int row);

    void comboBoxChanged(juce::ComboBox* selector) override;
    void buttonClicked(juce::Button* b) override;

    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    void chooseSampleFolder();
    bool drivesAudioDevice() const;

    /** Wide enough for the longest shown label, at least the left half less the gap. */
    int getLabelWidth() const;

    MainController& mc;
    std::array<bool, numRows> rowOn {};
    juce::Array<juce::var> zoomList;
    juce::Font font;
    juce::String sampleLocationText; // read once per menu rebuild: reading may repair the link file
    GlobalMivoLookAndFeel ownLookAndFeel;
    std::unique_ptr<juce::LookAndFeel> scriptLookAndFeel;

    juce::OwnedArray<juce::ComboBox> selectors; // rows 0 to 9
    juce::OwnedArray<juce::TextButton> buttons; // rows 10 to 12

    JUCE_DECLARE_WEAK_REFERENCEABLE(CustomSettingsWindow)
    JUCE_DECLARE_NON_COPYABLE(CustomSettingsWindow)
};
} // namespace mivo
