/*
 * Puts an engine slider on screen for a script slider and translates the component's properties
 * into slider settings. The constructor creates the slider, binds it to the processor attribute at
 * the component's index and applies the initial state while the text box is held back. After that,
 * single property changes come through updateComponent(index, value), full refreshes through
 * updateComponent(), and value changes through updateValue() or refreshFromProcessorAttribute().
 * Related properties are read and applied as a group, and rangeIsValid carries the result of the
 * range check into the enabled state. The drag callbacks frame a host gesture and show the value
 * popup.
 */
#include "scripting/view/SliderWrapper.h"
#include "scripting/view/ScriptedControlAudioParameter.h"

#include "scripting/content/ContentHelpers.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "scripting/processor/JavascriptThreadPool.h"
#include "scripting/view/ScriptComponentWrapperFactory.h"
#include "scripting/view/ScriptContentComponent.h"
#include "scripting/view/ValuePopup.h"
#include "toolkit/text/DisplayModeText.h"
#include "ui/widgets/MvSlider.h"

#include <utility>
#include "ui/widgets/WidgetColours.h"

namespace mivo::ScriptCreatedComponentWrappers
{
namespace
{
const ScriptComponentWrapperFactory::Registration<SliderWrapper> sliderRegistration { ScriptingApi::Content::ScriptSlider::getStaticObjectName() };

constexpr double maximumRange = 100000.0;

// Gives null if the content has no script processor, so the constructor can pass the result on
// without a check of its own.
Processor* processorOf(ScriptContentComponent& content)
{
    auto* p = content.getScriptProcessor();
    return p != nullptr ? p->getContentProcessor() : nullptr;
}
} // namespace

using ScriptComponent = ScriptingApi::Content::ScriptComponent;
using ScriptSlider = ScriptingApi::Content::ScriptSlider;

SliderWrapper::SliderWrapper(ScriptContentComponent& content, int index) : ScriptCreatedComponentWrapper(content, index)
{
    auto* sc = getScriptComponent();

    // Leaves the wrapper without a widget, which is why the methods below test getComponent()
    // before they call getSlider().
    if (sc == nullptr)
        return;

    const auto name = sc->getName().toString();
    // The look-and-feel, the colours and the style each build the text box again: without a box
    // while they are set, the default one is built once at the end (unless the style chose one).
    auto slider = std::make_unique<MvSlider>(name, false);
    // Must be filled before applyInitialState(), since updateSliderStyle() and updateFilmstrip()
    // reset it when they choose the text box themselves.
    pendingTextBox = TextBoxStyle { juce::Slider::TextBoxLeft, ! slider->isTextBoxEditable(), slider->getTextBoxWidth(),
                                    slider->getTextBoxHeight() };

    slider->addListener(this);
    slider->setValue((double) sc->getValue(), juce::dontSendNotification);
    slider->bindToAttribute(processorOf(content), index, name);

    // The wrapper's base takes ownership here, so from this point the slider is reached through
    // getSlider().
    setWidget(std::move(slider));
    applyInitialState();

    // The exchange empties the member as it reads it, so the held-back box is used at most once.
    // If a bar style, the two-value style or a filmstrip has reset it, the box they chose stays.
    if (const auto box = std::exchange(pendingTextBox, std::nullopt))
        getSlider().setTextBoxStyle(box->position, box->readOnly, box->width, box->height);

    // The range and mode may have changed since the value was first set, so the slider takes it
    // from the attribute again.
    getSlider().refreshFromAttribute(juce::dontSendNotification);
}

// The listener is this object, so it has to be taken off while the slider still exists. The base
// class part, destroyed later, holds the widget. A wrapper built without a script component has no
// slider to detach from.
SliderWrapper::~SliderWrapper()
{
    if (getComponent() != nullptr)
        getSlider().removeListener(this);
}

// Precondition: getComponent() isn't null. The cast is unchecked and relies on the constructor
// installing an MvSlider and nothing else.
MvSlider& SliderWrapper::getSlider() const
{
    return *static_cast<MvSlider*>(getComponent());
}

ScriptSlider& SliderWrapper::getScriptSlider() const
{
    return *static_cast<ScriptSlider*>(getScriptComponent());
}

// Reads the stored property, which lets the group updates below work from the complete set
// whichever member changed. Needs a script component.
juce::var SliderWrapper::property(int index) const
{
    return getScriptComponent()->getScriptObjectProperty(index);
}

// Both limits are inclusive, so 0 to 100000 passes and 0 to 100001 fails. Equal ends fail too, as
// does a NaN in any argument, because every comparison with NaN is false.
bool SliderWrapper::isValidRange(double min, double max, double stepSize)
{
    return min < max && stepSize > 0.0 && min >= -maximumRange && max <= maximumRange;
}

// Has to agree with updateComponent(index, value): suffix, textColour and scrollWheel are named
// there as the last of their groups, so they return true here and the earlier members fall through
// to false. If a group gets a new last property, both places change together.
bool SliderWrapper::isAppliedInInitialPass(int index) const
{
    // A group is set at its last property (the filmstrip at its first: it reads the whole group
    // and the later calls find it unchanged); the others change nothing on the knob.
    switch (index)
    {
        case ScriptComponent::text:
        case ScriptComponent::enabled:
        case ScriptComponent::tooltip:
        case ScriptComponent::textColour:
        case ScriptComponent::automationId:
        case ScriptComponent::useUndoManager:
        case ScriptSlider::suffix:
        case ScriptSlider::filmstripImage:
        case ScriptSlider::mouseSensitivity:
        case ScriptSlider::scrollWheel:
        case ScriptSlider::enableMidiLearn: return true;
        default: return false;
    }
}

void SliderWrapper::updateComponent(int index, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent(index, newValue);

    if (getComponent() == nullptr)
        return;

    auto& s = getSlider();

    switch (index)
    {
        case ScriptComponent::text: s.setName(newValue.toString()); break;
        case ScriptComponent::enabled: updateEnabledFlag(); break;
        case ScriptComponent::min:
        case ScriptComponent::max:
        case ScriptComponent::defaultValue:
        case ScriptSlider::Mode:
        case ScriptSlider::stepSize:
        case ScriptSlider::middlePosition:
        case ScriptSlider::suffix:
            // Seven properties feed one range calculation. Running it once, at the last of them,
            // avoids passing through half-set states such as a new minimum above the old maximum.
            if (! waitsForLastOfGroup(index, ScriptSlider::suffix))
                updateSliderRange();
            break;
        case ScriptComponent::tooltip: s.setTooltip(newValue.toString()); break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour:
            if (! waitsForLastOfGroup(index, ScriptComponent::textColour))
                updateColours();
            break;
        case ScriptComponent::automationId: s.bindToAutomationSlot(newValue.toString()); break;
        case ScriptComponent::useUndoManager: s.setUndoable((bool) newValue); break;
        case ScriptSlider::Style:
            if (! isApplyingInitialState()) // the last of the style group below runs it
                updateSliderStyle();
            break;
        case ScriptSlider::filmstripImage:
        case ScriptSlider::numStrips:
        case ScriptSlider::isVertical:
        case ScriptSlider::scaleFactor: updateFilmstrip(); break;
        case ScriptSlider::mouseSensitivity: updateMouseSensitivity(); break;
        case ScriptSlider::dragDirection:
        case ScriptSlider::showTextBox:
        case ScriptSlider::scrollWheel:
            if (waitsForLastOfGroup(index, ScriptSlider::scrollWheel))
                break;

            // Read from the property because newValue may belong to the drag direction or the text
            // box flag.
            s.setScrollWheelEnabled((bool) property(ScriptSlider::scrollWheel));
            updateSliderStyle();
            break;
        case ScriptSlider::enableMidiLearn: s.setContextMenuEnabled((bool) newValue); break;
        default: break;
    }
}

// Joins the script's enabled property with rangeIsValid: enabled with a range of 5 to 5 still
// gives a disabled knob. Each path through updateSliderRange() sets the flag first and then ends
// here.
void SliderWrapper::updateEnabledFlag()
{
    // An invalid range keeps the knob disabled until a valid one arrives, whatever the refreshes
    // of the content do to the widget in between.
    auto& s = getSlider();
    s.setScriptEnabled((bool) property(ScriptComponent::enabled) && rangeIsValid);
    s.refreshFromAttribute(juce::dontSendNotification);
}

// Applies mode, range, skew, suffix and default value together. There are three outcomes: tempo
// sync with its own limits, a disabled 0 to 1 knob for an invalid range, or the component's own
// range.
void SliderWrapper::updateSliderRange()
{
    auto& s = getSlider();
    auto& sc = getScriptSlider();
    auto min = (double) property(ScriptComponent::min);
    auto max = (double) property(ScriptComponent::max);
    const auto step = (double) property(ScriptSlider::stepSize);
    const auto middle = (double) property(ScriptSlider::middlePosition);
    const int mode = sc.getModeIndex();

    if (mode == MvSlider::TempoSync)
    {
        // Clamps to 0 to 18 and centres on the midpoint: -5 to 100 becomes 0 to 18 with 9 in the
        // middle. Step size and middle position aren't used in this mode.
        min = juce::jmax(0.0, min);
        max = juce::jmin(18.0, max);
        s.setDisplayMode(MvSlider::TempoSync, min, max, (min + max) * 0.5, 1.0);
        // This mode doesn't go through isValidRange(), so the flag is set by hand. A false left by
        // an earlier range would otherwise keep the knob disabled.
        rangeIsValid = true;
        updateEnabledFlag();
        return;
    }

    rangeIsValid = isValidRange(min, max, step);

    if (!rangeIsValid)
    {
        // A harmless placeholder range, as the component's values can't be used. The suffix and
        // the default value are left as they were.
        s.setDisplayMode(MvSlider::Linear, 0.0, 1.0);
        s.setSkewFactor(1.0, false);
        updateEnabledFlag();
        return;
    }

    // Clears the skew of an earlier middle position, since a new one is set below only if the
    // middle lies strictly inside the range. With 0 to 100, a middle of 25 is used, while 0 or 100
    // counts as not given.
    s.setSkewFactor(1.0, false);
    s.setDisplayMode(mode, min, max, middle > min && middle < max ? middle : MvSlider::notGiven);
    // Follows setDisplayMode(), which isn't told the step, so that the component's own step size
    // is applied.
    s.setRange(min, max, step);

    // Set after the range, with the same ends, so that skew and range belong together.
    if (middle > min && middle < max)
        s.setSkewFactor(MvSlider::getSkewForCentre(min, max, middle), false);

    // The host parameter of the control names the same suffix.
    s.setTextValueSuffix(DisplayModeText::getSuffixForMode(mode, property(ScriptSlider::suffix).toString(), s.getValue()));

    const auto defaultValue = (double) property(ScriptComponent::defaultValue);

    // Both ends count as inside: with 0 to 1, a default of 1 is accepted. One outside the range
    // leaves the double-click value unchanged. The modifier lets an alt-click reset the knob as
    // well.
    if (min <= defaultValue && defaultValue <= max)
        s.setDoubleClickReturnValue(true, defaultValue, juce::ModifierKeys::altModifier);

    updateEnabledFlag();
}

void SliderWrapper::updateSliderStyle()
{
    auto& s = getSlider();
    int style = getScriptSlider().getStyleId();

    // Only this style is refined by the drag direction. Any text other than exactly "Horizontal"
    // or "Vertical" keeps dragging in both directions.
    if (style == juce::Slider::RotaryHorizontalVerticalDrag)
    {
        const auto direction = property(ScriptSlider::dragDirection).toString();
        style = direction == "Horizontal" ? juce::Slider::RotaryHorizontalDrag
                : direction == "Vertical" ? juce::Slider::RotaryVerticalDrag
                                          : juce::Slider::RotaryHorizontalVerticalDrag;
    }

    s.setSliderStyle((juce::Slider::SliderStyle) style);

    // A style that chooses its own text box replaces the default one the constructor holds back.
    if (style == juce::Slider::TwoValueHorizontal || style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
        pendingTextBox.reset();

    if (style == juce::Slider::TwoValueHorizontal)
        s.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);

    const bool showTextBox = (bool) property(ScriptSlider::showTextBox);
    s.setTextBoxEnabled(showTextBox);

    // On a bar the text box lies over the bar itself, so it gets the slider's full current size.
    // Without a box the outline is made transparent too; updateColours() doesn't set that colour
    // id, so it isn't painted over there.
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        if (!showTextBox)
            s.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

        s.setTextBoxStyle(showTextBox ? juce::Slider::TextBoxAbove : juce::Slider::NoTextBox, !showTextBox, s.getWidth(),
                          s.getHeight());
    }
}

