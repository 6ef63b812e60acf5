/*
 * Lets script functions take over the painting of slider packs, keyboards, tables, peak meters and
 * wavetable displays. A paint call first asks whether the script registered a hook of the matching
 * name; only then are the arguments and colours packed into a property object and handed to
 * draw(). When no hook is registered, or draw() returns false, control falls through to the
 * built-in painting with the arguments the method was given. The helpers at the top fill in the
 * properties that several hooks of one widget share, under the same four colour names for packs,
 * tables and wavetables, so a script can treat them alike.
 */
#include "controller/services/ControllerServices.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "scripting/view/ScriptedLookAndFeelProperties.h"

namespace mivo::ScriptingObjects
{
using Laf = ScriptedLookAndFeel::Laf;
using Ids = ComponentColourIds;
using TableData = ScriptTableListModel::LookAndFeelData;

namespace
{
// Reads the colours through the pack's juce::Slider colour ids, so the names do not match one to
// one: textColour is the track colour and itemColour2 the text box outline. Returns the object it
// was given, so that callers chain their own properties onto it.
HookProperties& packProperties(HookProperties& p, const SliderPack& pack)
{
    return p.set("id", pack.getName())
        .colour("bgColour", &pack, juce::Slider::backgroundColourId)
        .colour("itemColour", &pack, juce::Slider::thumbColourId)
        .colour("itemColour2", &pack, juce::Slider::textBoxOutlineColourId)
        .colour("textColour", &pack, juce::Slider::trackColourId);
}

// The colours come ready from the data struct rather than from a component's colour ids, because
// the row and cell methods are given no component to look them up on.
HookProperties& tableColours(HookProperties& p, const TableData& d)
{
    return p.colour("bgColour", d.bgColour)
        .colour("itemColour", d.itemColour)
        .colour("itemColour2", d.itemColour2)
        .colour("textColour", d.textColour);
}

// White and black keys share this set, so no property says which kind a key is: the hook's name
// does, or the script works it out from noteNumber.
HookProperties& keyProperties(HookProperties& p, CustomKeyboardState* state, int noteNumber, int x, int y, int w,
                              int h, bool isDown, bool isOver)
{
    // Without a state the key colour is transparent black, so keyColour is set in either case and
    // the script needs no check for a missing property.
    const auto colour = state != nullptr ? state->getKeyColour(noteNumber) : juce::Colours::transparentBlack;
    return p.area("area", juce::Rectangle<int>(x, y, w, h))
        .set("noteNumber", noteNumber)
        .set("hover", isOver)
        .set("down", isDown)
        .colour("keyColour", colour);
}

// The same four names as for packs and tables, but looked up under the general component colour
// ids: itemColour is the top fill colour and itemColour2 the outline.
HookProperties& wavetableColours(HookProperties& p, const WaterfallComponent& d)
{
    return p.colour("bgColour", &d, Ids::componentBackgroundColourId)
        .colour("itemColour", &d, Ids::componentFillTopColourId)
        .colour("itemColour2", &d, Ids::componentOutlineColourId)
        .colour("textColour", &d, Ids::componentTextColourId);
}
} // namespace

void Laf::drawSliderPackBackground(juce::Graphics& g, SliderPack& pack)
{
    if (isHookRegistered("drawSliderPackBackground"))
    {
        // The pack may have no data object; displayIndex is then -1.
        auto* data = pack.getData();
        HookProperties p;
        packProperties(p, pack)
            .set("numSliders", pack.numSliders)
            .set("displayIndex", data != nullptr ? data->displayedIndex : -1)
            .area("area", pack.getLocalBounds());

        if (draw(g, "drawSliderPackBackground", p.obj.get(), &pack))
            return;
    }

    // The class name in front is needed: it calls the base version directly, while the bare name
    // would find this override again and recurse without end. The other fallbacks that share their
    // override's name rely on this too.
    SliderPack::LookAndFeelMethods::drawSliderPackBackground(g, pack);
}

// Here displayIndex is the slider that flashes, not the data's displayed index as in the
// background hook. The hook's area keeps the slider's x and width but spans the whole pack: bounds
// of x 40, y 30, width 10, height 70 in a pack 100 high become 40, 0, 10, 100. The built-in
// painting gets the slider's bounds unchanged.
void Laf::drawSliderPackFlashOverlay(juce::Graphics& g, SliderPack& pack, int sliderIndex,
                                     juce::Rectangle<int> sliderBounds, float intensity)
{
    if (isHookRegistered("drawSliderPackFlashOverlay"))
    {
        // Without its data object the pack still builds the object, with a value of 0.
        auto* data = pack.getData();
        HookProperties p;
        packProperties(p, pack)
            .set("numSliders", pack.numSliders)
            .set("displayIndex", sliderIndex)
            .set("value", data != nullptr ? (double) data->getValue(sliderIndex) : 0.0)
            .set("intensity", intensity)
            .area("area", juce::Rectangle<int>(sliderBounds.getX(), 0, sliderBounds.getWidth(), pack.getHeight()));

        if (draw(g, "drawSliderPackFlashOverlay", p.obj.get(), &pack))
            return;
    }

    SliderPack::LookAndFeelMethods::drawSliderPackFlashOverlay(g, pack, sliderIndex, sliderBounds, intensity);
}

// The line reaches the script as four numbers, both x values first: a line from (10, 20) to (50,
// 80) gives x1 10, x2 50, y1 20, y2 80. This hook gets no area.
void Laf::drawSliderPackRightClickLine(juce::Graphics& g, SliderPack& pack, juce::Line<float> lineToDraw)
{
    if (isHookRegistered("drawSliderPackRightClickLine"))
    {
        HookProperties p;
        packProperties(p, pack)
            .set("x1", lineToDraw.getStartX())
            .set("x2", lineToDraw.getEndX())
            .set("y1", lineToDraw.getStartY())
            .set("y2", lineToDraw.getEndY());

        if (draw(g, "drawSliderPackRightClickLine", p.obj.get(), &pack))
            return;
    }

    SliderPack::LookAndFeelMethods::drawSliderPackRightClickLine(g, pack, lineToDraw);
}

// Index and value are not arguments; they are read from the pack's own drag fields, so they must
// be up to date when this is called. The area is the whole pack, which leaves placing the text to
// the script.
void Laf::drawSliderPackTextPopup(juce::Graphics& g, SliderPack& pack, const juce::String& textToDraw)
{
    if (isHookRegistered("drawSliderPackTextPopup"))
    {
        HookProperties p;
        packProperties(p, pack)
            .set("index", pack.draggedSliderIndex)
            .set("value", pack.draggedSliderValue)
            .area("area", pack.getLocalBounds())
            .set("text", textToDraw);

        if (draw(g, "drawSliderPackTextPopup", p.obj.get(), &pack))
            return;
    }

    SliderPack::LookAndFeelMethods::drawSliderPackTextPopup(g, pack, textToDraw);
}

// The area is built from the width and height passed in, not from the keyboard component's bounds,
// and the hook is given no colours.
void Laf::drawKeyboardBackground(juce::Graphics& g, juce::Component* keyboard, int width, int height)
{
    if (isHookRegistered("drawKeyboardBackground"))
    {
        HookProperties p;
        p.area("area", juce::Rectangle<int>(0, 0, width, height));

        if (draw(g, "drawKeyboardBackground", p.obj.get(), keyboard))
            return;
    }

    CustomKeyboardLookAndFeelBase::drawKeyboardBackground(g, keyboard, width, height);
}

// The line and text colours reach only the built-in painting; a hook sees the key's own colour
// from the state instead.
void Laf::drawWhiteNote(CustomKeyboardState* state, juce::Component* keyboard, int noteNumber, juce::Graphics& g, int x,
                        int y, int w, int h, bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    if (isHookRegistered("drawWhiteNote"))
    {
        HookProperties p;
        keyProperties(p, state, noteNumber, x, y, w, h, isDown, isOver);

        if (draw(g, "drawWhiteNote", p.obj.get(), keyboard))
            return;
    }

    CustomKeyboardLookAndFeelBase::drawWhiteNote(state, keyboard, noteNumber, g, x, y, w, h, isDown, isOver, lineColour,
                                                 textColour);
}

// As with white keys, the fill colour passed in is not among the hook's properties, so a script
// that paints black keys has to choose its own.
void Laf::drawBlackNote(CustomKeyboardState* state, juce::Component* keyboard, int noteNumber, juce::Graphics& g, int x,
                        int y, int w, int h, bool isDown, bool isOver, juce::Colour noteFillColour)
{
    if (isHookRegistered("drawBlackNote"))
    {
        HookProperties p;
        keyProperties(p, state, noteNumber, x, y, w, h, isDown, isOver);

        if (draw(g, "drawBlackNote", p.obj.get(), keyboard))
            return;
    }

    CustomKeyboardLookAndFeelBase::drawBlackNote(state, keyboard, noteNumber, g, x, y, w, h, isDown, isOver,
                                                 noteFillColour);
}

// The area starts at 0, 0 whichever row is painted, so rowIndex is what tells a script the rows
// apart.
void Laf::drawTableRowBackground(juce::Graphics& g, const TableData& d, int rowNumber, int width, int height,
                                 bool rowIsSelected, bool rowIsHovered)
{
    if (isHookRegistered("drawTableRowBackground"))
    {
        HookProperties p;
        tableColours(p, d)
            .set("rowIndex", rowNumber)
            .set("selected", rowIsSelected)
            .set("hover", rowIsHovered)
            .area("area", juce::Rectangle<int>(0, 0, width, height));

        // There is no component to name as the one being painted, so draw() gets a null pointer
        // here and for cells.
        if (draw(g, "drawTableRowBackground", p.obj.get(), nullptr))
            return;
    }

    ScriptTableListModel::LookAndFeelMethods::drawTableRowBackground(g, d, rowNumber, width, height, rowIsSelected,
                                                                     rowIsHovered);
}

void Laf::drawTableCell(juce::Graphics& g, const TableData& d, const juce::String& text, int rowNumber, int columnId,
                        int width, int height, bool rowIsSelected, bool cellIsClicked, bool cellIsHovered)
{
    if (isHookRegistered("drawTableCell"))
    {
        HookProperties p;
        // The script counts columns from 0 while the table's column ids start at 1: id 3 becomes
        // columnIndex 2. The row number is passed as it is. "selected" speaks of the whole row,
        // "clicked" and "hover" of this cell.
        tableColours(p, d)
            .set("text", text)
            .set("rowIndex", rowNumber)
            .set("columnIndex", columnId - 1)
            .set("selected", rowIsSelected)
            .set("clicked", cellIsClicked)
            .set("hover", cellIsHovered)
            .area("area", juce::Rectangle<int>(0, 0, width, height));

        if (draw(g, "drawTableCell", p.obj.get(), nullptr))
            return;
    }

    ScriptTableListModel::LookAndFeelMethods::drawTableCell(g, d, text, rowNumber, columnId, width, height,
                                                            rowIsSelected, cellIsClicked, cellIsHovered);
}

void Laf::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    if (isHookRegistered("drawTableHeaderBackground"))
    {
        HookProperties p;
        // The header is a component, but its colours are still taken from the table's data, so
        // that header, rows and cells get theirs from the same kind of source.
        tableColours(p, ScriptTableListModel::getLookAndFeelDataFor(&header)).area("area", header.getLocalBounds());

        if (draw(g, "drawTableHeaderBackground", p.obj.get(), &header))
            return;
    }

