/*
 * Edits a table's curve through draggable points laid over its drawn path. The points hold
 * normalised positions with y pointing up and are the editor's working copy: updateTable sorts
 * them and writes them to the table, and updatePath then fetches the path to draw, so it has to
 * run afterwards. Change messages from the table arrive in graphHasChanged and rebuild the points,
 * except during a drag. With an undo manager on the table, adding, moving and bending go through a
 * TableAction, which calls the same methods again with undo switched off. Moving a point leaves
 * the lookup table's refill to mouseUp.
 */
#include "ui/widgets/TableEditor.h"

#include "toolkit/notifications/ListenersOutsideLock.h"

#include "ui/widgets/GlobalMivoLookAndFeel.h"

#include "toolkit/lookandfeel/DeviceTypes.h"
#include "toolkit/notifications/LambdaBroadcaster.h"
#include "ui/widgets/ComponentWeakPointer.h"

namespace mivo
{
void TableEditor::LookAndFeelMethods::drawTableBackground(juce::Graphics& g, TableEditor& editor,
                                                          juce::Rectangle<float> area, double)
{
    if (editor.isUsingFlatDesign())
    {
        // The default background is transparent: filling it would change no pixel.
        const auto bg = editor.findColour(bgColour);

        if (! bg.isTransparent())
        {
            g.setColour(bg);
            g.fillRect(g.getClipBounds());
        }

        return;
    }

    g.setColour(juce::Colours::lightgrey.withAlpha(0.1f));
    g.drawRect(area, 1.0f);
}

void TableEditor::LookAndFeelMethods::drawTablePath(juce::Graphics& g, TableEditor& editor, const juce::Path& path,
                                                    juce::Rectangle<float>, float lineThickness)
{
    if (editor.isUsingFlatDesign())
    {
        g.setColour(editor.findColour(fillColour));
        g.fillPath(path);
        g.setColour(editor.findColour(lineColour));
        g.strokePath(path, juce::PathStrokeType(lineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        return;
    }

    const auto b = path.getBounds();
    g.setColour(juce::Colours::lightgrey.withAlpha(0.8f));
    g.strokePath(path, juce::PathStrokeType(1.0f));
    g.setColour(juce::Colours::lightgrey.withAlpha(0.1f));
    g.drawRect(b.expanded(1.0f), 1.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x88ffffff), 0.0f, b.getY(), juce::Colour(0x11ffffff), 0.0f, b.getBottom(), false));
    g.fillPath(path);
    juce::DropShadow(juce::Colours::white.withAlpha(0.2f), 5, {}).drawForPath(g, path);
}

void TableEditor::LookAndFeelMethods::drawTablePoint(juce::Graphics& g, TableEditor& editor,
                                                     juce::Rectangle<float> tablePoint, bool, bool isHover, bool)
{
    const auto w = tablePoint.getWidth();
    // The square is drawn 3 pixels inside the component on each side, so the point can be grabbed
    // slightly outside it: a 14 pixel point shows 8 pixels with a corner of 1.6.
    const auto corner = (w - 6.0f) * 0.2f;

    if (editor.isUsingFlatDesign())
    {
        const auto r = tablePoint.reduced(3.0f);
        g.setColour(editor.findColour(lineColour));
        g.fillRoundedRectangle(r.withSize(juce::jmax(0.0f, r.getWidth()), juce::jmax(0.0f, r.getHeight())), corner);
        return;
    }

    const auto square = juce::Rectangle<float>(3.0f, 3.0f, w - 6.0f, w - 6.0f);
    g.setColour(juce::Colours::white.withAlpha(0.3f));
    g.drawRoundedRectangle(square, corner, isHover ? 2.0f : 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.2f));
    g.fillRoundedRectangle(square, corner);
}