void SliderWrapper::updateMouseSensitivity()
{
    const auto sensitivity = (double) property(ScriptSlider::mouseSensitivity);

    // JUCE counts this in pixels for a full sweep, with 250 as its default, so 2.0 gives 500
    // pixels and a slower knob, and 0.5 gives 125. The lower bound matters for tiny factors: 0.001
    // truncates to 0 and is raised to 1.
    if (sensitivity != 1.0)
        getSlider().setMouseDragSensitivity(juce::jmax(1, (int) (sensitivity * 250.0)));
}

void SliderWrapper::updateColours()
{
    auto& s = getSlider();
    // An empty optional is unequal to any array, so the first call always applies the colours,
    // whatever their values. Later calls with the same four values stop at the comparison.
    const std::array<juce::uint32, 4> argb { ContentHelpers::colourFromVar(property(ScriptComponent::bgColour)),
                                             ContentHelpers::colourFromVar(property(ScriptComponent::itemColour)),
                                             ContentHelpers::colourFromVar(property(ScriptComponent::itemColour2)),
                                             ContentHelpers::colourFromVar(property(ScriptComponent::textColour)) };

    // Only this wrapper sets these eight colours after the widget's constructor.
    if (appliedColours == argb)
        return;

    appliedColours = argb;

    // Every colour change makes the slider build its text box again: without the box while the
    // colours change, it is built once (a box being typed into keeps its text instead).
    const auto position = s.getTextBoxPosition();
    const bool hideBox = position != juce::Slider::NoTextBox && ! s.hasKeyboardFocus(true);
    const bool readOnly = ! s.isTextBoxEditable();
    // Position, editability and size are all read before the box is hidden, because hiding
    // overwrites the position and the last step needs it to bring the same box back.
    const int boxWidth = s.getTextBoxWidth(), boxHeight = s.getTextBoxHeight();

    if (hideBox)
        s.setTextBoxStyle(juce::Slider::NoTextBox, readOnly, boxWidth, boxHeight);

    const juce::Colour colours[] = { juce::Colour(argb[0]), juce::Colour(argb[1]), juce::Colour(argb[2]), juce::Colour(argb[3]) };
    WidgetColours::set(s, { { juce::Slider::backgroundColourId, colours[0] },
                            { juce::Slider::thumbColourId, colours[1] },
                            { juce::Slider::trackColourId, colours[2] },
                            { juce::Slider::textBoxTextColourId, colours[3] },
                            { ComponentColourIds::componentOutlineColourId, colours[0] },
                            { ComponentColourIds::componentFillTopColourId, colours[1] },
                            { ComponentColourIds::componentFillBottomColourId, colours[2] },
                            { ComponentColourIds::componentTextColourId, colours[3] } });

    if (hideBox)
        s.setTextBoxStyle(position, readOnly, boxWidth, boxHeight);
}

