/*
 * Keeps a slider and one module attribute in step. User changes arrive in sliderValueChanged(),
 * which stores the value for the current mode and writes the attribute; the end of a drag then
 * writes once more with the value the drag began from. refreshFromAttribute() goes the other way
 * and sets the slider silently, so nothing is written back. The display mode selects range, skew,
 * suffix and text conversion, and a mode switch must apply the range before the value.
 */
#include "ui/widgets/MvSlider.h"

#include "modules/core/Processor.h"
#include "toolkit/text/DisplayModeText.h"
#include "toolkit/text/FrequencyText.h"

#include <cmath>
#include "ui/widgets/WidgetColours.h"

namespace mivo
{
// Modes are handed to DisplayModeText as plain ints. Four points are compared, so the order
// between Frequency and Pan has to be kept equal by hand.
static_assert((int) MvSlider::Frequency == (int) DisplayModeText::Frequency && (int) MvSlider::Pan == (int) DisplayModeText::Pan
                  && (int) MvSlider::NormalizedPercentage == (int) DisplayModeText::NormalizedPercentage
                  && (int) MvSlider::numModes == (int) DisplayModeText::numModes,
              "the slider's modes are the ones the texts are written for");

// Each colour change builds the text box again: juce::Slider's default box (on the left) is built
// once, after the colours.
MvSlider::MvSlider(const juce::String& name, bool buildTextBox) : juce::Slider(LinearHorizontal, NoTextBox)
{
    setName(name);
    initialiseWidget(*this);
    WidgetColours::set(*this, { { juce::TextEditor::highlightColourId, juce::Colour(0x8090ffb1) },
                                { juce::TextEditor::focusedOutlineColourId, juce::Colour(0xff90ffb1) } });

    if (buildTextBox)
        setTextBoxStyle(TextBoxLeft, ! isTextBoxEditable(), getTextBoxWidth(), getTextBoxHeight());
    setScrollWheelEnabled(true);
    // The slider is its own listener: this is how value changes and drags reach the slider
    // callbacks below.
    addListener(this);
}

MvSlider::~MvSlider()
{
    deleteTextBox();
    removeListener(this);

    // The controller owns the engine look-and-feel: letting it go would only build the text box again.
    if (&getLookAndFeel() != getEngineLookAndFeel())
        setLookAndFeel(nullptr);

    // This comes after the slider has let go of it, because a look-and-feel must outlive the
    // components that use it.
    filmstripLookAndFeel.reset();
}

juce::String MvSlider::frequencyToText(float hz)
{
    return mivo::frequencyToText(hz);
}

double MvSlider::textToFrequency(const juce::String& text)
{
    return mivo::textToFrequency(text);
}

juce::String MvSlider::getSuffixForMode(int mode, double panValue)
{
    return DisplayModeText::getSuffixForMode(mode, panValue);
}

// JUCE maps a value to proportion ^ skew, so solving p ^ skew = 0.5 gives log(0.5) / log(p). For 0
// to 20000 with centre 1000, p is 0.05 and the skew about 0.231. A centre at the start or end
// would need log(0) or divide by log(1) = 0, so these fall back to linear.
double MvSlider::getSkewForCentre(double start, double end, double centre)
{
    if (!(end > start) || centre < start || centre >= end || centre == start)
        return 1.0;

    return std::log(0.5) / std::log((centre - start) / (end - start));
}

juce::NormalisableRange<double> MvSlider::getRangeForMode(int mode)
{
    struct ModeRange
    {
        double start, end, interval, centre;
    };

    // The rows are indexed by the mode, so they must stay in the order of the enum.
    static constexpr ModeRange ranges[numModes] = {
        { 20.0, 20000.0, 1.0, 1500.0 }, // Frequency
        { -100.0, 0.0, 0.1, -18.0 },    // Decibel
        { 0.0, 20000.0, 1.0, 1000.0 },  // Time
        { 0.0, 18.0, 1.0, notGiven },   // TempoSync
        { 0.0, 1.0, 0.01, notGiven },   // Linear
        { 0.0, 1.0, 1.0, notGiven },    // Discrete
        { -100.0, 100.0, 1.0, notGiven }, // Pan
        { 0.0, 1.0, 0.01, notGiven }    // NormalizedPercentage
    };

    // This also catches numModes, the value a new slider has before a mode is chosen.
    if (!juce::isPositiveAndBelow(mode, (int) numModes))
        return { 0.0, 1.0 };

    const auto& r = ranges[mode];
    juce::NormalisableRange<double> range(r.start, r.end, r.interval);

    if (r.centre != notGiven)
        range.skew = getSkewForCentre(r.start, r.end, r.centre);

    return range;
}

// The reference serves both reading and writing. Without the range check, the initial mode
// numModes would index one past the array.
double& MvSlider::storedValueForMode()
{
    // A slider without a mode keeps its value aside: only the eight modes store one.
    return juce::isPositiveAndBelow(displayMode, (int) numModes) ? valuesPerMode[(size_t) displayMode] : spareValue;
}

void MvSlider::applyModeRange()
{
    setRange(modeRange.start, modeRange.end, modeRange.interval);
    // The skew is set each time, even when it is 1, so that a previous mode's skew does not stay
    // behind.
    setSkewFactor(modeRange.skew, false);
}

void MvSlider::setDisplayMode(int mode)
{
    // Choosing the current mode again changes nothing, so a range given by setDisplayRange()
    // survives.
    if (mode == displayMode)
        return;

    displayMode = mode;
    modeRange = getRangeForMode(mode);
    setTextValueSuffix(getSuffixForMode(mode, valuesPerMode[Pan]));
    applyModeRange();
    // The range must be in place first, as the slider clamps to it: -18 dB set while the range is
    // still 0 to 1 would become 0.
    setValue(storedValueForMode(), juce::dontSendNotification);
    repaint();
}

void MvSlider::setDisplayMode(int mode, double min, double max, double middle, double stepSize)
{
    // The limits may be new even when the mode is not; the value then stays, apart from being
    // clamped to them.
    if (mode == displayMode)
    {
        setDisplayRange(min, max, middle, stepSize);
        return;
    }

    displayMode = mode;
    setDisplayRange(min, max, middle, stepSize);
    setTextValueSuffix(getSuffixForMode(mode, valuesPerMode[Pan]));
    setValue(storedValueForMode(), juce::dontSendNotification);
    repaint();
}

void MvSlider::setDisplayRange(double min, double max, double middle, double stepSize)
{
    // A reversed or empty range would divide by zero wherever it is normalised.
    if (!(max > min))
        max = min + 1.0;

    // A step that is not given becomes 0.01; a negative one becomes 0, which means no snapping.
    modeRange = juce::NormalisableRange<double>(min, max, stepSize == notGiven ? 0.01 : juce::jmax(0.0, stepSize));

    if (middle != notGiven)
        modeRange.skew = getSkewForCentre(min, max, middle);

    applyModeRange();
}

void MvSlider::setFilmstripLookAndFeel(std::unique_ptr<FilmstripLookAndFeel> newLookAndFeel)
{
    // The new one is made current before the move deletes the old one, so the slider never points
    // to a deleted look-and-feel. Null returns it to the inherited one.
    setLookAndFeel(newLookAndFeel.get());
    filmstripLookAndFeel = std::move(newLookAndFeel);
}

void MvSlider::bindToAttribute(Processor* p, int attributeIndex, const juce::String& parameterName)
{
    MacroControlledObject::bindToAttribute(p, attributeIndex, parameterName);

    if (filmstripLookAndFeel == nullptr)
        useEngineLookAndFeel();

    // Binding sets the default colours again, so an owner's own colours have to be set afterwards.
    GlobalMivoLookAndFeel::setDefaultColours(*this);
    // The stored values belonged to the previous attribute.
    valuesPerMode.fill(0.0);

    // The modifier makes a single alt-click reset the value too.
    if (p != nullptr)
        setDoubleClickReturnValue(true, (double) p->getDefaultValue(attributeIndex), juce::ModifierKeys::altModifier);

    setName(parameterName);
}

void MvSlider::refreshFromAttribute(juce::NotificationType)
{
    setEnabled(!shouldBeDisabled());

    auto* p = getBoundProcessor();

    if (p == nullptr)
        return;

    const auto value = (double) p->getAttribute(getAttributeIndex());
    storedValueForMode() = value;

    // A two-value slider has a minimum and a maximum thumb, so one attribute value cannot place
    // it.
    if (getSliderStyle() != TwoValueHorizontal)
        setValue(value, juce::dontSendNotification);
}

juce::String MvSlider::getTextFromValue(double value)
{
    // The pan suffix depends on the sign of the stored value, so it is renewed here; other modes
    // keep the one set at the mode switch.
    if (displayMode == Pan)
        setTextValueSuffix(getSuffixForMode(Pan, valuesPerMode[Pan]));

    return DisplayModeText::fromValue(displayMode, value, getInterval(), getTextValueSuffix()).joined();
}

double MvSlider::getValueFromText(const juce::String& text)
{
    return DisplayModeText::toValue(displayMode, text);
}

void MvSlider::mouseDown(const juce::MouseEvent& e)
{
    // Right and ctrl clicks belong to the context menu; they never move the value.
    if (!e.mods.isLeftButtonDown() || e.mods.isCtrlDown())
    {
        openContextMenu();
        return;
    }

    if (openTextBoxOnShiftClick(e))
        return;

    markChangedByUser();
    // This runs before the modulator check, so a modulated slider can still be offered to a
    // learning macro.
    addToLearningMacro();

    // A global modulator drives the attribute: a click must not fight it.
    if (isTargetOfGlobalModulator())
        return;

    juce::Slider::mouseDown(e);
    // The base class has already run sliderDragStarted(), which begins the hold with an empty
    // position; this call comes later and supplies the real press point.
    beginHold(e.getPosition());
}

void MvSlider::mouseDrag(const juce::MouseEvent& e)
{
    setTravel((float) juce::roundToInt(e.getDistanceFromDragStart()));

    if (isEnabled())
        juce::Slider::mouseDrag(e);
}

void MvSlider::mouseUp(const juce::MouseEvent& e)
{
    cancelHold();
    juce::Slider::mouseUp(e);
}

void MvSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // When disabled, the wheel goes on to the parent, so a surrounding panel can still scroll.
    if (isEnabled())
        juce::Slider::mouseWheelMove(e, wheel);
    else
        juce::Component::mouseWheelMove(e, wheel);
}

