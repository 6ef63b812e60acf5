#include "ui/preset_browser/PresetBrowserChildComponentBase.h"

#include "ui/preset_browser/PresetBrowser.h"

namespace mivo
{
PresetBrowserLookAndFeelMethods& PresetBrowserChildComponentBase::getPresetBrowserLookAndFeel()
{
    if (auto* browser = dynamic_cast<PresetBrowser*>(browserComponent.get()))
        return browser->getPresetBrowserLookAndFeel();

    // A child that outlived its browser still draws, with the plain defaults.
    static DefaultPresetBrowserLookAndFeel fallback;
    return fallback;
}
} // namespace mivo
