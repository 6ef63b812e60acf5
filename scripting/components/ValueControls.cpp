/*
 * Implements the slider, button, combo box and label that scripts create, together with the font
 * lists their properties offer. A constructor sets up the type's property names and defaults
 * unless the shared ones are in use, then places the component, loads its properties, registers
 * the script functions and publishes the tables. Later property changes enter at
 * applyPropertyChange, which brings dependent state such as the mode, the filmstrip or the item
 * count into line and writes the result with setScriptObjectProperty. Range, items and text are
 * read back from the properties, so the order of those writes matters. The slider and the label
 * add entries of their own to the saved state.
 */
#include "scripting/components/ValueControls.h"
#include "scripting/components/DefaultComponentSize.h"

#include "toolkit/identifiers/StaticIdentifier.h"
#include "scripting/content/ContentIds.h"
#include "scripting/api/ScriptValueConverters.h"
#include "controller/MainController.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/components/ScriptImage.h"
#include "toolkit/text/DisplayModeText.h"

#include <cmath>

namespace mivo::ScriptingApi
{
using juce::Identifier;
using juce::var;

namespace
{
// Returned by script functions that have no result, so the script sees undefined.
const var undefinedValue = var::undefined();

// Loads the filmstrip the text names, or clears it for the default skin; true when one is named.
bool updateFilmstrip(ImagePool::EntryPtr& filmstrip, const juce::String& t, MainController* mc)
{
    // The answer tells whether an image was named, not whether it loaded; the callers use it to
    // choose the text they keep in the property. An empty text and the default skin entry both
    // drop the current filmstrip.
    if (t.isNotEmpty() && t != "Use default skin")
    {
        filmstrip = PoolImages::load(mc, t);
        return true;
    }

    filmstrip.clear();
    return false;
}

juce::StringArray filmstripOptions(MainController* mc)
{
    // The second entry has to stay the exact text updateFilmstrip compares with, or choosing it
    // would be taken for an image reference.
    juce::StringArray sa { "Load new File", "Use default skin" };
    sa.addArray(PoolImages::getReferenceStrings(mc));
    return sa;
}

} // namespace

//==============================================================================
juce::StringArray FontOptions::getNames(Content* content)
{
    juce::StringArray sa { "Default", "Oxygen", "Source Code Pro" };
    // Without content, processor or controller the custom names are left out and the rest of the
    // list still stands.
    auto* p = content != nullptr ? content->getProcessorWithContent() : nullptr;

    if (auto* mc = p != nullptr ? p->getContentController() : nullptr)
    {
        juce::StringArray custom;
        mc->fillCustomFontNames(custom);

        // A custom typeface that repeats a name already listed is skipped; the system families
        // added afterwards are not checked.
        for (const auto& n : custom)
            sa.addIfNotAlreadyThere(n);
    }

    sa.addArray(juce::Font::findAllTypefaceNames());
    return sa;
}

juce::StringArray FontOptions::getStyles()
{
    return juce::Font::findAllTypefaceStyles(juce::Font("Arial", "Regular", 13.0f).getTypefaceName());
}

//==============================================================================
juce::StringArray Content::ScriptSlider::getModeNames()
{
    return DisplayModeText::getModeNames();
}

// An index outside 0 to 7, such as the -1 of an unknown name, gets the last row, whose step is 0.
// setMode compares a slider's properties with these numbers to see whether its range was edited,
// so changing a row also changes which sliders count as untouched.
Content::ScriptSlider::ModeRange Content::ScriptSlider::getModeRange(int modeIndex)
{
    switch (modeIndex)
    {
        case 0: return { 20.0, 20000.0, 1.0, 1500.0, true, " Hz" };
        case 1: return { -100.0, 0.0, 0.1, -18.0, true, " dB" };
        case 2: return { 0.0, 20000.0, 1.0, 1000.0, true, " ms" };
        case 3: return { 0.0, 18.0, 1.0, 0.0, false, {} };
        case 4: return { 0.0, 1.0, 0.01, 0.0, false, {} };
        case 5: return { 0.0, 1.0, 1.0, 0.0, false, {} };
        case 6: return { -100.0, 100.0, 1.0, 0.0, false, {} };
        case 7: return { 0.0, 1.0, 0.01, 0.0, false, "%" };
        default: return { 0.0, 1.0, 0.0, 0.0, false, {} };
    }
}

// Derives the value at half travel. With p as the share of the range below the centre,
// setSkewForCentre makes the skew log(0.5) / log(p), and 2 to the power of -1 / skew gives p back.
// Mode 0 has p = 1480 / 19980, about 0.074, a skew near 0.266 and so 1500 again; mode 3 has no
// centre, keeps a skew of 1 and gives 0 + 18 * 0.5 = 9.
double Content::ScriptSlider::getCentreValue(const ModeRange& r)
{
    juce::NormalisableRange<double> nr(r.start, r.end, r.step);

    if (r.hasCentre)
        nr.setSkewForCentre(r.centre);

    return r.start + (r.end - r.start) * std::pow(2.0, -1.0 / nr.skew);
}

Content::ScriptSlider::ScriptSlider(ProcessorWithScriptingContent* p, Content* c, const Identifier& name, int x, int y, int, int)
    : ScriptComponent(p, c, name, 0, &sharedTablesOf<ScriptSlider>(), &typeDefaultsOf<ScriptSlider>())
{
    if (! usesTypeDefaults())
    {
        // The names stand in the order of the Properties enum, whose indices getIdFor turns into
        // names; a new property needs the same place in both. The defaults below are keyed by
        // index, so their order is free.
        addPropertyIds(MIVO_STATIC_ID_LIST("mode", "style", "stepSize", "middlePosition", "suffix", "filmstripImage", "numStrips",
                         "isVertical", "scaleFactor", "mouseSensitivity", "dragDirection", "showValuePopup", "showTextBox",
                         "scrollWheel", "enableMidiLearn"));

        addPriorityProperty(MIVO_STATIC_ID("mode"));

        static const DefaultTable defaults { { Mode, "Linear" },
                                             { Style, "Knob" },
                                             { middlePosition, -1.0 },
                                             { stepSize, 0.01 },
                                             { ScriptComponent::min, 0.0 },
                                             { ScriptComponent::max, 1.0 },
                                             { ScriptComponent::defaultValue, 0.0 },
                                             { suffix, "" },
                                             { filmstripImage, "Use default skin" },
                                             { numStrips, 0 },
                                             { isVertical, true },
                                             { scaleFactor, 1.0 },
                                             { mouseSensitivity, 1.0 },
                                             { dragDirection, "Diagonal" },
                                             { showValuePopup, "No" },
                                             { showTextBox, true },
                                             { scrollWheel, true },
                                             { enableMidiLearn, true } };
        setDefaultValues(defaults);

        deactivateTypeProperties();
        // Publishing comes last in this block, when names, defaults and activation are complete.
        publishTypeDefaults(typeDefaultsOf<ScriptSlider>());
    }

    setDefaultPosition(x, y, DefaultComponentSize<ScriptSlider>::width, DefaultComponentSize<ScriptSlider>::height);
    writePositionIntoTree();

    // setMode can rewrite the range, step, suffix and middle, so a stored mode loads before the
    // stored values of those properties. Without one, mode keeps its initial 4, the row that
    // matches the defaults of 0 to 1 in steps of 0.01.
    if (getPropertyValueTree().hasProperty(MIVO_STATIC_ID("mode")))
        loadInitialProperty(Mode);

    // Their defaults leave the tree, the style, the filmstrip and the links as they are (the
    // default style is the knob a new slider has): only stored values load.
    loadStoredProperty(Style);
    loadStoredProperty(middlePosition);
    loadStoredProperty(stepSize);
    loadStoredProperty(ScriptComponent::min);
    loadStoredProperty(ScriptComponent::max);
    loadStoredProperty(suffix);
    loadStoredProperty(filmstripImage);
    loadStoredProperty(ScriptComponent::linkedTo);

    // The functions capture nothing and find their slider through the ApiClass pointer, which lets
    // sliders share one function table.
    addFunction1("setValuePopupFunction", [](ApiClass* a, var f) -> var {
        auto* s = componentOf<ScriptSlider>(a);
        s->valuePopupFunction = f;
        // The popup function is a member and not a property, so setting it changes nothing in the
        // tree; this message tells the tree's listeners by hand.
        s->getPropertyValueTree().sendPropertyChangeMessage("parameterId");
        return undefinedValue;
    });
    addFunction1("setMidPoint", [](ApiClass* a, var v) -> var { componentOf<ScriptSlider>(a)->setMidPoint((double) v); return undefinedValue; });
    addFunction3("setRange", [](ApiClass* a, var lo, var hi, var step) -> var {
        componentOf<ScriptSlider>(a)->setRange((double) lo, (double) hi, (double) step);
        return undefinedValue;
    });
    addFunction1("setMode", [](ApiClass* a, var m) -> var { componentOf<ScriptSlider>(a)->setMode(m.toString()); return undefinedValue; });
    addFunction1("setStyle", [](ApiClass* a, var s) -> var { componentOf<ScriptSlider>(a)->setStyle(s.toString()); return undefinedValue; });
    addFunction1("setMinValue", [](ApiClass* a, var v) -> var { componentOf<ScriptSlider>(a)->setMinValue((double) v); return undefinedValue; });
    addFunction1("setMaxValue", [](ApiClass* a, var v) -> var { componentOf<ScriptSlider>(a)->setMaxValue((double) v); return undefinedValue; });
    addFunction0("getMinValue", [](ApiClass* a) -> var { return componentOf<ScriptSlider>(a)->getMinValue(); });
    addFunction0("getMaxValue", [](ApiClass* a) -> var { return componentOf<ScriptSlider>(a)->getMaxValue(); });
    addFunction1("contains", [](ApiClass* a, var v) -> var { return componentOf<ScriptSlider>(a)->contains((double) v); });

    publishTables(sharedTablesOf<ScriptSlider>());
}

Content::ScriptSlider::~ScriptSlider()
{
    filmstrip.clear();
    valuePopupFunction = var();
}

// A var that holds a script function keeps a reference to its object, so it is let go here
// together with the links the base class drops.
void Content::ScriptSlider::dropScriptLinks()
{
    ScriptComponent::dropScriptLinks();
    valuePopupFunction = var();
}

void Content::ScriptSlider::deactivateTypeProperties()
{
    activate(MIVO_STATIC_ID("isPluginParameter"));
}

void Content::ScriptSlider::setRange(double newMin, double newMax, double newStepSize)
{
    // Only the last write asks for a notification, so listeners hear of the change when all three
    // values are in place. The middle position stays as it is; if it falls outside the new range,
    // getNormalisableRange uses the arithmetic middle instead.
    setScriptObjectProperty(ScriptComponent::min, newMin, false);
    setScriptObjectProperty(ScriptComponent::max, newMax, false);
    setScriptObjectProperty(stepSize, newStepSize, true);
}

void Content::ScriptSlider::setMidPoint(double x)
{
    // -1.0 is stored as it is and marks a slider without a middle of its own. Another value has to
    // lie strictly between min and max, or the arithmetic middle replaces it: in a range of 20 to
    // 20000, 5 becomes 10010.
    if (x != -1.0)
    {
        const double lo = (double) getScriptObjectProperty(ScriptComponent::min);
        const double hi = juce::jmax((double) getScriptObjectProperty(ScriptComponent::max), lo);

        // NaN would slip through both comparisons, hence the test of its own.
        if (std::isnan(x) || x <= lo || x >= hi)
            x = lo + (hi - lo) / 2.0;
    }

    setScriptObjectProperty(middlePosition, x, false);
}

// Stores the mode and moves the slider to the new mode's range, but only while it still has the
// old mode's own range, so that edited limits survive a change of mode. A name not in the list
// selects 4 and leaves the properties alone.
void Content::ScriptSlider::setMode(const juce::String& modeName)
{
    const auto names = getModeNames();
    const int index = names.indexOf(modeName);

    if (index < 0)
    {
        mode = 4;
        return;
    }

    mode = index;

    // Has to be read before the Mode property is written below, as the comparison needs the range
    // of the previous mode.
    const int oldIndex = names.indexOf(getScriptObjectProperty(Mode).toString());
    const auto oldRange = getModeRange(oldIndex);
    const double mid = (double) getScriptObjectProperty(middlePosition);

    // Doubles are compared exactly: values that setMode wrote itself come from the same table and
    // the same calculation, so they match. A middle of -1.0, the default, counts as untouched too.
    const bool untouched = (double) getScriptObjectProperty(ScriptComponent::min) == oldRange.start
                           && (double) getScriptObjectProperty(ScriptComponent::max) == oldRange.end
                           && (double) getScriptObjectProperty(stepSize) == oldRange.step
                           && (mid == -1.0 || mid == getCentreValue(oldRange));

    const auto newRange = getModeRange(index);
    setScriptObjectProperty(Mode, modeName, true);

    if (untouched && newRange.end != newRange.start)
    {
        // The limits go in before setMidPoint, which checks against the stored ones. On the way
        // from a range of 0 to 1 to mode 0, a centre of 1500 set first would lie above the old max
        // and end up as 0.5.
        setScriptObjectProperty(ScriptComponent::min, newRange.start, false);
        setScriptObjectProperty(ScriptComponent::max, newRange.end, false);
        setScriptObjectProperty(stepSize, newRange.step, false);

        juce::String newSuffix = newRange.suffix;

        // The suffix of mode 6 depends on where the value stands at this moment: above 0 it is R,
        // at 0 or below it is L.
        if (index == 6)
            newSuffix = ScriptValueHelpers::sanitizeFloat((double) getValue()) > 0.0f ? "R" : "L";

        setScriptObjectProperty(suffix, newSuffix, false);
        setMidPoint(getCentreValue(newRange));
    }
}

void Content::ScriptSlider::setStyle(const juce::String& styleName)
{
    // Names and ids run in parallel: "Range" is entry 3 and gives 9, the id isRange() asks for,
    // and "Knob" gives 7, the initial styleId. An unknown name is stored in the property but
    // leaves styleId as it was.
    static const juce::StringArray names { "Knob", "Horizontal", "Vertical", "Range" };
    static const int ids[] = { 7, 2, 3, 9 };
    const int index = names.indexOf(styleName);

    if (index >= 0)
        styleId = ids[index];

    setScriptObjectProperty(Style, styleName, true);
}

void Content::ScriptSlider::setMinValue(double v)
{
    // minValue and maxValue are the two ends selected on a range slider, separate from the min and
    // max properties that limit it. In another style the call logs an error and changes nothing.
    if (! isRange())
    {
        getParentContent()->logError("setMinValue() can only be called on sliders in 'Range' mode.");
        return;
    }

    minValue = v;
    sendValueChangeMessage();
}

void Content::ScriptSlider::setMaxValue(double v)
{
    if (! isRange())
    {
        getParentContent()->logError("setMaxValue() can only be called on sliders in 'Range' mode.");
        return;
    }

    maxValue = v;
    sendValueChangeMessage();
}

double Content::ScriptSlider::getMinValue() const
{
    // Other styles answer 0 here and 1 in getMaxValue, whatever the members still hold from an
    // earlier Range style.
    return isRange() ? minValue : 0.0;
}

double Content::ScriptSlider::getMaxValue() const
{
    return isRange() ? maxValue : 1.0;
}

bool Content::ScriptSlider::contains(double v) const
{
    // Both ends belong to the range; a slider in another style contains nothing.
    return isRange() && minValue <= v && v <= maxValue;
}

// The setters called here write the property themselves, so the ids handled in this chain do not
// go on to the base class; the others do.
void Content::ScriptSlider::applyPropertyChange(const Identifier& id, const var& newValue, bool notify)
{
    if (id == getIdFor(Mode))
        setMode(newValue.toString());
    else if (id == getIdFor(Style))
        setStyle(newValue.toString());
    else if (id == getIdFor(middlePosition))
        setMidPoint((double) newValue);
    else if (id == getIdFor(ScriptComponent::defaultValue))
    {
        const double lo = (double) getScriptObjectProperty(ScriptComponent::min);
        const double hi = (double) getScriptObjectProperty(ScriptComponent::max);
        const double v = (double) newValue;
        // Limits the default to the current range before it is stored: with 0 to 1, 1.5 becomes 1
        // and -2 becomes 0.
        const double limited = v < lo ? lo : juce::jmin(hi, v);
        setScriptObjectProperty(ScriptComponent::defaultValue, (double) ScriptValueHelpers::sanitizeFloat(limited), false);
    }
    else if (id == getIdFor(filmstripImage))
    {
        const auto t = newValue.toString();
        // A text that names no image is stored as the default skin entry, so the property shows
        // one of the offered options.
        setScriptObjectProperty(filmstripImage, updateFilmstrip(filmstrip, t, getController()) ? t : juce::String("Use default skin"), false);
    }
    else
        ScriptComponent::applyPropertyChange(id, newValue, notify);
}

juce::StringArray Content::ScriptSlider::getOptionsFor(const Identifier& id)
{
    if (id == getIdFor(Mode))
        return getModeNames();
    // These have to be the names setStyle knows; another one would not change the style id.
    if (id == getIdFor(Style))
        return { "Knob", "Horizontal", "Vertical", "Range" };
    if (id == getIdFor(stepSize))
        return { "0.01", "0.1", "1.0" };
    if (id == getIdFor(filmstripImage))
        return filmstripOptions(getController());
    if (id == getIdFor(dragDirection))
        return { "Diagonal", "Vertical", "Horizontal" };
    if (id == getIdFor(showValuePopup))
        return { "No", "Above", "Below", "Left", "Right" };

    return ScriptComponent::getOptionsFor(id);
}

void Content::ScriptSlider::restoreDefaultValue()
{
    setValue((double) ScriptValueHelpers::sanitizeFloat((double) getScriptObjectProperty(ScriptComponent::defaultValue)));
}

juce::ValueTree Content::ScriptSlider::exportAsValueTree() const
{
    auto v = ScriptComponent::exportAsValueTree();

    // The two ends are saved for a range slider only; restoreRange turns their absence into 0 and
    // 1.
    if (getScriptObjectProperty(Style).toString() == "Range")
    {
        v.setProperty("rangeMin", minValue, nullptr);
        v.setProperty("rangeMax", maxValue, nullptr);
    }

    return v;
}

void Content::ScriptSlider::restoreFromState(const juce::ValueTree& v, const var& storedValue)
{
    ScriptComponent::restoreFromState(v, storedValue);
    restoreRange(v);
}

void Content::ScriptSlider::restoreRange(const juce::ValueTree& v, bool stateHoldsNoRange)
{
    // Looked up in place: most saved sliders carry no range, and a restore runs for every one.
    const auto* lo = stateHoldsNoRange ? nullptr : v.getPropertyPointer(ContentIds::rangeMin);
    const auto* hi = stateHoldsNoRange ? nullptr : v.getPropertyPointer(ContentIds::rangeMax);
    // A missing entry resets its end, so a restore does not carry over the range the slider had
    // before. The members are set directly, without the style check of setMinValue and without a
    // change message.
    minValue = lo != nullptr ? (double) *lo : 0.0;
    maxValue = hi != nullptr ? (double) *hi : 1.0;
}

// Builds the mapping between the value and 0 to 1 from the current properties. It answers false
// when min is not below max, the middle sits on min or the step is not above 0; setValueNormalized
// then does nothing and getValueNormalized answers 0.
bool Content::ScriptSlider::getNormalisableRange(juce::NormalisableRange<double>& r) const
{
    const double lo = (double) getScriptObjectProperty(ScriptComponent::min);
    const double hi = (double) getScriptObjectProperty(ScriptComponent::max);
    const double step = (double) getScriptObjectProperty(stepSize);
    double mid = (double) getScriptObjectProperty(middlePosition);
    const double top = juce::jmax(lo, hi);

    // Written as a negated test so that NaN is caught as well. With the defaults, the middle of -1
    // lies below 0 and becomes 0.5.
    if (! (mid >= lo && mid < top))
        mid = lo + (top - lo) / 2.0;

    if (! (lo < hi && lo < mid && mid < hi && step > 0.0))
        return false;

    // This skew puts the middle at half travel: for 20 to 20000 with 1500 it is log(0.5) /
    // log(0.074), about 0.266, while a middle halfway gives 1, a linear range. The check above
    // keeps the quotient strictly between 0 and 1, so the divisor is finite and not 0.
    const double skew = std::log(0.5) / std::log((mid - lo) / (hi - lo));
    r = juce::NormalisableRange<double>(lo, hi, step, skew);
    return true;
}

void Content::ScriptSlider::setValueNormalized(double normalizedValue)
{
    juce::NormalisableRange<double> r;

    if (getNormalisableRange(r))
        setValue(r.convertFrom0to1(normalizedValue));
}

double Content::ScriptSlider::getValueNormalized() const
{
    juce::NormalisableRange<double> r;
    return getNormalisableRange(r) ? r.convertTo0to1((double) getValue()) : 0.0;
}

juce::Array<std::pair<int, var>> Content::ScriptSlider::getLinkedPropertyValues() const
{
    juce::Array<std::pair<int, var>> list;
    // The mode leads the list, ahead of the middle, step and suffix that setMode can overwrite.
    list.add({ Mode, var::undefined() });
    list.addArray(ScriptComponent::getLinkedPropertyValues());

    for (int i : { (int) middlePosition, (int) stepSize, (int) suffix, (int) ScriptComponent::defaultValue })
        list.add({ i, var::undefined() });

    return list;
}

//==============================================================================
Content::ScriptButton::ScriptButton(ProcessorWithScriptingContent* p, Content* c, const Identifier& name, int x, int y)
    : ScriptComponent(p, c, name, 0, &sharedTablesOf<ScriptButton>(), &typeDefaultsOf<ScriptButton>())
{
    if (! usesTypeDefaults())
    {
        // As for the slider, the names have to follow the order of the Properties enum.
        addPropertyIds(MIVO_STATIC_ID_LIST("filmstripImage", "numStrips", "isVertical", "scaleFactor", "radioGroup", "isMomentary",
                         "enableMidiLearn", "setValueOnClick"));

        deactivateTypeProperties();

        static const DefaultTable defaults { { filmstripImage, "" }, { numStrips, "2" },        { isVertical, true },
                                             { scaleFactor, 1.0 },   { radioGroup, 0 },         { isMomentary, 0 },
                                             { enableMidiLearn, true }, { setValueOnClick, false } };
        setDefaultValues(defaults);
        publishTypeDefaults(typeDefaultsOf<ScriptButton>());
    }

    setDefaultPosition(x, y, DefaultComponentSize<ScriptButton>::width, DefaultComponentSize<ScriptButton>::height);
    writePositionIntoTree();

    // The empty default leaves the filmstrip and the tree as they are: only a stored one loads.
    loadStoredProperty(filmstripImage);

    addFunction2("setPopupData", [](ApiClass* a, var data, var position) -> var {
        componentOf<ScriptButton>(a)->setPopupData(data, position);
        return undefinedValue;
    });

    publishTables(sharedTablesOf<ScriptButton>());
}

Content::ScriptButton::~ScriptButton()
{
    filmstrip.clear();
    popupData = var();
}

void Content::ScriptButton::deactivateTypeProperties()
{
    deactivate(MIVO_STATIC_ID("max"));
    deactivate(MIVO_STATIC_ID("min"));
    activate(MIVO_STATIC_ID("isPluginParameter"));
}

void Content::ScriptButton::setPopupData(const var& jsonData, const var& position)
{
    popupData = jsonData;

    auto r = juce::Result::ok();
    // Only r tells whether the value had the expected form. The data above has been replaced by
    // then, even when the check below throws.
    popupPosition = ScriptValueHelpers::varToIntRectangle(position, &r);

    if (r.failed())
        throw juce::String("position must be an array with this structure: [x, y, w, h]");
}

void Content::ScriptButton::applyPropertyChange(const Identifier& id, const var& newValue, bool notify)
{
    if (id == getIdFor(filmstripImage))
    {
        const auto t = newValue.toString();
        setScriptObjectProperty(filmstripImage, updateFilmstrip(filmstrip, t, getController()) ? t : juce::String(), false);
    }

    ScriptComponent::applyPropertyChange(id, newValue, notify);
}

juce::StringArray Content::ScriptButton::getOptionsFor(const Identifier& id)
{
    if (id == getIdFor(filmstripImage))
        return filmstripOptions(getController());

    return ScriptComponent::getOptionsFor(id);
}

//==============================================================================
Content::ScriptComboBox::ScriptComboBox(ProcessorWithScriptingContent* p, Content* c, const Identifier& name, int x, int y)
    : ScriptComponent(p, c, name, 0, &sharedTablesOf<ScriptComboBox>(), &typeDefaultsOf<ScriptComboBox>())
{
    if (! usesTypeDefaults())
    {
        addPropertyIds(MIVO_STATIC_ID_LIST("items", "fontName", "fontSize", "fontStyle", "enableMidiLearn", "popupAlignment"));

        addPriorityProperty(MIVO_STATIC_ID("items"));

        // Items are numbered from 1, hence the default value and the min of 1. Max is not listed
        // because it follows from the number of items.
        static const DefaultTable defaults { { Items, "" },
                                             { popupAlignment, "bottom" },
                                             { FontStyle, "plain" },
                                             { FontSize, 13.0 },
                                             { FontName, "Default" },
                                             { ScriptComponent::defaultValue, 1 },
                                             { ScriptComponent::min, 1.0 },
                                             { enableMidiLearn, false } };
        setDefaultValues(defaults);

        deactivateTypeProperties();
        publishTypeDefaults(typeDefaultsOf<ScriptComboBox>());
    }

    setDefaultPosition(x, y, DefaultComponentSize<ScriptComboBox>::width, DefaultComponentSize<ScriptComboBox>::height);
    writePositionIntoTree();

    // Loaded whether items are stored or not, because loading them is what brings max into line
    // with their number.
    loadInitialProperty(Items);

    addFunction1("addItem", [](ApiClass* a, var n) -> var { componentOf<ScriptComboBox>(a)->addItem(n.toString()); return undefinedValue; });
    addFunction0("getItemText", [](ApiClass* a) -> var { return componentOf<ScriptComboBox>(a)->getItemText(); });

    publishTables(sharedTablesOf<ScriptComboBox>());
}

Content::ScriptComboBox::~ScriptComboBox() = default;

void Content::ScriptComboBox::deactivateTypeProperties()
{
    // Both limits are tied to the item list, so they are not offered as properties to edit.
    deactivate(MIVO_STATIC_ID("max"));
    deactivate(MIVO_STATIC_ID("min"));
    activate(MIVO_STATIC_ID("isPluginParameter"));
}

// Walks the text once and counts at each line end. "A\r\n \nB" gives 1 at the first end, nothing
// for the line that holds a space and 1 at the closing zero, so 2 items. The result has to agree
// with getItems(), since max comes from this count and getItemText() indexes that list.
int Content::ScriptComboBox::countItems(const juce::String& itemText)
{
    // The lines as StringArray::addLines splits them ("\n", "\r" or "\r\n"), each counted when
    // it holds anything but white space, as getItems() keeps the lines that trim to text.
    int numItems = 0;
    bool lineHasText = false;

    for (auto p = itemText.getCharPointer();;)
    {
        const auto c = p.getAndAdvance();

        // The closing zero is treated as a line end, so a last line without a newline is counted
        // before the loop returns.
        if (c == 0 || c == '\n' || c == '\r')
        {
            numItems += lineHasText ? 1 : 0;
            lineHasText = false;

            if (c == 0)
                return numItems;

            // Takes the pair as one line end. The count would come out the same without it, as the
            // empty line between the two adds nothing.
            if (c == '\r' && *p == '\n')
                ++p;

            continue;
        }

        lineHasText = lineHasText || ! juce::CharacterFunctions::isWhitespace(c);
    }
}

juce::StringArray Content::ScriptComboBox::getItems() const
{
    juce::StringArray lines, items;
    lines.addLines(getScriptObjectProperty(Items).toString());

    // Blank lines are dropped and take no number: in "A\n\nB", B is item 2. The lines that stay
    // keep their outer spaces, because the trimmed text serves for the test only.
    for (const auto& l : lines)
        if (l.trim().isNotEmpty())
            items.add(l);

    return items;
}

void Content::ScriptComboBox::addItem(const juce::String& newName)
{
    // The new text is cut to 128 characters. On a list without items the leading newline makes a
    // blank line, which getItems() skips.
    const auto t = getScriptObjectProperty(Items).toString() + "\n" + newName.substring(0, 128);
    setScriptObjectProperty(Items, t, true);
    setScriptObjectProperty(ScriptComponent::min, 1, false);
    // Writing Items here does not pass through applyPropertyChange, which would count the lines
    // again, so max is raised by hand.
    setScriptObjectProperty(ScriptComponent::max, (int) getScriptObjectProperty(ScriptComponent::max) + 1, false);
}

juce::String Content::ScriptComboBox::getItemText() const
{
    const auto items = getItems();
    const int v = (int) getValue();

    // Item 1 sits at index 0. A value of 0 gives no text, while a negative one or one beyond the
    // last item gives "No options", as can happen once the list has become shorter.
    if (v >= 1 && v <= items.size())
        return items[v - 1];

    return v == 0 ? juce::String() : juce::String("No options");
}

void Content::ScriptComboBox::applyPropertyChange(const Identifier& id, const var& newValue, bool notify)
{
    if (id == getIdFor(Items))
    {
        setScriptObjectProperty(Items, newValue, true);
        // The items are stored first because the count reads them back from the property. With
        // three items max becomes 3, the number of the last one.
        setScriptObjectProperty(ScriptComponent::max, countItems(getScriptObjectProperty(Items).toString()), true);
    }

    ScriptComponent::applyPropertyChange(id, newValue, notify);
}

juce::StringArray Content::ScriptComboBox::getOptionsFor(const Identifier& id)
{
    if (id == getIdFor(FontName))
        return FontOptions::getNames(getParentContent());
    if (id == getIdFor(FontStyle))
        return FontOptions::getStyles();
    if (id == getIdFor(popupAlignment))
        return { "bottom", "top", "topRight", "bottomRight" };

    return ScriptComponent::getOptionsFor(id);
}

juce::Array<std::pair<int, var>> Content::ScriptComboBox::getLinkedPropertyValues() const
{
    auto list = ScriptComponent::getLinkedPropertyValues();
    list.add({ Items, var::undefined() });
    return list;
}

//==============================================================================
Content::ScriptLabel::ScriptLabel(ProcessorWithScriptingContent* p, Content* c, const Identifier& name, int x, int y)
    : ScriptComponent(p, c, name, 0, &sharedTablesOf<ScriptLabel>(), &typeDefaultsOf<ScriptLabel>())
{
    // The text's default is the name, as for every component.
    if (! usesTypeDefaults())
    {
        // Here too the names follow the order of the Properties enum.
        addPropertyIds(MIVO_STATIC_ID_LIST("fontName", "fontSize", "fontStyle", "alignment", "editable", "multiline", "updateEachKey"));

        setDefaultValue(ScriptComponent::saveInPreset, false);
        setDefaultValue(ScriptComponent::bgColour, (juce::int64) 0);
        setDefaultValue(ScriptComponent::itemColour, (juce::int64) 0);
        // The cast selects the 64-bit integer of var; as a 32-bit int this number would turn
        // negative.
        setDefaultValue(ScriptComponent::textColour, (juce::int64) 0xFFFFFFFF);
        setDefaultValue(FontStyle, "plain");
        setDefaultValue(FontSize, 13.0);
        setDefaultValue(FontName, "Arial");
        setDefaultValue(Alignment, "centred");
        setDefaultValue(Editable, true);
        setDefaultValue(Multiline, false);
        setDefaultValue(UpdateEachKey, false);

        deactivateTypeProperties();
        publishTypeDefaults(typeDefaultsOf<ScriptLabel>());
    }

    setDefaultPosition(x, y, DefaultComponentSize<ScriptLabel>::width, DefaultComponentSize<ScriptLabel>::height);
    writePositionIntoTree();

    // The text is the value: kept beside the property under the value lock, so that a view
    // reading it on the message thread never reads the property tree the script writes.
    loadInitialProperty(ScriptComponent::text);

    addFunction1("setEditable", [](ApiClass* a, var e) -> var { componentOf<ScriptLabel>(a)->setEditable((bool) e); return undefinedValue; });

    publishTables(sharedTablesOf<ScriptLabel>());
}

Content::ScriptLabel::~ScriptLabel() = default;

void Content::ScriptLabel::deactivateTypeProperties()
{
    deactivate(MIVO_STATIC_ID("defaultValue"));
    deactivate(MIVO_STATIC_ID("min"));
    deactivate(MIVO_STATIC_ID("max"));
    deactivate(MIVO_STATIC_ID("automationID"));
}

var Content::ScriptLabel::getValue() const
{
    // Answers from the copy that storeValue keeps, not from the text property, so the copy has to
    // follow when the property is written; setValue and assign see to that.
    return loadValue();
}

void Content::ScriptLabel::setValue(const var& newValue)
{
    // Anything but a string is ignored without an error. Callers that may hold another type
    // convert it first, as applyPropertyChange and restoreFromState do.
    if (! newValue.isString())
        return;

    setScriptObjectProperty(ScriptComponent::text, newValue, false);
    // The text is read back from the property, so both hold the same string. It is stored before
    // the message goes out, so a listener that asks for the value gets the new one.
    storeValue(getScriptObjectProperty(ScriptComponent::text).toString());
    sendValueChangeMessage();
}

bool Content::ScriptLabel::assign(const Identifier& id, const var& newValue)
{
    // An assignment the base class refuses leaves the value alone. An accepted one to the text is
    // copied to the value, but no value message is sent from here.
    if (! ScriptComponent::assign(id, newValue))
        return false;

    if (id == getIdFor(ScriptComponent::text))
        storeValue(getScriptObjectProperty(ScriptComponent::text).toString());

    return true;
}

void Content::ScriptLabel::setEditable(bool shouldBeEditable)
{
    // Works only while the content still allows components to be created; later calls log an error
    // and the property keeps its state.
    if (! getParentContent()->isCreationAllowed())
    {
        getParentContent()->logError("the editable state of a label can't be changed after onInit()");
        return;
    }

    setScriptObjectProperty(Editable, shouldBeEditable, false);
}

bool Content::ScriptLabel::acceptsMouseInput() const
{
    // A disabled label takes no mouse input even when it is editable.
    return (bool) getScriptObjectProperty(Editable) && (bool) getScriptObjectProperty(ScriptComponent::enabled);
}

int Content::ScriptLabel::getJustification() const
{
    return ScriptValueHelpers::getJustification(getScriptObjectProperty(Alignment).toString());
}

void Content::ScriptLabel::applyPropertyChange(const Identifier& id, const var& newValue, bool notify)
{
    if (id == getIdFor(ScriptComponent::text))
        setValue(newValue.toString());

    ScriptComponent::applyPropertyChange(id, newValue, notify);
}

juce::StringArray Content::ScriptLabel::getOptionsFor(const Identifier& id)
{
    if (id == getIdFor(FontName))
        return FontOptions::getNames(getParentContent());

    if (id == getIdFor(FontStyle))
    {
        // "Password" is not among the styles the system reports, so it is added to the list for
        // the label alone; the combo box does not offer it.
        auto sa = FontOptions::getStyles();
        sa.add("Password");
        return sa;
    }

    if (id == getIdFor(Alignment))
        return ScriptValueHelpers::getJustificationNames();

    return ScriptComponent::getOptionsFor(id);
}

juce::ValueTree Content::ScriptLabel::exportAsValueTree() const
{
    auto v = ScriptComponent::exportAsValueTree();
    // Saves the text under the entry that restoreFromState reads back.
    v.setProperty("value", getValue(), nullptr);
    return v;
}

// The second argument is not used. A state without a value yields an empty string, so restoring it
// clears the label and does not keep the old text.
void Content::ScriptLabel::restoreFromState(const juce::ValueTree& v, const var&)
{
    // The label reads its text from the state itself: a number there becomes its text.
    setValue(v.getProperty(ContentIds::value, juce::String()).toString());
}
} // namespace mivo::ScriptingApi