void MvSlider::resized()
{
    juce::Slider::resized();
    if (auto* badge = findMacroBadge())
        badge->setBounds(getLocalBounds());
}

void MvSlider::setName(const juce::String& newName)
{
    if (newName == getName())
        return;

    juce::Slider::setName(newName);
    repaint();
}

void MvSlider::applyTextBoxValue(double newValue)
{
    // Setting it silently keeps sliderValueChanged() from running, so the typed value is written
    // once, by the next line.
    setValue(newValue, juce::dontSendNotification);
    writeAttribute((float) newValue);
}

void MvSlider::sliderValueChanged(juce::Slider*)
{
    driveConnectedMacro(getValue());

    // The connected macro has been driven by now; a slider taken by a learning macro, or one with
    // two values, stores and writes nothing.
    if (addToLearningMacro() || getSliderStyle() == TwoValueHorizontal)
        return;

    storedValueForMode() = getValue();

    if (auto* p = getBoundProcessor())
        p->setAttribute(getAttributeIndex(), (float) getValue(), juce::dontSendNotification);
}

void MvSlider::sliderDragStarted(juce::Slider*)
{
    valueAtDragStart = getValue();
    beginHold({});
}

void MvSlider::sliderDragEnded(juce::Slider*)
{
    cancelHold();
    // The attribute already holds the final value from the drag, so the start value is passed
    // along: a drag from 0.2 to 0.7 is recorded as one change from 0.2.
    writeAttribute((float) getValue(), true, (float) valueAtDragStart);
}
} // namespace mivo
