/*
 * Provides the rows that edit single properties of a value tree, and the factory that picks one by
 * property id. A row refers a juce::Value to its property, so an edit goes through that Value into
 * the tree, with the undo manager passed in. Controls are refreshed without notifications where a
 * callback would otherwise write the shown value back. For colours, the text label and the pop-up
 * selector both end in one write method, which finds the enclosing row and sets its value.
 */
#include "dsp_network/editor/properties/PropertyRows.h"

#include "dsp_network/network/GraphIds.h"
#include "dsp_network/network/NodeColours.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/ZoomableViewport.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace scriptnode
{
namespace
{
juce::Font boldFont()
{
    return mivo::getBuiltInBoldFont (juce::Font (14.0f));
}

/** The colour selector of the swatch, in a call-out box. */
struct ColourPopup : public juce::Component
{
    explicit ColourPopup (ColourSelectorPropertyComponent::ColourComp& owner)
        : selector (juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace, 4)
    {
        setLookAndFeel (&laf);
        selector.setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
        selector.setColour (juce::ColourSelector::labelTextColourId, juce::Colours::white);
        selector.setCurrentColour (juce::Colour (owner.getDisplayedColour()), juce::dontSendNotification);
        selector.addChangeListener (&owner);
        addAndMakeVisible (selector);
        setSize (300, 300);
    }

    // laf is declared after selector and is destroyed before it, so the popup drops it while both
    // still exist.
    ~ColourPopup() override { setLookAndFeel (nullptr); }

    void resized() override { selector.setBounds (10, 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 20)); }

    juce::ColourSelector selector;
    juce::LookAndFeel_V4 laf;
};

int decimalsOf (double v)
{
    int d = 0;

    for (double copy = v; d < 4 && copy != std::floor (copy); copy *= 10.0)
        ++d;

    return d;
}
} // namespace

//==============================================================================
ColourSelectorPropertyComponent::ColourComp::ColourComp()
{
    addAndMakeVisible (label);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    label.setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xff90ffb1));
    label.addListener (this);
    label.setFont (boldFont());
    // A single click starts editing, a double click has no role of its own, and losing the focus
    // discards the typed text. Only a confirmed edit reaches labelTextChanged.
    label.setEditable (true, false, true);
}

juce::String ColourSelectorPropertyComponent::ColourComp::toText (juce::uint32 c)
{
    // Widening to 64 bits keeps the number positive, and the padding restores leading zeros:
    // 0x00FF8000 becomes "#00FF8000".
    return "#" + juce::String::toHexString ((juce::int64) c).paddedLeft ('0', 8).toUpperCase();
}

void ColourSelectorPropertyComponent::ColourComp::setDisplayedColour (juce::uint32 c)
{
    colour = c;
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::highlightColourId, juce::Colours::white.withAlpha (0.5f));
    label.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    // Silent, because a notification would end in labelTextChanged and write the shown colour back
    // to the tree.
    label.setText (toText (c), juce::dontSendNotification);
    repaint();
}

void ColourSelectorPropertyComponent::ColourComp::resized()
{
    label.setBounds (0, 0, 80, getHeight());
}

void ColourSelectorPropertyComponent::ColourComp::paint (juce::Graphics& g)
{
    // The label takes the left 80 pixels and the swatch the rest. In a row narrower than that, the
    // trim stops at the full width and the swatch is empty.
    auto area = getLocalBounds().withTrimmedLeft (juce::jmin (getWidth(), 80));
    // The checkerboard lies under the colour so that its transparency can be seen.
    g.fillCheckerBoard (area.toFloat(), 10.0f, 10.0f, juce::Colour (0xff888888), juce::Colour (0xff444444));
    g.setColour (juce::Colour (colour));
    g.fillRect (area);
    g.setColour (juce::Colour (0x80ffffff));
    g.drawRect (area, 1);
}

void ColourSelectorPropertyComponent::ColourComp::mouseDown (const juce::MouseEvent&)
{
    juce::Component* parent = findParentComponentOfClass<mivo::ZoomableViewport>();

    if (parent == nullptr)
        parent = findParentComponentOfClass<juce::PropertyPanel>();

    // The call-out box expects the area in its parent's coordinates. With neither a viewport nor a
    // property panel around, it opens on the desktop and needs screen coordinates instead.
    const auto area = parent != nullptr ? parent->getLocalArea (this, getLocalBounds()) : getScreenBounds();
    juce::CallOutBox::launchAsynchronously (std::make_unique<ColourPopup> (*this), area, parent);
}

