#pragma once

#include "controller/services/LottieManager.h"

#include <juce_graphics/juce_graphics.h>

struct Lottie_Animation_S;

namespace mivo
{
/** One Lottie animation read by rlottie, with the image its current frame is rendered into.

    The data comes from scripts and stored interfaces, so every size is checked before anything
    is allocated for it: the text, the base-64 payload, the expanded JSON and the render image.
    Data that fails a check gives an animation without a handle (no frames, nothing drawn).
*/
class RLottieAnimation
{
public:
    /** Longest animation text taken (base-64 or JSON). */
    static constexpr int maxTextLength = 8 << 20;
    /** Largest expanded JSON document. */
    static constexpr juce::uint64 maxJsonBytes = 16 << 20;
    /** Largest side and pixel count of the render image; a larger size leaves no image. */
    static constexpr int maxImageSide = 8192;
    static constexpr juce::int64 maxImagePixels = 4096 * 4096;

    RLottieAnimation(RLottieManager* manager, const juce::String& animationText);
    ~RLottieAnimation();

    /** JSON text (starting with "{") as it is; otherwise JUCE's memory-block base-64 of a zstd
        frame without dictionary, expanded. Text that is neither comes back unchanged; text
        whose sizes exceed the limits comes back empty. */
    static juce::String decodeAnimationData(const juce::String& text);

    /** The signed decimal text of the JSON's 32-bit hash over its code points. */
    static juce::String createCacheKey(const juce::String& json);

    void setSize(int width, int height);
    void setScaleFactor(float newScaleFactor);
    /** Frames outside 0 .. number of frames - 1 are taken as the nearest one. */
    void setFrame(int frame) noexcept { currentFrame = clampFrame(frame); }

    /** The frame clamped to 0 .. number of frames - 1 (0 without frames). */
    int clampFrame(int frame) const noexcept { return juce::jlimit(0, juce::jmax(0, numFrames - 1), frame); }

    int getCurrentFrame() const noexcept { return currentFrame; }
    int getNumFrames() const noexcept { return numFrames; }
    double getFrameRate() const noexcept { return frameRate; }
    float getScaleFactor() const noexcept { return scaleFactor; }
    juce::Point<int> getSize() const noexcept { return { width, height }; }

    /** rlottie read the document. */
    bool isValid() const noexcept { return animation != nullptr; }

    /** A handle and a render image: frames can be drawn. */
    bool isActive() const noexcept { return animation != nullptr && image.isValid(); }

    const juce::Image& getImage() const noexcept { return image; }

    /** Renders the current frame into the image when it is not there yet; true when it rendered. */
    bool renderFrame();

    /** Renders the current frame when it changed, then draws the image (scaled down by the
        scale factor at the origin, else unscaled at the position). */
    void render(juce::Graphics& g, juce::Point<int> position);

private:
    int width = 0, height = 0;
    float scaleFactor = 1.0f;
    int lastRenderedFrame = -1;
    int currentFrame = 0;
    int numFrames = 0;
    double frameRate = 0.0;
    juce::Image image;
    Lottie_Animation_S* animation = nullptr;
    juce::WeakReference<RLottieManager> manager;

    JUCE_DECLARE_WEAK_REFERENCEABLE(RLottieAnimation)
    JUCE_DECLARE_NON_COPYABLE(RLottieAnimation)
};
} // namespace mivo
