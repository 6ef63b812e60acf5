#pragma once

#include "ui/preset_browser/NiceLabel.h"
#include "ui/preset_browser/PresetBrowserChildComponentBase.h"

namespace mivo
{
/** The preset browser's label: the note field and the modal window's name field. */
class BetterLabel : public NiceLabel,
                    public PresetBrowserChildComponentBase
{
public:
    explicit BetterLabel(juce::Component* browser) : PresetBrowserChildComponentBase(browser) {}

    /** Background: the highlight colour, faint; font: the browser's font. */
    void update() override;
};
} // namespace mivo