    ScriptTableListModel::LookAndFeelMethods::drawDefaultTableHeaderBackground(g, header);
}

void Laf::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags)
{
    if (isHookRegistered("drawTableHeaderColumn"))
    {
        // Kept in a local because both the colours and the sort state are read from it.
        const auto d = ScriptTableListModel::getLookAndFeelDataFor(&header);
        HookProperties p;
        // columnIndex is the id less 1, but sortColumnId goes out as stored, so the two do not
        // count alike. The column flags are left to the built-in painting.
        tableColours(p, d)
            .set("text", columnName)
            .set("columnIndex", columnId - 1)
            .set("hover", isMouseOver)
            .set("down", isMouseDown)
            .set("sortColumnId", d.sortColumnId)
            .set("sortForwards", d.sortForwards)
            .area("area", juce::Rectangle<int>(0, 0, width, height));

        if (draw(g, "drawTableHeaderColumn", p.obj.get(), &header))
            return;
    }

    ScriptTableListModel::LookAndFeelMethods::drawDefaultTableHeaderColumn(g, header, columnName, columnId, width, height,
                                                                           isMouseOver, isMouseDown, columnFlags);
}

// The script's hook is called drawMatrixPeakMeter, unlike this method. The area and colours are
// read from the meter, so a null meter skips the hook and goes straight to the built-in painting.
void Laf::drawPeakMeter(juce::Graphics& g, const float* peaks, const float* maxPeaks, int numChannels, bool isVertical,
                        float segmentSize, float paddingSize, juce::Component* meter)
{
    if (isHookRegistered("drawMatrixPeakMeter") && meter != nullptr)
    {
        // The script gets the levels as lists of its own rather than the raw pointers. A null
        // pointer leaves its list empty while numChannels keeps its value: with 2 channels and no
        // maxPeaks, "peaks" holds 2 entries and "maxPeaks" none, so a script should go by the
        // list's length.
        juce::Array<juce::var> peakList, maxList;

        for (int i = 0; i < numChannels && peaks != nullptr; ++i)
            peakList.add(peaks[i]);

        for (int i = 0; i < numChannels && maxPeaks != nullptr; ++i)
            maxList.add(maxPeaks[i]);

        HookProperties p;
        p.area("area", meter->getLocalBounds())
            .set("numChannels", numChannels)
            .set("peaks", peakList)
            .set("maxPeaks", maxList)
            .set("isVertical", isVertical)
            .set("segmentSize", segmentSize)
            .set("paddingSize", paddingSize)
            .colour("bgColour", meter, MatrixPeakMeter::bgColour)
            .colour("itemColour", meter, MatrixPeakMeter::peakColour)
            .colour("itemColour2", meter, MatrixPeakMeter::trackColour)
            .colour("textColour", meter, MatrixPeakMeter::maxPeakColour);

        if (draw(g, "drawMatrixPeakMeter", p.obj.get(), meter))
            return;
    }

    MatrixPeakMeter::LookAndFeelMethods::drawPeakMeter(g, peaks, maxPeaks, numChannels, isVertical, segmentSize,
                                                       paddingSize, meter);
}