void SliderWrapper::updateFilmstrip()
{
    const auto& strip = getScriptSlider().getFilmstrip();
    auto* image = strip ? strip.getData() : nullptr;

    // Without a loaded image the slider keeps its present look, and the remembered filmstrip
    // values stay untouched.
    if (image == nullptr)
        return;

    const auto imageId = property(ScriptSlider::filmstripImage).toString();
    const int strips = (int) property(ScriptSlider::numStrips);
    const auto scale = (double) property(ScriptSlider::scaleFactor);

    if (imageId == filmstripImageId && strips == numStrips && scale == scaleFactor)
        return;

    filmstripImageId = imageId;
    numStrips = strips;
    scaleFactor = scale;

    auto laf = std::make_unique<FilmstripLookAndFeel>();
    laf->setFilmstripImage(*image, strips, (bool) property(ScriptSlider::isVertical));
    laf->setScaleFactor(scale);

    // The slider takes ownership of the new look-and-feel below. The rotary drag style is set
    // whatever the Style property says.
    auto& s = getSlider();
    pendingTextBox.reset(); // a filmstrip shows no text box
    s.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    s.setFilmstripLookAndFeel(std::move(laf));
    s.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
}

// Applies the properties afresh without relying on a changed index. Mouse sensitivity, filmstrip
// and colours have early exits of their own, so repeated refreshes stay cheap.
void SliderWrapper::updateComponent()
{
    if (getComponent() == nullptr)
        return;

    auto& s = getSlider();
    s.setUndoable((bool) property(ScriptComponent::useUndoManager));
    s.setTooltip(property(ScriptComponent::tooltip).toString());
    s.setName(property(ScriptComponent::text).toString());
    updateEnabledFlag();
    updateMouseSensitivity();
    updateFilmstrip();
    updateSliderRange();
    // Comes after updateSliderRange(), because the slider would clamp the value to the old range.
    s.setValue((double) getScriptComponent()->getValue(), juce::dontSendNotification);

    // A filmstrip sets its own slider style and hides the text box, and updateSliderStyle() would
    // undo that.
    if (!getScriptSlider().getFilmstrip())
    {
        updateSliderStyle();
        updateColours();
    }

    s.repaint();
}

