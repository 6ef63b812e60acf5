#pragma once

#include "pools/SharedPoolBase.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "scripting/components/ScriptComponent.h"

namespace mivo::ScriptingApi
{
/** The font names and styles the property editor offers for the font properties. */
struct FontOptions
{
    /** "Default", "Oxygen", "Source Code Pro", the controller's custom typefaces, then the system families. */
    static juce::StringArray getNames(Content* content);

    /** The styles of the system's "Arial" family (whatever font is chosen). */
    static juce::StringArray getStyles();
};

/** The numeric control: a knob or a bar whose value lies in a range chosen by its mode. */
class Content::ScriptSlider : public Content::ScriptComponent
{
public:
    enum Properties
    {
        Mode = ScriptComponent::numProperties,
        Style,
        stepSize,
        middlePosition,
        suffix,
        filmstripImage,
        numStrips,
        isVertical,
        scaleFactor,
        mouseSensitivity,
        dragDirection,
        showValuePopup,
        showTextBox,
        scrollWheel,
        enableMidiLearn,
        numSliderProperties
    };

    /** One row of the mode table. */
    struct ModeRange
    {
        double start, end, step, centre; // centre 0 with skew 1 means no centre
        bool hasCentre;
        juce::String suffix;
    };

    static const juce::Identifier& getStaticObjectName()
    {
        static const juce::Identifier typeName = IdentifierTable::get("ScriptSlider");
        return typeName;
    }

    ScriptSlider(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y, int w = 0, int h = 0);
    ~ScriptSlider() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromState(const juce::ValueTree& v, const juce::var& storedValue) override;

    /** The range a "Range" slider keeps in its saved state ("rangeMin", "rangeMax"); a caller
        that knows the state holds neither says so and nothing is looked up. */
    void restoreRange(const juce::ValueTree& v, bool stateHoldsNoRange = false);
    juce::StringArray getOptionsFor(const juce::Identifier& id) override;
    void restoreDefaultValue() override;
    void applyPropertyChange(const juce::Identifier& id, const juce::var& newValue, bool notify) override;
    bool canBeHostParameter() const override { return true; }
    void deactivateTypeProperties() override;
    void setValueNormalized(double normalizedValue) override;
    double getValueNormalized() const override;
    juce::Array<std::pair<int, juce::var>> getLinkedPropertyValues() const override;

    void setMidPoint(double valueForMidPoint);
    void setRange(double newMin, double newMax, double newStepSize);
    void setMode(const juce::String& modeName);
    void setStyle(const juce::String& styleName);
    void setMinValue(double v);
    void setMaxValue(double v);
    double getMinValue() const;
    double getMaxValue() const;
    bool contains(double v) const;

    int getModeIndex() const noexcept { return mode; }
    int getStyleId() const noexcept { return styleId; }
    const juce::var& getValuePopupFunction() const noexcept { return valuePopupFunction; }

    static juce::StringArray getModeNames();
    static ModeRange getModeRange(int modeIndex);

    /** The value that a range places at the middle of the control. */
    static double getCentreValue(const ModeRange& r);

    void dropScriptLinks() override;

    /** The filmstrip loaded for "filmstripImage"; empty for the default skin. */
    const ImagePool::EntryPtr& getFilmstrip() const noexcept { return filmstrip; }

private:
    bool isRange() const noexcept { return styleId == 9; }
    bool getNormalisableRange(juce::NormalisableRange<double>& r) const;

    ImagePool::EntryPtr filmstrip;
    int mode = 4;
    int styleId = 7;
    juce::var valuePopupFunction;
    double minValue = 0.0, maxValue = 1.0;

};

/** The on/off control: a toggle or momentary button, grouped into radio groups. */
class Content::ScriptButton : public Content::ScriptComponent
{
public:
    enum Properties
    {
        filmstripImage = ScriptComponent::numProperties,
        numStrips,
        isVertical,
        scaleFactor,
        radioGroup,
        isMomentary,
        enableMidiLearn,
        setValueOnClick,
        numButtonProperties
    };

