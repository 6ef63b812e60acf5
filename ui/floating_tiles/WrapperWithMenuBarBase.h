#pragma once

#include "toolkit/notifications/ValueTreeListeners.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/ZoomableViewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mivo
{
/** Frames a large editor with a 24-pixel bar of tool buttons, spacers and a bookmark box over a
    zoomable canvas. Subclasses fill the bar and keep the bookmarks; the base lays the bar out,
    repaints state buttons whose state changed (every 100 ms) and restores chosen bookmarks. */
class WrapperWithMenuBarBase : public juce::Component,
                               public juce::ComboBox::Listener,
                               public ZoomableViewport::ZoomListener,
                               public juce::Timer
{
public:
    static constexpr int barHeight = 24;

    /** A gap in the bar. */
    class Spacer : public juce::Component
    {
    };

    /** Bar buttons whose toggle state a function computes. */
    class ButtonWithStateFunction
    {
    public:
        virtual ~ButtonWithStateFunction() = default;

        /** True when the state differs from the one last asked for. */
        virtual bool hasChanged() = 0;
    };

    /** A 24 x 24 icon of the bar that runs a function of the content on mouse down, with its
        toggle and enabled looks from two more functions (defined in ActionButtonBase.h). */
    template <typename ContentType, typename PathFactoryType>
    class ActionButtonBase;

    explicit WrapperWithMenuBarBase(juce::Component* contentToOwn);
    ~WrapperWithMenuBarBase() override;

    /** Fills the bar for the current content. */
    virtual void rebuildAfterContentChange() = 0;
    virtual bool isValid() const { return true; }
    /** Stores a new bookmark; answers its index or -1. */
    virtual int addBookmark() { return -1; }
    virtual void bookmarkUpdated(const juce::StringArray& entries) = 0;
    virtual juce::ValueTree getBookmarkValueTree() = 0;
    virtual void createButton(const juce::String& id) = 0;

    void addSpacer();
    void addBookmarkComboBox();

    /** Appends an item the wrapper owns from now on. */
    void addToBar(juce::Component* item);

    void comboBoxChanged(juce::ComboBox* box) override;
    void zoomChanged(float) override {}
    void resized() override;
    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    ZoomableViewport& getCanvas() noexcept { return canvas; }
    juce::ComboBox* getBookmarkBox() const noexcept { return bookmarkBox; }
    int getNumBarItems() const noexcept { return actionButtons.size(); }
    juce::Component* getBarItem(int index) const { return actionButtons[index]; }

    std::function<void(juce::Component*)> postResizeFunction;

private:
    void refreshBookmarkList();

    ZoomableViewport canvas;
    juce::OwnedArray<juce::Component> actionButtons;
    juce::ComboBox* bookmarkBox = nullptr;
    GlobalMivoLookAndFeel lookAndFeel;
    valuetree::ChildListener bookmarkListener;

    JUCE_DECLARE_NON_COPYABLE(WrapperWithMenuBarBase)
};
} // namespace mivo