// The argument is unused, as the bound attribute is the source of the value. The tooltip follows
// the refresh because it may contain the value text.
void SliderWrapper::updateValue(const juce::var&)
{
    if (getComponent() == nullptr)
        return;

    getSlider().refreshFromAttribute(juce::dontSendNotification);
    updateTooltip();
}

void SliderWrapper::refreshFromProcessorAttribute()
{
    if (getComponent() != nullptr)
        getSlider().refreshFromAttribute(juce::dontSendNotification);
}

void SliderWrapper::updateTooltip()
{
    const auto tooltip = property(ScriptComponent::tooltip).toString();

    // Only a copy of the property text is changed, so the placeholder is still there next time:
    // "Mix {VALUE}" reads "Mix 50%" at a value text of "50%". Tooltips without the placeholder are
    // left alone.
    if (tooltip.contains("{VALUE}"))
    {
        auto& s = getSlider();
        s.setTooltip(tooltip.replace("{VALUE}", s.getTextFromValue(s.getValue())));
    }
}

// Prefers the script's own popup function and falls back to the slider's value text if there is no
// engine or function, the lock is taken, or the call fails.
juce::String SliderWrapper::getTextForValuePopup()
{
    if (getComponent() == nullptr)
        return {};

    auto& s = getSlider();
    const auto& function = getScriptSlider().getValuePopupFunction();
    auto* owner = getContentComponent().getScriptProcessor();
    auto* scriptOwner = owner != nullptr ? owner->getContentScriptOwner() : nullptr;
    auto* engine = scriptOwner != nullptr ? scriptOwner->getScriptEngine() : nullptr;

    if (engine != nullptr && function.isObject())
    {
        // Tried once, never waited for: while the script compiles the plain value text shows.
        auto* mc = getScriptComponent()->getController();
        auto* pool = mc != nullptr ? dynamic_cast<JavascriptThreadPool*>(mc->getScriptThread()) : nullptr;
        const ReadWriteSpinLock::ScopedTryRead sl(pool != nullptr ? &pool->getLookAndFeelRenderLock() : nullptr);

        if (sl.ok())
        {
            // The function runs with the script component as its this object and the current value
            // as its single argument.
            juce::var arg(s.getValue());
            auto result = juce::Result::ok();
            const auto text = engine->callFunction(function, juce::var::NativeFunctionArgs(juce::var(getScriptComponent()), &arg, 1), &result);

            if (result.wasOk())
                return text.toString();
        }
    }

    return s.getTextFromValue(s.getValue());
}