    static const juce::Identifier& getStaticObjectName()
    {
        static const juce::Identifier typeName = IdentifierTable::get("ScriptButton");
        return typeName;
    }

    ScriptButton(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y);
    ~ScriptButton() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    juce::StringArray getOptionsFor(const juce::Identifier& id) override;
    void restoreDefaultValue() override { setValue((int) getScriptObjectProperty(ScriptComponent::defaultValue)); }
    void applyPropertyChange(const juce::Identifier& id, const juce::var& newValue, bool notify) override;
    bool canBeHostParameter() const override { return true; }
    void deactivateTypeProperties() override;

    /** Throws when the position is not [x, y, w, h]. */
    void setPopupData(const juce::var& jsonData, const juce::var& position);

    const juce::var& getPopupData() const noexcept { return popupData; }
    juce::Rectangle<int> getPopupPosition() const noexcept { return popupPosition; }

    /** The filmstrip loaded for "filmstripImage"; empty for the default skin. */
    const ImagePool::EntryPtr& getFilmstrip() const noexcept { return filmstrip; }

private:
    ImagePool::EntryPtr filmstrip;
    juce::Rectangle<int> popupPosition;
    juce::var popupData;

};

/** The drop-down list: its value is the 1-based number of the selected item. */
class Content::ScriptComboBox : public Content::ScriptComponent
{
public:
    enum Properties
    {
        Items = ScriptComponent::numProperties,
        FontName,
        FontSize,
        FontStyle,
        enableMidiLearn,
        popupAlignment,
        numComboBoxProperties
    };

    static const juce::Identifier& getStaticObjectName()
    {
        static const juce::Identifier typeName = IdentifierTable::get("ScriptComboBox");
        return typeName;
    }

    ScriptComboBox(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y);
    ~ScriptComboBox() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    juce::StringArray getOptionsFor(const juce::Identifier& id) override;
    void restoreDefaultValue() override { setValue((int) getScriptObjectProperty(ScriptComponent::defaultValue)); }
    void applyPropertyChange(const juce::Identifier& id, const juce::var& newValue, bool notify) override;
    bool canBeHostParameter() const override { return true; }
    void deactivateTypeProperties() override;
    juce::Array<std::pair<int, juce::var>> getLinkedPropertyValues() const override;

    void addItem(const juce::String& newName);
    juce::String getItemText() const;
    juce::StringArray getItems() const;

    /** How many items getItems() finds in a text of items, counted without making them. */
    static int countItems(const juce::String& itemText);

private:
};

/** The text field: its value is its "text" property. */
class Content::ScriptLabel : public Content::ScriptComponent
{
public:
    enum Properties
    {
        FontName = ScriptComponent::numProperties,
        FontSize,
        FontStyle,
        Alignment,
        Editable,
        Multiline,
        UpdateEachKey,
        numLabelProperties
    };

    static const juce::Identifier& getStaticObjectName()
    {
        static const juce::Identifier typeName = IdentifierTable::get("ScriptLabel");
        return typeName;
    }

    ScriptLabel(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y);
    ~ScriptLabel() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromState(const juce::ValueTree& v, const juce::var& storedValue) override;
    juce::StringArray getOptionsFor(const juce::Identifier& id) override;
    bool hasTextValue() const override { return true; }
    void restoreDefaultValue() override { setValue(juce::String()); }
    void applyPropertyChange(const juce::Identifier& id, const juce::var& newValue, bool notify) override;
    bool acceptsMouseInput() const override;
    void deactivateTypeProperties() override;
    juce::var getValue() const override;
    void setValue(const juce::var& newValue) override;
    bool assign(const juce::Identifier& id, const juce::var& newValue) override;

    void setEditable(bool shouldBeEditable);

    /** The "alignment" as JUCE flags; centred for an unknown name. */
    int getJustification() const;

private:
};
} // namespace mivo::ScriptingApi
