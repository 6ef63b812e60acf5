/*
 * Drives a Lottie animation from a JUCE timer: each tick advances currentFrame and asks for a
 * repaint, and paint hands that frame to the animation before rendering it. Without an animation
 * only the background is painted.
 */
#include "ui/widgets/RLottieComponent.h"

namespace mivo
{
RLottieComponent::RLottieComponent(RLottieManager* m) : manager(m)
{
    setOpaque(true);
}

RLottieComponent::~RLottieComponent()
{
    stopTimer();
}

void RLottieComponent::loadAnimation(const juce::String& animationText)
{
    // A running timer keeps the previous animation's interval until play() is called again.
    animation = std::make_unique<RLottieAnimation>(manager.get(), animationText);
    animation->setScaleFactor(2.0f);
    currentFrame = 0;
    // The new animation has not been given the component's size yet.
    resized();
    repaint();
}

void RLottieComponent::play()
{
    if (animation != nullptr && animation->getFrameRate() > 0.0)
        startTimer((int) (1000.0 / animation->getFrameRate()));
}

double RLottieComponent::getCurrentFrameNormalised() const
{
    if (animation == nullptr || animation->getNumFrames() == 0)
        return 0.0;

    // Stays below 1: the last of 100 frames gives 0.99.
    return (double) currentFrame / (double) animation->getNumFrames();
}

void RLottieComponent::setFrameNormalised(double position)
{
    // The end of the timeline is the last frame, not one past it.
    if (animation != nullptr)
        currentFrame = animation->clampFrame((int) std::nearbyint((double) animation->getNumFrames() * position));

    repaint();
}

void RLottieComponent::paint(juce::Graphics& g)
{
    g.fillAll(backgroundColour);

    if (animation != nullptr)
    {
        animation->setFrame(currentFrame);
        animation->render(g, {});
    }
}

void RLottieComponent::resized()
{
    if (animation != nullptr)
        animation->setSize(getWidth(), getHeight());
}

void RLottieComponent::timerCallback()
{
    // Also keeps the modulo below from dividing by zero.
    if (animation == nullptr || animation->getNumFrames() < 1)
        return;

    currentFrame = (currentFrame + 1) % animation->getNumFrames();
    repaint();
}
} // namespace mivo
