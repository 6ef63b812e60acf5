#include "ui/widgets/MvComboBox.h"

#include "modules/core/Processor.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/ScriptnodeComboBoxLookAndFeel.h"
#include "ui/widgets/WidgetColours.h"

#include <utility>

namespace mivo
{
MvComboBox::MvComboBox(const juce::String& name) : juce::ComboBox(name), font(BuiltInTypefaces::sansRegular.withHeight(13.0f))
{
    noteLabelBuilt(); // by the base class, with the default look-and-feel

    const LabelBatch batch(*this);
    initialiseWidget(*this);
    addListener(this);
    setColour(ComponentColourIds::componentTextColourId, juce::Colours::white);
}

MvComboBox::~MvComboBox()
{
    removeListener(this);

    // The controller owns the engine look-and-feel: letting it go would only build the label again.
    if (&getLookAndFeel() != getEngineLookAndFeel())
        setLookAndFeel(nullptr);
}

void MvComboBox::bindToAttribute(Processor* p, int attributeIndex, const juce::String& parameterName)
{
    MacroControlledObject::bindToAttribute(p, attributeIndex, parameterName);
    const LabelBatch batch(*this);
    useEngineLookAndFeel();
    GlobalMivoLookAndFeel::setDefaultColours(*this);
}

juce::NormalisableRange<double> MvComboBox::getValueRange() const
{
    // A box with one item or none still has a range that can be normalised.
    return { 1.0, (double) juce::jmax(2, getNumItems()), 1.0 };
}

void MvComboBox::refreshFromAttribute(juce::NotificationType)
{
    setEnabled(!shouldBeDisabled());

    if (auto* p = getBoundProcessor())
        setSelectedId(juce::roundToInt(p->getAttribute(getAttributeIndex())), juce::dontSendNotification);
}

void MvComboBox::mouseDown(const juce::MouseEvent& e)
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
    juce::ComboBox::mouseDown(e);
}

void MvComboBox::mouseUp(const juce::MouseEvent& e)
{
    cancelHold();
    juce::ComboBox::mouseUp(e);
}

void MvComboBox::resized()
{
    if (getWidth() > 0 && getHeight() > 0)
        juce::ComboBox::resized();

    // The look-and-feel's layout sets its own font on the label; the owner's choice wins.
    if (auto* label = getTextLabel(); label != nullptr && hasOwnFont)
        label->setFont(font);

    if (auto* badge = findMacroBadge())
        badge->setBounds(getLocalBounds());
}

void MvComboBox::setFont(const juce::Font& newFont)
{
    font = newFont;
    hasOwnFont = true;
    resized();
    repaint();
}

MvComboBox::LabelBatch::~LabelBatch()
{
    if (--box.labelBatchDepth == 0 && std::exchange(box.labelChangedInBatch, false))
        box.buildLabel();
}

void MvComboBox::buildLabel()
{
    auto* label = getTextLabel();
    auto* previous = labelLookAndFeel.get();
    auto& laf = getLookAndFeel();

    // Every look-and-feel but the node editor's makes the same plain label: the one the box has
    // takes the box's colours again instead of being made once more.
    const bool sameKindOfLabel = label != nullptr && previous != nullptr
                                 && dynamic_cast<ScriptnodeComboBoxLookAndFeel*>(previous) == nullptr
                                 && dynamic_cast<ScriptnodeComboBoxLookAndFeel*>(&laf) == nullptr;

    if (sameKindOfLabel)
        restyleLabel(*label);
    else
        juce::ComboBox::lookAndFeelChanged();

    noteLabelBuilt();
}

void MvComboBox::restyleLabel(juce::Label& label)
{
    // What juce::ComboBox::lookAndFeelChanged does to a new label, done to this one.
    repaint();
    label.setVisible(true);

    const auto text = WidgetColours::find(*this, juce::ComboBox::textColourId);
    WidgetColours::set(label, { { juce::Label::backgroundColourId, juce::Colours::transparentBlack },
                                { juce::Label::textColourId, text },
                                { juce::TextEditor::textColourId, text },
                                { juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack },
                                { juce::TextEditor::highlightColourId, WidgetColours::find(*this, juce::TextEditor::highlightColourId) },
                                { juce::TextEditor::outlineColourId, juce::Colours::transparentBlack } });
    resized();
}

void MvComboBox::noteLabelBuilt()
{
    labelLookAndFeel = &getLookAndFeel();
    labelTextColour = WidgetColours::find(*this, juce::ComboBox::textColourId);
    labelHighlightColour = WidgetColours::find(*this, juce::TextEditor::highlightColourId);
}

bool MvComboBox::isLabelCurrent() const
{
    return labelLookAndFeel != nullptr && labelLookAndFeel.get() == &getLookAndFeel()
           && WidgetColours::find(*this, juce::ComboBox::textColourId) == labelTextColour
           && WidgetColours::find(*this, juce::TextEditor::highlightColourId) == labelHighlightColour && getTextLabel() != nullptr;
}

void MvComboBox::lookAndFeelChanged()
{
    if (labelBatchDepth > 0)
        labelChangedInBatch = true;
    else
        buildLabel();
}

void MvComboBox::parentHierarchyChanged()
{
    // The label follows the box's own colours and its look-and-feel alone (no colour is inherited
    // from the parent), so only a parent that brings another look-and-feel needs a new one.
    if (isLabelCurrent())
        repaint();
    else
        lookAndFeelChanged();
}

void MvComboBox::colourChanged()
{
    if (isLabelCurrent())
    {
        resized();
        repaint();
    }
    else
    {
        lookAndFeelChanged();
    }
}

juce::Label* MvComboBox::getTextLabel() const
{
    for (auto* c : getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(c))
            return label;

    return nullptr;
}

void MvComboBox::comboBoxChanged(juce::ComboBox*)
{
    const int id = getSelectedId();

    if (id == 0)
        return;

    driveConnectedMacro((double) id);

    if (!addToLearningMacro())
        writeAttribute((float) id);
}
} // namespace mivo
