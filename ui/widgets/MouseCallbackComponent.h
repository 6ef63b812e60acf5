#pragma once

#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/widgets/MacroControlledObject.h"
#include "ui/widgets/TouchAndHoldComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The base of the widgets that show script panels and images: mouse gestures and file drags
    become script event objects, filtered by a callback level chosen by name; a popup menu from
    item strings, dragging within an area, and file drops filtered by wildcards. It is bound to
    its script component's attribute like every value widget, so macros can drive it.

    Message thread only.
*/
class MouseCallbackComponent : public juce::Component,
                               public juce::FileDragAndDropTarget,
                               public MacroControlledObject,
                               public TouchAndHoldComponent
{
public:
    enum class Action
    {
        Moved = 0,
        Dragged,
        Clicked,
        DoubleClicked,
        MouseUp
    };

    enum class EnterState
    {
        Nothing = 0,
        Entered,
        Exited
    };

    /** Receives the event objects, in registration order. */
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }
        virtual void mouseCallback(const juce::var& eventObject) = 0;
        virtual void fileDropCallback(const juce::var& dropObject) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    /** Keeps a dragged component inside an area and reports every new position. */
    class RectangleConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() { masterReference.clear(); }
            virtual void boundsChanged(juce::Rectangle<int>& newBounds) = 0;

        private:
            JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
        };

        void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                         const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                         bool isStretchingBottom, bool isStretchingRight) override;

        void addListener(Listener* l) { listeners.add(l); }
        void removeListener(Listener* l) { listeners.removeAllInstancesOf(l); }

        juce::Rectangle<int> draggingArea;

    private:
        juce::Array<juce::WeakReference<Listener>> listeners;
    };

    explicit MouseCallbackComponent(const juce::String& name = {});
    ~MouseCallbackComponent() override;

    static juce::StringArray getCallbackLevelNames(bool fileCallbacks);
    static juce::StringArray getMouseEventPropertyNames();

    /** The event object of a gesture as the level allows; empty objects below level 2. */
    static juce::var createMouseEventObject(juce::Component& c, const juce::MouseEvent& e, int level, Action action,
                                            EnterState state);

    /** Items with ids from 1: "Sub::Item" sub-menus (then only those), "**Header**", "___"
        separators, "%SKIP%" (uses an id), "~~Disabled~~". */
    static juce::PopupMenu createPopupMenu(const juce::StringArray& items, const juce::Array<int>& tickedIndexes,
                                           juce::LookAndFeel* laf);

    /** The id createPopupMenu gives each text (0 for headers, separators, "%SKIP%" and texts left
        out of a menu of sub-menus); a chosen result r is the text whose id is r. */
    static juce::Array<int> getPopupMenuItemIds(const juce::StringArray& items);

    void setCallbackLevel(const juce::String& levelName);
    void setCallbackLevel(int level) noexcept { callbackLevel = level; }
    int getCallbackLevel() const noexcept { return callbackLevel; }

    void setFileCallbackLevel(const juce::String& levelName, const juce::String& wildcard);
    int getFileCallbackLevel() const noexcept { return fileCallbackLevel; }
    const juce::StringArray& getFileWildcards() const noexcept { return fileWildcards; }

    void setPopupMenuItems(const juce::StringArray& items) { popupMenuItems = items; }
    const juce::StringArray& getPopupMenuItems() const noexcept { return popupMenuItems; }
    void setUseRightClickForPopup(bool shouldUseRightClick) noexcept { popupOnRightClick = shouldUseRightClick; }
    bool isUsingRightClickForPopup() const noexcept { return popupOnRightClick; }
    void setPopupMenuAlign(bool shouldAlign) noexcept { popupMenuAlign = shouldAlign; }
    void setActivePopupItem(int index) noexcept { selectedPopupIndex = index; }
    void setDraggingEnabled(bool shouldBeDraggable) noexcept { draggable = shouldBeDraggable; }
    void setEnableMidiLearn(bool shouldBeEnabled) noexcept { midiLearnEnabled = shouldBeEnabled; }
    /** A touch held down counts as a right click (on touch devices only). */
    void setTouchAndHoldIsRightClick(bool shouldBe) noexcept { setHoldEnabled(shouldBe); }
    void setPopupData(const juce::var& layout, juce::Rectangle<int> size);
    const juce::var& getPopupData() const noexcept { return popupData; }

    /** The floating-tile popup a click opened from the popup data, while it is open. */
    FloatingTilePopup* getCurrentPopup() const noexcept { return currentPopup.getComponent(); }

    void setDragBounds(juce::Rectangle<int> area, RectangleConstrainer::Listener* listener);
    RectangleConstrainer& getConstrainer() noexcept { return constrainer; }

    void setValueRange(juce::NormalisableRange<double> newRange) { range = newRange; }
    juce::NormalisableRange<double> getValueRange() const override { return range; }

    void showMacroBadge(int macroIndex) override;

    /** The widget shows no attribute value of its own: its script draws it. */
    void refreshFromAttribute(juce::NotificationType) override { repaint(); }

    void addMouseCallbackListener(Listener* l);
    void removeMouseCallbackListener(Listener* l);

    /** A held touch: the context menu with MIDI learn enabled, else a right click. */
    void onTouchAndHold(juce::Point<int> pressPosition) override;

    /** What the popup menu is drawn with: the look-and-feel of the bound processor's
        controller, or the widget's own while it is bound to none. */
    juce::LookAndFeel& getPopupMenuLookAndFeel();

    /** The popup menu was dismissed or an item chosen (0 when dismissed). */
    void popupMenuFinished(int result, bool rightClick);

    // juce::Component
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

private:
    void sendMessage(const juce::MouseEvent& e, Action action, EnterState state = EnterState::Nothing);
    void sendToListeners(const juce::var& eventObject);
    void sendFileMessage(const juce::String& fileName, int x, int y, bool hover, bool drop);
    void showPopupMenu(const juce::MouseEvent& e);

    int callbackLevel = 0;
    int fileCallbackLevel = 0;
    juce::StringArray fileWildcards;
    juce::StringArray popupMenuItems;
    bool popupOnRightClick = true;
    bool popupMenuAlign = false;
    int selectedPopupIndex = 0;
    bool draggable = false;
    bool midiLearnEnabled = false;
    bool holdFired = false;
    juce::NormalisableRange<double> range { 0.0, 1.0 };
    juce::var popupData;
    juce::Rectangle<int> popupSize;
    juce::Component::SafePointer<FloatingTilePopup> currentPopup;
    RectangleConstrainer constrainer;
    juce::ComponentDragger dragger;
    juce::Array<juce::WeakReference<Listener>> listeners;
    juce::CriticalSection listenerLock;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MouseCallbackComponent)
};
} // namespace mivo
