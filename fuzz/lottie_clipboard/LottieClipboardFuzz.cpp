// Input: mode byte, then the text the Lottie development panel reads from the clipboard. Bit 0
// of the mode: the data is compressed into the stored text form first (so the expansion path
// sees well-formed frames). The text goes the way "Load" takes it: decoded (expansion capped),
// pretty-printed for the editor and read by rlottie; then the way "Compress" takes the editor's
// text, whose stored form must load again.

#include "FuzzSupport.h"

#include "scripting/graphics/CompressedText.h"
#include "ui/widgets/RLottieDevComponent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    fuzz::initialiseOnce();

    const auto input = fuzz::splitMode(data, size);
    auto text = fuzz::toText(input.data, input.size);

    if ((input.mode & 1) != 0)
        text = CompressedText::encode(text);

    const auto shown = RLottieDevComponent::toEditorText(text);

    // The view reads what the editor shows (its frames are the lottie_animation target's).
    const RLottieAnimation animation(nullptr, shown);
    juce::ignoreUnused(animation.getNumFrames());

    const auto stored = RLottieDevComponent::toStoredText(shown);

    if (stored.isNotEmpty() && RLottieDevComponent::toEditorText(stored).isEmpty())
        __builtin_trap(); // a document the panel compressed no longer loads

    return 0;
}
