#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A toggle button that can act as a momentary switch: on while pressed, off when released,
    with both changes sent to its listeners. Right-clicks never switch it. */
class MomentaryToggleButton : public juce::ToggleButton
{
public:
    explicit MomentaryToggleButton(const juce::String& name) : juce::ToggleButton(name) {}

    void setMomentary(bool shouldBeMomentary) noexcept { isMomentary = shouldBeMomentary; }
    bool getMomentary() const noexcept { return isMomentary; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    bool isMomentary = false;
};
} // namespace mivo