void ColourSelectorPropertyComponent::ColourComp::labelTextChanged (juce::Label* l)
{
    // The digits are read as one number whose top two of eight are the alpha, so "#80FF0000" is
    // red at about half opacity.
    write ((juce::uint32) l->getText().removeCharacters ("#").getHexValue64());
}

void ColourSelectorPropertyComponent::ColourComp::changeListenerCallback (juce::ChangeBroadcaster* b)
{
    // Writes on each change the selector reports, so the property follows while the popup is still
    // open.
    if (auto* s = dynamic_cast<juce::ColourSelector*> (b))
        write (s->getCurrentColour().getARGB());
}

void ColourSelectorPropertyComponent::ColourComp::write (juce::uint32 c)
{
    // The cast keeps all 32 bits but makes colours with a high alpha negative: 0xFFFF0000 is
    // stored as -65536. Outside a colour row nothing is written.
    if (auto* row = findParentComponentOfClass<ColourSelectorPropertyComponent>())
        row->value.setValue ((int) c);
}

ColourSelectorPropertyComponent::ColourSelectorPropertyComponent (juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager* um)
    : juce::PropertyComponent (id.toString(), 25)
{
    value.referTo (tree.getPropertyAsValue (id, um, false));
    addAndMakeVisible (comp);
    refresh();
}

void ColourSelectorPropertyComponent::refresh()
{
    // The same reading as the rest of the graph: hexadecimal text or an integer.
    comp.setDisplayedColour (getColourFromVar (value.getValue()));
    repaint();
}

//==============================================================================
ToggleButtonPropertyComponent::ToggleButtonPropertyComponent (juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager* um)
    : juce::PropertyComponent (id.toString(), 25)
{
    addAndMakeVisible (button);
    button.setLookAndFeel (&laf);
    // The button flips its own state before it calls its listeners, so buttonClicked can simply
    // read the new state.
    button.setClickingTogglesState (true);
    value.referTo (tree.getPropertyAsValue (id, um, false));
    value.addListener (this);
    button.addListener (this);
    showValue();
}

ToggleButtonPropertyComponent::~ToggleButtonPropertyComponent()
{
    value.removeListener (this);
    button.setLookAndFeel (nullptr);
}

void ToggleButtonPropertyComponent::showValue()
{
    // A missing property reads as false and shows "Disabled".
    const bool on = (bool) value.getValue();
    button.setToggleState (on, juce::dontSendNotification);
    button.setButtonText (on ? "Enabled" : "Disabled");
}

void ToggleButtonPropertyComponent::buttonClicked (juce::Button*)
{
    // The caption is not touched here. The change comes back through valueChanged, so clicks, undo
    // and edits made elsewhere all update the button in showValue.
    value.setValue (button.getToggleState());
}

//==============================================================================
double SliderWithLimit::SliderWithLimitSetter::getValueFromText (const juce::String& text)
{
    const double v = text.getDoubleValue();
    // One decimal finer than typed: 12.75 has two decimals and gives a step of 0.001.
    const double interval = std::pow (10.0, -(double) (decimalsOf (v) + 1));

    // The range has to grow before the value is returned, since the slider limits values to its
    // range. Typing -3 into 0 to 1 first moves the minimum to -3, and the call below then reads
    // that new minimum. The range only ever widens here.
    if (v < getMinimum())
        setRange (v, getMaximum(), interval);

    setRange (getMinimum(), juce::jmax (v, getMaximum()), interval);
    return v;
}

juce::String SliderWithLimit::SliderWithLimitSetter::getTextFromValue (double v)
{
    return juce::String (v, decimalsOf (v) > 0 ? juce::jmin (4, decimalsOf (v)) : 0);
}