void TableEditor::LookAndFeelMethods::drawTableRuler(juce::Graphics& g, TableEditor& editor,
                                                     juce::Rectangle<float> area, float lineThickness,
                                                     double rulerPosition)
{
    const auto x = (float) rulerPosition * area.getWidth();

    if (editor.isUsingFlatDesign())
    {
        g.setColour(editor.findColour(rulerColour));
        g.drawLine(x, 0.0f, x, area.getHeight(), lineThickness);
        return;
    }

    g.setColour(juce::Colours::lightgrey.withAlpha(0.05f));
    // The glow reaches 5 pixels to either side of the line. At position 0 its left half lies
    // outside, so only 5 pixels are filled.
    g.fillRect(juce::jmax(0.0f, x - 5.0f), 0.0f, rulerPosition == 0.0 ? 5.0f : 10.0f, area.getHeight());
    g.setColour(juce::Colours::white.withAlpha(0.6f));
    g.drawLine(x, 0.0f, x, area.getHeight(), 0.5f);
}

void TableEditor::LookAndFeelMethods::drawTableValueLabel(juce::Graphics& g, TableEditor& editor, juce::Font f,
                                                          const juce::String& text, juce::Rectangle<int> textBox)
{
    if (! editor.isValueLabelShown())
        return;

    g.setFont(f);
    g.setColour(editor.findColour(overlayBgColour));
    g.fillRect(textBox);
    g.setColour(editor.findColour(overlayTextId));
    g.drawRect(textBox, 1);
    g.drawText(text, textBox, juce::Justification::centred, false);
}

//==============================================================================
TableEditor::DragPoint::DragPoint(bool start, bool end, juce::Point<int> editorSize)
    : isStart(start), isEnd(end), parentSize(editorSize)
{
    // The size also sets the area that takes the mouse, so other devices get larger points than
    // the desktop. It has to be set before setPos, since centre places the component by its
    // current size.
    const auto desktop = getCurrentDeviceType() == (int) DeviceType::Desktop;
    const auto size = desktop ? (isStartOrEnd() ? 20 : 14) : (isStartOrEnd() ? 50 : 35);
    setSize(size, size);
}

void TableEditor::DragPoint::mouseEnter(const juce::MouseEvent&)
{
    over = true;
    repaint();
}

void TableEditor::DragPoint::mouseExit(const juce::MouseEvent&)
{
    over = false;
    repaint();
}

void TableEditor::DragPoint::paint(juce::Graphics& g)
{
    if (auto* e = findParentComponentOfClass<TableEditor>())
        e->getMethods().drawTablePoint(g, *e, getLocalBounds().toFloat(), isStartOrEnd(), over, false);
}

void TableEditor::DragPoint::setPos(juce::Point<int> p)
{
    // Start and end points keep their x and move only vertically. Pixel y grows downwards, so it
    // is flipped: y = 50 in a height of 200 becomes 0.75. The limit of 1 avoids a division by zero
    // in an editor without a size.
    if (! isStartOrEnd())
        normalisedX = (float) p.x / (float) juce::jmax(1, parentSize.x);

    if (fixedValue < 0.0f)
        normalisedY = 1.0f - (float) p.y / (float) juce::jmax(1, parentSize.y);

    centre();
}

void TableEditor::DragPoint::setPos(float x, float y)
{
    normalisedX = x;
    normalisedY = y;
    centre();
}

juce::Point<int> TableEditor::DragPoint::getPos() const
{
    return { (int) (normalisedX * (float) parentSize.x), (int) ((1.0f - normalisedY) * (float) parentSize.y) };
}

void TableEditor::DragPoint::centre()
{
    setCentrePosition(getPos());
}

//==============================================================================
void TableEditor::Ruler::setPosition(float newPosition)
{
    // An unchanged position causes no repaint; a new one is stored at once and only the repaint
    // goes to the message thread.
    if (newPosition == position)
        return;

    position = newPosition;
    callOnMessageThread(this, [](Ruler& r) { r.repaint(); });
}

void TableEditor::Ruler::paint(juce::Graphics& g)
{
    if (auto* e = findParentComponentOfClass<TableEditor>())
        e->getMethods().drawTableRuler(g, *e, e->getTableArea(), e->getLineThickness(), position);
}

