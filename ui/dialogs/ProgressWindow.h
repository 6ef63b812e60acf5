#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** Progress of engine jobs shown over the interface instead of in a window of its own. */
class ThreadWithQuasiModalProgressWindow
{
public:
    /** Covers its parent while it shows a dialog; without one it is hidden. */
    class Overlay : public juce::Component
    {
    public:
        Overlay();
        ~Overlay() override;

        /** Shows the dialog centred (not owned); null hides the overlay. */
        void setDialog(juce::Component* newDialog);
        juce::Component* getDialog() const noexcept { return dialog.getComponent(); }

        void paint(juce::Graphics& g) override;
        void resized() override;

    private:
        juce::Component::SafePointer<juce::Component> dialog;

        JUCE_DECLARE_WEAK_REFERENCEABLE(Overlay)
    };

    /** Where the controller's jobs find the overlay of the open editor. */
    class Holder
    {
    public:
        void setOverlay(Overlay* o) { overlay = o; }
        Overlay* getOverlay() const { return overlay.get(); }

    private:
        juce::WeakReference<Overlay> overlay;
    };
};

/** Hosts quasi-modal components over a window's content, with a drop shadow. */
class ModalBaseWindow
{
public:
    virtual ~ModalBaseWindow() = default;

    void setModalShadow(juce::Colour c, int radius) { shadowColour = c; shadowRadius = radius; }
    juce::Colour getShadowColour() const noexcept { return shadowColour; }
    int getShadowRadius() const noexcept { return shadowRadius; }

private:
    juce::Colour shadowColour { juce::Colours::black };
    int shadowRadius = 20;
};
} // namespace mivo
