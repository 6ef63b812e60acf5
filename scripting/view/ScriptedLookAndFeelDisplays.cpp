/*
 * Lets script functions paint table editors, audio thumbnails, envelope graphs, analysers and
 * filter graphs. A typical method checks that a function is registered under its own name, packs
 * geometry, state and colours into a HookProperties object and hands that to draw, which runs the
 * function. When none is registered or draw returns false, the built-in drawing of the widget's
 * LookAndFeelMethods takes over; the table background alone has no such fallback. The thumbnail
 * render options go another way: the script's returned object is merged over the defaults. Scripts
 * read the property keys by name, so renaming one breaks them.
 */
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "scripting/view/ScriptedLookAndFeelProperties.h"
#include "scripting/interpreter/data/ScriptGeometryHelpers.h"
#include "toolkit/FloatSanitizers.h"

namespace mivo::ScriptingObjects
{
using Laf = ScriptedLookAndFeel::Laf;
using Thumbnail = MivoAudioThumbnail;

namespace
{
// Returns the same p so that callers can go on chaining. The parent type is not added here; the
// table methods append it themselves.
HookProperties& editorColours(HookProperties& p, const TableEditor& e)
{
    return p.colour("bgColour", &e, TableEditor::bgColour)
        .colour("itemColour", &e, TableEditor::fillColour)
        .colour("itemColour2", &e, TableEditor::lineColour)
        .colour("textColour", &e, TableEditor::rulerColour);
}

// There is no itemColour2 for thumbnails: the outline colour goes out as textColour.
HookProperties& thumbnailColours(HookProperties& p, const Thumbnail& t)
{
    return p.colour("bgColour", &t, Thumbnail::bgColour)
        .colour("itemColour", &t, Thumbnail::fillColour)
        .colour("textColour", &t, Thumbnail::outlineColour);
}

// Unlike the table and thumbnail helpers, this one adds the parent type as well, so the envelope
// methods need no extra call.
HookProperties& graphColours(HookProperties& p, const AhdsrGraph& a)
{
    return p.colour("bgColour", &a, AhdsrGraph::bgColour)
        .colour("itemColour", &a, AhdsrGraph::fillColour)
        .colour("itemColour2", &a, AhdsrGraph::lineColour)
        .colour("itemColour3", &a, AhdsrGraph::outlineColour)
        .parentType(&a);
}

// Item keys start at itemColour1 here and in filterColours, but at itemColour for tables,
// thumbnails and envelopes. A script function shared between widget kinds has to read the key that
// fits.
HookProperties& analyserColours(HookProperties& p, const RingBufferComponentBase& d)
{
    // The display's colours as it draws them: its own, else the defaults of its kind.
    return p.colour("bgColour", d.getColourForAnalyserBase(RingBufferComponentBase::bgColour))
        .colour("itemColour1", d.getColourForAnalyserBase(RingBufferComponentBase::fillColour))
        .colour("itemColour2", d.getColourForAnalyserBase(RingBufferComponentBase::lineColour));
}

// Takes a plain Component because both FilterGraph and FilterDragOverlay are passed in. The ids
// are FilterGraph's in either case, so for a drag handle they are used with the overlay as the
// component, not with the graph.
HookProperties& filterColours(HookProperties& p, const juce::Component& c)
{
    return p.colour("bgColour", &c, FilterGraph::bgColour)
        .colour("itemColour1", &c, FilterGraph::fillColour)
        .colour("itemColour2", &c, FilterGraph::lineColour)
        .colour("itemColour3", &c, FilterGraph::gridColour)
        .colour("textColour", &c, FilterGraph::textColour);
}
} // namespace

// No built-in drawing follows: without a registered function this returns at once, and the result
// of draw is not looked at. Of the table methods, only this one sends the editor's name, under the
// key id.
void Laf::drawTableBackground(juce::Graphics& g, TableEditor& editor, juce::Rectangle<float> area, double rulerPosition)
{
    if (!isHookRegistered("drawTableBackground"))
        return;

    HookProperties p;
    p.area("area", area).set("id", editor.getName()).set("position", rulerPosition).set("enabled", editor.isEnabled());
    editorColours(p, editor).parentType(&editor);
    draw(g, "drawTableBackground", p.obj.get(), &editor);
}

// A true result from draw means the script has painted the path, and going on would paint the
// built-in one over it. The function gets a copy of the path from makePathObject, so changing it
// there leaves the path used by the fallback as it was.
void Laf::drawTablePath(juce::Graphics& g, TableEditor& editor, const juce::Path& path, juce::Rectangle<float> area,
                        float lineThickness)
{
    if (isHookRegistered("drawTablePath"))
    {
        HookProperties p;
        p.set("path", makePathObject(path))
            .area("area", area)
            .set("lineThickness", lineThickness)
            .set("enabled", editor.isEnabled());
        editorColours(p, editor).parentType(&editor);

        if (draw(g, "drawTablePath", p.obj.get(), &editor))
            return;
    }

    TableEditor::LookAndFeelMethods::drawTablePath(g, editor, path, area, lineThickness);
}

// The drag flag reaches the script under the key clicked. The flags are independent: an edge point
// dragged under the mouse can arrive with isEdge, hover and clicked all true.
void Laf::drawTablePoint(juce::Graphics& g, TableEditor& editor, juce::Rectangle<float> tablePoint, bool isEdge,
                         bool isHover, bool isDragged)
{
    if (isHookRegistered("drawTablePoint"))
    {
        HookProperties p;
        p.area("tablePoint", tablePoint)
            .set("isEdge", isEdge)
            .set("hover", isHover)
            .set("clicked", isDragged)
            .set("enabled", editor.isEnabled());
        editorColours(p, editor).parentType(&editor);

        if (draw(g, "drawTablePoint", p.obj.get(), &editor))
            return;
    }

    TableEditor::LookAndFeelMethods::drawTablePoint(g, editor, tablePoint, isEdge, isHover, isDragged);
}

// The ruler position goes out unscaled under the key position, as in drawTableBackground, so one
// script helper can read it in both functions.
void Laf::drawTableRuler(juce::Graphics& g, TableEditor& editor, juce::Rectangle<float> area, float lineThickness,
                         double rulerPosition)
{
    if (isHookRegistered("drawTableRuler"))
    {
        HookProperties p;
        p.area("area", area)
            .set("position", rulerPosition)
            .set("lineThickness", lineThickness)
            .set("enabled", editor.isEnabled());
        editorColours(p, editor).parentType(&editor);

        if (draw(g, "drawTableRuler", p.obj.get(), &editor))
            return;
    }

    TableEditor::LookAndFeelMethods::drawTableRuler(g, editor, area, lineThickness, rulerPosition);
}

// The enabled key carries the caller's flag for the painted area, not the enabled state of the
// component, so parts of one thumbnail can be drawn differently.
void Laf::drawThumbnailBackground(juce::Graphics& g, Thumbnail& thumbnail, bool areaIsEnabled, juce::Rectangle<int> area)
{
    if (isHookRegistered("drawThumbnailBackground"))
    {
        HookProperties p;
        p.area("area", area).set("enabled", areaIsEnabled);
        thumbnailColours(p, thumbnail);

        if (draw(g, "drawThumbnailBackground", p.obj.get(), &thumbnail))
            return;
    }

    Thumbnail::LookAndFeelMethods::drawThumbnailBackground(g, thumbnail, areaIsEnabled, area);
}

// The area is the bounding box of the path, not of the thumbnail: a path spanning x 10 to 90 and y
// 5 to 45 gives an area at 10, 5 that is 80 wide and 40 high.
void Laf::drawThumbnailPath(juce::Graphics& g, Thumbnail& thumbnail, bool areaIsEnabled, const juce::Path& path)
{
    if (isHookRegistered("drawThumbnailPath"))
    {
        HookProperties p;
        p.area("area", path.getBounds()).set("enabled", areaIsEnabled).set("path", makePathObject(path));
        thumbnailColours(p, thumbnail);

        if (draw(g, "drawThumbnailPath", p.obj.get(), &thumbnail))
            return;
    }

    Thumbnail::LookAndFeelMethods::drawThumbnailPath(g, thumbnail, areaIsEnabled, path);
}

// Sets no colour keys, so a text function can't read bgColour or textColour from its object as the
// other thumbnail functions can.
void Laf::drawThumbnailText(juce::Graphics& g, Thumbnail& thumbnail, const juce::String& text, juce::Rectangle<float> area)
{
    if (isHookRegistered("drawThumbnailText"))
    {
        HookProperties p;
        p.area("area", area).set("text", text);

        if (draw(g, "drawThumbnailText", p.obj.get(), &thumbnail))
            return;
    }

    Thumbnail::LookAndFeelMethods::drawThumbnailText(g, thumbnail, text, area);
}

// The range's own colour comes on top of the three thumbnail colours, and the enabled key
// describes this range only. The index lets one function tell the ranges apart.
void Laf::drawThumbnailRange(juce::Graphics& g, Thumbnail& thumbnail, juce::Rectangle<float> area, int rangeIndex,
                             juce::Colour rangeColour, bool rangeEnabled)
{
    if (isHookRegistered("drawThumbnailRange"))
    {
        HookProperties p;
        p.area("area", area).set("rangeIndex", rangeIndex).colour("rangeColour", rangeColour).set("enabled", rangeEnabled);
        thumbnailColours(p, thumbnail);

        if (draw(g, "drawThumbnailRange", p.obj.get(), &thumbnail))
            return;
    }

    Thumbnail::LookAndFeelMethods::drawThumbnailRange(g, thumbnail, area, rangeIndex, rangeColour, rangeEnabled);
}

void Laf::drawThumbnailRuler(juce::Graphics& g, Thumbnail& thumbnail, int xPosition)
{
    if (isHookRegistered("drawThumbnailRuler"))
    {
        HookProperties p;
        p.area("area", thumbnail.getLocalBounds()).set("xPosition", xPosition);
        thumbnailColours(p, thumbnail);

        if (draw(g, "drawThumbnailRuler", p.obj.get(), &thumbnail))
            return;
    }

    Thumbnail::LookAndFeelMethods::drawThumbnailRuler(g, thumbnail, xPosition);
}

// Asks the script for values instead of letting it draw. The defaults go in as properties, and the
// answer may name just some of them: if it holds only displayGain = 0.5, that is the one field
// read back and the other eight start from their defaults.
Thumbnail::RenderOptions Laf::getThumbnailRenderOptions(Thumbnail& thumbnail, const Thumbnail::RenderOptions& defaults)
{
    if (!isHookRegistered("getThumbnailRenderOptions"))
        return defaults;

    HookProperties p;
    p.set("displayMode", defaults.displayMode)
        .set("manualDownSampleFactor", defaults.manualDownSampleFactor)
        .set("drawHorizontalLines", defaults.drawHorizontalLines)
        .set("scaleVertically", defaults.scaleVertically)
        .set("displayGain", defaults.displayGain)
        .set("useRectList", defaults.useRectList)
        .set("forceSymmetry", defaults.forceSymmetry)
        .set("multithreadThreshold", defaults.multithreadThreshold)
        .set("dynamicOptions", defaults.dynamicOptions);

    const auto result = getLookAndFeelObject()->callValueFunction("getThumbnailRenderOptions", p.toVar());
    // This is a bare pointer to an object that result keeps alive, so result has to outlive the
    // reads below.
    auto* obj = result.getDynamicObject();

    // A function that returns nothing, a number or an array has given no options. The defaults
    // then go back as they came, without the sanitising at the end.
    if (obj == nullptr || result.isArray())
        return defaults;

    auto o = defaults;
    // Copies one property into one field and converts by the field's type; an absent key leaves
    // the field alone. Integers go through toIntSafe because a plain cast of a non-finite or
    // out-of-range double to int is undefined. A new field that is neither bool nor float lands in
    // the integer branch, so other types need a branch of their own.
    const auto read = [obj](const char* key, auto& field) {
        if (obj->hasProperty(key))
        {
            const auto& v = obj->getProperty(key);
            using T = std::decay_t<decltype(field)>;

            if constexpr (std::is_same_v<T, bool>)
                field = (bool) v;
            else if constexpr (std::is_same_v<T, float>)
                field = (float) (double) v;
            else
                field = ScriptValueHelpers::toIntSafe((double) v);
        }
    };

    // These keys have to match the ones set above, so that a function can change the object it was
    // given and return it.
    read("displayMode", o.displayMode);
    read("manualDownSampleFactor", o.manualDownSampleFactor);
    read("drawHorizontalLines", o.drawHorizontalLines);
    read("scaleVertically", o.scaleVertically);
    read("displayGain", o.displayGain);
    read("useRectList", o.useRectList);
    read("forceSymmetry", o.forceSymmetry);
    read("multithreadThreshold", o.multithreadThreshold);
    read("dynamicOptions", o.dynamicOptions);

    // Zero, subnormal and non-finite answers become +0; negative ones pass.
    FloatSanitizers::sanitizeSingle(o.manualDownSampleFactor);
    // Runs even when the script left the gain out, so the value taken from the defaults is covered
    // too.
    FloatSanitizers::sanitizeSingle(o.displayGain);
    return o;
}

void Laf::drawAhdsrBackground(juce::Graphics& g, AhdsrGraph& graph)
{
    if (isHookRegistered("drawAhdsrBackground"))
    {
        HookProperties p;
        p.set("enabled", graph.isEnabled()).area("area", graph.getBoundsInParent());
        graphColours(p, graph);

        if (draw(g, "drawAhdsrBackground", p.obj.get(), &graph))
            return;
    }

    AhdsrGraph::LookAndFeelMethods::drawAhdsrBackground(g, graph);
}

// The area follows the bounds of this path and so changes with the curve, while drawAhdsrBall
// sends the graph's whole local bounds. The state is cast to int so that scripts can compare it as
// a plain number.
void Laf::drawAhdsrPath(juce::Graphics& g, AhdsrGraph& graph, const juce::Path& path, bool isActive)
{
    if (isHookRegistered("drawAhdsrPath"))
    {
        HookProperties p;
        p.set("enabled", graph.isEnabled())
            .set("isActive", isActive)
            .set("path", makePathObject(path))
            .set("currentState", (int) graph.stateValue)
            .area("area", path.getBounds());
        graphColours(p, graph);

        if (draw(g, "drawAhdsrPath", p.obj.get(), &graph))
            return;
    }

    AhdsrGraph::LookAndFeelMethods::drawAhdsrPath(g, graph, path, isActive);
}

void Laf::drawAhdsrBall(juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> ballPosition)
{
    if (isHookRegistered("drawAhdsrBall"))
    {
        HookProperties p;
        p.area("area", graph.getLocalBounds())
            .set("position", ScriptValueHelpers::pointToVar(ballPosition))
            .set("currentState", (int) graph.stateValue)
            .set("enabled", graph.isEnabled());
        graphColours(p, graph);

        if (draw(g, "drawAhdsrBall", p.obj.get(), &graph))
            return;
    }

    AhdsrGraph::LookAndFeelMethods::drawAhdsrBall(g, graph, ballPosition);
}

void Laf::drawAnalyserBackground(juce::Graphics& g, RingBufferComponentBase& display, juce::Rectangle<float> area)
{
    if (isHookRegistered("drawAnalyserBackground"))
    {
        HookProperties p;
        p.area("area", area);
        analyserColours(p, display);

        if (draw(g, "drawAnalyserBackground", p.obj.get(), &display))
            return;
    }

    RingBufferComponentBase::LookAndFeelMethods::drawAnalyserBackground(g, display, area);
}

// Two rectangles go out: the whole display and the bounds of the curve. In a display 100 high, a
// curve between y 40 and 60 has a pathArea 20 high, while area keeps the full height for fills
// that reach the edge.
void Laf::drawAnalyserPath(juce::Graphics& g, RingBufferComponentBase& display, const juce::Path& path)
{
    if (isHookRegistered("drawAnalyserPath"))
    {
        HookProperties p;
        p.area("area", display.getLocalBounds()).set("path", makePathObject(path)).area("pathArea", path.getBounds());
        analyserColours(p, display);

        if (draw(g, "drawAnalyserPath", p.obj.get(), &display))
            return;
    }

    RingBufferComponentBase::LookAndFeelMethods::drawAnalyserPath(g, display, path);
}

// The lines travel under the key grid, not path, and no separate bounds are sent for them.
void Laf::drawAnalyserGrid(juce::Graphics& g, RingBufferComponentBase& display, const juce::Path& grid)
{
    if (isHookRegistered("drawAnalyserGrid"))
    {
        HookProperties p;
        p.area("area", display.getLocalBounds()).set("grid", makePathObject(grid));
        analyserColours(p, display);

        if (draw(g, "drawAnalyserGrid", p.obj.get(), &display))
            return;
    }

    RingBufferComponentBase::LookAndFeelMethods::drawAnalyserGrid(g, display, grid);
}

void Laf::drawFilterBackground(juce::Graphics& g, FilterGraph& graph)
{
    if (isHookRegistered("drawFilterBackground"))
    {
        HookProperties p;
        p.area("area", graph.getLocalBounds());
        filterColours(p, graph);

        if (draw(g, "drawFilterBackground", p.obj.get(), &graph))
            return;
    }

    FilterGraph::LookAndFeelMethods::drawFilterBackground(g, graph);
}

// Uses the same geometry keys as drawAnalyserPath, but the colours come from filterColours, which
// adds itemColour3 and textColour.
void Laf::drawFilterPath(juce::Graphics& g, FilterGraph& graph, const juce::Path& path)
{
    if (isHookRegistered("drawFilterPath"))
    {
        HookProperties p;
        p.area("area", graph.getLocalBounds()).set("path", makePathObject(path)).area("pathArea", path.getBounds());
        filterColours(p, graph);

        if (draw(g, "drawFilterPath", p.obj.get(), &graph))
            return;
    }

    FilterGraph::LookAndFeelMethods::drawFilterPath(g, graph, path);
}

void Laf::drawFilterGridLines(juce::Graphics& g, FilterGraph& graph, const juce::Path& gridPath)
{
    if (isHookRegistered("drawFilterGridLines"))
    {
        HookProperties p;
        p.area("area", graph.getLocalBounds()).set("grid", makePathObject(gridPath));
        filterColours(p, graph);

        if (draw(g, "drawFilterGridLines", p.obj.get(), &graph))
            return;
    }

    FilterGraph::LookAndFeelMethods::drawFilterGridLines(g, graph, gridPath);
}

// The widget here is the overlay, not a FilterGraph, so area is the overlay's local bounds and
// handle is the small rectangle to paint. The index and the values from the drag data let one
// function draw each handle according to its own band state.
void Laf::drawFilterDragHandle(juce::Graphics& g, FilterDragOverlay& overlay, int index,
                               juce::Rectangle<float> handleBounds, const FilterDragOverlay::DragData& d)
{
    if (isHookRegistered("drawFilterDragHandle"))
    {
        HookProperties p;
        p.area("area", overlay.getLocalBounds())
            .set("index", index)
            .area("handle", handleBounds)
            .set("selected", d.selected)
            .set("enabled", d.enabled)
            .set("drag", d.dragging)
            .set("hover", d.hover)
            .set("frequency", d.frequency)
            .set("Q", d.q)
            .set("gain", d.gain)
            .set("type", d.type);
        filterColours(p, overlay);

        if (draw(g, "drawFilterDragHandle", p.obj.get(), &overlay))
            return;
    }

    FilterDragOverlay::LookAndFeelMethods::drawFilterDragHandle(g, overlay, index, handleBounds, d);
}
} // namespace mivo::ScriptingObjects