//==============================================================================
bool TableEditor::TableAction::perform()
{
    // The undo history belongs to the undo manager and can outlive the editor, which is why the
    // action looks the editor up each time and fails when it is gone.
    auto* e = editor.getComponent();

    if (e == nullptr)
        return false;

    switch (actionType)
    {
        // A true last argument would record a further action instead of making the change. Drag
        // and Curve return early because their methods already update the table and the path.
        case Add: e->addDragPoint(x, y, curve, false, false, false); break;
        case Delete: e->deletePointAt(oldX, oldY); break;
        case Drag: e->changePointPosition(index, x, y, false); return true;
        case Curve: e->updateCurve(x, y, curve, false); return true;
    }

    e->updateTable(false);
    e->updatePath();
    e->repaint();
    return true;
}

bool TableEditor::TableAction::undo()
{
    auto* e = editor.getComponent();

    if (e == nullptr)
        return false;

    switch (actionType)
    {
        // The point is found again by the pixel position it was added at; later moves have been
        // undone by then, as undo runs backwards.
        case Add: e->deletePointAt(x, y); break;
        case Delete: e->addDragPoint(oldX, oldY, oldCurve, false, false, false); break;
        case Drag: e->changePointPosition(index, oldX, oldY, false); return true;
        case Curve: e->updateCurve(x, y, oldCurve, false); return true;
    }

    e->updateTable(false);
    e->updatePath();
    e->repaint();
    return true;
}

//==============================================================================
TableEditor::TableEditor(juce::UndoManager* um, Table* table) : ownedTable(new SampleLookupTable())
{
    applyEditorLookAndFeel(&laf, false);
    // Has to exist before setTable, which moves the ruler and raises it above each new point.
    ruler = std::make_unique<Ruler>();
    addAndMakeVisible(*ruler);

    setColour(bgColour, juce::Colour(0x00000000));
    setColour(lineColour, juce::Colour(0xffffffff));
    setColour(fillColour, juce::Colour(0x33ffffff));
    setColour(rulerColour, juce::Colour(0xffffffff));
    setColour(overlayTextId, juce::Colour(0xdd000000));
    setColour(overlayBgColour, juce::Colour(0xbbffffff));

    valueTextFunction = [this](float x, float y) { return getPointValueText(x, y); };

    // Without a table the editor works on its own one. The undo manager is stored in the table,
    // where getUndoManager looks for it; a null one leaves the table's present manager alone.
    auto* t = table != nullptr ? table : ownedTable.get();

    if (um != nullptr)
        t->setUndoManager(um);

    setTable(t);
}

TableEditor::~TableEditor()
{
    // Unregister first, so that the table cannot call into an editor losing its points and ruler.
    // The look-and-feel is reset while laf, a member, still exists, as JUCE requires.
    setTable(nullptr);
    dragPoints.clear();
    ruler = nullptr;
    setLookAndFeel(nullptr);
    masterReference.clear();
}

void TableEditor::bindDataObject(ComplexDataUIBase* data)
{
    // Null or another kind of data is ignored, and the present table stays bound.
    if (auto* t = dynamic_cast<Table*>(data))
        setTable(t);
}

void TableEditor::setTable(Table* t)
{
    if (auto* old = editedTable.get())
        old->removeEventListener(this);

    editedTable = t;

    if (t == nullptr)
        return;

    t->addEventListener(this);
    createDragPoints();
    updatePath();
    displayPosition = t->getLastDisplayValue();
    ruler->setPosition(displayPosition);
}

TableEditor::LookAndFeelMethods& TableEditor::getMethods()
{
    if (auto* m = dynamic_cast<LookAndFeelMethods*>(getSpecialLookAndFeel()))
        return *m;

    return laf;
}

void TableEditor::addEditListener(EditListener* l)
{
    const juce::ScopedLock sl(editListenerLock);

    if (! editListeners.contains(l))
        editListeners.add(l);
}

void TableEditor::removeEditListener(EditListener* l)
{
    const juce::ScopedLock sl(editListenerLock);
    editListeners.removeAllInstancesOf(l);
}

void TableEditor::callEditListeners(const std::function<void(EditListener&)>& f)
{
    // Script tables' listeners run the script's popup function under the script lock.
    callListenersOutsideLock(editListenerLock, editListeners, f);
}

