#include "scripting/graphics/RLottieAnimation.h"

#include "toolkit/LibraryStubs.h"
#include "toolkit/complex_data/SafeBase64.h"
#include "toolkit/compression/ZCompressor.h"
#include "toolkit/text/CheckedText.h"

#include <rlottie.h>
#include <rlottie_capi.h>
#include <zstd.h>

namespace mivo
{
namespace
{
void disableModelCache()
{
    // rlottie caches documents by key for the whole process: a 32-bit key of outside data can
    // collide with another document's, and the cache would keep every document ever read.
    static const bool once = [] {
        rlottie::configureModelCacheSize(0);
        return true;
    }();
    juce::ignoreUnused(once);
}
} // namespace

juce::String RLottieAnimation::decodeAnimationData(const juce::String& text)
{
    if (text.length() > maxTextLength)
        return {};

    if (text.startsWithChar('{'))
        return text;

    juce::MemoryBlock compressed;

    if (! SafeBase64::decode(text, (size_t) maxTextLength, compressed) || compressed.isEmpty())
        return text;

    const auto contentSize = ZSTD_getFrameContentSize(compressed.getData(), compressed.getSize());

    if (contentSize == ZSTD_CONTENTSIZE_ERROR)
        return text;

    // Frames that do not say their size, or say a larger one, are not expanded.
    if (contentSize == ZSTD_CONTENTSIZE_UNKNOWN || contentSize > maxJsonBytes)
        return {};

    juce::String json;
    zstd::ZCompressor<> compressor;

    if (compressor.expand(compressed, json).failed())
        return text;

    return json;
}

juce::String RLottieAnimation::createCacheKey(const juce::String& json)
{
    juce::uint32 hash = 0;

    for (auto p = json.getCharPointer(); ! p.isEmpty();)
        hash = hash * 31u + (juce::uint32) p.getAndAdvance();

    return juce::String((juce::int32) hash);
}

RLottieAnimation::RLottieAnimation(RLottieManager* m, const juce::String& animationText) : manager(m)
{
    // rlottie is loaded with the first animation; without it every animation stays empty.
    if (LibraryStubs::load(mivo_stubs_rlottie).isNotEmpty())
        return;

    disableModelCache();
    const auto json = decodeAnimationData(animationText);

    if (json.isEmpty())
        return;

    // rlottie's parser keeps the names it copied before a syntax error and never frees them:
    // text that is not JSON stays empty here.
    if (juce::var parsed; CheckedText::parseJson(json, parsed).failed() || ! parsed.isObject())
        return;

    animation = lottie_animation_from_data(json.toRawUTF8(), createCacheKey(json).toRawUTF8(), "D:\\");

    if (animation == nullptr)
        return;

    const auto total = lottie_animation_get_totalframe(animation);
    numFrames = (int) juce::jmin<size_t>(total, (size_t) std::numeric_limits<int>::max());
    frameRate = lottie_animation_get_framerate(animation);

    if (! std::isfinite(frameRate) || frameRate < 0.0)
        frameRate = 0.0;
}

RLottieAnimation::~RLottieAnimation()
{
    // rlottie stays loaded once loaded, so its code outlives any manager: the handle goes
    // whether or not the manager still lives (leaving it would leak the document).
    if (animation != nullptr)
        lottie_animation_destroy(animation);

    animation = nullptr;
    masterReference.clear();
    manager = nullptr;
    image = {};
}

void RLottieAnimation::setSize(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;

    const auto w = (juce::int64) juce::roundToIntAccurate((double) width * scaleFactor);
    const auto h = (juce::int64) juce::roundToIntAccurate((double) height * scaleFactor);

    if (image.isValid() && image.getWidth() == w && image.getHeight() == h)
        return;

    if (w <= 0 || h <= 0 || w > maxImageSide || h > maxImageSide || w * h > maxImagePixels)
    {
        image = {};
        lastRenderedFrame = -1;
        return;
    }

    image = juce::Image(juce::Image::ARGB, (int) w, (int) h, true);
    lastRenderedFrame = -1;
}

void RLottieAnimation::setScaleFactor(float newScaleFactor)
{
    if (newScaleFactor == scaleFactor)
        return;

    scaleFactor = newScaleFactor;
    setSize(width, height);
}

bool RLottieAnimation::renderFrame()
{
    if (! image.isValid() || animation == nullptr || currentFrame < 0 || currentFrame >= numFrames
        || currentFrame == lastRenderedFrame)
        return false;

    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    // rlottie writes premultiplied ARGB words, JUCE's ARGB layout on this platform.
    lottie_animation_render(animation, (size_t) currentFrame, reinterpret_cast<uint32_t*>(data.data),
                            (size_t) image.getWidth(), (size_t) image.getHeight(), (size_t) data.lineStride);
    lastRenderedFrame = currentFrame;
    return true;
}

void RLottieAnimation::render(juce::Graphics& g, juce::Point<int> position)
{
    if (! image.isValid())
        return;

    renderFrame();

    if (scaleFactor != 1.0f)
        g.drawImageTransformed(image, juce::AffineTransform::scale(1.0f / scaleFactor));
    else
        g.drawImageAt(image, position.x, position.y);
}
} // namespace mivo