void SliderWithLimit::SliderWithLimitSetter::Laf::drawLinearSlider (juce::Graphics& g, int, int, int w, int h, float, float, float,
                                                                    const juce::Slider::SliderStyle, juce::Slider& s)
{
    g.fillAll (juce::Colour (0xff393939));
    g.setColour (juce::Colour (0xff333333));
    g.drawRect (0, 0, w, h, 1);
    g.setColour (juce::Colour (0xff646464));

    const juce::NormalisableRange<double> range (s.getMinimum(), s.getMaximum(), s.getInterval(), s.getSkewFactor());
    // The bar is drawn from the value itself and not from the positions passed in. p is its share
    // of the range: 0.5 in a range of -1 to 1 gives 0.75.
    double p = juce::jlimit (0.0, 1.0, (s.getValue() - range.start) / (range.end - range.start));

    if (range.skew != 1.0)
        p = std::pow (p, range.skew);

    const float tw = (float) juce::jmax (w - 4, 0), th = (float) juce::jmax (h - 4, 0);
    const float len = (float) p * tw;

    // A range that crosses zero draws its bar from the middle. With w at 204, tw is 200 and c is
    // 102, so p at 0.75 fills from 102 to 150.
    if (range.start < 0.0 && range.end > 0.0)
    {
        const float c = tw * 0.5f + 2.0f;

        if (s.getValue() > 0.0)
            g.fillRect (c, 2.0f, len - c, th);
        else
            g.fillRect (len, 2.0f, c - len, th);
    }
    else
    {
        g.fillRect (2.0f, 2.0f, len, th);
    }
}

juce::Label* SliderWithLimit::SliderWithLimitSetter::Laf::createSliderTextBox (juce::Slider& s)
{
    auto* l = juce::LookAndFeel_V3::createSliderTextBox (s);
    l->setFont (boldFont());
    return l;
}

SliderWithLimit::SliderWithLimit (juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager* um)
    : juce::PropertyComponent (id.toString(), 25)
{
    slider.setLookAndFeel (&slider.laf);
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff666666));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    slider.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    slider.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xff90ffb1));
    slider.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0xff90ffb1));
    addAndMakeVisible (slider);

    const double current = tree[id];
    // The range always includes zero and the current value. With limits of 20 and 20000, either
    // row runs from 0 to 20000.
    const double lower = juce::jmin ((double) tree.getProperty (GraphIds::MinValue, 0.0), current, 0.0);
    const double upper = juce::jmax (current, (double) tree.getProperty (GraphIds::MaxValue, 1.0));
    const double interval = tree.getProperty (GraphIds::StepSize, 0.01);
    slider.setRange (juce::jmin (lower, upper), juce::jmax (lower, upper), interval);
    // Attached after setRange, because a slider clamps its value to its range: attached earlier, a
    // stored 20000 could be cut to the default range and written back.
    slider.getValueObject().referTo (tree.getPropertyAsValue (id, um, true));
}

SliderWithLimit::~SliderWithLimit()
{
    // laf is a member of the slider's subclass and is gone before the juce::Slider base is
    // destroyed, so it is detached here.
    slider.setLookAndFeel (nullptr);
}

//==============================================================================
juce::PropertyComponent* createPropertyComponent (juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager* um)
{
    const auto name = id.toString();
    // Only the flag names are matched without their prefix, so "node.HasTail" gets a toggle. The
    // colour and the limits need the exact id.
    const auto shortId = name.contains (".") ? name.fromLastOccurrenceOf (".", false, false) : name;

    if (id == GraphIds::NodeColour)
        return new ColourSelectorPropertyComponent (tree, id, um);

    if (id == GraphIds::MinValue || id == GraphIds::MaxValue)
        return new SliderWithLimit (tree, id, um);

    if (juce::StringArray ({ "SplitSignal", "AllowCompilation", "HasTail", "SuspendOnSilence", "AllowPolyphonic" }).contains (shortId))
        return new ToggleButtonPropertyComponent (tree, id, um);

    const bool comment = id == GraphIds::Comment;
    auto* row = new juce::TextPropertyComponent (tree.getPropertyAsValue (id, um, true), name, comment ? 2048 : 256, comment);
    // A multi-line text row starts out taller in JUCE. Setting 25 gives each row from this factory
    // the same height, which keeps pairs level in the two-column panel.
    row->setPreferredHeight (25);
    return row;
}
bool showPopupInViewport (juce::Component* anchor, juce::Component* popup)
{
    // Takes ownership before any check, so the early return deletes the popup. A null popup also
    // ends there with false.
    std::unique_ptr<juce::Component> owned (popup);
    auto* vp = anchor != nullptr ? anchor->findParentComponentOfClass<mivo::ZoomableViewport>() : nullptr;

    if (vp == nullptr || popup == nullptr)
        return false;

    // The viewport was found through the anchor, so the anchor cannot be null here.
    vp->showPopup (owned.release(), vp->getLocalArea (anchor, anchor->getLocalBounds()));
    return true;
}
} // namespace scriptnode
