// Input: mode byte, then the animation data of a script panel's setAnimation. Bit 0 of the mode:
// the data is a Lottie JSON document that is first compressed into the stored text form (so
// the expansion path sees well-formed frames), else the data is the text as a script passes it
// (JSON or base-64 of a zstd frame). The animation is sized, and frames are rendered: the
// first, the last and one picked by the upper bits of the mode.

#include "FuzzSupport.h"

#include "scripting/graphics/CompressedText.h"
#include "scripting/graphics/RLottieAnimation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    fuzz::initialiseOnce();

    const auto input = fuzz::splitMode(data, size);
    auto text = fuzz::toText(input.data, input.size);

    if ((input.mode & 1) != 0)
        text = CompressedText::encode(text);

    RLottieAnimation animation(nullptr, text);
    animation.setScaleFactor(2.0f);
    animation.setSize(24, 16);

    juce::Image canvas(juce::Image::ARGB, 24, 16, true);
    juce::Graphics g(canvas);

    for (const int frame : { 0, animation.getNumFrames(), (input.mode >> 1) % juce::jmax(1, animation.getNumFrames()) })
    {
        animation.setFrame(frame);
        animation.render(g, {});
    }

    return 0;
}
