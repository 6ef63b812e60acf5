/*
 * Declares an editor component that keeps one DragPoint handle per curve point and listens to the
 * Table it edits. Table callbacks arrive through two one-line overrides: the display position goes
 * to indexChanged and curve changes go to graphHasChanged. The editing methods take a
 * useUndoManager flag, and TableAction stores the old and new values that a step needs to run in
 * both directions. Drawing hooks sit in LookAndFeelMethods, so the look can change without
 * touching the editing code. The table, the dragged handle and the edit listeners are held by weak
 * reference, because each can be destroyed while the editor lives on.
 */
#pragma once

#include "toolkit/complex_data/Table.h"
#include "ui/lookandfeel/CopyPasteTarget.h"
#include "ui/widgets/ComplexDataEditorBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mivo
{
/** Edits a table's curve: presses add points, drags move them (with snapping), right-button
    presses delete inner points and right-button drags bend the segment under the mouse. A ruler
    shows the table's display position; a label the values of the dragged point. */
class TableEditor : public juce::Component,
                    public juce::SettableTooltipClient,
                    public CopyPasteTarget,
                    public Table::Listener,
                    public ComplexDataUIBase::EditorBase
{
public:
    // Keys for setColour and findColour. Components store colours by number, so the values must
    // stay distinct from one another, and the explicit numbers keep existing keys stable when an
    // entry is inserted.
    enum ColourIds
    {
        bgColour = 1024,
        lineColour = 1025,
        fillColour = 1026,
        rulerColour = 1027,
        overlayTextId = 1028,
        overlayBgColour = 1029
    };

    // Drawing hooks meant to be mixed into a LookAndFeel. None is pure virtual, so a subclass
    // overrides just the parts it wants to change and inherits the rest.
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        /** Whether the curve is drawn as a closed shape down to the bottom edge. */
        virtual bool shouldClosePath() const { return true; }

        virtual void drawTableBackground(juce::Graphics& g, TableEditor& editor, juce::Rectangle<float> area,
                                         double rulerPosition);
        virtual void drawTablePath(juce::Graphics& g, TableEditor& editor, const juce::Path& path,
                                   juce::Rectangle<float> area, float lineThickness);
        virtual void drawTablePoint(juce::Graphics& g, TableEditor& editor, juce::Rectangle<float> tablePoint,
                                    bool isEdge, bool isHover, bool isDragged);
        virtual void drawTableRuler(juce::Graphics& g, TableEditor& editor, juce::Rectangle<float> area,
                                    float lineThickness, double rulerPosition);
        virtual void drawTableValueLabel(juce::Graphics& g, TableEditor& editor, juce::Font f,
                                         const juce::String& text, juce::Rectangle<int> textBox);
    };

    // Adds nothing of its own: it joins the V3 look with the default hooks, so that the editor's
    // laf member is a complete look and feel.
    class MivoTableLookAndFeel : public juce::LookAndFeel_V3,
                                 public LookAndFeelMethods
    {
    };

    // Observer of user edits. Every callback has an empty body, so a listener implements only
    // those it needs.
    class EditListener
    {
    public:
        // Clears the master reference so that weak references to this listener, such as those in
        // editListeners, read null from here on. A listener destroyed without being removed
        // therefore leaves a null entry, not a dangling pointer.
        virtual ~EditListener() { masterReference.clear(); }

        virtual void pointDragStarted(juce::Point<int>, float, float) {}
        virtual void pointDragEnded() {}
        virtual void pointDragged(juce::Point<int>, float, float) {}
        virtual void curveChanged(juce::Point<int>, float) {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(EditListener)
    };

    /** The handle of one table point; the curve of a segment lives on its right point. */
    class DragPoint : public juce::Component
    {
    public:
        DragPoint(bool isStart, bool isEnd, juce::Point<int> editorSize);

        void mouseEnter(const juce::MouseEvent&) override;
        void mouseExit(const juce::MouseEvent&) override;
        void paint(juce::Graphics& g) override;

        /** Start and end keep their x; a fixed value keeps y. */
        void setPos(juce::Point<int> p);
        void setPos(float x, float y);
        juce::Point<int> getPos() const;

        float getCurve() const noexcept { return curve; }
        void setCurve(float c) noexcept { curve = juce::jlimit(0.0f, 1.0f, c); }
        // Applies a tenth of delta and clamps through setCurve, which keeps curve within 0..1.
        // From 0.5, a delta of 2 gives 0.7, while a delta of 10 would reach 1.5 and is held at 1.
        void changeCurve(float delta) noexcept { setCurve(curve + delta * 0.1f); }
        bool isStartOrEnd() const noexcept { return isStart || isEnd; }
        // Only stores the size; the normalised position stays untouched and the handle is not
        // moved by this call.
        void setConstraints(juce::Point<int> editorSize) noexcept { parentSize = editorSize; }

        bool over = false;
        float fixedValue = -1.0f;
        // Fixed at construction: a handle cannot become or stop being an edge later, so changing
        // the role means creating a new handle.
        const bool isStart, isEnd;
        float normalisedX = -1.0f, normalisedY = -1.0f;

    private:
        void centre();

        juce::Point<int> parentSize;
        float curve = 0.5f;

        JUCE_DECLARE_WEAK_REFERENCEABLE(DragPoint)
    };

    class Ruler : public juce::Component
    {
    public:
        // The ruler lies above its siblings, so it must let mouse events through; otherwise it
        // would take clicks intended for whatever is beneath it.
        Ruler() { setInterceptsMouseClicks(false, false); setAlwaysOnTop(true); }
        void setPosition(float newPosition);
        float getPosition() const noexcept { return position; }
        void paint(juce::Graphics& g) override;

    private:
        float position = 0.0f;
        JUCE_DECLARE_WEAK_REFERENCEABLE(Ruler)
    };

    // One undoable edit. The point is identified by index and not by pointer, since handles can be
    // deleted and recreated between undo and redo.
    class TableAction : public juce::UndoableAction
    {
    public:
        enum Type { Add, Delete, Drag, Curve };

        TableAction(TableEditor* e, Type t, int index, int x, int y, int oldX, int oldY, float curve, float oldCurve)
            : editor(e), actionType(t), index(index), x(x), y(y), oldX(oldX), oldY(oldY), curve(curve), oldCurve(oldCurve)
        {
        }

        // The undo manager calls this for the first execution and again for each redo. Returning
        // false the first time keeps the action out of the history.
        bool perform() override;
        // Returning false makes the undo manager clear its whole history.
        bool undo() override;

    private:
        // The undo manager owns the action and may outlive the editor. This pointer turns null
        // when the editor is deleted, so it needs a check before use.
        juce::Component::SafePointer<TableEditor> editor;
        const Type actionType;
        const int index, x, y, oldX, oldY;
        const float curve, oldCurve;
    };

    explicit TableEditor(juce::UndoManager* um = nullptr, Table* table = nullptr);
    ~TableEditor() override;

    void setTable(Table* t);
    Table* getTable() const { return editedTable.get(); }

    void bindDataObject(ComplexDataUIBase* data) override;

    void addEditListener(EditListener* l);
    void removeEditListener(EditListener* l);

    void setUseFlatDesign(bool shouldUseFlatDesign) { flatDesign = shouldUseFlatDesign; repaint(); }
    bool isUsingFlatDesign() const noexcept { return flatDesign; }
    bool isValueLabelShown() const noexcept { return showValueLabel; }
    void hideValueLabel() noexcept { showValueLabel = false; }
    void setSnapValues(const juce::var& values);
    // Takes the same route as a position reported by the table, so both sources end in
    // indexChanged.
    void setDisplayedIndex(float position) { indexChanged(position); }
    // Clamps on reading only: a stored displayPosition of 1.2 is returned as 1.
    float getDisplayPosition() const noexcept { return juce::jlimit(0.0f, 1.0f, displayPosition); }
    float getLineThickness() const noexcept { return lineThickness; }
    void setLineThickness(float t) noexcept { lineThickness = t; }
    void setValueTextFunction(std::function<juce::String(float, float)> f) { valueTextFunction = std::move(f); }

    juce::Rectangle<float> getTableArea() const;
    juce::UndoManager* getUndoManager(bool useUndoManager) const;

    void addDragPoint(int x, int y, float curve, bool isStart, bool isEnd, bool useUndoManager);
    void removeDragPoint(DragPoint* p);
    void changePointPosition(int index, int x, int y, bool useUndoManager);
    void updateCurve(int x, int y, float change, bool useUndoManager);
    void updateTable(bool refillLookupTable);
    void createDragPoints();
    void updatePath();
    int snapValueToGrid(int x) const;
    DragPoint* getPointUnder(int x, int y) const;
    DragPoint* findLeftPoint(int x) const;
    DragPoint* findRightPoint(int x) const;
    juce::String getPointValueText(float x, float y) const;

    int getNumDragPoints() const noexcept { return dragPoints.size(); }
    // Yields null for an index outside the array. The editor keeps ownership, so callers must not
    // delete the handle or hold it across a rebuild of the points.
    DragPoint* getDragPoint(int i) const { return dragPoints[i]; }
    const juce::Path& getPath() const noexcept { return path; }
    juce::Rectangle<int> getValueLabelBox() const;
    juce::String getValueLabelText() const;

    juce::String getObjectTypeName() override { return "Table Data"; }
    void copyAction() override;
    void pasteAction() override;

    void mouseMove(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    // Deliberately empty: the default implementation passes wheel events to the parent, so with
    // this override a surrounding viewport does not scroll while the mouse is over the editor.
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint(juce::Graphics& g) override;
    // JUCE calls this after the child components have painted, so what is drawn here ends up on
    // top of them.
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    void displayPositionChanged(float position) override { indexChanged(position); }
    void curveChanged(int index) override { graphHasChanged(index); }
    void indexChanged(float position);
    void graphHasChanged(int index);

    LookAndFeelMethods& getMethods();

    float margin = 0.0f;

private:
    void addNormalisedDragPoint(const Table::GraphPoint& p, bool isStart, bool isEnd);
    void insertSorted(DragPoint* p);
    void deletePointAt(int x, int y);
    void updateCurveDirect(int x, float change);

    bool showValueLabel = true;
    // Declared before dragPoints and ruler, and therefore destroyed after them.
    MivoTableLookAndFeel laf;
    void callEditListeners(const std::function<void(EditListener&)>& f);

    juce::Array<juce::WeakReference<EditListener>> editListeners;
    juce::CriticalSection editListenerLock;
    // Does not keep the table alive. Once the table is destroyed, getTable returns null, and code
    // using it has to allow for that.
    juce::WeakReference<Table> editedTable;
    SampleLookupTable::Ptr ownedTable;
    juce::Font font { 14.0f };
    juce::Path path;
    // Owns the handles: removing one from the array deletes it unless told otherwise.
    juce::OwnedArray<DragPoint> dragPoints;
    // Becomes null by itself when the handle is deleted, for instance when the points are rebuilt
    // in the middle of a drag.
    juce::WeakReference<DragPoint> draggedPoint;
    std::unique_ptr<Ruler> ruler;
    bool flatDesign = false;
    float lineThickness = 2.0f;
    juce::Array<float> snapValues;
    float lastCurveDragY = 0.0f;
    float displayPosition = 0.0f;
    // Empty until a function is set. Calling an empty std::function throws, so test it first.
    std::function<juce::String(float, float)> valueTextFunction;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TableEditor)
};
} // namespace mivo
