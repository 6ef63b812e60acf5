#pragma once

#include "ui/widgets/KeyboardBase.h"
#include "toolkit/notifications/SafeChangeBroadcaster.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <functional>
#include <memory>

namespace mivo
{
class MainController;
class CustomKeyboardLookAndFeelBase;

/** The engine's on-screen keyboard: plays into the controller's keyboard state, draws its keys
    through a CustomKeyboardLookAndFeelBase (a script may take over through the scripted
    look-and-feel) or from the key images of the image pool, and can latch notes in toggle mode. */
class CustomKeyboard : public juce::MidiKeyboardComponent,
                       public SafeChangeListener,
                       public juce::Button::Listener,
                       public KeyboardBase
{
public:
    static constexpr int narrowKeyWidth = 14;
    static constexpr int wideKeyWidth = 18;
    static constexpr juce::uint32 octaveLabelColour = 0xff808080;

    explicit CustomKeyboard(MainController* mc);
    ~CustomKeyboard() override;

    /** Called with (event, isDown) before a press or release; returning true consumes it. */
    std::function<bool(const juce::MouseEvent&, bool)> mouseCallback;

    // KeyboardBase
    bool isMpeKeyboard() const override { return false; }
    void setLowestVisibleKey(int lowestNote) override { MidiKeyboardComponent::setLowestVisibleKey(lowestNote); }
    float getKeyWidth() const override { return MidiKeyboardComponent::getKeyWidth(); }
    bool showsOctaveNumber() const override { return showOctaveNumber; }
    int getLowKey() const override { return lowKey; }
    int getHiKey() const override { return hiKey; }
    bool hasCustomGraphics() const override { return useCustomGraphics; }
    float getBlackKeyRatio() const override { return getBlackNoteLengthProportion(); }
    bool isToggleMode() const override { return toggleMode; }
    int getMidiChannel() const override { return MidiKeyboardComponent::getMidiChannel(); }

    /** True switches to the pool's key images; a missing image switches them off again. */
    void setCustomGraphics(bool shouldUseCustomGraphics) override;

    /** Low is kept in 0..100 and high in 10..128; a high below the low is raised to it. */
    void setKeyRange(int lowKey, int hiKey) override;
    void setKeyWidth(float newKeyWidth) override;
    void setDisplayOctaveNumber(bool shouldDisplay) override { showOctaveNumber = shouldDisplay; repaint(); }
    void setBlackKeyRatio(float ratio) override;
    void setToggleMode(bool shouldBeToggleMode) override { toggleMode = shouldBeToggleMode; }

    /** Releases the keys in use and plays on the channel clamped to 1..16. */
    void setMidiChannel(int channel) override;
    void setVectorGraphics(bool useVectorGraphics, bool useFlatStyle) override;
    bool isFlatStyle() const override;

    /** "C3" for middle C and the other Cs with their octave while octave numbers are shown, else empty. */
    juce::String getOctaveLabel(int noteNumber) const;

    /** Where a white key's label is centred: the bottom quarter of the key. */
    static juce::Rectangle<float> getOctaveLabelArea(juce::Rectangle<float> keyArea);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    /** "OctaveUp" moves the shown octaves up, every other button down. */
    void buttonClicked(juce::Button* b) override;
    void changeListenerCallback(SafeChangeBroadcaster*) override { repaint(); }

    juce::String getWhiteNoteText(int) override { return {}; }

protected:
    void drawWhiteNote(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour noteFillColour) override;

private:
    CustomKeyboardLookAndFeelBase* getKeyboardLookAndFeel() const;
    bool drawKeyImage(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown);
    void paintKeys(juce::Graphics& g, juce::Colour background);
    void loadKeyImages();

    MainController* mc;
    std::unique_ptr<juce::LookAndFeel> ownedLookAndFeel;
    std::array<juce::Image, 12> upImages, downImages;

    bool useCustomGraphics = false;
    bool narrowKeys = true;
    int lowKey = 12;
    int hiKey = 127;
    bool showOctaveNumber = false;
    bool toggleMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomKeyboard)
};
} // namespace mivo
