#pragma once

#include "ui/widgets/PresetBrowserLookAndFeelMethods.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** What every child of the preset browser shares: the weak link to its browser and the
    look-and-feel methods it draws with. */
class PresetBrowserChildComponentBase
{
public:
    explicit PresetBrowserChildComponentBase(juce::Component* browser) : browserComponent(browser) {}
    virtual ~PresetBrowserChildComponentBase() = default;

    /** Takes the browser's options and look-and-feel again. */
    virtual void update() = 0;

    /** The methods of the first look-and-feel set at or above the browser when it has them,
        else the browser's own default. */
    PresetBrowserLookAndFeelMethods& getPresetBrowserLookAndFeel();

    juce::Component* getBrowserComponent() const { return browserComponent.get(); }

protected:
    juce::WeakReference<juce::Component> browserComponent;
};
} // namespace mivo