void TableEditor::setSnapValues(const juce::var& values)
{
    // Anything but an array leaves the old values in place, while an empty array clears them. The
    // values are fractions of the table's width, 0 to 1, as snapValueToGrid compares them.
    if (auto* a = values.getArray())
    {
        snapValues.clear();

        for (const auto& v : *a)
            snapValues.add((float) (double) v);
    }
}

juce::Rectangle<float> TableEditor::getTableArea() const
{
    const auto b = getLocalBounds().toFloat();
    return { margin, margin, juce::jmax(0.0f, b.getWidth() - 2.0f * margin), juce::jmax(0.0f, b.getHeight() - 2.0f * margin) };
}

juce::UndoManager* TableEditor::getUndoManager(bool useUndoManager) const
{
    auto* t = editedTable.get();
    return useUndoManager && t != nullptr ? t->getUndoManager() : nullptr;
}

void TableEditor::insertSorted(DragPoint* p)
{
    int i = 0;

    // Equal positions go behind those already there, so the start point stays ahead of an end
    // point at the same x.
    while (i < dragPoints.size() && dragPoints[i]->normalisedX <= p->normalisedX)
        ++i;

    dragPoints.insert(i, p);
    addAndMakeVisible(p);
    // The points are child components that take the mouse themselves. Listening to them brings
    // their events here in their own coordinates, which is why the handlers convert with
    // getEventRelativeTo.
    p->addMouseListener(this, false);
    ruler->toFront(false);
}

void TableEditor::addDragPoint(int x, int y, float curve, bool isStart, bool isEnd, bool useUndoManager)
{
    if (auto* um = getUndoManager(useUndoManager))
    {
        um->perform(new TableAction(this, TableAction::Add, -1, x, y, -1, -1, curve, -1.0f));
        return;
    }

    auto* p = new DragPoint(isStart, isEnd, { getWidth(), getHeight() });
    p->setCurve(curve);
    p->setPos((float) x / (float) juce::jmax(1, getWidth()), 1.0f - (float) y / (float) juce::jmax(1, getHeight()));
    insertSorted(p);

    if (! p->isStartOrEnd())
        draggedPoint = nullptr;
}

void TableEditor::addNormalisedDragPoint(const Table::GraphPoint& gp, bool isStart, bool isEnd)
{
    // Exact values: a round trip through pixels would quantise the stored points.
    auto* p = new DragPoint(isStart, isEnd, { getWidth(), getHeight() });
    p->setCurve(gp.curve);
    p->setPos(gp.x, gp.y);
    insertSorted(p);
}

void TableEditor::deletePointAt(int x, int y)
{
    for (auto* p : dragPoints)
    {
        // The bounds cover points whose stored position lost a pixel in rounding. Removal ends the
        // loop, as it changes the array being walked.
        if (p->getPos() == juce::Point<int>(x, y) || p->getBounds().contains(x, y))
        {
            removeDragPoint(p);
            return;
        }
    }
}

void TableEditor::removeDragPoint(DragPoint* p)
{
    if (p == nullptr || p->isStartOrEnd() || ! dragPoints.contains(p))
        return;

    dragPoints.removeObject(p);
    updateTable(true);
    updatePath();
    repaint();
}

void TableEditor::changePointPosition(int index, int x, int y, bool useUndoManager)
{
    auto* p = dragPoints[index];

    if (p == nullptr)
        return;

    if (auto* um = getUndoManager(useUndoManager))
    {
        // The old place is recorded in whole pixels, so undoing a move restores the point to the
        // pixel: at a width of 400, x = 0.3333 becomes 133 and comes back as 0.3325.
        const auto oldX = (int) ((float) getWidth() * p->normalisedX);
        const auto oldY = (int) ((1.0f - p->normalisedY) * (float) getHeight());
        um->perform(new TableAction(this, TableAction::Drag, index, x, y, oldX, oldY, 0.0f, 0.0f));
        return;
    }

    p->setPos(juce::Point<int>(x, y));
    updateTable(false);
    updatePath();
    repaint();
}

