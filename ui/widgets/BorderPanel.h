#pragma once

#include "scripting/graphics/DrawActions.h"
#include "ui/widgets/MouseCallbackComponent.h"

#include <juce_opengl/juce_opengl.h>

#include <functional>
#include <memory>

namespace mivo
{
class RLottieAnimation;

/** The widget of a script panel: the current frame of its animation, else the draw actions its
    paint routine recorded, else a box with a vertical gradient, rounded corners and a border.
    A popup panel gets a close button. Mouse and file drops are the base's.
    It can be a client of the editor's OpenGL context holder (registerOpenGLRenderer); it draws
    everything in paint(), so its own OpenGL calls do nothing, and its destructor leaves the
    holder while its renderer part still exists. */
class BorderPanel : public MouseCallbackComponent,
                    public juce::SettableTooltipClient,
                    public juce::Button::Listener,
                    public juce::OpenGLRenderer,
                    public DrawActions::Handler::Listener
{
public:
    explicit BorderPanel(DrawActions::Handler* handler);
    ~BorderPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* b) override;
    void newPaintActionsAvailable() override { repaint(); }

    void newOpenGLContextCreated() override {}
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    /** The close button's icon: a light cross in a dark disc with a light rim. */
    static juce::Image createCloseIcon();

    /** Made with the first popup layout (or this call): most panels are never popups. */
    juce::Button& getCloseButton();

    juce::Colour colour1 { 0xffffffff }, colour2 { 0xffffffff };
    juce::Colour borderColour { 0xff000000 };
    float borderSize = 1.0f;
    float borderRadius = 0.0f;
    bool isUsingCustomPaintRoutine = false;
    bool isPopupPanel = false;
    juce::WeakReference<RLottieAnimation> animation;

    /** What the close button does: the panel's wrapper closes the panel's popup. */
    std::function<void()> onClose;

private:
    juce::WeakReference<DrawActions::Handler> drawHandler;
    std::unique_ptr<juce::ImageButton> closeButton;

    JUCE_DECLARE_WEAK_REFERENCEABLE(BorderPanel)
};
} // namespace mivo
