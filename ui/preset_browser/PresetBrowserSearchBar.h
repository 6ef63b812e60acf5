#pragma once

#include "ui/preset_browser/BetterLabel.h"

namespace mivo
{
/** The search field of the preset browser: a label right of the icon the look-and-feel draws. */
class PresetBrowserSearchBar : public juce::Component,
                               public PresetBrowserChildComponentBase
{
public:
    explicit PresetBrowserSearchBar(juce::Component* browser);

    void update() override {}
    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Label& getLabel() noexcept { return *inputLabel; }

private:
    std::unique_ptr<BetterLabel> inputLabel;
};
} // namespace mivo