void TableEditor::updateCurve(int x, int y, float change, bool useUndoManager)
{
    // Outside the segments there is nothing to bend, and no empty undo step is recorded.
    if (findRightPoint(x) == nullptr)
        return;

    if (auto* um = getUndoManager(useUndoManager))
    {
        // The curve action holds a relative change, and undoing it applies the negative: 0.2 is
        // taken back by -0.2.
        um->perform(new TableAction(this, TableAction::Curve, -1, x, y, -1, -1, change, -change));
        return;
    }

    updateCurveDirect(x, change);
}

void TableEditor::updateCurveDirect(int x, float change)
{
    auto* right = findRightPoint(x);
    auto* left = findLeftPoint(x);

    if (right == nullptr)
        return;

    // The curve of a segment is stored in its right point. On a falling segment, say from 0.8 to
    // 0.2, the change is negated, turning 0.1 into -0.1; a level one keeps the sign.
    if (left != nullptr && left->normalisedY > right->normalisedY)
        change = -change;

    right->changeCurve(change);
    updateTable(true);
    updatePath();

    // Script tables show their value popup from here, as for moved points.
    callEditListeners([&](EditListener& l) { l.curveChanged(right->getPosition(), right->getCurve()); });
}

void TableEditor::updateTable(bool refillLookupTable)
{
    auto* t = editedTable.get();

    if (t == nullptr)
        return;

    // A dragged point may have passed a neighbour, so the order by x is restored before the table
    // gets the list. Indices into dragPoints can shift here.
    std::stable_sort(dragPoints.begin(), dragPoints.end(), [](DragPoint* a, DragPoint* b) { return a->normalisedX < b->normalisedX; });

    juce::Array<Table::GraphPoint> points;

    for (auto* p : dragPoints)
        points.add({ p->normalisedX, p->normalisedY, p->getCurve() });

    t->setGraphPoints(points, -1, refillLookupTable);
}

void TableEditor::createDragPoints()
{
    dragPoints.clear();
    draggedPoint = nullptr;

    auto* t = editedTable.get();

    if (t == nullptr)
        return;

    const auto points = t->copyCurvePoints();

    if (points.isEmpty())
    {
        addNormalisedDragPoint({ 0.0f, 0.0f, 0.0f }, true, false);
        addNormalisedDragPoint({ 0.0f, 0.0f, 0.0f }, false, true);
        return;
    }

    // A single stored point never enters the loop below and serves as both start and end.
    addNormalisedDragPoint(points.getFirst(), true, false);

    for (int i = 1; i < points.size() - 1; ++i)
        addNormalisedDragPoint(points.getReference(i), false, false);

    addNormalisedDragPoint(points.getLast(), false, true);
}

void TableEditor::updatePath()
{
    auto* t = editedTable.get();

    if (t == nullptr)
        return;

    t->createPath(path, getMethods().shouldClosePath(), true);

    const auto b = path.getBounds();
    const auto area = getTableArea();

    // The path is moved to the origin, then stretched over the table area and last moved in by the
    // margin; scaling first would stretch its offset too. A path without width or height would
    // divide by zero and is left as it is.
    if (b.getWidth() > 0.0f && b.getHeight() > 0.0f)
        path.applyTransform(juce::AffineTransform::translation(-b.getX(), -b.getY())
                                .scaled(area.getWidth() / b.getWidth(), area.getHeight() / b.getHeight())
                                .translated(margin, margin));

    repaint();
}

int TableEditor::snapValueToGrid(int x) const
{
    const auto areaW = getTableArea().getWidth();

    if (areaW <= 0.0f)
        return x;

    const auto n = ((float) x - margin) / areaW;
    // Ten pixels of tolerance on either side: in an area 400 wide that is 0.025, so a snap value
    // of 0.5 catches 0.475 up to just below 0.525. The first match in the list wins, not the
    // nearest.
    const auto tolerance = 10.0f / areaW;

    for (auto s : snapValues)
        if (s - tolerance <= n && n < s + tolerance)
            return (int) margin + (int) (areaW * s);

    return x;
}