// The hook is called for an empty display too, with isEmpty set, so a script that takes over the
// background also has to handle that case.
void Laf::drawWavetableBackground(juce::Graphics& g, WaterfallComponent& display, bool isEmpty)
{
    if (isHookRegistered("drawWavetableBackground"))
    {
        HookProperties p;
        p.area("area", display.getLocalBounds()).set("isEmpty", isEmpty).parentType(&display);
        wavetableColours(p, display);

        if (draw(g, "drawWavetableBackground", p.obj.get(), &display))
            return;
    }

    WaterfallComponent::DefaultLookAndFeel::drawBackground(g, display, isEmpty);
}

void Laf::drawWavetablePath(juce::Graphics& g, WaterfallComponent& display, const juce::Path& path, int tableIndex,
                            bool isStereo, int currentTableIndex, int numTables)
{
    if (isHookRegistered("drawWavetablePath"))
    {
        HookProperties p;
        // The area is the bounding box of the path, not of the display: a path from (20, 30) to
        // (120, 80) gives 20, 30, 100, 50. The path itself is wrapped into an object that the
        // script can hold. Comparing tableIndex with currentTableIndex lets it paint the current
        // table differently.
        p.area("area", path.getBounds())
            .set("path", makePathObject(path))
            .set("tableIndex", tableIndex)
            .set("isStereo", isStereo)
            .set("currentTableIndex", currentTableIndex)
            .set("numTables", numTables)
            .parentType(&display);
        wavetableColours(p, display);

        if (draw(g, "drawWavetablePath", p.obj.get(), &display))
            return;
    }

    // The built-in version takes the display before the path and has a shorter name than this
    // override, as the background's does.
    WaterfallComponent::DefaultLookAndFeel::drawPath(g, display, path, tableIndex, isStereo, currentTableIndex,
                                                     numTables);
}
} // namespace mivo::ScriptingObjects