// Works without a script component, popup or widget: the position text is then empty, the popup
// size zero, and style 0 is neither of the bar styles.
juce::Point<int> SliderWrapper::getValuePopupPosition(juce::Rectangle<int> b) const
{
    const auto where = getScriptComponent() != nullptr ? property(ScriptSlider::showValuePopup).toString() : juce::String();
    auto* popup = getValuePopup();
    const int style = getComponent() != nullptr ? (int) getSlider().getSliderStyle() : 0;
    const bool bar = style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;

    return ValuePopup::getPositionFor(where, b, popup != nullptr ? juce::Point<int>(popup->getWidth(), popup->getHeight()) : juce::Point<int>(), bar);
}

void SliderWrapper::sliderDragStarted(juce::Slider*)
{
    // The host hears one gesture for the whole drag: automation recorded by touch starts here.
    if (auto* parameter = ScriptedControlAudioParameter::findFor(getScriptComponent()))
        parameter->beginUserGesture();

    // Any text other than exactly "No" shows the popup, since the text also names its position.
    if (getComponent() != nullptr && property(ScriptSlider::showValuePopup).toString() != "No")
        showValuePopup();
}

// Looks up the parameter as the start of the drag does, so that each begun gesture is closed. The
// popup goes by timer and stays readable for a moment.
void SliderWrapper::sliderDragEnded(juce::Slider*)
{
    if (auto* parameter = ScriptedControlAudioParameter::findFor(getScriptComponent()))
        parameter->endUserGesture();

    startPopupHidingTimer();
}
} // namespace mivo::ScriptCreatedComponentWrappers