TableEditor::DragPoint* TableEditor::getPointUnder(int x, int y) const
{
    for (auto* p : dragPoints)
        if (p->getBounds().contains(x, y))
            return p;

    return nullptr;
}

TableEditor::DragPoint* TableEditor::findLeftPoint(int x) const
{
    // Compares with the left edges of the point components. findRightPoint makes the same tests,
    // so the two return the ends of one segment, or both null beyond the first or last point.
    for (int i = 0; i < dragPoints.size() - 1; ++i)
        if (dragPoints[i]->getX() <= x && x <= dragPoints[i + 1]->getX())
            return dragPoints[i];

    return nullptr;
}

TableEditor::DragPoint* TableEditor::findRightPoint(int x) const
{
    for (int i = 0; i < dragPoints.size() - 1; ++i)
        if (dragPoints[i]->getX() <= x && x <= dragPoints[i + 1]->getX())
            return dragPoints[i + 1];

    return nullptr;
}

juce::String TableEditor::getPointValueText(float x, float y) const
{
    // The table's converters start as its percent texts; without one, two decimals.
    if (auto* t = editedTable.get())
        return t->getPositionText(x) + " | " + t->getValueText(y);

    return juce::String(x, 2) + " | " + juce::String(y, 2);
}

juce::String TableEditor::getValueLabelText() const
{
    auto* p = draggedPoint.get();
    return p != nullptr && valueTextFunction ? valueTextFunction(p->normalisedX, p->normalisedY) : juce::String();
}

juce::Rectangle<int> TableEditor::getValueLabelBox() const
{
    auto* p = draggedPoint.get();

    if (p == nullptr)
        return {};

    const auto area = getTableArea();
    const auto w = (int) std::ceil(font.getStringWidthFloat(getValueLabelText())) + 10;
    const auto h = (int) font.getHeight() + 10;
    // The box is centred on the point and starts 20 pixels above it: x = 0.5 in a width of 400
    // puts a 60 pixel box at 170. It is then moved into the table area, where the right and bottom
    // limits come last and win when the text does not fit.
    auto x = (int) ((float) getWidth() * p->normalisedX) - w / 2;
    auto y = (int) ((float) getHeight() * (1.0f - p->normalisedY)) - 20;

    x = juce::jmin(juce::jmax(x, (int) margin), (int) (margin + area.getWidth()) - w);
    y = juce::jmin(juce::jmax(y, (int) margin), (int) (margin + area.getHeight()) - h);
    return { x, y, w, h };
}

void TableEditor::copyAction()
{
    if (auto* t = editedTable.get())
        juce::SystemClipboard::copyTextToClipboard(t->exportData());
}

void TableEditor::pasteAction()
{
    if (auto* t = editedTable.get())
    {
        t->restoreData(juce::SystemClipboard::getTextFromClipboard());
        // The editor's points are still the old ones after the restore; without a rebuild the next
        // updateTable would write them over the pasted curve.
        createDragPoints();
        updatePath();
    }
}

void TableEditor::mouseDown(const juce::MouseEvent& e)
{
    if (! isEnabled() || e.mods.isAltDown() || editedTable == nullptr)
        return;

    takeCopyPasteFocus();

    const auto pos = e.getEventRelativeTo(this).position.roundToInt();
    auto* p = getPointUnder(pos.x, pos.y);

    if (e.mods.isPopupMenu())
    {
        if (p != nullptr && ! p->isStartOrEnd())
        {
            removeDragPoint(p);
            editedTable->postContentChange();
        }

        // Start of a curve drag: mouseDrag measures its first change from here.
        lastCurveDragY = (float) pos.y;
    }
    else if (p != nullptr)
    {
        draggedPoint = p;
        callEditListeners([&](EditListener& l) { l.pointDragStarted(p->getPosition(), p->normalisedX, p->normalisedY); });
    }
    else
    {
        addDragPoint(snapValueToGrid(pos.x), pos.y, 0.5f, false, false, true);
    }

    updateTable(false);
    updatePath();
    repaint();
}

