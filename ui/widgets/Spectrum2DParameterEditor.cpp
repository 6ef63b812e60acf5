/*
 * Lays out one combo box per entry of a fixed choice table and writes a selection straight into
 * the shared parameters. The table's order ties everything together: the constructor fills the
 * boxes by index, resized stacks them and paint draws the labels with the same row geometry. Below
 * the rows, paint draws a legend from the current dynamic range and colour table, so a changed box
 * ends in a repaint.
 */
#include "ui/widgets/Spectrum2DParameterEditor.h"

#include "toolkit/dsp/FFTHelpers.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
namespace
{
constexpr int legendHeight = 60;
constexpr int rowHeight = 28;
constexpr int labelWidth = 110;

struct Choice
{
    const juce::Identifier& id;
    const char* label;
};

const Choice& choiceAt(int index)
{
    using Ids = Spectrum2D::Parameters::Ids;
    static const Choice choices[] = { { Ids::FFTSize, "FFT Size" },
                                      { Ids::DynamicRange, "Dynamic Range" },
                                      { Ids::Oversampling, "Oversampling" },
                                      { Ids::ColourScheme, "Colour Scheme" },
                                      { Ids::WindowType, "Window Type" } };
    return choices[index];
}

// Has to equal the length of the array in choiceAt, which does not check its index.
constexpr int numChoices = 5;
} // namespace

Spectrum2D::Parameters::Editor::Editor(Parameters::Ptr p) : param(std::move(p))
{
    using Ids = Parameters::Ids;

    for (int i = 0; i < numChoices; ++i)
    {
        const auto& choice = choiceAt(i);
        // The box's name is the parameter's id, which comboBoxChanged turns back into an
        // Identifier. An FFT size is stored as its exponent: the item 1024 has o = 10 and item id
        // 11.
        auto* b = boxes.add(new juce::ComboBox(choice.id.toString()));

        // Item ids are the parameter values plus 1.
        if (choice.id == Ids::FFTSize)
            for (int o = 7; o <= 13; ++o)
                b->addItem(juce::String(1 << o), o + 1);
        else if (choice.id == Ids::DynamicRange)
            for (int d : { 60, 80, 100, 110, 120, 140 })
                b->addItem(juce::String(d) + " dB", d + 1);
        else if (choice.id == Ids::Oversampling)
            for (int f : { 1, 2, 4, 8, 16 })
                b->addItem(juce::String(f) + "x", f + 1);
        else if (choice.id == Ids::ColourScheme)
            for (auto name : { "BlackWhite", "Rainbow", "VioletOrange", "MivoColours" })
                b->addItem(name, b->getNumItems() + 1);
        else if (choice.id == Ids::WindowType)
            for (int w : getAvailableWindowTypes())
                b->addItem(getWindowTypeName(w), w + 1);

        // Set without notification and before the listener is added, so that opening the editor
        // writes nothing back. A value with no matching item, such as a range of 90 dB, leaves the
        // box blank.
        if (param != nullptr)
            b->setSelectedId(param->getParameter(choice.id) + 1, juce::dontSendNotification);

        b->addListener(this);
        addAndMakeVisible(b);
    }

    setSize(360, numChoices * rowHeight + 10 + legendHeight);
}

Spectrum2D::Parameters::Editor::~Editor()
{
    for (auto* b : boxes)
        b->removeListener(this);
}

void Spectrum2D::Parameters::Editor::comboBoxChanged(juce::ComboBox* box)
{
    if (param != nullptr && box->getName().isNotEmpty())
        param->setParameter(juce::Identifier(box->getName()), box->getSelectedId() - 1, juce::sendNotificationSync);

    repaint();
}

void Spectrum2D::Parameters::Editor::resized()
{
    // Must match the label rows in paint: the same 5 pixel inset, label column and row height.
    auto area = getLocalBounds().reduced(5, 5);
    area.removeFromLeft(labelWidth);

    for (auto* b : boxes)
        b->setBounds(area.removeFromTop(rowHeight).reduced(0, 2));
}

void Spectrum2D::Parameters::Editor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff222222));

    const auto font = BuiltInTypefaces::sansRegular.withHeight(12.0f);
    g.setFont(font);
    g.setColour(juce::Colours::white.withAlpha(0.8f));

    {
        auto labels = getLocalBounds().reduced(5, 5).removeFromLeft(labelWidth);

        for (int i = 0; i < numChoices; ++i)
            g.drawText(choiceAt(i).label, labels.removeFromTop(rowHeight), juce::Justification::centredLeft);
    }

    if (param == nullptr)
        return;

    // At the full 60 pixels the inset leaves 36: 13 for the texts, 8 for the ticks and 15 for the
    // colour bar.
    auto area = getLocalBounds().removeFromBottom(juce::jmin(legendHeight, getHeight())).reduced(12);
    const auto labelRow = area.removeFromTop(13);
    const auto tickRow = area.removeFromTop(8);
    const auto bar = area;

    const int range = juce::jmax(Parameters::minDynamicRange, param->getParameter(Ids::DynamicRange));
    const int width = area.getWidth();
    // A width of 336 and a range of 100 dB give ten steps of 33.6 pixels, labelled from -100dB at
    // the left to -10dB.
    const float step = (float) width / (float) (range / 10);
    const int numLabels = (range + 9) / 10;

    float tickX = (float) area.getX();
    int cellX = area.getX();
    const float right = (float) area.getRight();

    for (int i = 0, value = range; i < numLabels; ++i, value -= 10)
    {
        // Once the row is full, every further label would have no width left.
        if (cellX >= area.getRight() && tickX >= right)
            break;

        g.fillRect(juce::Rectangle<float>(tickX, (float) tickRow.getY(), 1.0f, (float) tickRow.getHeight()));
        tickX += juce::jmin(step, juce::jmax(0.0f, right - tickX));

        const int cellWidth = juce::jmin((int) step, juce::jmax(0, area.getRight() - cellX));
        g.drawText("-" + juce::String(value) + "dB", juce::Rectangle<int>(cellX, labelRow.getY(), cellWidth,
                                                                          labelRow.getHeight()),
                   juce::Justification::centredLeft, true);
        cellX += cellWidth;
    }

    if (width <= 0)
        return;

    // The position runs from 0 up to just below 1. Strips are 3 pixels wide at a spacing of 2, so
    // each overlaps the next and no gap shows.
    for (int x = 0; x < width; x += 2)
    {
        g.setColour(param->lut->getColour((float) x / (float) width));
        g.fillRect(bar.getX() + x, bar.getY(), 3, bar.getHeight());
    }
}
} // namespace mivo
