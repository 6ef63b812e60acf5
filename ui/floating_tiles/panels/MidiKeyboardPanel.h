/*
 * Declares a tile panel that owns one keyboard behind the KeyboardBase interface and maps layout
 * properties to it. What was asked for is held apart from what is shown: mpeKeyboardRequested
 * comes from the layout, mpeModeEnabled from the MPE data, and the keyboard's kind follows from
 * both. The updater carries mode changes over to the message thread, where components may be
 * replaced.
 */
#pragma once

#include "modules/modulators/MPEModulator.h"
#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/widgets/ComponentWithKeyboard.h"
#include "ui/widgets/KeyboardBase.h"

namespace mivo
{
/** The controller's on-screen keyboard in a tile: the ordinary keyboard, or the MPE keyboard
    while the layout asks for it and MPE mode is on. */
class MidiKeyboardPanel : public FloatingTileContent,
                          public juce::Component,
                          public ComponentWithKeyboard,
                          public MPEDataListener
{
public:
    // Numbering goes on from the base class's ids, and getPropertyId() looks the names up by the
    // same order.
    enum KeyboardPropertyId
    {
        CustomGraphics = FloatingTileContent::numPropertyIds,
        KeyWidth,
        LowKey,
        HiKey,
        BlackKeyRatio,
        DefaultAppearance,
        DisplayOctaveNumber,
        ToggleMode,
        MidiChannel,
        MPEKeyboard,
        MPEStartChannel,
        MPEEndChannel,
        UseVectorGraphics,
        UseFlatStyle,
        numKeyboardPropertyIds
    };

    static constexpr int defaultHeight = 72;
    static constexpr int maxDefaultWidth = 868;

    explicit MidiKeyboardPanel(FloatingTile* parent);
    ~MidiKeyboardPanel() override;

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }
    // 72 in the default look, else 0, when resized() lets the keyboard fill the panel.
    int getFixedHeightHint() const override { return defaultAppearance ? defaultHeight : 0; }

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numKeyboardPropertyIds; }
    juce::Identifier getPropertyId(int index) const override;

    KeyboardBase& getKeyboard() const noexcept { return *keyboard; }
    juce::Component* getKeyboardComponent() const;
    int getMpeStartChannel() const noexcept { return mpeStart; }
    int getMpeEndChannel() const noexcept { return mpeEnd; }

    // Any thread: only stores the mode and defers the rebuild.
    void onMpeModeChanged(bool enabled) override;
    void onMpeModulatorAssigned(MPEModulator*, bool) override {}
    void onMpeStateRestored() override {}

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    struct Updater : public juce::AsyncUpdater
    {
        explicit Updater(MidiKeyboardPanel& p) : parent(p) {}
        void handleAsyncUpdate() override;
        MidiKeyboardPanel& parent;
    };

    void applySettings(const juce::var& object);
    void setKeyboard(std::unique_ptr<KeyboardBase> newKeyboard);

    Updater updater { *this };
    // The last imported settings, reapplied by the updater; void until an object is imported.
    juce::var lastObject;
    // Atomic because onMpeModeChanged() may write it on another thread than the one that applies
    // the settings.
    std::atomic<bool> mpeModeEnabled { false };
    bool mpeKeyboardRequested = false;
    bool defaultAppearance = true;
    // Owned here and replaced as a whole, so a reference from getKeyboard() ends with the next
    // change of kind.
    std::unique_ptr<KeyboardBase> keyboard;
    int mpeStart = 2;
    int mpeEnd = 16;
};
} // namespace mivo
