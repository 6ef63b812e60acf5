#include "ui/widgets/MvComboBox.h"

#include "modules/core/Processor.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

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

    getMacroBadge().setBounds(getLocalBounds());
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
    juce::ComboBox::lookAndFeelChanged();
    noteLabelBuilt();
}

void MvComboBox::noteLabelBuilt()
{
    labelLookAndFeel = &getLookAndFeel();
    labelTextColour = findColour(juce::ComboBox::textColourId);
    labelHighlightColour = findColour(juce::TextEditor::highlightColourId);
}

bool MvComboBox::isLabelCurrent() const
{
    return labelLookAndFeel != nullptr && labelLookAndFeel.get() == &getLookAndFeel()
           && findColour(juce::ComboBox::textColourId) == labelTextColour
           && findColour(juce::TextEditor::highlightColourId) == labelHighlightColour && getTextLabel() != nullptr;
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
