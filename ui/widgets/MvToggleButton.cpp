/*
 * Links a toggle button to a module attribute and, on the same press, to an optional popup. A
 * click reaches buttonClicked(), which drives the connected macro and then writes 1 or 0;
 * refreshFromAttribute() brings outside changes back into the button. The popup is toggled on
 * mouse down, independently of the attribute.
 */
#include "ui/widgets/MvToggleButton.h"

#include "modules/core/Processor.h"
#include "ui/floating_tiles/FloatingTileLayoutPopup.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

namespace mivo
{
MvToggleButton::MvToggleButton(const juce::String& name) : MomentaryToggleButton(name)
{
    initialiseWidget(*this);
    addListener(this);
}

MvToggleButton::~MvToggleButton()
{
    removeListener(this);
    setLookAndFeel(nullptr);
    // The button has to let go of the look-and-feel before it is deleted.
    filmstripLookAndFeel.reset();
}

void MvToggleButton::setFilmstripLookAndFeel(std::unique_ptr<FilmstripLookAndFeel> newLookAndFeel)
{
    // Made current first, since the move below deletes the previous one.
    setLookAndFeel(newLookAndFeel.get());
    filmstripLookAndFeel = std::move(newLookAndFeel);
}

void MvToggleButton::bindToAttribute(Processor* p, int attributeIndex, const juce::String& parameterName)
{
    MacroControlledObject::bindToAttribute(p, attributeIndex, parameterName);

    if (filmstripLookAndFeel == nullptr)
        useEngineLookAndFeel();

    GlobalMivoLookAndFeel::setDefaultColours(*this);
}

void MvToggleButton::refreshFromAttribute(juce::NotificationType)
{
    setEnabled(!shouldBeDisabled());

    if (auto* p = getBoundProcessor())
    {
        const bool on = p->getAttribute(getAttributeIndex()) >= 0.5f;

        // Setting the state just on a real change avoids needless notifications when
        // stateNotification asks for them.
        if (on != getToggleState())
            setToggleState(on, stateNotification);
    }
}

void MvToggleButton::mouseDown(const juce::MouseEvent& e)
{
    // Other buttons belong to the context menu.
    if (!e.mods.isLeftButtonDown())
    {
        openContextMenu();
        return;
    }

    addToLearningMacro();
    markChangedByUser();
    beginHold(e.getPosition());
    MomentaryToggleButton::mouseDown(e);
    togglePopup();
}

void MvToggleButton::setPopupData(const juce::var& layout, juce::Rectangle<int> position)
{
    popupData = layout;
    popupPosition = position;
}

FloatingTilePopup* MvToggleButton::getCurrentPopup() const noexcept
{
    return currentPopup.getComponent();
}

void MvToggleButton::togglePopup()
{
    // The current popup is passed in so that a second press can close it; the safe pointer turns
    // null if the popup is deleted elsewhere.
    currentPopup = FloatingTileLayoutPopup::toggle(*this, popupData, popupPosition, currentPopup.getComponent());
}

void MvToggleButton::mouseUp(const juce::MouseEvent& e)
{
    cancelHold();
    MomentaryToggleButton::mouseUp(e);
}

void MvToggleButton::resized()
{
    MomentaryToggleButton::resized();
    if (auto* badge = findMacroBadge())
        badge->setBounds(getLocalBounds());
}

void MvToggleButton::buttonClicked(juce::Button*)
{
    const bool on = getToggleState();
    driveConnectedMacro(on ? 1.0 : 0.0);

    // While a macro is learning this button, the click is used for that and the attribute stays as
    // it is.
    if (!addToLearningMacro())
        writeAttribute(on ? 1.0f : 0.0f);
}
} // namespace mivo
