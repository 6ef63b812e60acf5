#pragma once

#include "scripting/graphics/RLottieAnimation.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A component that shows and plays one Lottie animation, rendered at twice its resolution.
    Playing steps one frame per timer tick at the animation's frame rate and loops. */
class RLottieComponent : public juce::Component,
                         public juce::Timer
{
public:
    explicit RLottieComponent(RLottieManager* manager);
    ~RLottieComponent() override;

    /** Replaces the animation with one made from the text (JSON or its stored compressed form). */
    void loadAnimation(const juce::String& animationText);

    /** Starts the frame timer when there is an animation with a frame rate above 0. */
    void play();
    void stop() { stopTimer(); }

    double getCurrentFrameNormalised() const;
    void setFrameNormalised(double position);

    int getCurrentFrame() const noexcept { return currentFrame; }
    RLottieAnimation* getAnimation() const noexcept { return animation.get(); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    juce::Colour backgroundColour { 0xff000000 };

private:
    int currentFrame = 0;
    std::unique_ptr<RLottieAnimation> animation;
    juce::WeakReference<RLottieManager> manager;
};
} // namespace mivo