void TableEditor::mouseDrag(const juce::MouseEvent& e)
{
    if (! isEnabled() || e.mods.isAltDown() || editedTable == nullptr)
        return;

    const auto rel = e.getEventRelativeTo(this);
    const auto press = rel.getMouseDownPosition().roundToInt();
    auto pos = press + rel.getOffsetFromDragStart();

    if (auto* p = draggedPoint.get())
    {
        const auto area = getTableArea();

        if (e.mods.isShiftDown())
            pos.x = press.x;

        // The clamp keeps inner points off both edges, 1 to 399 in an area 400 wide; start and end
        // points ignore x anyway. Snapping runs afterwards, on the clamped position.
        pos.x = juce::jlimit(1, juce::jmax(1, (int) area.getWidth() - 1), pos.x);
        pos.y = juce::jlimit(0, (int) area.getHeight(), pos.y);
        pos.x = snapValueToGrid(pos.x);

        changePointPosition(dragPoints.indexOf(p), pos.x, pos.y, true);

        callEditListeners([&](EditListener& l) { l.pointDragged(p->getPosition(), p->normalisedX, p->normalisedY); });
    }
    else if (e.mods.isRightButtonDown())
    {
        const auto y = rel.position.y;
        // Only the movement since the last event counts. Up is positive: 10 pixels upwards in a
        // height of 200 give 0.2.
        const auto change = (y - lastCurveDragY) / (float) juce::jmax(1, getHeight()) * -4.0f;
        lastCurveDragY = y;
        updateCurve(pos.x, pos.y, change, true);
    }
}

void TableEditor::mouseUp(const juce::MouseEvent& e)
{
    if (! isEnabled() || e.mods.isAltDown())
        return;

    // With the drag over, graphHasChanged may rebuild the points again, and the table is refilled,
    // which the moves had left out.
    draggedPoint = nullptr;
    updateTable(true);
    repaint();

    callEditListeners([&](EditListener& l) { l.pointDragEnded(); });
}

void TableEditor::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (! isEnabled() || editedTable == nullptr)
        return;

    const auto pos = e.getEventRelativeTo(this).getMouseDownPosition().roundToInt();

    if (auto* p = getPointUnder(pos.x, pos.y); p != nullptr && ! p->isStartOrEnd())
    {
        // The drag has to end before its point is deleted.
        if (draggedPoint.get() == p)
            draggedPoint = nullptr;

        dragPoints.removeObject(p);
        updateTable(true);
    }

    updateTable(false);
    updatePath();
    repaint();
}

void TableEditor::paint(juce::Graphics& g)
{
    if (editedTable == nullptr)
    {
        g.setFont(juce::Font(14.0f));
        g.setColour(juce::Colour(0x80ffffff));
        g.drawText("No table", getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    auto& m = getMethods();
    m.drawTableBackground(g, *this, getTableArea(), ruler->getPosition());
    m.drawTablePath(g, *this, path, getTableArea(), lineThickness);

    if (draggedPoint != nullptr)
        m.drawTableValueLabel(g, *this, font, getValueLabelText(), getValueLabelBox());
}

void TableEditor::paintOverChildren(juce::Graphics& g)
{
    paintSelectionOutline(g);
}

void TableEditor::resized()
{
    if (editedTable == nullptr)
        return;

    ruler->setBounds(getLocalBounds());

    if (! getLocalBounds().isEmpty())
    {
        // Each point keeps the editor size it was created with, so a new size needs new points;
        // this also ends a running drag.
        createDragPoints();
        updatePath();
    }
}

void TableEditor::indexChanged(float position)
{
    displayPosition = position;
    ruler->setPosition(position);
}

void TableEditor::graphHasChanged(int)
{
    // Rebuilding deletes the point objects, and a change may be reported from within the editor's
    // own calls, such as a move in mouseDrag, which goes on using its point. The rebuild is
    // therefore deferred, and skipped while a point is held.
    SafeAsyncCall::call(this, [](TableEditor& e) {
        if (e.draggedPoint == nullptr)
        {
            e.createDragPoints();
            e.updatePath();
        }
    });
}
} // namespace mivo
