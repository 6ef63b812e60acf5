/*
 * Hosts a keyboard in a tile and swaps it between the ordinary and the MPE kind.
 * importProperties() keeps a copy of the layout object in lastObject and hands it to
 * applySettings(), which replaces the keyboard if its kind no longer fits and then writes the
 * settings to it. A mode change takes another path: onMpeModeChanged() stores a flag and triggers
 * the updater, which later reapplies lastObject and lays the panel out. The MPE keyboard needs
 * both the layout's request and the mode flag; either one alone leaves the ordinary keyboard in
 * place.
 */
#include "ui/floating_tiles/panels/MidiKeyboardPanel.h"

#include "controller/MainController.h"
#include "controller/automation/MPEData.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "modules/modulators/editor/MPEKeyboard.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/widgets/CustomKeyboard.h"
#include "ui/widgets/CustomKeyboardLookAndFeelBase.h"

#include <cmath>

namespace mivo
{
namespace
{
MPEData* getMpeData(MainController* mc)
{
    return mc != nullptr && mc->hasMidiControllerAutomationHandler() ? &mc->getMidiControllerAutomationHandler().getMPEData()
                                                                      : nullptr;
}

// Layouts come from outside: JUCE's keyboard needs a positive key width and a ratio within 0..1.
float readNumber(const juce::var& v, double fallback, double low, double high)
{
    // Finiteness is tested before the limits because a NaN fails both comparisons in jlimit() and
    // would pass through. For the key width, 0 becomes 1, 900 becomes 500 and an infinite value
    // becomes the fallback 14.
    const auto d = (double) v;
    return (float) (std::isfinite(d) ? juce::jlimit(low, high, d) : fallback);
}
} // namespace

MidiKeyboardPanel::MidiKeyboardPanel(FloatingTile* parent) : FloatingTileContent(parent)
{
    setInterceptsMouseClicks(false, true);
    setPanelColour(bgColour, juce::Colour(0xff646464));
    setPanelColour(itemColour1, juce::Colour(0x1affffff));
    setPanelColour(itemColour2, juce::Colours::white);
    setPanelColour(itemColour3, juce::Colour(0xff90ffb1));

    setKeyboard(std::make_unique<CustomKeyboard>(getController()));
    keyboard->setLowestVisibleKey(12);
    keyboard->setVectorGraphics(true, false);

    if (auto* data = getMpeData(getController()))
        data->addListener(this);
}

MidiKeyboardPanel::~MidiKeyboardPanel()
{
    // Unregistering comes before the cancel: in the other order, a mode change arriving between
    // the two could queue an update again.
    if (auto* data = getMpeData(getController()))
        data->removeListener(this);

    updater.cancelPendingUpdate();
    keyboard = nullptr;
}

const juce::Identifier& MidiKeyboardPanel::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("Keyboard");
    return id;
}

juce::Component* MidiKeyboardPanel::getKeyboardComponent() const
{
    return dynamic_cast<juce::Component*>(keyboard.get());
}

juce::Identifier MidiKeyboardPanel::getPropertyId(int index) const
{
    // The names follow the order of KeyboardPropertyId, as the index is offset by CustomGraphics:
    // LowKey, two places after it, gives ids[2]. A property added to the enum needs its name at
    // the same place here.
    static const juce::Identifier ids[] = { "CustomGraphics", "KeyWidth", "LowKey", "HiKey", "BlackKeyRatio",
                                            "DefaultAppearance", "DisplayOctaveNumber", "ToggleMode", "MidiChannel",
                                            "MPEKeyboard", "MPEStartChannel", "MPEEndChannel", "UseVectorGraphics",
                                            "UseFlatStyle" };

    if (index >= CustomGraphics && index < numKeyboardPropertyIds)
        return ids[index - CustomGraphics];

    return FloatingTileContent::getPropertyId(index);
}

