#pragma once

#include "toolkit/notifications/SafeChangeBroadcaster.h"
#include "ui/widgets/FilterGraph.h"
#include "toolkit/graphics/PathFactory.h"
#include "ui/widgets/PopupLookAndFeel.h"
#include "ui/widgets/RingBufferComponentBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
class CurveEq;
class SimpleRingBuffer;

/** The editor of the parametric equaliser: its output spectrum, the combined curve and one
    draggable handle per band. Dragging a handle sets the band's frequency and gain, shift-drag
    and the wheel its Q; a click on the empty area adds a band; menus retype, enable, delete and
    clear bands and switch the analyser. Every change goes to the equaliser as an attribute
    (undoable with an undo manager); the overlay follows the equaliser through a 50 ms timer and
    its change messages. */
class FilterDragOverlay : public juce::Component,
                          public juce::SettableTooltipClient,
                          public SafeChangeListener,
                          public juce::Timer
{
public:
    enum ColourIds
    {
        bgColour = 125160,
        handleColour = 125161
    };

    enum MenuIds
    {
        deleteAllBandsId = 1,
        enableAnalyserId = 2,
        cancelId = 3,
        typeOffsetId = 8000,
        deleteBandId = 9000,
        enableBandId = 10000
    };

    /** The state of one band's handle, as the handle hook receives it. */
    struct DragData
    {
        bool selected = false;
        bool enabled = true;
        bool dragging = false;
        bool hover = false;
        double frequency = 1000.0;
        double q = 1.0;
        double gain = 0.0;
        juce::String type;
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawFilterDragHandle(juce::Graphics& g, FilterDragOverlay& overlay, int index,
                                          juce::Rectangle<float> handleBounds, const DragData& d);
    };

    /** The band-type icons of the menus, by their anchor names ("low-pass" ... "peak"). */
    struct Factory : public PathFactory
    {
        juce::String getId() const override { return "FilterIcons"; }
        juce::Path createPath(const juce::String& url) const override;
    };

    /** One band's handle: 24 x 24 pixels, centred on the band's point. It draws nothing itself. */
    class FilterDragComponent : public juce::Component
    {
    public:
        FilterDragComponent(FilterDragOverlay& owner, int bandIndex);

        void setSelected(bool shouldBeSelected);
        bool isSelected() const noexcept { return selected; }
        bool isDown() const noexcept { return down; }
        bool isOver() const noexcept { return over; }
        bool isDragging() const noexcept { return dragging; }
        bool isMenuActive() const noexcept { return menuActive; }
        int getIndex() const noexcept { return index; }

        void mouseEnter(const juce::MouseEvent& e) override;
        void mouseExit(const juce::MouseEvent& e) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void mouseDoubleClick(const juce::MouseEvent& e) override;
        void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        void paint(juce::Graphics&) override {}

    private:
        friend class FilterDragOverlay;

        bool down = false;
        bool over = false;
        bool dragging = false;
        int index;
        bool selected = false;
        bool menuActive = false;
        float qAtMouseDown = 1.0f;
        juce::ComponentDragger dragger;
        FilterDragOverlay& overlay;
    };

    /** The equaliser's output spectrum on the curve's frequency axis. */
    class FFTDisplay : public RingBufferComponentBase
    {
    public:
        explicit FFTDisplay(FilterDragOverlay& owner);

        juce::Colour getDefaultColour(int colourId) const override;
        void refresh() override { repaint(); }
        double getSampleRate() const;
        void paint(juce::Graphics& g) override;

        /** The spectrum as drawn (the newest samples of the first channel), empty without data. */
        juce::Path createSpectrumPath() const;

    private:
        static constexpr int analysisSize = 2048;

        FilterDragOverlay& overlay;
        juce::ReferenceCountedObjectPtr<SimpleRingBuffer> buffer;
        mutable juce::AudioSampleBuffer analysis;
    };

    /** Adds or removes a band as one undo step; undoing a removal re-adds the band at the end. */
    class FilterResizeAction : public juce::UndoableAction
    {
    public:
        FilterResizeAction(CurveEq* eq, int index, bool isAdd, double frequency, double gainFactor);

        bool perform() override;
        bool undo() override;

    private:
        juce::WeakReference<CurveEq> eq;
        int index;
        bool isAdd;
        double frequency;
        double gain;
        int type = 4;
        double q = 1.0;
        bool enabled = true;
    };

    /** Band type names as the handles' data carries them. */
    static juce::String getTypeName(int type);

    explicit FilterDragOverlay(CurveEq* eq = nullptr);
    ~FilterDragOverlay() override;

    void setUndoManager(juce::UndoManager* um) noexcept { undoManager = um; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }
    void setAllowFilterResizing(bool shouldAllow) noexcept { allowFilterResizing = shouldAllow; }
    void setSpectrumAnalyserMode(int mode);
    int getSpectrumAnalyserMode() const noexcept { return spectrumAnalyserMode; }
    void setAllowContextMenu(bool shouldAllow) noexcept { allowContextMenu = shouldAllow; }
    void setResetOnDoubleClick(bool shouldReset) noexcept { resetOnDoubleClick = shouldReset; }

    /** The handles' range in dB (1..36); the curve gets the value as it is. */
    void setGainRange(double g);
    double getGainRange() const noexcept { return gainRange; }
    void setHandleFont(const juce::Font& f) { font = f; }
    const juce::Font& getHandleFont() const noexcept { return font; }

    void selectDragger(int index, juce::NotificationType n);
    int getSelectedIndex() const noexcept { return selectedIndex; }

    /** One band parameter (gain in dB, frequency, Q, enabled, type) as an attribute change. */
    void setEqAttribute(int parameter, int band, float value);
    float getEqAttribute(int parameter, int band) const;

    void updatePositions();
    void updateCoefficients();
    void rebuildHandles();

    double yToGain(int y) const;

    /** Builds the menu of a band (-1: the empty area). */
    virtual void fillPopupMenu(juce::PopupMenu& m, int bandIndex);
    virtual void popupMenuAction(int result, int bandIndex);

    CurveEq* getEq() const;
    FilterGraph& getFilterGraph() noexcept { return filterGraph; }
    FFTDisplay& getFFTDisplay() noexcept { return fftDisplay; }
    int getNumHandles() const noexcept { return handles.size(); }
    FilterDragComponent* getHandle(int index) const { return handles[index]; }

    /** Curve coordinates of the overlay (the curve sits inset by the offset). */
    float getFrequencyForX(float overlayX) const;
    float getGainForY(float overlayY) const;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    void changeListenerCallback(SafeChangeBroadcaster* b) override;
    void timerCallback() override;

    static constexpr int offset = 12;

private:
    friend class FilterDragComponent;

    void showMenu(int bandIndex, std::function<void()> afterwards);
    void removeBand(int index);
    DragData createDragData(const FilterDragComponent& handle) const;

    juce::Font font;
    std::unique_ptr<juce::LookAndFeel> ownedLookAndFeel;
    juce::WeakReference<CurveEq> eq;
    int numBands = 0;
    FFTDisplay fftDisplay{ *this };
    FilterGraph filterGraph;
    juce::UndoManager* undoManager = nullptr;
    bool allowContextMenu = true;
    double gainRange = 24.0;
    bool resetOnDoubleClick = false;
    bool allowFilterResizing = true;
    int spectrumAnalyserMode = 0;
    LookAndFeelMethods defaultMethods;
    int selectedIndex = -1;
    std::unique_ptr<juce::ComponentBoundsConstrainer> constrainer;
    juce::OwnedArray<FilterDragComponent> handles;

    JUCE_DECLARE_WEAK_REFERENCEABLE(FilterDragOverlay)
};
} // namespace mivo