juce::var MidiKeyboardPanel::getDefaultValue(int index) const
{
    switch (index)
    {
        case CustomGraphics: return false;
        case KeyWidth: return 14.0;
        case LowKey: return 9;
        case HiKey: return 127;
        case BlackKeyRatio: return 0.7;
        case DefaultAppearance: return true;
        case DisplayOctaveNumber: return false;
        case ToggleMode: return false;
        case MidiChannel: return 1;
        case MPEKeyboard: return false;
        case MPEStartChannel: return 2;
        case MPEEndChannel: return 16;
        case UseVectorGraphics: return true;
        case UseFlatStyle: return false;
        default: return FloatingTileContent::getDefaultValue(index);
    }
}

juce::var MidiKeyboardPanel::exportProperties() const
{
    auto object = FloatingTileContent::exportProperties();
    const auto& k = *keyboard;

    writeProperty(object, KeyWidth, (double) k.getKeyWidth(), {});
    writeProperty(object, DisplayOctaveNumber, k.showsOctaveNumber(), {});
    writeProperty(object, LowKey, k.getLowKey(), {});
    writeProperty(object, HiKey, k.getHiKey(), {});
    writeProperty(object, CustomGraphics, k.hasCustomGraphics(), {});
    writeProperty(object, DefaultAppearance, defaultAppearance, {});
    writeProperty(object, BlackKeyRatio, (double) k.getBlackKeyRatio(), {});
    writeProperty(object, ToggleMode, k.isToggleMode(), {});
    writeProperty(object, MidiChannel, k.getMidiChannel(), {});
    // Both keyboard kinds draw with vectors whatever was asked for.
    writeProperty(object, UseVectorGraphics, true, {});
    writeProperty(object, UseFlatStyle, k.isFlatStyle(), {});
    // The request is written, not the kind of keyboard in use, so a layout saved while MPE mode is
    // off still asks for the MPE keyboard when it is loaded again.
    writeProperty(object, MPEKeyboard, mpeKeyboardRequested, {});
    writeProperty(object, MPEStartChannel, mpeStart, {});
    writeProperty(object, MPEEndChannel, mpeEnd, {});
    return object;
}

void MidiKeyboardPanel::importProperties(const juce::var& object)
{
    FloatingTileContent::importProperties(object);
    // A copy, so a later mode change can apply the same settings whatever the caller does with its
    // own object. Input that is no object leaves a void value, which the updater takes as nothing
    // to reapply.
    lastObject = object.getDynamicObject() != nullptr ? juce::var(object.getDynamicObject()->clone().get()) : juce::var();
    applySettings(lastObject);
}

void MidiKeyboardPanel::setKeyboard(std::unique_ptr<KeyboardBase> newKeyboard)
{
    // The move deletes the previous keyboard, and a JUCE component leaves its parent when it is
    // destroyed, so just the new one has to be added.
    keyboard = std::move(newKeyboard);

    if (auto* c = getKeyboardComponent())
        addAndMakeVisible(c);
}

void MidiKeyboardPanel::applySettings(const juce::var& object)
{
    mpeKeyboardRequested = (bool) readProperty(object, MPEKeyboard);
    const bool wantsMpe = mpeKeyboardRequested && mpeModeEnabled.load();

    if (wantsMpe != keyboard->isMpeKeyboard())
    {
        if (wantsMpe)
            setKeyboard(std::make_unique<mivo::MPEKeyboard>(getController()));
        else
            setKeyboard(std::make_unique<CustomKeyboard>(getController()));
    }

    // Bound after the swap, as a reference taken earlier would point to the deleted keyboard. A
    // fresh keyboard also depends on the calls below for its settings.
    auto& k = *keyboard;
    k.setCustomGraphics((bool) readProperty(object, CustomGraphics));
    k.setKeyRange(toInt(readProperty(object, LowKey)), toInt(readProperty(object, HiKey)));
    k.setKeyWidth(readNumber(readProperty(object, KeyWidth), 14.0, 1.0, 500.0));
    defaultAppearance = (bool) readProperty(object, DefaultAppearance);
    k.setDisplayOctaveNumber((bool) readProperty(object, DisplayOctaveNumber));
    k.setBlackKeyRatio(readNumber(readProperty(object, BlackKeyRatio), 0.7, 0.0, 1.0));
    k.setToggleMode((bool) readProperty(object, ToggleMode));
    k.setMidiChannel(toInt(readProperty(object, MidiChannel)));
    k.setVectorGraphics((bool) readProperty(object, UseVectorGraphics), (bool) readProperty(object, UseFlatStyle));

    mpeStart = toInt(readProperty(object, MPEStartChannel));
    // The end is at least the start: 5 and 3 give the range 5 to 5.
    mpeEnd = juce::jmax(mpeStart, toInt(readProperty(object, MPEEndChannel)));

    const auto bg = getPanelColour(bgColour);

    if (auto* custom = dynamic_cast<CustomKeyboard*>(keyboard.get()))
    {
        // A fully transparent background also makes the shadow and the separator lines
        // transparent, so they don't stay behind as visible marks.
        if (bg.getAlpha() == 0)
        {
            custom->setColour(juce::MidiKeyboardComponent::shadowColourId, bg);
            custom->setColour(juce::MidiKeyboardComponent::keySeparatorLineColourId, bg);
        }

        // In flat style the panel's colours become key colours: the background colour is used for
        // the white keys and the second item colour for the black ones. A look-and-feel of another
        // class fails the cast and keeps its own colours.
        if (custom->isFlatStyle())
            if (auto* laf = dynamic_cast<CustomKeyboardLookAndFeelBase*>(&custom->getLookAndFeel()))
            {
                laf->whiteKeyColour = bg;
                laf->overlayColour = getPanelColour(itemColour1);
                laf->blackKeyColour = getPanelColour(itemColour2);
                laf->keyDownColour = getPanelColour(itemColour3);
            }
    }
    else if (auto* mpe = dynamic_cast<mivo::MPEKeyboard*>(keyboard.get()))
    {
        mpe->setColour(mivo::MPEKeyboard::bgColour, bg);
        mpe->setColour(mivo::MPEKeyboard::keyOnColour, getPanelColour(itemColour1));
        mpe->setColour(mivo::MPEKeyboard::waveColour, getPanelColour(itemColour2));
        mpe->setColour(mivo::MPEKeyboard::dragColour, getPanelColour(itemColour3));
        mpe->setChannelRange(mpeStart, mpeEnd);
    }
}

void MidiKeyboardPanel::onMpeModeChanged(bool enabled)
{
    // The flag is stored before the trigger, so the update finds the new mode. Several changes in
    // quick succession can end in one update, which reads the latest value.
    mpeModeEnabled.store(enabled);
    updater.triggerAsyncUpdate();
}

void MidiKeyboardPanel::Updater::handleAsyncUpdate()
{
    // Before a layout object has been imported there is nothing to reapply; the stored mode is
    // read by the next applySettings().
    if (parent.lastObject.isVoid())
        return;

    parent.applySettings(parent.lastObject);
    parent.resized();
}

void MidiKeyboardPanel::paint(juce::Graphics& g)
{
    g.fillAll(getPanelColour(bgColour));
}

void MidiKeyboardPanel::resized()
{
    auto* c = getKeyboardComponent();

    if (c == nullptr)
        return;

    if (keyboard->isMpeKeyboard() || ! defaultAppearance)
        c->setBounds(getLocalBounds());
    else
    {
        // The default look is centred and capped: a width of 1000 gives a keyboard of 868 at x 66,
        // a width of 600 one of 600 at x 0.
        const int w = juce::jmin(getWidth(), maxDefaultWidth);
        c->setBounds((getWidth() - w) / 2, 0, w, defaultHeight);
    }
}
} // namespace mivo
